-- Row-level security: a trainer reads and writes their own rows and reads the
-- rows of their clients; a client reads and writes only their own.
--
-- The helpers run as their owner so that one policy can look at another table
-- without that table's policies recursing back.

CREATE FUNCTION kovra_local.is_my_client(p_client uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.professional_clients pc
    WHERE pc.professional_id = auth.uid() AND pc.client_id = p_client)
$$;

CREATE FUNCTION kovra_local.is_my_professional(p_professional uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.professional_clients pc
    WHERE pc.client_id = auth.uid() AND pc.professional_id = p_professional)
$$;

-- Training history is shared once a client has accepted, and stays readable
-- after the relationship ends.
CREATE FUNCTION kovra_local.shares_history_with_me(p_client uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.professional_clients pc
    WHERE pc.professional_id = auth.uid() AND pc.client_id = p_client
      AND pc.status IN ('active', 'inactive'))
$$;

CREATE FUNCTION kovra_local.owns_routine(p_routine uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (SELECT 1 FROM public.routines r WHERE r.id = p_routine AND r.trainer_id = auth.uid())
$$;

CREATE FUNCTION kovra_local.reads_routine(p_routine uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.routines r
    WHERE r.id = p_routine AND (r.trainer_id = auth.uid() OR r.client_id = auth.uid()))
$$;

CREATE FUNCTION kovra_local.owns_day(p_day uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.routine_days d JOIN public.routines r ON r.id = d.routine_id
    WHERE d.id = p_day AND r.trainer_id = auth.uid())
$$;

CREATE FUNCTION kovra_local.reads_day(p_day uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.routine_days d JOIN public.routines r ON r.id = d.routine_id
    WHERE d.id = p_day AND (r.trainer_id = auth.uid() OR r.client_id = auth.uid()))
$$;

CREATE FUNCTION kovra_local.owns_exercise(p_exercise uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.exercises e
    JOIN public.routine_days d ON d.id = e.routine_day_id
    JOIN public.routines r ON r.id = d.routine_id
    WHERE e.id = p_exercise AND r.trainer_id = auth.uid())
$$;

CREATE FUNCTION kovra_local.reads_exercise(p_exercise uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.exercises e
    JOIN public.routine_days d ON d.id = e.routine_day_id
    JOIN public.routines r ON r.id = d.routine_id
    WHERE e.id = p_exercise AND (r.trainer_id = auth.uid() OR r.client_id = auth.uid()))
$$;

-- A trainer sees a client's meal plans only while the client shares data
-- between professionals.
CREATE FUNCTION kovra_local.sees_nutrition_of(p_client uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.professional_clients pc
    WHERE pc.professional_id = auth.uid() AND pc.client_id = p_client
      AND pc.service_type = 'training' AND pc.status = 'active' AND pc.share_cross_data)
$$;

CREATE FUNCTION kovra_local.is_gym_member(p_gym uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.gym_memberships m
    WHERE m.gym_id = p_gym AND m.profile_id = auth.uid() AND m.status = 'active')
$$;

GRANT EXECUTE ON FUNCTION
  kovra_local.is_my_client(uuid), kovra_local.is_my_professional(uuid),
  kovra_local.shares_history_with_me(uuid), kovra_local.owns_routine(uuid),
  kovra_local.reads_routine(uuid), kovra_local.owns_day(uuid), kovra_local.reads_day(uuid),
  kovra_local.owns_exercise(uuid), kovra_local.reads_exercise(uuid),
  kovra_local.sees_nutrition_of(uuid), kovra_local.is_gym_member(uuid)
  TO authenticated;

ALTER TABLE public.profiles ENABLE ROW LEVEL SECURITY;
CREATE POLICY profiles_read ON public.profiles FOR SELECT TO authenticated
  USING (id = auth.uid() OR kovra_local.is_my_client(id) OR kovra_local.is_my_professional(id));
CREATE POLICY profiles_insert ON public.profiles FOR INSERT TO authenticated
  WITH CHECK (id = auth.uid());
CREATE POLICY profiles_update ON public.profiles FOR UPDATE TO authenticated
  USING (id = auth.uid()) WITH CHECK (id = auth.uid());

ALTER TABLE public.gyms ENABLE ROW LEVEL SECURITY;
CREATE POLICY gyms_read ON public.gyms FOR SELECT TO authenticated
  USING (kovra_local.is_gym_member(id));

ALTER TABLE public.gym_memberships ENABLE ROW LEVEL SECURITY;
CREATE POLICY gym_memberships_read ON public.gym_memberships FOR SELECT TO authenticated
  USING (profile_id = auth.uid());

ALTER TABLE public.professional_clients ENABLE ROW LEVEL SECURITY;
-- A trainer also sees the other active relations of a client who shares data
-- between professionals (the client detail shows the nutritionist's side).
CREATE POLICY professional_clients_read ON public.professional_clients FOR SELECT TO authenticated
  USING (professional_id = auth.uid() OR client_id = auth.uid()
         OR (status = 'active' AND kovra_local.sees_nutrition_of(client_id)));
CREATE POLICY professional_clients_insert ON public.professional_clients FOR INSERT TO authenticated
  WITH CHECK (professional_id = auth.uid());
CREATE POLICY professional_clients_update ON public.professional_clients FOR UPDATE TO authenticated
  USING (professional_id = auth.uid()) WITH CHECK (professional_id = auth.uid());
CREATE POLICY professional_clients_delete ON public.professional_clients FOR DELETE TO authenticated
  USING (professional_id = auth.uid());

ALTER TABLE public.routines ENABLE ROW LEVEL SECURITY;
CREATE POLICY routines_read ON public.routines FOR SELECT TO authenticated
  USING (trainer_id = auth.uid() OR client_id = auth.uid());
CREATE POLICY routines_insert ON public.routines FOR INSERT TO authenticated
  WITH CHECK (trainer_id = auth.uid() AND (client_id IS NULL OR kovra_local.is_my_client(client_id)));
CREATE POLICY routines_update ON public.routines FOR UPDATE TO authenticated
  USING (trainer_id = auth.uid())
  WITH CHECK (trainer_id = auth.uid() AND (client_id IS NULL OR kovra_local.is_my_client(client_id)));
CREATE POLICY routines_delete ON public.routines FOR DELETE TO authenticated
  USING (trainer_id = auth.uid());

ALTER TABLE public.routine_days ENABLE ROW LEVEL SECURITY;
CREATE POLICY routine_days_read ON public.routine_days FOR SELECT TO authenticated
  USING (kovra_local.reads_routine(routine_id));
CREATE POLICY routine_days_insert ON public.routine_days FOR INSERT TO authenticated
  WITH CHECK (kovra_local.owns_routine(routine_id));
CREATE POLICY routine_days_update ON public.routine_days FOR UPDATE TO authenticated
  USING (kovra_local.owns_routine(routine_id)) WITH CHECK (kovra_local.owns_routine(routine_id));
CREATE POLICY routine_days_delete ON public.routine_days FOR DELETE TO authenticated
  USING (kovra_local.owns_routine(routine_id));

ALTER TABLE public.exercises ENABLE ROW LEVEL SECURITY;
CREATE POLICY exercises_read ON public.exercises FOR SELECT TO authenticated
  USING (kovra_local.reads_day(routine_day_id));
CREATE POLICY exercises_insert ON public.exercises FOR INSERT TO authenticated
  WITH CHECK (kovra_local.owns_day(routine_day_id));
CREATE POLICY exercises_update ON public.exercises FOR UPDATE TO authenticated
  USING (kovra_local.owns_day(routine_day_id)) WITH CHECK (kovra_local.owns_day(routine_day_id));
CREATE POLICY exercises_delete ON public.exercises FOR DELETE TO authenticated
  USING (kovra_local.owns_day(routine_day_id));

ALTER TABLE public.exercise_sets ENABLE ROW LEVEL SECURITY;
CREATE POLICY exercise_sets_read ON public.exercise_sets FOR SELECT TO authenticated
  USING (kovra_local.reads_exercise(exercise_id));
CREATE POLICY exercise_sets_insert ON public.exercise_sets FOR INSERT TO authenticated
  WITH CHECK (kovra_local.owns_exercise(exercise_id));
CREATE POLICY exercise_sets_update ON public.exercise_sets FOR UPDATE TO authenticated
  USING (kovra_local.owns_exercise(exercise_id)) WITH CHECK (kovra_local.owns_exercise(exercise_id));
CREATE POLICY exercise_sets_delete ON public.exercise_sets FOR DELETE TO authenticated
  USING (kovra_local.owns_exercise(exercise_id));

ALTER TABLE public.exercise_logs ENABLE ROW LEVEL SECURITY;
CREATE POLICY exercise_logs_read ON public.exercise_logs FOR SELECT TO authenticated
  USING (client_id = auth.uid() OR kovra_local.shares_history_with_me(client_id));
CREATE POLICY exercise_logs_insert ON public.exercise_logs FOR INSERT TO authenticated
  WITH CHECK (client_id = auth.uid());
CREATE POLICY exercise_logs_update ON public.exercise_logs FOR UPDATE TO authenticated
  USING (client_id = auth.uid()) WITH CHECK (client_id = auth.uid());
CREATE POLICY exercise_logs_delete ON public.exercise_logs FOR DELETE TO authenticated
  USING (client_id = auth.uid());

ALTER TABLE public.exercise_set_logs ENABLE ROW LEVEL SECURITY;
CREATE POLICY exercise_set_logs_read ON public.exercise_set_logs FOR SELECT TO authenticated
  USING (client_id = auth.uid() OR kovra_local.shares_history_with_me(client_id));
CREATE POLICY exercise_set_logs_insert ON public.exercise_set_logs FOR INSERT TO authenticated
  WITH CHECK (client_id = auth.uid());
CREATE POLICY exercise_set_logs_update ON public.exercise_set_logs FOR UPDATE TO authenticated
  USING (client_id = auth.uid()) WITH CHECK (client_id = auth.uid());
CREATE POLICY exercise_set_logs_delete ON public.exercise_set_logs FOR DELETE TO authenticated
  USING (client_id = auth.uid());

-- Notifications are written only by the server's triggers.
ALTER TABLE public.notifications ENABLE ROW LEVEL SECURITY;
CREATE POLICY notifications_read ON public.notifications FOR SELECT TO authenticated
  USING (profile_id = auth.uid());
CREATE POLICY notifications_update ON public.notifications FOR UPDATE TO authenticated
  USING (profile_id = auth.uid()) WITH CHECK (profile_id = auth.uid());
CREATE POLICY notifications_delete ON public.notifications FOR DELETE TO authenticated
  USING (profile_id = auth.uid());

ALTER TABLE public.professional_invites ENABLE ROW LEVEL SECURITY;
CREATE POLICY professional_invites_read ON public.professional_invites FOR SELECT TO authenticated
  USING (professional_id = auth.uid());
CREATE POLICY professional_invites_insert ON public.professional_invites FOR INSERT TO authenticated
  WITH CHECK (professional_id = auth.uid());
CREATE POLICY professional_invites_update ON public.professional_invites FOR UPDATE TO authenticated
  USING (professional_id = auth.uid()) WITH CHECK (professional_id = auth.uid());
CREATE POLICY professional_invites_delete ON public.professional_invites FOR DELETE TO authenticated
  USING (professional_id = auth.uid());

ALTER TABLE public.meal_plans ENABLE ROW LEVEL SECURITY;
CREATE POLICY meal_plans_read ON public.meal_plans FOR SELECT TO authenticated
  USING (client_id = auth.uid() OR nutritionist_id = auth.uid() OR kovra_local.sees_nutrition_of(client_id));
CREATE POLICY meal_plans_write ON public.meal_plans FOR ALL TO authenticated
  USING (nutritionist_id = auth.uid()) WITH CHECK (nutritionist_id = auth.uid());
