-- What row-level security cannot say: which columns a user may change on a
-- row they own. Procedures run as their owner and pass; a user writing the
-- table through the REST layer (as authenticated) does not.

-- The e-mail address follows the account (auth.users); the role is chosen
-- once, while it is still unconfirmed.
CREATE FUNCTION kovra_local.guard_profile_identity() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF current_user IN ('authenticated', 'anon') THEN
    IF NEW.email IS DISTINCT FROM OLD.email THEN
      RAISE EXCEPTION 'permission denied to change the e-mail address of a profile'
        USING ERRCODE = '42501', HINT = 'The address changes with the account.';
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role AND OLD.role_confirmed THEN
      RAISE EXCEPTION 'permission denied to change a confirmed role'
        USING ERRCODE = '42501';
    END IF;
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER profiles_identity_guard BEFORE UPDATE ON public.profiles
  FOR EACH ROW EXECUTE FUNCTION kovra_local.guard_profile_identity();

-- A relation becomes active only when the client accepts it
-- (accept_invitation, or an invite claimed at sign-up).
CREATE FUNCTION kovra_local.guard_relation_status() RETURNS trigger
LANGUAGE plpgsql SET search_path = '' AS $$
BEGIN
  IF current_user IN ('authenticated', 'anon') AND
     ((TG_OP = 'INSERT' AND NEW.status <> 'pending') OR
      (TG_OP = 'UPDATE' AND NEW.status IS DISTINCT FROM OLD.status)) THEN
    RAISE EXCEPTION 'permission denied to set the status of a relation'
      USING ERRCODE = '42501', HINT = 'A client accepts an invitation through accept_invitation.';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER professional_clients_status_guard BEFORE INSERT OR UPDATE ON public.professional_clients
  FOR EACH ROW EXECUTE FUNCTION kovra_local.guard_relation_status();
