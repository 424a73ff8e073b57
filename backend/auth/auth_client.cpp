/*
 * Keeps one user session in memory, optionally in a storage, and talks to the auth service over
 * HTTP. The public methods are thin coroutines over a shared Impl, whose call() sends each request
 * and turns a failure into an error object. Sessions from sign-in and refresh answers pass through
 * saveSession, which arms the refresh timer, stores and then notifies; endings pass through
 * removeSession. The stored session is restored once, on first need, and refreshes are
 * single-flight, so concurrent callers share one use of the refresh token.
 */
#include "backend/auth/auth_client.h"

#include <sodium.h>

#include <map>
#include <vector>

#include "backend/auth/pkce.h"
#include "backend/http/authorized_requests.h"
#include "backend/http/json_body.h"
#include "backend/http/url_encoding.h"
#include "base/async/detached.h"
#include "base/async/promise.h"
#include "base/async/timer.h"
#include "base/log/log.h"

namespace kovra::backend {

using async::Task;

namespace {

// A token this close to its expiry is refreshed before use.
constexpr std::int64_t kExpiryMarginSeconds = 30;
// The refresh timer fires this long before expiry.
constexpr std::int64_t kRefreshAheadSeconds = 60;
// After a refresh that got no answer, try again after this long.
constexpr std::chrono::seconds kRefreshRetryDelay{30};

std::int64_t nowSeconds() {
  return async::nowMs() / 1000;
}

ErrorObject authError(std::string message, std::optional<int> status, std::string name) {
  ErrorObject error;
  error.name = std::move(name);
  error.message = std::move(message);
  error.status = status;
  return error;
}

// The expiry (`exp`) of a JWT, read without verifying it.
std::optional<std::int64_t> jwtExpiry(const std::string& token) {
  // A token such as "a.b.c" has its dots at 1 and 3, so the payload is the one character from
  // index 2. Fewer than two dots means no JWT and no expiry.
  const auto first = token.find('.');
  const auto second = token.find('.', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos)
    return std::nullopt;
  std::string payload = token.substr(first + 1, second - first - 1);
  // The no-padding variant below takes '=' for an invalid character, so padding is stripped to
  // accept tokens of either style.
  while (!payload.empty() && payload.back() == '=')
    payload.pop_back();
  // Base64 turns four characters into three bytes, so a buffer as long as the text is always large
  // enough.
  std::vector<unsigned char> decoded(payload.size());
  size_t length = 0;
  // With a null end pointer libsodium fails unless the whole payload was consumed, so trailing
  // rubbish is refused instead of being cut off.
  if (sodium_base642bin(decoded.data(), decoded.size(), payload.data(), payload.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  const auto json =
      parseJsonBody(std::string_view(reinterpret_cast<const char*>(decoded.data()), length));
  if (!json || !json->is_object() || !json->contains("exp"))
    return std::nullopt;
  // A claim that is no usable number of seconds, 1e300 for instance, gives nothing, and setSession
  // then calls the token invalid.
  return wholeSecondsOf((*json)["exp"]);
}

}  // namespace

// Coroutines take a shared_ptr to this state by value, so a call in flight can finish after the
// AuthClient is gone. The timer needs the weak form, hence enable_shared_from_this.
struct AuthClient::Impl : std::enable_shared_from_this<AuthClient::Impl> {
  Impl(HttpTransport& h, BackendSettings s, std::unique_ptr<SessionStorage> st, AuthOptions o)
      : http(h), settings(std::move(s)), storage(std::move(st)), options(o) {}

  // Held by reference: the transport must outlive the client and its calls in flight too.
  HttpTransport& http;
  BackendSettings settings;
  std::unique_ptr<SessionStorage> storage;
  bool storedSessionLeft = false;  // the last removal from the storage failed
  AuthOptions options;

  // Empty while nobody is signed in. Any co_await may see it replaced or emptied, so it is checked
  // again after each suspension that matters.
  std::optional<Session> session;
  // Set by the first getSession and never reset, so later callers await the same restore instead
  // of reading the storage again.
  std::optional<async::Promise<void>> restored;
  // Holds a value only while a refresh is under way; refresh() uses it to let callers join.
  std::optional<async::Promise<Result<Session>>> refreshing;
  // Written by signInWithOAuth, consumed by a successful exchangeCodeForSession.
  std::optional<std::string> pkceVerifier;
  // Ids only rise, so the ordered map calls listeners in the order they subscribed.
  std::uint64_t nextListenerId = 1;
  std::map<std::uint64_t, Listener> listeners;
  async::Timer refreshTimer;

  void notify(AuthEvent event) {
    // Iterating over a copy lets a listener subscribe or unsubscribe while being called. One
    // removed during the round is still called in that round.
    const auto current = listeners;
    for (const auto& [id, listener] : current) {
      // One throwing listener must neither stop the others nor fail the sign-in or refresh that
      // caused the event.
      try {
        listener(event, session);
      } catch (...) {
        log::error("[auth] session listener threw:", std::current_exception());
      }
    }
  }

  // One request to the auth service; the answer's JSON or its error object.
  static Task<Result<nlohmann::json>> call(std::shared_ptr<Impl> self, std::string method,
                                           std::string pathAndQuery,
                                           std::optional<nlohmann::json> body,
                                           std::optional<std::string> bearer) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = self->settings.url + "/auth/v1" + pathAndQuery;
    request.headers = {{"Accept", "application/json"},
                       {"Content-Type", "application/json;charset=UTF-8"}};
    // Requests made without a user's token, such as sign-in, sign-up and refresh, carry the anon
    // key as bearer.
    authorize(request, self->settings, bearer.value_or(self->settings.anonKey));
    if (body)
      request.body = body->dump();

    const Delivery sent = co_await deliver(self->http, std::move(request));
    if (sent.transportFailure) {
      // No status is set here. Callers read it as value_or(0), which falls outside 400 to 499, so
      // an unreachable server is never mistaken for a refusal.
      co_return Result<nlohmann::json>::failure(
          authError(*sent.transportFailure, std::nullopt, "AuthRetryableFetchError"));
    }
    const HttpResponse& response = sent.response;

    const auto json = parseJsonBody(response.body);
    if (response.status >= 400) {
      std::string message = "Request failed with status " + std::to_string(response.status);
      std::optional<std::string> code;
      if (json) {
        // The first key holding text wins. For {"error":"invalid_grant","error_description":"Bad
        // code"} the message is "Bad code", and the code below falls back from the absent
        // "error_code" to "invalid_grant".
        for (const char* key : {"msg", "message", "error_description", "error"}) {
          if (auto text = textMember(*json, key)) {
            message = *text;
            break;
          }
        }
        code = textMember(*json, "error_code");
        if (!code)
          code = textMember(*json, "error");
      }
      auto error = authError(message, response.status, "AuthApiError");
      error.code = code;
      co_return Result<nlohmann::json>::failure(std::move(error));
    }
    // An empty body is a success with null JSON, as a 204 answer to /logout gives; only a
    // non-empty body that does not parse is an error.
    if (!json && !response.body.empty()) {
      co_return Result<nlohmann::json>::failure(
          authError("The auth service answered with something that is not JSON", response.status,
                    "AuthUnknownError"));
    }
    co_return Result<nlohmann::json>::success(json.value_or(nlohmann::json()));
  }

  // Memory and timer are updated before the first suspension, so other callers see the new session
  // at once. Listeners are told last, when the storage has already been written.
  static Task<void> saveSession(std::shared_ptr<Impl> self, Session session, AuthEvent event) {
    self->session = std::move(session);
    self->scheduleRefresh();
    if (self->options.persistSession && self->storage) {
      co_await self->storage->save(self->session->toJson().dump());
    }
    self->notify(event);
  }

  // The session and timer go before the storage is touched, so the tokens are out of use here even
  // when the removal fails. That failure is only recorded in storedSessionLeft, and SignedOut is
  // sent either way.
  static Task<void> removeSession(std::shared_ptr<Impl> self) {
    self->session.reset();
    self->refreshTimer.stop();
    if (self->options.persistSession && self->storage)
      self->storedSessionLeft = !co_await self->storage->clear();
    self->notify(AuthEvent::SignedOut);
  }

  // Replaces any earlier timer, so at most one refresh is pending. Call it whenever the session
  // changes.
  void scheduleRefresh() {
    refreshTimer.stop();
    if (!options.autoRefreshToken || !session)
      return;
    // A session with 3600 s left is due in 3540 s. One with 40 s left gives -20 s, which the clamp
    // below turns into an immediate refresh.
    const std::int64_t dueMs = (session->expiresAt - kRefreshAheadSeconds) * 1000 - async::nowMs();
    startRefreshTimer(async::Milliseconds(std::max<std::int64_t>(0, dueMs)));
  }

  void startRefreshTimer(async::Milliseconds delay) {
    // The timer is a member of Impl, so a callback holding a shared_ptr would keep Impl alive
    // through itself.
    std::weak_ptr<Impl> weak = weak_from_this();
    refreshTimer.startOnce(delay, [weak] {
      if (auto self = weak.lock())
        async::spawnDetached(backgroundRefresh(self), "[auth] refresh");
    });
  }

  // Retries depend on whether the session survived: refresh() removes it on a refusal, so no timer
  // is armed then. A 5xx status or an answer without a session leaves it in place and is retried
  // after 30 s as well.
  static Task<void> backgroundRefresh(std::shared_ptr<Impl> self) {
    const auto outcome = co_await refresh(self);
    if (!outcome.ok() && self->session) {
      // No answer: the session stays and the refresh is tried again.
      self->startRefreshTimer(kRefreshRetryDelay);
    }
  }

  // One refresh at a time; callers arriving meanwhile share its outcome.
  static Task<Result<Session>> refresh(std::shared_ptr<Impl> self) {
    if (self->refreshing) {
      // The promise is copied because the running refresh empties the member before it resolves.
      const auto pending = *self->refreshing;
      co_return co_await pending;
    }
    if (!self->session) {
      co_return Result<Session>::failure(
          authError("Auth session missing!", 400, "AuthSessionMissingError"));
    }
    async::Promise<Result<Session>> outcome;
    // Published before the first co_await; a caller arriving during the request would otherwise
    // send the same refresh token a second time.
    self->refreshing = outcome;
    // Copied now because the session may change during the request, and the storage lookup below
    // must compare with the token that was really sent.
    const std::string refreshToken = self->session->refreshToken;
    nlohmann::json body;
    body["refresh_token"] = refreshToken;
    auto answer = co_await call(self, "POST", "/token?grant_type=refresh_token", std::move(body),
                                std::nullopt);
    Result<Session> result;
    if (answer.ok()) {
      auto parsed = Session::fromJson(*answer.data, nowSeconds());
      if (parsed) {
        // The session is stored and announced before the outcome resolves, so waiting callers
        // resume with the new tokens in place.
        co_await saveSession(self, *parsed, AuthEvent::TokenRefreshed);
        result = Result<Session>::success(std::move(*parsed));
      } else {
        result = Result<Session>::failure(
            authError("The refresh answer holds no session", 500, "AuthUnknownError"));
      }
    } else {
      result = Result<Session>::failure(*answer.error);
      const auto status = answer.error->status.value_or(0);
      // A refused refresh token ends the session; no answer keeps it for a retry.
      // A refresh token works once: another window may have used it and stored
      // the session that came back, which this window then takes instead.
      if (status >= 400 && status < 500) {
        if (auto newer = co_await storedSessionOtherThan(self, refreshToken)) {
          // Not saved again, since it was just read from the storage. The timer must still be
          // armed anew, as its due time belonged to the old session.
          self->session = *newer;
          self->scheduleRefresh();
          self->notify(AuthEvent::TokenRefreshed);
          result = Result<Session>::success(std::move(*newer));
        } else {
          co_await removeSession(self);
        }
      }
    }
    // Emptied before resolving, so a resumed caller that asks for another refresh starts a new one
    // instead of getting this finished outcome.
    self->refreshing.reset();
    outcome.resolve(result);
    co_return result;
  }

  // The stored session when it holds another refresh token than `refused`.
  static Task<std::optional<Session>> storedSessionOtherThan(std::shared_ptr<Impl> self,
                                                             std::string refused) {
    // Without persistence there is nothing shared to look at, so the refusal stands.
    if (!self->options.persistSession || !self->storage)
      co_return std::nullopt;
    std::optional<std::string> stored;
    try {
      stored = co_await self->storage->load();
    } catch (...) {
      log::warn("[auth] could not read the stored session:", std::current_exception());
    }
    const auto json = stored ? parseJsonBody(*stored) : std::nullopt;
    auto session = json ? Session::fromJson(*json, nowSeconds()) : std::nullopt;
    // The same refresh token in the storage means nobody has renewed the session, so there is
    // nothing better to take.
    if (!session || session->refreshToken == refused)
      co_return std::nullopt;
    co_return session;
  }

  // Loads the stored session into memory. A restore sends no event of its own; listeners hear only
  // of a refresh it causes, and callers get the session from getSession.
  static Task<void> restore(std::shared_ptr<Impl> self) {
    if (!self->options.persistSession || !self->storage)
      co_return;
    std::optional<std::string> stored;
    try {
      stored = co_await self->storage->load();
    } catch (...) {
      log::warn("[auth] could not read the stored session:", std::current_exception());
    }
    // signUp and exchangeCodeForSession do not wait for the restore, so a session may have arrived
    // during the load. It wins over the stored one.
    if (!stored || self->session)
      co_return;
    const auto json = parseJsonBody(*stored);
    auto session = json ? Session::fromJson(*json, nowSeconds()) : std::nullopt;
    if (!session) {
      // An entry that cannot be read is removed so that it does not come up again at the next
      // start.
      const bool cleared = co_await self->storage->clear();
      (void)cleared;  // an unreadable entry restores nothing either way
      co_return;
    }
    // Must be set before refresh(), which takes the refresh token from it. Going through
    // freshAccessToken here would wait for this very restore and never finish.
    self->session = std::move(session);
    if (self->session->expiresAt - nowSeconds() <= kExpiryMarginSeconds) {
      const auto refreshed = co_await refresh(self);
      (void)refreshed;
    } else {
      self->scheduleRefresh();
    }
  }

  static Task<std::optional<Session>> getSession(std::shared_ptr<Impl> self) {
    // The first caller starts the restore and the others wait for the same promise. What is
    // returned is the session as it stands afterwards, not the one that was loaded.
    if (!self->restored)
      self->restored = async::share(restore(self));
    const auto restoring = *self->restored;
    co_await restoring;
    co_return self->session;
  }

  static Task<std::optional<std::string>> freshAccessToken(std::shared_ptr<Impl> self) {
    co_await getSession(self);
    if (!self->session)
      co_return std::nullopt;
    // A 90 s token used after 61 s has 29 s left and is refreshed first; with 31 s left it would
    // go out as it is.
    if (self->session->expiresAt - nowSeconds() <= kExpiryMarginSeconds) {
      const auto refreshed = co_await refresh(self);
      // When the refresh got no answer the session is still there, and the old access token is
      // handed out, as it may have a few seconds left.
      if (!refreshed.ok() && !self->session)
        co_return std::nullopt;
    }
    if (!self->session)
      co_return std::nullopt;
    co_return self->session->accessToken;
  }
};

// Nothing is read from the storage here; that waits for the first call that needs the session.
AuthClient::AuthClient(HttpTransport& http, BackendSettings settings,
                       std::unique_ptr<SessionStorage> storage, AuthOptions options)
    : impl_(std::make_shared<Impl>(http, std::move(settings), std::move(storage), options)) {}

// Calls in flight may keep Impl alive after this, so the listeners are dropped to keep a late
// answer from calling into objects that are gone.
AuthClient::~AuthClient() {
  impl_->refreshTimer.stop();
  impl_->listeners.clear();
}

Task<std::optional<Session>> AuthClient::getSession() {
  return Impl::getSession(impl_);
}

// Does not wait for the restore: before the first getSession has finished this is empty even when
// a session is stored.
std::optional<Session> AuthClient::currentSession() const {
  return impl_->session;
}

AuthClient::Subscription AuthClient::onAuthStateChange(Listener listener) {
  const auto id = impl_->nextListenerId++;
  impl_->listeners.emplace(id, std::move(listener));
  // Weak, so a subscription may outlive the client; ending it then does nothing.
  std::weak_ptr<Impl> weak = impl_;
  return Subscription([weak, id] {
    if (auto impl = weak.lock())
      impl->listeners.erase(id);
  });
}

Task<Result<Session>> AuthClient::signInWithPassword(std::string email, std::string password) {
  // The local copy keeps the state alive across suspensions, after which `this` may no longer
  // exist.
  auto self = impl_;
  // Lets a restore, and any refresh it started, finish first, so that it cannot replace the new
  // session afterwards.
  co_await Impl::getSession(self);
  nlohmann::json body;
  body["email"] = email;
  body["password"] = password;
  auto answer = co_await Impl::call(self, "POST", "/token?grant_type=password", std::move(body),
                                    std::nullopt);
  if (!answer.ok())
    co_return Result<Session>::failure(*answer.error);
  auto session = Session::fromJson(*answer.data, nowSeconds());
  if (!session) {
    co_return Result<Session>::failure(
        authError("The sign-in answer holds no session", 500, "AuthUnknownError"));
  }
  co_await Impl::saveSession(self, *session, AuthEvent::SignedIn);
  co_return Result<Session>::success(std::move(*session));
}

Task<Status> AuthClient::signUp(std::string email, std::string password, nlohmann::json metadata) {
  auto self = impl_;
  nlohmann::json body;
  body["email"] = email;
  body["password"] = password;
  body["data"] = std::move(metadata);
  auto answer = co_await Impl::call(self, "POST", "/signup", std::move(body), std::nullopt);
  // A Status carries an error or nothing, so an empty one means success. An answer holding just
  // the user, with no tokens, is a success too, but signs nobody in.
  if (!answer.ok())
    co_return answer.error;
  // A server that confirms addresses at once answers with a session: keep it,
  // so that the new account is signed in as the session listeners expect.
  if (auto session = Session::fromJson(*answer.data, nowSeconds())) {
    co_await Impl::saveSession(self, std::move(*session), AuthEvent::SignedIn);
  }
  co_return std::nullopt;
}

Task<Result<std::string>> AuthClient::signInWithOAuth(std::string provider,
                                                      std::string redirectTo) {
  const PkcePair pkce = makePkcePair();
  // Replaces any verifier from an earlier attempt, whose code can then no longer be exchanged
  // through this client.
  impl_->pkceVerifier = pkce.verifier;
  co_return Result<std::string>::success(
      impl_->settings.url + "/auth/v1/authorize?provider=" + percentEncode(provider) +
      "&redirect_to=" + percentEncode(redirectTo) + "&code_challenge=" + pkce.challenge +
      "&code_challenge_method=s256");
}

Task<Result<Session>> AuthClient::exchangeCodeForSession(std::string code) {
  auto self = impl_;
  // Without a prior signInWithOAuth there is nothing to prove the code with, so no request is
  // sent.
  if (!self->pkceVerifier) {
    co_return Result<Session>::failure(authError("PKCE code verifier not found in storage", 400,
                                                 "AuthPKCEGrantCodeExchangeError"));
  }
  const std::string verifier = *self->pkceVerifier;
  nlohmann::json body;
  body["auth_code"] = code;
  body["code_verifier"] = verifier;
  auto answer =
      co_await Impl::call(self, "POST", "/token?grant_type=pkce", std::move(body), std::nullopt);
  if (!answer.ok())
    co_return Result<Session>::failure(*answer.error);
  auto session = Session::fromJson(*answer.data, nowSeconds());
  if (!session) {
    co_return Result<Session>::failure(
        authError("The code exchange answer holds no session", 500, "AuthUnknownError"));
  }
  // Dropped only once a session has arrived; after a failed exchange the verifier is still there
  // for another try.
  self->pkceVerifier.reset();
  co_await Impl::saveSession(self, *session, AuthEvent::SignedIn);
  co_return Result<Session>::success(std::move(*session));
}

Task<Status> AuthClient::setSession(std::string accessToken, std::string refreshToken) {
  auto self = impl_;
  co_await Impl::getSession(self);
  // Tokens given directly come without a lifetime, so the expiry is taken from the token itself.
  // Its signature is not checked here; the server judges the token in the requests below.
  const auto expiry = jwtExpiry(accessToken);
  if (!expiry)
    co_return authError("Invalid access token", 400, "AuthInvalidJwtError");
  // At time 1000 an expiry of 1030 takes the refresh path and 1031 does not. The margin is added
  // to the clock's side because subtracting from an expiry near the 64-bit minimum would overflow.
  if (*expiry <= nowSeconds() + kExpiryMarginSeconds) {
    Session expired;
    expired.accessToken = accessToken;
    expired.refreshToken = refreshToken;
    expired.expiresAt = *expiry;
    // Placed in memory only because refresh() reads its token there. Success then stores the
    // renewed session and sends TokenRefreshed, not SignedIn.
    self->session = expired;
    const auto refreshed = co_await Impl::refresh(self);
    co_return refreshed.error;
  }
  // Serves two ends: the server checks the token, and its answer supplies the user for the
  // session. Until it succeeds the current session is left untouched.
  auto answer = co_await Impl::call(self, "GET", "/user", std::nullopt, accessToken);
  if (!answer.ok())
    co_return answer.error;
  auto user = AuthUser::fromJson(*answer.data);
  if (!user)
    co_return authError("The user answer holds no user", 500, "AuthUnknownError");
  Session session;
  session.accessToken = std::move(accessToken);
  session.refreshToken = std::move(refreshToken);
  session.expiresAt = *expiry;
  session.user = std::move(*user);
  co_await Impl::saveSession(self, std::move(session), AuthEvent::SignedIn);
  co_return std::nullopt;
}

// Asks the server each time and leaves the user held in the session as it was.
Task<Result<AuthUser>> AuthClient::getUser() {
  auto self = impl_;
  const auto token = co_await Impl::freshAccessToken(self);
  if (!token) {
    co_return Result<AuthUser>::failure(
        authError("Auth session missing!", 400, "AuthSessionMissingError"));
  }
  auto answer = co_await Impl::call(self, "GET", "/user", std::nullopt, *token);
  if (!answer.ok())
    co_return Result<AuthUser>::failure(*answer.error);
  auto user = AuthUser::fromJson(*answer.data);
  if (!user) {
    co_return Result<AuthUser>::failure(
        authError("The user answer holds no user", 500, "AuthUnknownError"));
  }
  co_return Result<AuthUser>::success(std::move(*user));
}

Task<void> AuthClient::resetPasswordForEmail(std::string email) {
  nlohmann::json body;
  body["email"] = email;
  // Sent with the anon key, so it works with nobody signed in.
  auto answer = co_await Impl::call(impl_, "POST", "/recover", std::move(body), std::nullopt);
  (void)answer;
}

Task<Status> AuthClient::updateUser(nlohmann::json attributes) {
  auto self = impl_;
  const auto token = co_await Impl::freshAccessToken(self);
  if (!token)
    co_return authError("Auth session missing!", 400, "AuthSessionMissingError");
  auto answer = co_await Impl::call(self, "PUT", "/user", std::move(attributes), *token);
  if (!answer.ok())
    co_return answer.error;
  // The session is read again because it may have been refreshed or ended during the request.
  // Copying it whole keeps the newest tokens and changes only the user. An answer without a user
  // still counts as success.
  if (auto user = AuthUser::fromJson(*answer.data); user && self->session) {
    Session updated = *self->session;
    updated.user = std::move(*user);
    co_await Impl::saveSession(self, std::move(updated), AuthEvent::UserUpdated);
  }
  co_return std::nullopt;
}

Task<Status> AuthClient::signOut(SignOutScope scope) {
  auto self = impl_;
  co_await Impl::getSession(self);
  // With no session the request is skipped, but the removal below still clears the storage and
  // sends SignedOut.
  if (self->session) {
    const std::string token = self->session->accessToken;
    const std::string query = scope == SignOutScope::Global ? "global" : "local";
    auto answer = co_await Impl::call(self, "POST", "/logout?scope=" + query, std::nullopt, token);
    if (!answer.ok()) {
      // No answer gives 0, so it is returned as an error like a 5xx, and the user stays signed in.
      const int status = answer.error->status.value_or(0);
      // A session the server no longer knows is signed out anyway.
      if (status != 401 && status != 403 && status != 404)
        co_return answer.error;
    }
  }
  co_await Impl::removeSession(self);
  co_return std::nullopt;
}

bool AuthClient::storedSessionLeft() const {
  return impl_->storedSessionLeft;
}

Task<void> AuthClient::discardSession() {
  auto self = impl_;
  co_await Impl::getSession(self);
  // Unlike signOut, this sends no SignedOut event when nobody was signed in.
  if (self->session)
    co_await Impl::removeSession(self);
}

Task<Result<Session>> AuthClient::refreshSession() {
  auto self = impl_;
  // After the restore a stored session can be refreshed too; with none, refresh() answers
  // AuthSessionMissingError.
  co_await Impl::getSession(self);
  co_return co_await Impl::refresh(self);
}

Task<std::string> AuthClient::bearerToken() {
  const auto token = co_await Impl::freshAccessToken(impl_);
  co_return token.value_or(impl_->settings.anonKey);
}

}  // namespace kovra::backend
