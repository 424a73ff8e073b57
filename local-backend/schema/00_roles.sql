-- Roles of the hosted platform. The server logs in as `authenticator` and, per
-- request, switches to the caller's role so that grants and policies decide.
-- Roles belong to the cluster, so they are created only when missing.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
    CREATE ROLE anon NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
    CREATE ROLE authenticated NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN
    CREATE ROLE service_role NOLOGIN NOINHERIT BYPASSRLS;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kovra_auth_admin') THEN
    CREATE ROLE kovra_auth_admin NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticator') THEN
    CREATE ROLE authenticator LOGIN NOINHERIT;
  END IF;
END
$$;

GRANT anon, authenticated, service_role, kovra_auth_admin TO authenticator;

CREATE SCHEMA extensions;
CREATE EXTENSION pgcrypto WITH SCHEMA extensions;
GRANT USAGE ON SCHEMA extensions TO anon, authenticated, service_role, kovra_auth_admin;

-- Internal helpers, bookkeeping and the mail outbox; never exposed over REST.
CREATE SCHEMA kovra_local;
GRANT USAGE ON SCHEMA kovra_local TO anon, authenticated, service_role, kovra_auth_admin;

CREATE TABLE kovra_local.settings (
  key text PRIMARY KEY,
  value text NOT NULL
);

-- Mail the platform would have sent (invites, reminders, password resets).
CREATE TABLE kovra_local.outbox (
  id bigserial PRIMARY KEY,
  kind text NOT NULL,
  recipient text NOT NULL,
  subject text NOT NULL,
  body text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION kovra_local.setting(p_key text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = '' AS $$
  SELECT value FROM kovra_local.settings WHERE key = p_key
$$;

CREATE FUNCTION kovra_local.send_mail(p_kind text, p_recipient text, p_subject text, p_body text)
RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = '' AS $$
  INSERT INTO kovra_local.outbox (kind, recipient, subject, body)
  VALUES (p_kind, p_recipient, p_subject, p_body)
$$;

-- True while the seed runs, so that seeded rows do not raise notifications.
CREATE FUNCTION kovra_local.is_seeding() RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT coalesce(current_setting('kovra_local.seeding', true), '') = 'on'
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA kovra_local FROM PUBLIC;
GRANT EXECUTE ON FUNCTION kovra_local.setting(text) TO anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION kovra_local.is_seeding() TO anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION kovra_local.send_mail(text, text, text, text)
  TO authenticated, service_role, kovra_auth_admin;
