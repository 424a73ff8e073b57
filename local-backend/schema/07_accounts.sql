-- Every account gets a profile. The role comes from the sign-up metadata
-- (OAuth accounts start as unconfirmed clients). A sign-up that carries an
-- invite token, or whose address has open invites, joins those professionals.

CREATE FUNCTION kovra_local.claim_invites(p_user uuid, p_email text, p_token text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_invite public.professional_invites%ROWTYPE;
BEGIN
  FOR v_invite IN
      SELECT * FROM public.professional_invites i
      WHERE i.claimed_at IS NULL AND i.expires_at > now()
        AND (i.email = p_email OR (p_token IS NOT NULL AND i.token = p_token))
      FOR UPDATE LOOP
    UPDATE public.professional_invites SET claimed_at = now(), claimed_by = p_user WHERE id = v_invite.id;
    INSERT INTO public.professional_clients (professional_id, client_id, status, service_type, accepted_at)
    VALUES (v_invite.professional_id, p_user, 'active', v_invite.service_type, now())
    ON CONFLICT (professional_id, client_id, service_type)
      DO UPDATE SET status = 'active', accepted_at = now();
  END LOOP;
END
$$;

CREATE FUNCTION kovra_local.on_user_created() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_meta jsonb := NEW.raw_user_meta_data;
  v_role text := v_meta ->> 'role';
  v_language text := v_meta ->> 'language';
BEGIN
  INSERT INTO public.profiles (id, email, full_name, role, role_confirmed, language, created_at, updated_at)
  VALUES (NEW.id, NEW.email, nullif(trim(v_meta ->> 'full_name'), ''),
          CASE WHEN v_role IN ('trainer', 'client', 'nutritionist') THEN v_role ELSE 'client' END,
          coalesce(v_role IN ('trainer', 'client', 'nutritionist'), false),
          CASE WHEN v_language IN ('en', 'es', 'it') THEN v_language ELSE 'en' END,
          NEW.created_at, NEW.created_at);
  IF NOT kovra_local.is_seeding() THEN
    PERFORM kovra_local.claim_invites(NEW.id, NEW.email, nullif(v_meta ->> 'invite_token', ''));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER users_create_profile AFTER INSERT ON auth.users
  FOR EACH ROW EXECUTE FUNCTION kovra_local.on_user_created();

CREATE FUNCTION kovra_local.on_user_email_changed() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  UPDATE public.profiles SET email = NEW.email, updated_at = now() WHERE id = NEW.id;
  RETURN NEW;
END
$$;

CREATE TRIGGER users_email_changed AFTER UPDATE OF email ON auth.users
  FOR EACH ROW WHEN (OLD.email IS DISTINCT FROM NEW.email)
  EXECUTE FUNCTION kovra_local.on_user_email_changed();
