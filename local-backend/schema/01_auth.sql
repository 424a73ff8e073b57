-- Accounts, sessions and OAuth flows. Only the server (as kovra_auth_admin)
-- touches these tables; policies elsewhere read the caller through auth.uid().
CREATE SCHEMA auth;
GRANT USAGE ON SCHEMA auth TO anon, authenticated, service_role, kovra_auth_admin;

CREATE TABLE auth.users (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  email text NOT NULL CHECK (email = lower(email) AND email ~ '^[^\s@]+@[^\s@]+\.[^\s@]+$'),
  encrypted_password text,
  email_confirmed_at timestamptz,
  raw_app_meta_data jsonb NOT NULL DEFAULT '{}',
  raw_user_meta_data jsonb NOT NULL DEFAULT '{}',
  last_sign_in_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX users_email_key ON auth.users (email);

CREATE TABLE auth.sessions (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES auth.users ON DELETE CASCADE,
  auth_method text NOT NULL CHECK (auth_method IN ('password', 'oauth')),
  created_at timestamptz NOT NULL DEFAULT now(),
  refreshed_at timestamptz
);
CREATE INDEX sessions_user_id_idx ON auth.sessions (user_id);

-- Refresh tokens are kept as SHA-256 digests; the clear token exists only in
-- the answer that hands it out.
CREATE TABLE auth.refresh_tokens (
  id bigserial PRIMARY KEY,
  token_hash text NOT NULL UNIQUE,
  session_id uuid NOT NULL REFERENCES auth.sessions ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES auth.users ON DELETE CASCADE,
  revoked_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- One PKCE attempt: created by /authorize, given a code by the consent page,
-- consumed by the code exchange.
CREATE TABLE auth.flow_state (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  provider text NOT NULL CHECK (provider IN ('apple', 'google')),
  code_challenge text NOT NULL,
  code_challenge_method text NOT NULL CHECK (code_challenge_method IN ('s256', 'plain')),
  redirect_to text NOT NULL,
  auth_code_hash text UNIQUE,
  user_id uuid REFERENCES auth.users ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now(),
  auth_code_issued_at timestamptz
);

-- A user as the auth endpoints answer it.
CREATE FUNCTION auth.user_json(p_user auth.users) RETURNS jsonb
LANGUAGE sql STABLE AS $$
  SELECT jsonb_build_object(
    'id', p_user.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', p_user.email,
    'email_confirmed_at', p_user.email_confirmed_at, 'phone', '',
    'confirmed_at', p_user.email_confirmed_at, 'last_sign_in_at', p_user.last_sign_in_at,
    'app_metadata', p_user.raw_app_meta_data, 'user_metadata', p_user.raw_user_meta_data,
    'identities', '[]'::jsonb, 'created_at', p_user.created_at, 'updated_at', p_user.updated_at,
    'is_anonymous', false)
$$;

GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA auth TO kovra_auth_admin;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA auth TO kovra_auth_admin;

-- The verified claims of the request, set by the server for each transaction.
CREATE FUNCTION auth.jwt() RETURNS jsonb
LANGUAGE sql STABLE AS $$
  SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

CREATE FUNCTION auth.uid() RETURNS uuid
LANGUAGE sql STABLE AS $$
  SELECT nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

CREATE FUNCTION auth.role() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT auth.jwt() ->> 'role'
$$;

GRANT EXECUTE ON FUNCTION auth.jwt(), auth.uid(), auth.role()
  TO anon, authenticated, service_role, kovra_auth_admin;
