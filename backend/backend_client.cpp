/*
 * Builds the clients of one backend over a single transport and connects them: REST, storage and
 * functions ask the auth client for their bearer token through a shared callback, while realtime
 * is told of each auth state change. Without a libsoup session there is no realtime client and no
 * subscription.
 */
#include "backend/backend_client.h"

#include "backend/http/soup_transport.h"

namespace kovra::backend {

std::unique_ptr<BackendClient> BackendClient::createMain(BackendSettings settings,
                                                         std::unique_ptr<SessionStorage> storage) {
  auto transport = std::make_unique<SoupTransport>();
  // Read before the transport is moved away. Moving the unique_ptr leaves the transport itself in
  // place, so the pointer stays valid.
  void* session = transport->session();
  return std::make_unique<BackendClient>(std::move(settings), std::move(transport), session,
                                         std::move(storage), AuthOptions{true, true});
}

std::unique_ptr<BackendClient> BackendClient::createSignIn(BackendSettings settings) {
  auto transport = std::make_unique<SoupTransport>();
  return std::make_unique<BackendClient>(std::move(settings), std::move(transport), nullptr,
                                         nullptr, AuthOptions{false, false});
}

BackendClient::BackendClient(BackendSettings settings, std::unique_ptr<HttpTransport> transport,
                             void* soupSession, std::unique_ptr<SessionStorage> storage,
                             AuthOptions options)
    : settings_(std::move(settings)), transport_(std::move(transport)) {
  // Uses the members, since the parameters they were built from have been moved out.
  auth_ = std::make_unique<AuthClient>(*transport_, settings_, std::move(storage), options);
  AuthClient* auth = auth_.get();
  BearerSource bearer = [auth] { return auth->bearerToken(); };
  rest_ = std::make_unique<RestClient>(*transport_, settings_, bearer);
  storage_ = std::make_unique<StorageClient>(*transport_, settings_, bearer);
  functions_ = std::make_unique<FunctionsClient>(*transport_, settings_, bearer);
  if (soupSession) {
    realtime_ = std::make_unique<RealtimeClient>(soupSession, settings_);
    RealtimeClient* realtime = realtime_.get();
    realtimeAuth_ = auth_->onAuthStateChange(
        [realtime](AuthEvent event, const std::optional<Session>& session) {
          // Any event that comes without a session also takes the token away from realtime.
          if (event == AuthEvent::SignedOut || !session) {
            realtime->setAuth(std::nullopt);
          } else {
            realtime->setAuth(session->accessToken);
          }
        });
  }
}

// Members go in reverse order of declaration: the subscription before the realtime client its
// callback points to, and the transport after every client built on it.
BackendClient::~BackendClient() = default;

}  // namespace kovra::backend
