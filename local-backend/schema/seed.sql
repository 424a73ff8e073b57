-- Demo data: a trainer with a dozen clients, routines, a few weeks of training,
-- open invites, shared nutrition and some notifications. Times are relative to
-- the moment of seeding so that the data always looks current.

CREATE FUNCTION kovra_local.seed_user(p_id uuid, p_email text, p_name text, p_role text, p_language text,
                                      p_password_hash text, p_created timestamptz)
RETURNS uuid
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO auth.users (id, email, encrypted_password, email_confirmed_at, raw_app_meta_data,
                          raw_user_meta_data, created_at, updated_at)
  VALUES (p_id, p_email, p_password_hash, p_created,
          '{"provider": "email", "providers": ["email"]}',
          jsonb_build_object('full_name', p_name, 'role', p_role, 'language', p_language),
          p_created, p_created);
  RETURN p_id;
END
$$;

-- A routine from a plan: [{"day", "weekday", "exercises": [[name, sets, reps, weight, rest, rpe], ...]}].
-- Each exercise gets a warm-up set and its working sets.
CREATE FUNCTION kovra_local.seed_routine(p_trainer uuid, p_client uuid, p_name text, p_active boolean,
                                         p_progression text, p_plan jsonb, p_created timestamptz)
RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  v_routine uuid := gen_random_uuid();
  v_day jsonb;
  v_day_position bigint;
  v_day_id uuid;
  v_exercise jsonb;
  v_exercise_position bigint;
  v_exercise_id uuid;
  v_sets integer;
  v_set integer;
BEGIN
  INSERT INTO public.routines (id, trainer_id, client_id, name, is_active, progression_type, created_at, updated_at)
  VALUES (v_routine, p_trainer, p_client, p_name, p_active, p_progression, p_created, p_created);
  FOR v_day, v_day_position IN SELECT value, ordinality FROM jsonb_array_elements(p_plan) WITH ORDINALITY LOOP
    INSERT INTO public.routine_days (routine_id, day_name, weekday, "order")
    VALUES (v_routine, v_day ->> 'day', (v_day ->> 'weekday')::integer, v_day_position - 1)
    RETURNING id INTO v_day_id;
    FOR v_exercise, v_exercise_position IN
        SELECT value, ordinality FROM jsonb_array_elements(v_day -> 'exercises') WITH ORDINALITY LOOP
      v_sets := (v_exercise ->> 1)::integer;
      INSERT INTO public.exercises (routine_day_id, name, sets, reps, weight, rest_seconds, target_rpe, "order")
      VALUES (v_day_id, v_exercise ->> 0, v_sets + 1, v_exercise ->> 2, v_exercise ->> 3,
              (v_exercise ->> 4)::integer, (v_exercise ->> 5)::integer, v_exercise_position - 1)
      RETURNING id INTO v_exercise_id;
      INSERT INTO public.exercise_sets (exercise_id, set_number, reps, target_reps, target_weight, rest_seconds,
                                        set_type, notes)
      VALUES (v_exercise_id, 1, '12', 12, NULL, 60, 'warmup', 'Light, focus on form');
      FOR v_set IN 1..v_sets LOOP
        INSERT INTO public.exercise_sets (exercise_id, set_number, reps, target_reps, target_weight, target_rpe,
                                          rest_seconds, set_type)
        VALUES (v_exercise_id, v_set + 1, v_exercise ->> 2, kovra_local.target_reps(v_exercise ->> 2),
                v_exercise ->> 3, (v_exercise ->> 5)::integer, (v_exercise ->> 4)::integer, 'working');
      END LOOP;
    END LOOP;
  END LOOP;
  RETURN v_routine;
END
$$;

-- Logs every exercise of the routine's days on their weekdays over the last
-- p_weeks weeks, up to p_until. Every seventh rating is hard.
CREATE FUNCTION kovra_local.seed_training(p_client uuid, p_routine uuid, p_weeks integer, p_until timestamptz,
                                          p_salt integer)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_today date := (now() AT TIME ZONE 'UTC')::date;
  v_day record;
  v_exercise record;
  v_date date;
  v_when timestamptz;
  v_log uuid;
  v_level text;
  v_counter integer := p_salt;
  v_set record;
