#pragma once

// The auth service client (Supabase Auth endpoints under /auth/v1). The main
// client persists its session, refreshes the access token a minute before it
// expires and tells listeners of every change; a sign-in client (PKCE, no
// persistence, no refresh) lives for one OAuth attempt and keeps its PKCE
// verifier in memory only. Answers carry failures as error objects named
// "AuthApiError" with the HTTP status. Tokens are never logged.
// Loop thread only; in-flight calls keep the client's state alive.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/auth/session.h"
#include "backend/auth/session_storage.h"
#include "backend/backend_result.h"
#include "backend/http/http_transport.h"
#include "backend/settings/backend_settings.h"
#include "base/async/task.h"
#include "base/events/subscription.h"

namespace kovra::backend {

enum class AuthEvent { SignedIn, TokenRefreshed, UserUpdated, SignedOut };

enum class SignOutScope { Global, Local };

struct AuthOptions {
  bool persistSession = true;
  bool autoRefreshToken = true;
};

class AuthClient {
 public:
  using Listener = std::function<void(AuthEvent, const std::optional<Session>&)>;

  using Subscription = events::Subscription;

  // `storage` may be null (no persistence).
  AuthClient(HttpTransport& http, BackendSettings settings, std::unique_ptr<SessionStorage> storage,
             AuthOptions options);
  ~AuthClient();
  AuthClient(const AuthClient&) = delete;
  AuthClient& operator=(const AuthClient&) = delete;

  // The session, restored from storage on the first call (and refreshed when
  // it has expired). Nothing when nobody is signed in.
  async::Task<std::optional<Session>> getSession();
  std::optional<Session> currentSession() const;
  [[nodiscard]] Subscription onAuthStateChange(Listener listener);

  async::Task<Result<Session>> signInWithPassword(std::string email, std::string password);
  // Creates an account; `metadata` becomes the user metadata. When the answer
  // carries a session (addresses confirmed at once), it is kept and signs in.
  async::Task<Status> signUp(std::string email, std::string password, nlohmann::json metadata);
  // The provider's authorisation address for a PKCE sign-in returning to
  // `redirectTo`. Nothing is opened; the verifier stays in this client.
  async::Task<Result<std::string>> signInWithOAuth(std::string provider, std::string redirectTo);
  async::Task<Result<Session>> exchangeCodeForSession(std::string code);
  // Installs tokens obtained elsewhere (the sign-in client's).
  async::Task<Status> setSession(std::string accessToken, std::string refreshToken);
  // The user as the server verifies the current access token.
  async::Task<Result<AuthUser>> getUser();
  // Errors are ignored by design: nothing tells the caller whether the address exists.
  async::Task<void> resetPasswordForEmail(std::string email);
  async::Task<Status> updateUser(nlohmann::json attributes);
  async::Task<Status> signOut(SignOutScope scope = SignOutScope::Global);
  // Ends the session on this device without asking the server, for a sign-out
  // the server could not be told of: the tokens are forgotten here at once.
  async::Task<void> discardSession();
  // Whether the last sign-out on this client left the session in the storage
  // (its removal failed; the storage removes it before restoring anything).
  bool storedSessionLeft() const;
  // Refreshes the session now. Failures with a refusal end the session.
  async::Task<Result<Session>> refreshSession();

  // The bearer for data requests: a fresh access token, or the anon key.
  async::Task<std::string> bearerToken();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace kovra::backend
