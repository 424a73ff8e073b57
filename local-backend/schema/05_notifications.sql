-- Notifications of client activity, and their live broadcast. Every new row is
-- announced on the channel "kovra_realtime"; the server relays it to the
-- sockets that joined "user:<profile id>".

-- Writes a notification unless the recipient switched that type off.
CREATE FUNCTION kovra_local.notify(p_recipient uuid, p_type text, p_data jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_pref jsonb;
BEGIN
  IF kovra_local.is_seeding() THEN
    RETURN;
  END IF;
  SELECT p.notification_prefs -> p_type INTO v_pref FROM public.profiles p WHERE p.id = p_recipient;
  IF v_pref IS NOT NULL AND jsonb_typeof(v_pref) = 'boolean' AND NOT v_pref::text::boolean THEN
    RETURN;
  END IF;
  INSERT INTO public.notifications (profile_id, type, data) VALUES (p_recipient, p_type, p_data);
END
$$;

CREATE FUNCTION kovra_local.broadcast_notification() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  PERFORM pg_notify('kovra_realtime', json_build_object(
    'topic', 'user:' || NEW.profile_id,
    'event', 'notification',
    'payload', json_build_object('id', NEW.id, 'type', NEW.type, 'data', NEW.data,
                                 'created_at', NEW.created_at))::text);
  RETURN NEW;
END
$$;

CREATE TRIGGER notifications_broadcast AFTER INSERT ON public.notifications
  FOR EACH ROW EXECUTE FUNCTION kovra_local.broadcast_notification();

CREATE FUNCTION kovra_local.display_name(p_profile uuid) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT coalesce(nullif(trim(p.full_name), ''), p.email) FROM public.profiles p WHERE p.id = p_profile
$$;

-- A client accepted an invitation: the relationship became active.
CREATE FUNCTION kovra_local.on_relationship_accepted() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
BEGIN
  IF NEW.status = 'active' AND (TG_OP = 'INSERT' OR OLD.status = 'pending') THEN
    PERFORM kovra_local.notify(NEW.professional_id, 'client_accepted_invite', jsonb_build_object(
      'clientId', NEW.client_id, 'clientName', kovra_local.display_name(NEW.client_id),
      'relationId', NEW.id));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER professional_clients_accepted AFTER INSERT OR UPDATE OF status ON public.professional_clients
  FOR EACH ROW EXECUTE FUNCTION kovra_local.on_relationship_accepted();

-- A logged exercise may be rated hard, and may complete the client's day:
-- every exercise of that routine day logged on the same calendar day.
CREATE FUNCTION kovra_local.on_exercise_logged() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_trainer uuid;
  v_exercise_name text;
  v_day public.routine_days%ROWTYPE;
  v_routine public.routines%ROWTYPE;
  v_planned integer;
  v_done integer;
  v_date date := (NEW.logged_at AT TIME ZONE 'UTC')::date;
BEGIN
  SELECT e.name INTO v_exercise_name FROM public.exercises e WHERE e.id = NEW.exercise_id;
  v_exercise_name := coalesce(nullif(trim(NEW.exercise_name_snapshot), ''), v_exercise_name);

  IF NEW.difficulty_level = 'hard' THEN
    FOR v_trainer IN
        SELECT pc.professional_id FROM public.professional_clients pc
        WHERE pc.client_id = NEW.client_id AND pc.status = 'active' AND pc.service_type = 'training' LOOP
      PERFORM kovra_local.notify(v_trainer, 'client_hard_rating', jsonb_build_object(
        'clientId', NEW.client_id, 'clientName', kovra_local.display_name(NEW.client_id),
        'exerciseName', v_exercise_name, 'exerciseLogId', NEW.id));
    END LOOP;
  END IF;

  SELECT d.* INTO v_day FROM public.exercises e JOIN public.routine_days d ON d.id = e.routine_day_id
  WHERE e.id = NEW.exercise_id;
  IF NOT FOUND THEN
    RETURN NEW;
  END IF;
  SELECT r.* INTO v_routine FROM public.routines r WHERE r.id = v_day.routine_id;
  SELECT count(*) INTO v_planned FROM public.exercises e WHERE e.routine_day_id = v_day.id;
  SELECT count(DISTINCT l.exercise_id) INTO v_done
  FROM public.exercise_logs l JOIN public.exercises e ON e.id = l.exercise_id
  WHERE l.client_id = NEW.client_id AND e.routine_day_id = v_day.id
    AND (l.logged_at AT TIME ZONE 'UTC')::date = v_date;
  IF v_planned > 0 AND v_done >= v_planned
     AND EXISTS (SELECT 1 FROM public.professional_clients pc
                 WHERE pc.professional_id = v_routine.trainer_id AND pc.client_id = NEW.client_id
                   AND pc.status = 'active')
     AND NOT EXISTS (SELECT 1 FROM public.notifications n
                     WHERE n.profile_id = v_routine.trainer_id AND n.type = 'client_completed_workout'
                       AND n.data ->> 'clientId' = NEW.client_id::text
                       AND n.data ->> 'routineDayId' = v_day.id::text
                       AND n.data ->> 'date' = v_date::text) THEN
    PERFORM kovra_local.notify(v_routine.trainer_id, 'client_completed_workout', jsonb_build_object(
      'clientId', NEW.client_id, 'clientName', kovra_local.display_name(NEW.client_id),
      'routineId', v_routine.id, 'routineName', v_routine.name, 'routineDayId', v_day.id,
      'dayName', v_day.day_name, 'weekday', v_day.weekday, 'date', v_date::text));
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER exercise_logs_notify AFTER INSERT ON public.exercise_logs
  FOR EACH ROW EXECUTE FUNCTION kovra_local.on_exercise_logged();

-- The periodic jobs: clients gone quiet (no workout for 7 days, told once per
-- quiet spell) and the weekly report of each trainer (once per week, about
-- the week before). The server runs them every few minutes; tests run them
-- with a chosen time.
CREATE FUNCTION kovra_local.run_notification_jobs(p_now timestamptz DEFAULT now()) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
DECLARE
  v_row record;
  v_count integer := 0;
  v_week_start timestamptz := date_trunc('week', p_now AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';
  v_workouts integer;
  v_active integer;
BEGIN
  FOR v_row IN
      SELECT pc.professional_id, pc.client_id, max(l.logged_at) AS last_logged
      FROM public.professional_clients pc
      JOIN public.exercise_logs l ON l.client_id = pc.client_id AND l.logged_at <= p_now
      WHERE pc.status = 'active' AND pc.service_type = 'training'
      GROUP BY pc.professional_id, pc.client_id
      HAVING max(l.logged_at) < p_now - interval '7 days' LOOP
    IF NOT EXISTS (SELECT 1 FROM public.notifications n
                   WHERE n.profile_id = v_row.professional_id AND n.type = 'client_inactive'
                     AND n.data ->> 'clientId' = v_row.client_id::text
                     AND (n.data ->> 'lastLoggedAt')::timestamptz = v_row.last_logged) THEN
      PERFORM kovra_local.notify(v_row.professional_id, 'client_inactive', jsonb_build_object(
        'clientId', v_row.client_id, 'clientName', kovra_local.display_name(v_row.client_id),
        'days', floor(extract(epoch FROM p_now - v_row.last_logged) / 86400)::integer,
        'lastLoggedAt', v_row.last_logged));
      v_count := v_count + 1;
    END IF;
  END LOOP;

  FOR v_row IN
      SELECT DISTINCT pc.professional_id FROM public.professional_clients pc
      JOIN public.profiles p ON p.id = pc.professional_id
      WHERE pc.status = 'active' AND pc.service_type = 'training' AND p.role = 'trainer' LOOP
    IF NOT EXISTS (SELECT 1 FROM public.notifications n
                   WHERE n.profile_id = v_row.professional_id AND n.type = 'weekly_training_report'
                     AND (n.data ->> 'weekStart')::timestamptz = v_week_start) THEN
      SELECT count(DISTINCT (l.client_id, (l.logged_at AT TIME ZONE 'UTC')::date)),
             count(DISTINCT l.client_id)
        INTO v_workouts, v_active
      FROM public.exercise_logs l
      JOIN public.professional_clients pc ON pc.client_id = l.client_id
      WHERE pc.professional_id = v_row.professional_id AND pc.status = 'active'
        AND pc.service_type = 'training'
        AND l.logged_at >= v_week_start - interval '7 days' AND l.logged_at < v_week_start;
      PERFORM kovra_local.notify(v_row.professional_id, 'weekly_training_report', jsonb_build_object(
        'completedWorkouts', v_workouts, 'activeClients', v_active, 'weekStart', v_week_start));
      v_count := v_count + 1;
    END IF;
  END LOOP;
  RETURN v_count;
END
$$;