BEGIN
  FOR v_day IN SELECT * FROM public.routine_days WHERE routine_id = p_routine ORDER BY "order" LOOP
    FOR v_date IN
        SELECT d::date FROM generate_series(v_today - 7 * p_weeks, v_today - 1, interval '1 day') d
        WHERE extract(dow FROM d)::integer = v_day.weekday LOOP
      v_when := (v_date + time '18:00') AT TIME ZONE 'UTC';
      CONTINUE WHEN v_when > p_until;
      FOR v_exercise IN SELECT * FROM public.exercises WHERE routine_day_id = v_day.id ORDER BY "order" LOOP
        v_counter := v_counter + 1;
        v_level := CASE WHEN v_counter % 7 = 0 THEN 'hard' WHEN v_counter % 3 = 0 THEN 'easy' ELSE 'medium' END;
        INSERT INTO public.exercise_logs (client_id, exercise_id, exercise_name_snapshot, logged_at,
                                          difficulty_level, sets_completed, reps_completed, weight_used, notes,
                                          created_at)
        VALUES (p_client, v_exercise.id, v_exercise.name, v_when + v_exercise."order" * interval '6 minutes',
                v_level, v_exercise.sets - 1, v_exercise.reps, v_exercise.weight,
                CASE WHEN v_level = 'hard' THEN 'Last set was a grind' END, v_when)
        RETURNING id INTO v_log;
        FOR v_set IN SELECT * FROM public.exercise_sets
                     WHERE exercise_id = v_exercise.id AND set_type = 'working' ORDER BY set_number LOOP
          INSERT INTO public.exercise_set_logs (client_id, exercise_id, exercise_log_id, set_number, actual_reps,
                                                actual_weight, actual_rpe, logged_at, created_at)
          VALUES (p_client, v_exercise.id, v_log, v_set.set_number - 1,
                  greatest(v_set.target_reps - CASE WHEN v_level = 'hard' THEN 2 ELSE 0 END, 1),
                  v_set.target_weight, CASE WHEN v_level = 'hard' THEN 9 ELSE 7 END,
                  v_when + v_exercise."order" * interval '6 minutes', v_when);
        END LOOP;
      END LOOP;
    END LOOP;
  END LOOP;
END
$$;

-- A short session of the client's active routine at p_when: the first day's first two exercises,
-- the first rated hard with a note and its last set logged without a weight.
CREATE FUNCTION kovra_local.seed_session_today(p_client uuid, p_when timestamptz)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_exercise record;
  v_log uuid;
  v_first boolean := true;
BEGIN
  FOR v_exercise IN
      SELECT e.* FROM public.exercises e
      JOIN public.routine_days d ON d.id = e.routine_day_id
      JOIN public.routines r ON r.id = d.routine_id
      WHERE r.client_id = p_client AND r.is_active
      ORDER BY d."order", e."order" LIMIT 2 LOOP
    INSERT INTO public.exercise_logs (client_id, exercise_id, exercise_name_snapshot, logged_at, difficulty_level,
                                      sets_completed, reps_completed, weight_used, notes, created_at)
    VALUES (p_client, v_exercise.id, v_exercise.name, p_when + CASE WHEN v_first THEN interval '0 minutes'
                                                                    ELSE interval '8 minutes' END,
            CASE WHEN v_first THEN 'hard' ELSE 'medium' END, 3, '10, 8, 6', v_exercise.weight,
            CASE WHEN v_first THEN 'Knee felt tight on the last set; dropped the weight and slowed the '
                                   'tempo. Worth checking the warm-up before the next session.'
                 ELSE 'Smooth' END,
            p_when)
    RETURNING id INTO v_log;
    INSERT INTO public.exercise_set_logs (client_id, exercise_id, exercise_log_id, set_number, actual_reps,
                                          actual_weight, actual_rpe, logged_at, created_at)
    VALUES (p_client, v_exercise.id, v_log, 1, 10, v_exercise.weight, 7, p_when, p_when),
           (p_client, v_exercise.id, v_log, 2, 8, v_exercise.weight, 8, p_when, p_when),
           (p_client, v_exercise.id, v_log, 3, 6, NULL, 9, p_when, p_when);
    v_first := false;
  END LOOP;
END
$$;

