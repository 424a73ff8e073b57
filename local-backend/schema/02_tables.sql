-- The tables the applications share. Constraints are deliberate: a client that
-- sends a bad row must meet the SQLSTATE the hosted database would raise.

CREATE TABLE public.profiles (
  id uuid PRIMARY KEY REFERENCES auth.users ON DELETE CASCADE,
  email text NOT NULL,
  full_name text,
  role text NOT NULL DEFAULT 'client' CHECK (role IN ('trainer', 'client', 'nutritionist')),
  role_confirmed boolean NOT NULL DEFAULT false,
  avatar_url text,
  language text NOT NULL DEFAULT 'en' CHECK (language IN ('en', 'es', 'it')),
  phone text,
  notification_prefs jsonb NOT NULL DEFAULT '{}' CHECK (jsonb_typeof(notification_prefs) = 'object'),
  last_seen_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX profiles_email_idx ON public.profiles (lower(email));

CREATE TABLE public.gyms (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL CHECK (length(trim(name)) > 0),
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.gym_memberships (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  gym_id uuid NOT NULL REFERENCES public.gyms ON DELETE CASCADE,
  profile_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  role text NOT NULL CHECK (role IN ('owner', 'trainer', 'member')),
  status text NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'inactive')),
  created_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE (gym_id, profile_id)
);

CREATE TABLE public.professional_clients (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  professional_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  client_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  gym_id uuid REFERENCES public.gyms ON DELETE SET NULL,
  status text NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'active', 'inactive')),
  service_type text NOT NULL DEFAULT 'training' CHECK (service_type IN ('training', 'nutrition')),
  share_cross_data boolean NOT NULL DEFAULT true,
  invited_at timestamptz NOT NULL DEFAULT now(),
  accepted_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now(),
  CHECK (professional_id <> client_id),
  UNIQUE (professional_id, client_id, service_type)
);
CREATE INDEX professional_clients_client_idx ON public.professional_clients (client_id);

