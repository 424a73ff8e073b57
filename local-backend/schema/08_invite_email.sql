-- The server function "send-professional-invite": checks an invite of the
-- caller and, when sending is on, "sends" it (into the outbox) and counts the
-- send. Runs as the caller, so only the caller's own invites are found.
CREATE FUNCTION kovra_local.send_invite_email(p_invite_id uuid, p_deliver boolean, p_locale text)
RETURNS jsonb
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_invite public.professional_invites%ROWTYPE;
  v_url text;
  v_wait integer;
BEGIN
  SELECT * INTO v_invite FROM public.professional_invites i
  WHERE i.id = p_invite_id AND i.professional_id = auth.uid()
  FOR UPDATE;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('status', 'not_found');
  END IF;
  IF v_invite.claimed_at IS NOT NULL THEN
    RETURN jsonb_build_object('status', 'claimed');
  END IF;
  IF v_invite.expires_at <= now() THEN
    RETURN jsonb_build_object('status', 'expired');
  END IF;
  IF v_invite.send_count >= 5 THEN
    RETURN jsonb_build_object('status', 'limit');
  END IF;
  IF v_invite.sent_at IS NOT NULL AND v_invite.sent_at > now() - interval '300 seconds' THEN
    v_wait := greatest(ceil(extract(epoch FROM v_invite.sent_at + interval '300 seconds' - now()))::integer, 1);
    RETURN jsonb_build_object('status', 'throttled', 'retryAfterSeconds', v_wait);
  END IF;
  v_url := kovra_local.invite_url(v_invite.token);
  IF NOT p_deliver THEN
    RETURN jsonb_build_object('status', 'dry-run', 'url', v_url);
  END IF;
  UPDATE public.professional_invites i SET sent_at = now(), send_count = i.send_count + 1
  WHERE i.id = p_invite_id;
  PERFORM kovra_local.send_mail('professional_invite', v_invite.email,
    CASE p_locale WHEN 'es' THEN 'Te han invitado a Tervala' WHEN 'it' THEN 'Sei stato invitato su Tervala'
                  ELSE 'You are invited to Tervala' END,
    'Join your professional: ' || v_url);
  RETURN jsonb_build_object('status', 'sent', 'email', v_invite.email, 'url', v_url);
END
$$;

GRANT EXECUTE ON FUNCTION kovra_local.send_invite_email(uuid, boolean, text) TO authenticated;
GRANT EXECUTE ON FUNCTION kovra_local.run_notification_jobs(timestamptz) TO service_role;
GRANT SELECT ON kovra_local.outbox TO service_role;