CREATE FUNCTION kovra_local.seed(p_password_hash text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  v_now timestamptz := now();
  v_trainer uuid := '11111111-1111-4111-8111-111111111111';
  v_other_trainer uuid := '22222222-2222-4222-8222-222222222222';
  v_nutritionist uuid := '33333333-3333-4333-8333-333333333333';
  v_gym_owner uuid := '44444444-4444-4444-8444-444444444444';
  v_gym uuid := '55555555-5555-4555-8555-555555555555';
  v_full_body jsonb := '[
    {"day": "day-0", "weekday": 1, "exercises": [
      ["Back Squat", 3, "8-10", "60 kg", 120, 7], ["Bench Press", 3, "8", "45 kg", 120, 7],
      ["Bent-over Row", 3, "10", "40 kg", 90, 7], ["Plank", 2, "45 s", null, 60, null]]},
    {"day": "day-2", "weekday": 3, "exercises": [
      ["Romanian Deadlift", 3, "10", "50 kg", 120, 7], ["Overhead Press", 3, "8", "30 kg", 90, 8],
      ["Lat Pulldown", 3, "12", "45 kg", 90, 7]]},
    {"day": "day-4", "weekday": 5, "exercises": [
      ["Goblet Squat", 3, "12", "20 kg", 90, 7], ["Incline Dumbbell Press", 3, "10", "16 kg", 90, 7],
      ["Seated Cable Row", 3, "12", "40 kg", 90, 7]]}]';
  v_split jsonb := '[
    {"day": "Upper A", "weekday": 1, "exercises": [
      ["Bench Press", 4, "6-8", "70 kg", 150, 8], ["Pull-up", 4, "6", "BW", 120, 8],
      ["Dumbbell Shoulder Press", 3, "10", "18 kg", 90, 7]]},
    {"day": "Lower A", "weekday": 2, "exercises": [
      ["Back Squat", 4, "5", "100 kg", 180, 8], ["Walking Lunge", 3, "12", "16 kg", 90, 7],
      ["Calf Raise", 3, "15", "40 kg", 60, null]]},
    {"day": "Upper B", "weekday": 4, "exercises": [
      ["Incline Bench Press", 4, "8", "60 kg", 120, 8], ["Barbell Row", 4, "8", "60 kg", 120, 8],
      ["Face Pull", 3, "15", "20 kg", 60, null]]},
    {"day": "Lower B", "weekday": 5, "exercises": [
      ["Deadlift", 3, "5", "120 kg", 180, 8], ["Leg Press", 3, "10", "160 kg", 120, 7],
      ["Hanging Leg Raise", 3, "12", null, 60, null]]}]';
  v_leg_day jsonb := '[
    {"day": "Leg day", "weekday": 2, "exercises": [
      ["Front Squat", 4, "6", "70 kg", 150, 8], ["Hip Thrust", 3, "10", "80 kg", 90, 7]]},
    {"day": "", "weekday": 6, "exercises": [["Bike intervals", 1, "20 min", null, 0, null]]}]';
  v_client record;
  v_routine uuid;
  v_position integer := 0;
  v_week_start timestamptz := date_trunc('week', v_now AT TIME ZONE 'UTC') AT TIME ZONE 'UTC';
