-- Remote procedures. Refusals carry the code words the applications look for
-- in the message ("CLIENT_NOT_FOUND", "RESEND_TOO_SOON", ...), and the
-- SQLSTATE that tells the REST layer which HTTP status to answer with.

CREATE FUNCTION kovra_local.require_user() RETURNS uuid
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION 'You must be authenticated to do this' USING ERRCODE = '42501';
  END IF;
  RETURN auth.uid();
END
$$;

CREATE FUNCTION kovra_local.is_email(p_text text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(p_text ~ '^[^\s@]+@[^\s@]+\.[^\s@]+$', false)
$$;

-- The first run of up to nine digits in a reps text ("8-10" gives 8).
CREATE FUNCTION kovra_local.target_reps(p_reps text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(substring(coalesce(p_reps, '') FROM '[0-9]{1,9}')::integer, 0)
$$;

CREATE FUNCTION kovra_local.email_has_account(p_email text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (SELECT 1 FROM auth.users u WHERE u.email = lower(trim(p_email)))
$$;

CREATE FUNCTION kovra_local.invite_url(p_token text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT coalesce(kovra_local.setting('invite_base_url'), 'http://127.0.0.1/invite/') || p_token
$$;

CREATE FUNCTION kovra_local.new_invite_token() RETURNS text
LANGUAGE sql VOLATILE AS $$
  SELECT encode(extensions.gen_random_bytes(24), 'hex')
$$;

GRANT EXECUTE ON FUNCTION kovra_local.require_user(), kovra_local.is_email(text),
  kovra_local.target_reps(text), kovra_local.email_has_account(text), kovra_local.invite_url(text),
  kovra_local.new_invite_token()
  TO authenticated;

-- Replaces a routine's days, exercises and sets with the given structure and
-- applies the patch. Rows keep their ids, so logs that point at an exercise
-- stay attached to it. Runs as the caller: policies decide.
CREATE FUNCTION public.update_routine_with_days(p_routine_id uuid, p_patch jsonb, p_days jsonb)
RETURNS void
LANGUAGE plpgsql SECURITY INVOKER SET search_path = public, pg_temp AS $$
DECLARE
  v_me uuid := kovra_local.require_user();
  v_routine public.routines%ROWTYPE;
  v_client uuid;
  v_active boolean;
  v_day jsonb;
  v_day_position bigint;
  v_day_id uuid;
  v_day_ids uuid[] := '{}';
  v_exercise jsonb;
  v_exercise_position bigint;
  v_exercise_id uuid;
  v_exercise_ids uuid[];
  v_set jsonb;
  v_set_position bigint;
  v_set_ids uuid[];
BEGIN
  SELECT * INTO v_routine FROM public.routines WHERE id = p_routine_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Routine % not found', p_routine_id USING ERRCODE = 'P0002';
  END IF;
  IF v_routine.trainer_id <> v_me THEN
    RAISE EXCEPTION 'permission denied for routine %', p_routine_id USING ERRCODE = '42501';
  END IF;
  IF p_patch IS NULL OR jsonb_typeof(p_patch) <> 'object' THEN
    RAISE EXCEPTION 'p_patch must be an object' USING ERRCODE = '22023';
  END IF;
  IF p_days IS NULL OR jsonb_typeof(p_days) <> 'array' THEN
    RAISE EXCEPTION 'p_days must be an array' USING ERRCODE = '22023';
  END IF;

  v_client := CASE WHEN p_patch ? 'clientId' THEN nullif(p_patch ->> 'clientId', '')::uuid
                   ELSE v_routine.client_id END;
  v_active := CASE WHEN p_patch ? 'isActive' THEN (p_patch ->> 'isActive')::boolean
                   ELSE v_routine.is_active END;

  UPDATE public.routines SET
    name = CASE WHEN p_patch ? 'name' THEN p_patch ->> 'name' ELSE name END,
    client_id = v_client,
    is_active = coalesce(v_active, false),
    progression_type = CASE WHEN p_patch ? 'progressionType' THEN p_patch ->> 'progressionType'
                            ELSE progression_type END,
    updated_at = now()
  WHERE id = p_routine_id;

  -- Through a gym a client follows one routine at a time.
  IF v_active AND v_client IS NOT NULL AND EXISTS (
      SELECT 1 FROM public.professional_clients pc
      WHERE pc.professional_id = v_me AND pc.client_id = v_client
        AND pc.service_type = 'training' AND pc.gym_id IS NOT NULL) THEN
    UPDATE public.routines SET is_active = false, updated_at = now()
    WHERE client_id = v_client AND trainer_id = v_me AND id <> p_routine_id AND is_active;
  END IF;

  FOR v_day, v_day_position IN SELECT value, ordinality FROM jsonb_array_elements(p_days) WITH ORDINALITY LOOP
    v_day_id := coalesce(nullif(v_day ->> 'id', '')::uuid, gen_random_uuid());
    v_day_ids := v_day_ids || v_day_id;
    INSERT INTO public.routine_days AS d (id, routine_id, day_name, weekday, "order")
    VALUES (v_day_id, p_routine_id, coalesce(v_day ->> 'dayName', ''), (v_day ->> 'weekday')::integer,
            coalesce((v_day ->> 'order')::integer, (v_day_position - 1)::integer))
    ON CONFLICT (id) DO UPDATE SET routine_id = EXCLUDED.routine_id, day_name = EXCLUDED.day_name,
      weekday = EXCLUDED.weekday, "order" = EXCLUDED."order";

    v_exercise_ids := '{}';
    FOR v_exercise, v_exercise_position IN
        SELECT value, ordinality FROM jsonb_array_elements(coalesce(v_day -> 'exercises', '[]')) WITH ORDINALITY LOOP
      v_exercise_id := coalesce(nullif(v_exercise ->> 'id', '')::uuid, gen_random_uuid());
      v_exercise_ids := v_exercise_ids || v_exercise_id;
      INSERT INTO public.exercises AS e (id, routine_day_id, name, youtube_url, notes, "order", sets, reps,
                                         weight, rest_seconds, target_rpe)
      VALUES (v_exercise_id, v_day_id, v_exercise ->> 'name', v_exercise ->> 'youtubeUrl', v_exercise ->> 'notes',
              coalesce((v_exercise ->> 'order')::integer, (v_exercise_position - 1)::integer),
              coalesce((v_exercise ->> 'sets')::integer, 0), coalesce(v_exercise ->> 'reps', ''),
              v_exercise ->> 'weight', (v_exercise ->> 'restSeconds')::integer,
              (v_exercise ->> 'targetRpe')::integer)
      ON CONFLICT (id) DO UPDATE SET routine_day_id = EXCLUDED.routine_day_id, name = EXCLUDED.name,
        youtube_url = EXCLUDED.youtube_url, notes = EXCLUDED.notes, "order" = EXCLUDED."order",
        sets = EXCLUDED.sets, reps = EXCLUDED.reps, weight = EXCLUDED.weight,
        rest_seconds = EXCLUDED.rest_seconds, target_rpe = EXCLUDED.target_rpe;

      v_set_ids := '{}';
      FOR v_set, v_set_position IN
          SELECT value, ordinality FROM jsonb_array_elements(coalesce(v_exercise -> 'exerciseSets', '[]')) WITH ORDINALITY LOOP
        v_set_ids := v_set_ids || coalesce(nullif(v_set ->> 'id', '')::uuid, gen_random_uuid());
        INSERT INTO public.exercise_sets AS s (id, exercise_id, set_number, reps, target_reps, target_weight,
                                               target_rpe, rest_seconds, set_type, notes)
        VALUES (v_set_ids[array_length(v_set_ids, 1)], v_exercise_id, v_set_position::integer,
                coalesce(v_set ->> 'reps', ''), kovra_local.target_reps(v_set ->> 'reps'), v_set ->> 'weight',
                (v_set ->> 'targetRpe')::integer, (v_set ->> 'restSeconds')::integer,
                coalesce(v_set ->> 'setType', 'working'), v_set ->> 'notes')
        ON CONFLICT (id) DO UPDATE SET exercise_id = EXCLUDED.exercise_id, set_number = EXCLUDED.set_number,
          reps = EXCLUDED.reps, target_reps = EXCLUDED.target_reps, target_weight = EXCLUDED.target_weight,
          target_rpe = EXCLUDED.target_rpe, rest_seconds = EXCLUDED.rest_seconds,
          set_type = EXCLUDED.set_type, notes = EXCLUDED.notes;
      END LOOP;
      DELETE FROM public.exercise_sets WHERE exercise_id = v_exercise_id AND id <> ALL (v_set_ids);
    END LOOP;
    DELETE FROM public.exercises WHERE routine_day_id = v_day_id AND id <> ALL (v_exercise_ids);
  END LOOP;
  DELETE FROM public.routine_days WHERE routine_id = p_routine_id AND id <> ALL (v_day_ids);
END
$$;

-- Invites an existing client account directly. Runs as its owner because the
-- caller cannot see profiles of people who are not yet their clients.
CREATE FUNCTION public.invite_client(p_client_email text)
RETURNS TABLE (relation_id uuid, client_id uuid, client_email text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_client public.profiles%ROWTYPE;
  v_relation uuid;
BEGIN
  SELECT * INTO v_client FROM public.profiles p
  WHERE lower(p.email) = lower(trim(coalesce(p_client_email, ''))) AND p.role = 'client' AND p.id <> v_me
  LIMIT 1;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'CLIENT_NOT_FOUND' USING DETAIL = 'No client account uses that address.';
  END IF;
  IF EXISTS (SELECT 1 FROM public.professional_clients pc
             WHERE pc.professional_id = v_me AND pc.client_id = v_client.id AND pc.service_type = 'training') THEN
    RAISE EXCEPTION 'CLIENT_ALREADY_INVITED' USING DETAIL = 'That client is already in your list.';
  END IF;
  INSERT INTO public.professional_clients (professional_id, client_id, status, service_type)
  VALUES (v_me, v_client.id, 'pending', 'training')
  RETURNING id INTO v_relation;
  PERFORM kovra_local.send_mail('client_invitation', v_client.email, 'You have a new trainer',
    'A trainer invited you. Open the app to accept.');
  RETURN QUERY SELECT v_relation, v_client.id, v_client.email;
END
$$;

-- The client's side of a direct invitation.
CREATE FUNCTION public.accept_invitation(p_relation_id uuid)
RETURNS TABLE (relation_id uuid, accepted_at timestamptz)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_accepted timestamptz;
BEGIN
  UPDATE public.professional_clients pc SET status = 'active', accepted_at = now()
  WHERE pc.id = p_relation_id AND pc.client_id = v_me AND pc.status = 'pending'
  RETURNING pc.accepted_at INTO v_accepted;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INVITATION_NOT_FOUND' USING DETAIL = 'No pending invitation with that id is addressed to you.';
  END IF;
  RETURN QUERY SELECT p_relation_id, v_accepted;
END
$$;

-- Reminds a client of a pending direct invitation, at most once a day.
CREATE FUNCTION public.resend_invitation(p_relation_id uuid)
RETURNS TABLE (relation_id uuid, invited_at timestamptz)
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_relation public.professional_clients%ROWTYPE;
  v_wait integer;
  v_email text;
BEGIN
  SELECT * INTO v_relation FROM public.professional_clients pc
  WHERE pc.id = p_relation_id AND pc.professional_id = v_me AND pc.status = 'pending'
  FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INVITATION_NOT_FOUND' USING DETAIL = 'That invitation is no longer pending.';
  END IF;
  IF v_relation.invited_at > now() - interval '24 hours' THEN
    v_wait := ceil(extract(epoch FROM v_relation.invited_at + interval '24 hours' - now()))::integer;
    RAISE EXCEPTION 'RESEND_TOO_SOON' USING ERRCODE = 'PT429',
      DETAIL = 'An invitation can be resent once every 24 hours.',
      HINT = format('Retry after %s seconds', greatest(v_wait, 1));
  END IF;
  UPDATE public.professional_clients pc SET invited_at = now() WHERE pc.id = p_relation_id;
  SELECT p.email INTO v_email FROM public.profiles p WHERE p.id = v_relation.client_id;
  PERFORM kovra_local.send_mail('client_invitation_reminder', coalesce(v_email, ''),
    'Reminder: your trainer is waiting', 'Open the app to accept your invitation.');
  RETURN QUERY SELECT p_relation_id, now();
END
$$;

-- Creates an invite link for an address without an account, or returns the
-- open one. An expired open invite for the same address makes way for a new one.
CREATE FUNCTION public.create_professional_invite(p_email text, p_service_type text DEFAULT 'training')
RETURNS TABLE (invite_id uuid, token text, url text, expires_at timestamptz)
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_email text := lower(trim(coalesce(p_email, '')));
  v_invite public.professional_invites%ROWTYPE;
BEGIN
  IF NOT kovra_local.is_email(v_email) THEN
    RAISE EXCEPTION 'INVALID_EMAIL' USING DETAIL = 'That is not an e-mail address.';
  END IF;
  IF p_service_type IS NULL OR p_service_type NOT IN ('training', 'nutrition') THEN
    RAISE EXCEPTION 'INVALID_SERVICE_TYPE' USING DETAIL = 'The service type is training or nutrition.';
  END IF;
  IF kovra_local.email_has_account(v_email) THEN
    RAISE EXCEPTION 'ACCOUNT_EXISTS' USING DETAIL = 'That address already has an account; invite it directly.';
  END IF;

  SELECT * INTO v_invite FROM public.professional_invites i
  WHERE i.professional_id = v_me AND i.email = v_email AND i.service_type = p_service_type
    AND i.claimed_at IS NULL AND i.expires_at > now()
  ORDER BY i.created_at DESC LIMIT 1;
  IF NOT FOUND THEN
    DELETE FROM public.professional_invites i
    WHERE i.professional_id = v_me AND i.email = v_email AND i.service_type = p_service_type
      AND i.claimed_at IS NULL;
    INSERT INTO public.professional_invites (professional_id, email, service_type, token)
    VALUES (v_me, v_email, p_service_type, kovra_local.new_invite_token())
    RETURNING * INTO v_invite;
  END IF;
  RETURN QUERY SELECT v_invite.id, v_invite.token, kovra_local.invite_url(v_invite.token), v_invite.expires_at;
END
$$;

-- Moves an open invite to another address; the old link stops working.
CREATE FUNCTION public.update_professional_invite_email(p_invite_id uuid, p_email text)
RETURNS TABLE (invite_id uuid, token text, url text, expires_at timestamptz)
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_email text := lower(trim(coalesce(p_email, '')));
  v_invite public.professional_invites%ROWTYPE;
BEGIN
  IF NOT kovra_local.is_email(v_email) THEN
    RAISE EXCEPTION 'INVALID_EMAIL' USING DETAIL = 'That is not an e-mail address.';
  END IF;
  SELECT * INTO v_invite FROM public.professional_invites i
  WHERE i.id = p_invite_id AND i.professional_id = v_me FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INVITE_NOT_FOUND' USING DETAIL = 'No invite of yours has that id.';
  END IF;
  IF v_invite.claimed_at IS NOT NULL THEN
    RAISE EXCEPTION 'INVITE_ALREADY_USED' USING DETAIL = 'Someone already joined through this invite.';
  END IF;
  IF kovra_local.email_has_account(v_email) THEN
    RAISE EXCEPTION 'ACCOUNT_EXISTS' USING DETAIL = 'That address already has an account; invite it directly.';
  END IF;
  IF EXISTS (SELECT 1 FROM public.professional_invites i
             WHERE i.professional_id = v_me AND i.email = v_email AND i.id <> p_invite_id
               AND i.service_type = v_invite.service_type AND i.claimed_at IS NULL AND i.expires_at > now()) THEN
    RAISE EXCEPTION 'INVITE_ALREADY_EXISTS' USING DETAIL = 'You already have an open invite for that address.';
  END IF;
  UPDATE public.professional_invites i SET email = v_email, token = kovra_local.new_invite_token(),
    expires_at = now() + interval '14 days', sent_at = NULL, send_count = 0
  WHERE i.id = p_invite_id
  RETURNING * INTO v_invite;
  RETURN QUERY SELECT v_invite.id, v_invite.token, kovra_local.invite_url(v_invite.token), v_invite.expires_at;
END
$$;

CREATE FUNCTION public.delete_professional_invite(p_invite_id uuid)
RETURNS TABLE (invite_id uuid)
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
#variable_conflict use_column
DECLARE
  v_me uuid := kovra_local.require_user();
  v_invite public.professional_invites%ROWTYPE;
BEGIN
  SELECT * INTO v_invite FROM public.professional_invites i
  WHERE i.id = p_invite_id AND i.professional_id = v_me FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'INVITE_NOT_FOUND' USING DETAIL = 'No invite of yours has that id.';
  END IF;
  IF v_invite.claimed_at IS NOT NULL THEN
    RAISE EXCEPTION 'INVITE_ALREADY_USED' USING DETAIL = 'Someone already joined through this invite.';
  END IF;
  DELETE FROM public.professional_invites i WHERE i.id = p_invite_id;
  RETURN QUERY SELECT p_invite_id;
END
$$;

-- Merges changed notification switches into the caller's preferences and
-- answers with the whole object.
CREATE FUNCTION public.merge_notification_prefs(p_patch jsonb)
RETURNS jsonb
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_me uuid := kovra_local.require_user();
  v_key text;
  v_value jsonb;
  v_merged jsonb;
BEGIN
  IF p_patch IS NULL OR jsonb_typeof(p_patch) <> 'object' THEN
    RAISE EXCEPTION 'p_patch must be an object of booleans' USING ERRCODE = '22023';
  END IF;
  FOR v_key, v_value IN SELECT key, value FROM jsonb_each(p_patch) LOOP
    IF jsonb_typeof(v_value) <> 'boolean' THEN
      RAISE EXCEPTION 'notification preference "%" must be true or false', v_key USING ERRCODE = '22023';
    END IF;
  END LOOP;
  UPDATE public.profiles p SET notification_prefs = p.notification_prefs || p_patch, updated_at = now()
  WHERE p.id = v_me
  RETURNING p.notification_prefs INTO v_merged;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'profile not found' USING ERRCODE = 'P0002';
  END IF;
  RETURN v_merged;
END
$$;

CREATE FUNCTION public.touch_last_seen()
RETURNS void
LANGUAGE plpgsql SECURITY INVOKER SET search_path = '' AS $$
DECLARE
  v_me uuid := kovra_local.require_user();
BEGIN
  UPDATE public.profiles p SET last_seen_at = now() WHERE p.id = v_me;
END
$$;

-- The name of another professional of the caller's client, shown only while
-- the client shares data between professionals.
CREATE FUNCTION public.cross_professional_name(p_professional_id uuid, p_client_id uuid)
RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT p.full_name FROM public.profiles p
  WHERE p.id = p_professional_id
    AND EXISTS (SELECT 1 FROM public.professional_clients mine
                WHERE mine.professional_id = auth.uid() AND mine.client_id = p_client_id
                  AND mine.service_type = 'training' AND mine.status = 'active' AND mine.share_cross_data)
    AND EXISTS (SELECT 1 FROM public.professional_clients theirs
                WHERE theirs.professional_id = p_professional_id AND theirs.client_id = p_client_id
                  AND theirs.status = 'active' AND theirs.professional_id <> auth.uid())
$$;

-- Removes the caller's account and everything that hangs off it, unless the
-- caller is the last active owner of a gym.
CREATE FUNCTION public.delete_account()
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_me uuid := kovra_local.require_user();
BEGIN
  IF EXISTS (
      SELECT 1 FROM public.gym_memberships m
      WHERE m.profile_id = v_me AND m.role = 'owner' AND m.status = 'active'
        AND NOT EXISTS (SELECT 1 FROM public.gym_memberships other
                        WHERE other.gym_id = m.gym_id AND other.profile_id <> v_me
                          AND other.role = 'owner' AND other.status = 'active')) THEN
    RAISE EXCEPTION 'You are the only owner of a gym: transfer or close it before deleting your account'
      USING ERRCODE = '23503', HINT = 'Transfer ownership or close the gym first.';
  END IF;
  DELETE FROM storage.objects o WHERE o.owner = v_me;
  DELETE FROM auth.users u WHERE u.id = v_me;
END
$$;

REVOKE ALL ON FUNCTION public.update_routine_with_days(uuid, jsonb, jsonb), public.invite_client(text),
  public.accept_invitation(uuid), public.resend_invitation(uuid),
  public.create_professional_invite(text, text), public.update_professional_invite_email(uuid, text),
  public.delete_professional_invite(uuid), public.merge_notification_prefs(jsonb),
  public.touch_last_seen(), public.cross_professional_name(uuid, uuid), public.delete_account()
  FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.update_routine_with_days(uuid, jsonb, jsonb), public.invite_client(text),
  public.accept_invitation(uuid), public.resend_invitation(uuid),
  public.create_professional_invite(text, text), public.update_professional_invite_email(uuid, text),
  public.delete_professional_invite(uuid), public.merge_notification_prefs(jsonb),
  public.touch_last_seen(), public.cross_professional_name(uuid, uuid), public.delete_account()
  TO authenticated, service_role;