CREATE TABLE public.routines (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  trainer_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  client_id uuid REFERENCES public.profiles ON DELETE SET NULL,
  name text NOT NULL CHECK (length(trim(name)) > 0),
  is_active boolean NOT NULL DEFAULT false,
  progression_type text CHECK (progression_type IN ('hypertrophy', 'strength', 'endurance', 'power', 'custom')),
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX routines_trainer_idx ON public.routines (trainer_id);
CREATE INDEX routines_client_idx ON public.routines (client_id);

CREATE TABLE public.routine_days (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  routine_id uuid NOT NULL REFERENCES public.routines ON DELETE CASCADE,
  day_name text NOT NULL,
  weekday integer CHECK (weekday BETWEEN 0 AND 6),
  "order" integer NOT NULL DEFAULT 0 CHECK ("order" >= 0),
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX routine_days_routine_idx ON public.routine_days (routine_id);

CREATE TABLE public.exercises (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  routine_day_id uuid NOT NULL REFERENCES public.routine_days ON DELETE CASCADE,
  name text NOT NULL CHECK (length(trim(name)) > 0),
  youtube_url text,
  sets integer NOT NULL DEFAULT 0 CHECK (sets >= 0),
  reps text NOT NULL DEFAULT '',
  weight text,
  rest_seconds integer CHECK (rest_seconds >= 0),
  target_rpe integer CHECK (target_rpe BETWEEN 1 AND 10),
  notes text,
  "order" integer NOT NULL DEFAULT 0 CHECK ("order" >= 0),
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX exercises_day_idx ON public.exercises (routine_day_id);

CREATE TABLE public.exercise_sets (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  exercise_id uuid NOT NULL REFERENCES public.exercises ON DELETE CASCADE,
  set_number integer NOT NULL CHECK (set_number >= 1),
  reps text,
  target_reps integer NOT NULL CHECK (target_reps >= 0),
  target_weight text,
  target_rpe integer CHECK (target_rpe BETWEEN 1 AND 10),
  rest_seconds integer CHECK (rest_seconds >= 0),
  set_type text NOT NULL DEFAULT 'working' CHECK (set_type IN ('warmup', 'working', 'dropset', 'backoff')),
  notes text,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX exercise_sets_exercise_idx ON public.exercise_sets (exercise_id);

CREATE TABLE public.exercise_logs (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  client_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  exercise_id uuid REFERENCES public.exercises ON DELETE SET NULL,
  exercise_name_snapshot text,
  logged_at timestamptz NOT NULL DEFAULT now(),
  difficulty_level text NOT NULL CHECK (difficulty_level IN ('easy', 'medium', 'hard')),
  sets_completed integer CHECK (sets_completed >= 0),
  reps_completed text,
  weight_used text,
  notes text,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX exercise_logs_client_idx ON public.exercise_logs (client_id, logged_at);
CREATE INDEX exercise_logs_exercise_idx ON public.exercise_logs (exercise_id);

CREATE TABLE public.exercise_set_logs (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  client_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  exercise_id uuid REFERENCES public.exercises ON DELETE SET NULL,
  exercise_log_id uuid REFERENCES public.exercise_logs ON DELETE CASCADE,
  set_number integer NOT NULL CHECK (set_number >= 1),
  actual_reps integer NOT NULL CHECK (actual_reps >= 0),
  actual_weight text,
  actual_rpe integer CHECK (actual_rpe BETWEEN 1 AND 10),
  notes text,
  logged_at timestamptz NOT NULL DEFAULT now(),
  -- The pull's watermark reads this, so it is the insertion time, not a
  -- value the client chooses.
  created_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE INDEX exercise_set_logs_client_idx ON public.exercise_set_logs (client_id, id);
CREATE INDEX exercise_set_logs_created_idx ON public.exercise_set_logs (created_at);

CREATE TABLE public.notifications (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  profile_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  type text NOT NULL CHECK (length(type) > 0),
  data jsonb NOT NULL DEFAULT '{}' CHECK (jsonb_typeof(data) = 'object'),
  created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  read_at timestamptz
);
CREATE INDEX notifications_profile_idx ON public.notifications (profile_id, created_at DESC);

CREATE TABLE public.professional_invites (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  professional_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  email text NOT NULL CHECK (email = lower(email) AND email ~ '^[^\s@]+@[^\s@]+\.[^\s@]+$'),
  service_type text NOT NULL DEFAULT 'training' CHECK (service_type IN ('training', 'nutrition')),
  token text NOT NULL UNIQUE,
  created_at timestamptz NOT NULL DEFAULT now(),
  expires_at timestamptz NOT NULL DEFAULT now() + interval '14 days',
  sent_at timestamptz,
  send_count integer NOT NULL DEFAULT 0 CHECK (send_count >= 0),
  claimed_at timestamptz,
  claimed_by uuid REFERENCES public.profiles ON DELETE SET NULL
);
CREATE INDEX professional_invites_owner_idx ON public.professional_invites (professional_id, email);

CREATE TABLE public.meal_plans (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  nutritionist_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  client_id uuid NOT NULL REFERENCES public.profiles ON DELETE CASCADE,
  name text NOT NULL CHECK (length(trim(name)) > 0),
  is_active boolean NOT NULL DEFAULT false,
  target_calories integer CHECK (target_calories > 0),
  target_protein integer CHECK (target_protein >= 0),
  target_carbs integer CHECK (target_carbs >= 0),
  target_fat integer CHECK (target_fat >= 0),
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX meal_plans_client_idx ON public.meal_plans (client_id);

-- Signed-in users work on the tables; policies narrow it to their rows.
-- The anonymous role gets nothing, so an unauthenticated call is refused.
GRANT USAGE ON SCHEMA public TO anon, authenticated, service_role;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO authenticated, service_role;