BEGIN
  PERFORM set_config('kovra_local.seeding', 'on', true);

  PERFORM kovra_local.seed_user(v_trainer, 'trainer@demo.kovra.test', 'Alex Rivera', 'trainer', 'en',
                                p_password_hash, v_now - interval '180 days');
  PERFORM kovra_local.seed_user(v_other_trainer, 'other.trainer@demo.kovra.test', 'Oscar Lind', 'trainer', 'en',
                                p_password_hash, v_now - interval '120 days');
  PERFORM kovra_local.seed_user(v_nutritionist, 'nutritionist@demo.kovra.test', 'Nadia Petrova',
                                'nutritionist', 'en', p_password_hash, v_now - interval '150 days');
  PERFORM kovra_local.seed_user(v_gym_owner, 'owner@forge-gym.demo.kovra.test', 'Greta Forge', 'client', 'en',
                                p_password_hash, v_now - interval '365 days');
  UPDATE public.profiles SET notification_prefs = '{"email_marketing": false}' WHERE id = v_trainer;

  INSERT INTO public.gyms (id, name) VALUES (v_gym, 'Forge Gym');
  INSERT INTO public.gym_memberships (gym_id, profile_id, role) VALUES
    (v_gym, v_gym_owner, 'owner'), (v_gym, v_trainer, 'trainer');

  -- The trainer's templates.
  PERFORM kovra_local.seed_routine(v_trainer, NULL, 'Full Body Foundations', false, 'hypertrophy', v_full_body,
                                   v_now - interval '170 days');
  PERFORM kovra_local.seed_routine(v_trainer, NULL, 'Upper / Lower Split', false, 'strength', v_split,
                                   v_now - interval '160 days');

  FOR v_client IN
      SELECT * FROM (VALUES
        ('c0000000-0000-4000-8000-000000000001'::uuid, 'lucia.moreno@demo.kovra.test', 'Lucía Moreno', 'es',
         'active', false, 'split', 4, v_now),
        ('c0000000-0000-4000-8000-000000000002'::uuid, 'marco.rossi@demo.kovra.test', 'Marco Rossi', 'it',
         'active', true, 'full', 4, v_now),
        ('c0000000-0000-4000-8000-000000000003'::uuid, 'emma.clarke@demo.kovra.test', 'Emma Clarke', 'en',
         'active', false, 'full', 3, v_now),
        ('c0000000-0000-4000-8000-000000000004'::uuid, 'daniel.ortega@demo.kovra.test', 'Daniel Ortega', 'es',
         'active', false, 'split', 3, v_now),
        ('c0000000-0000-4000-8000-000000000005'::uuid, 'giulia.bianchi@demo.kovra.test', 'Giulia Bianchi', 'it',
         'active', false, 'full', 4, v_now - interval '10 days'),
        ('c0000000-0000-4000-8000-000000000006'::uuid, 'noah.bennett@demo.kovra.test', 'Noah Bennett', 'en',
         'active', false, 'legs', 2, v_now),
        ('c0000000-0000-4000-8000-000000000007'::uuid, 'sofia.conti@demo.kovra.test', 'Sofia Conti', 'it',
         'active', false, 'full', 0, v_now),
        ('c0000000-0000-4000-8000-000000000008'::uuid, 'priya.shah@demo.kovra.test', 'Priya Shah', 'en',
         'active', false, 'split', 2, v_now),
        ('c0000000-0000-4000-8000-000000000009'::uuid, 'javier.nunez@demo.kovra.test', 'Javier Núñez', 'es',
         'pending', false, NULL, 0, v_now),
        ('c0000000-0000-4000-8000-00000000000a'::uuid, 'chiara.ferri@demo.kovra.test', 'Chiara Ferri', 'it',
         'pending', false, NULL, 0, v_now),
        ('c0000000-0000-4000-8000-00000000000b'::uuid, 'liam.walsh@demo.kovra.test', 'Liam Walsh', 'en',
         'inactive', false, 'full', 3, v_now - interval '60 days'),
        ('c0000000-0000-4000-8000-00000000000c'::uuid, 'ana.sousa@demo.kovra.test', NULL, 'en',
         'inactive', false, NULL, 0, v_now)
      ) AS c(id, email, name, language, status, via_gym, plan, weeks, until) LOOP
    v_position := v_position + 1;
    PERFORM kovra_local.seed_user(v_client.id, v_client.email, v_client.name, 'client', v_client.language,
                                  p_password_hash, v_now - (100 - v_position) * interval '1 day');
    INSERT INTO public.professional_clients (professional_id, client_id, gym_id, status, service_type,
                                             invited_at, accepted_at)
    VALUES (v_trainer, v_client.id, CASE WHEN v_client.via_gym THEN v_gym END, v_client.status, 'training',
            CASE WHEN v_client.status = 'pending' THEN v_now - v_position * interval '7 hours'
                 ELSE v_now - (90 - v_position) * interval '1 day' END,
            CASE WHEN v_client.status <> 'pending' THEN v_now - (88 - v_position) * interval '1 day' END);
    IF v_client.plan IS NOT NULL THEN
      v_routine := kovra_local.seed_routine(v_trainer, v_client.id,
        CASE v_client.plan WHEN 'full' THEN 'Full Body Foundations' WHEN 'split' THEN 'Upper / Lower Split'
                           ELSE 'Legs & Conditioning' END,
        v_client.status = 'active', CASE WHEN v_client.plan = 'split' THEN 'strength' ELSE 'hypertrophy' END,
        CASE v_client.plan WHEN 'full' THEN v_full_body WHEN 'split' THEN v_split ELSE v_leg_day END,
        v_now - (80 - v_position) * interval '1 day');
      IF v_client.weeks > 0 THEN
        PERFORM kovra_local.seed_training(v_client.id, v_routine, v_client.weeks, v_client.until, v_position);
      END IF;
    END IF;
  END LOOP;

  -- An earlier, finished block of the first client.
  PERFORM kovra_local.seed_routine(v_trainer, 'c0000000-0000-4000-8000-000000000001', 'Winter Base', false,
                                   'endurance', v_leg_day, v_now - interval '70 days');

  -- The first client also sees a nutritionist and shares data with the trainer.
  INSERT INTO public.professional_clients (professional_id, client_id, status, service_type, invited_at,
                                           accepted_at)
  VALUES (v_nutritionist, 'c0000000-0000-4000-8000-000000000001', 'active', 'nutrition',
          v_now - interval '60 days', v_now - interval '59 days');
  INSERT INTO public.meal_plans (nutritionist_id, client_id, name, is_active, target_calories, target_protein,
                                 target_carbs, target_fat, created_at)
  VALUES
    (v_nutritionist, 'c0000000-0000-4000-8000-000000000001', 'Cutting phase', true, 2100, 160, 210, 70,
     v_now - interval '20 days'),
    (v_nutritionist, 'c0000000-0000-4000-8000-000000000001', 'Maintenance', false, 2450, 150, 280, 80,
     v_now - interval '58 days');

  -- Another client sees the same nutritionist but keeps her data between professionals to herself.
  INSERT INTO public.professional_clients (professional_id, client_id, status, service_type, invited_at,
                                           accepted_at)
  VALUES (v_nutritionist, 'c0000000-0000-4000-8000-000000000008', 'active', 'nutrition',
          v_now - interval '40 days', v_now - interval '39 days');
  UPDATE public.professional_clients SET share_cross_data = false
  WHERE professional_id = v_trainer AND client_id = 'c0000000-0000-4000-8000-000000000008';

  -- This morning's session of the second client: a hard top set, a set logged without a weight, and
  -- notes, so the newest day of the log table is never empty.
  PERFORM kovra_local.seed_session_today('c0000000-0000-4000-8000-000000000002', v_now - interval '2 hours');

  -- Another trainer with a client and a routine of their own.
  PERFORM kovra_local.seed_user('c0000000-0000-4000-8000-0000000000ff', 'ivy.moss@demo.kovra.test', 'Ivy Moss',
                                'client', 'en', p_password_hash, v_now - interval '90 days');
  INSERT INTO public.professional_clients (professional_id, client_id, status, invited_at, accepted_at)
  VALUES (v_other_trainer, 'c0000000-0000-4000-8000-0000000000ff', 'active', v_now - interval '80 days',
          v_now - interval '79 days');
  PERFORM kovra_local.seed_routine(v_other_trainer, 'c0000000-0000-4000-8000-0000000000ff', 'Strength Block',
                                   true, 'strength', v_leg_day, v_now - interval '75 days');

  -- Open invites by link: fresh, e-mailed twice, and expired.
  INSERT INTO public.professional_invites (professional_id, email, token, created_at, expires_at, sent_at,
                                           send_count)
  VALUES
    (v_trainer, 'new.client@demo.kovra.test', kovra_local.new_invite_token(), v_now - interval '1 hour',
     v_now + interval '14 days' - interval '1 hour', NULL, 0),
    (v_trainer, 'maybe.later@demo.kovra.test', kovra_local.new_invite_token(), v_now - interval '3 days',
     v_now + interval '11 days', v_now - interval '2 hours', 2),
    (v_trainer, 'expired.invite@demo.kovra.test', kovra_local.new_invite_token(), v_now - interval '20 days',
     v_now - interval '6 days', v_now - interval '20 days', 1);

  INSERT INTO public.notifications (profile_id, type, data, created_at) VALUES
    (v_trainer, 'weekly_training_report',
     jsonb_build_object('completedWorkouts', 14, 'activeClients', 6, 'weekStart', v_week_start),
     least(v_week_start + interval '7 hours', v_now - interval '5 minutes')),
    (v_trainer, 'client_inactive',
     jsonb_build_object('clientId', 'c0000000-0000-4000-8000-000000000005', 'clientName', 'Giulia Bianchi',
                        'days', 9),
     v_now - interval '1 day'),
    (v_trainer, 'client_accepted_invite',
     jsonb_build_object('clientId', 'c0000000-0000-4000-8000-000000000007', 'clientName', 'Sofia Conti'),
     v_now - interval '20 hours'),
    (v_trainer, 'client_completed_workout',
     jsonb_build_object('clientId', 'c0000000-0000-4000-8000-000000000001', 'clientName', 'Lucía Moreno',
                        'routineName', 'Upper / Lower Split', 'dayName', 'Upper A', 'weekday', 1),
     v_now - interval '6 hours'),
    (v_trainer, 'client_hard_rating',
     jsonb_build_object('clientId', 'c0000000-0000-4000-8000-000000000004', 'clientName', 'Daniel Ortega',
                        'exerciseName', 'Deadlift'),
     v_now - interval '3 hours');
END
$$;
