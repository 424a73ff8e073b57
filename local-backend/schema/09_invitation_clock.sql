-- Lets tests and demos pass time for invitations without waiting: every time
-- an invitation rule compares with now() moves back by the given seconds, so
-- invites expire, send cooldowns and the daily reminder limit run out just as
-- if that much time had gone by (for the server and the app alike).
CREATE FUNCTION kovra_local.age_invitations(p_seconds integer)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_shift interval := make_interval(secs => p_seconds);
  v_invites integer;
  v_relations integer;
BEGIN
  IF p_seconds IS NULL OR p_seconds < 1 THEN
    RAISE EXCEPTION 'Give a number of seconds of 1 or more' USING ERRCODE = '22023';
  END IF;
  UPDATE public.professional_invites i
  SET created_at = i.created_at - v_shift, expires_at = i.expires_at - v_shift,
      sent_at = i.sent_at - v_shift
  WHERE i.claimed_at IS NULL;
  GET DIAGNOSTICS v_invites = ROW_COUNT;
  UPDATE public.professional_clients pc SET invited_at = pc.invited_at - v_shift
  WHERE pc.status = 'pending';
  GET DIAGNOSTICS v_relations = ROW_COUNT;
  RETURN v_invites + v_relations;
END
$$;

REVOKE ALL ON FUNCTION kovra_local.age_invitations(integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kovra_local.age_invitations(integer) TO service_role;
