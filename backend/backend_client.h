#pragma once

// One client of the hosted backend: auth, REST tables and procedures,
// storage, functions and realtime, sharing one HTTP session. The main client
// (one per window's interface) persists and refreshes its session and hands
// every new access token to realtime; a sign-in client serves one OAuth attempt.
// Loop thread only.

#include <memory>

#include "backend/auth/auth_client.h"
#include "backend/functions/functions_client.h"
#include "backend/http/http_transport.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/rest_client.h"
#include "backend/settings/backend_settings.h"
#include "backend/storage/storage_client.h"

namespace kovra::backend {

class BackendClient {
 public:
  // The main client over its own libsoup session.
  static std::unique_ptr<BackendClient> createMain(BackendSettings settings,
                                                   std::unique_ptr<SessionStorage> storage);
  // A sign-in client: PKCE, no persistence, no automatic refresh.
  static std::unique_ptr<BackendClient> createSignIn(BackendSettings settings);
  // Over any transport (tests); realtime is available only with `soupSession`.
  BackendClient(BackendSettings settings, std::unique_ptr<HttpTransport> transport,
                void* soupSession, std::unique_ptr<SessionStorage> storage, AuthOptions options);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  AuthClient& auth() { return *auth_; }
  RestClient& rest() { return *rest_; }
  StorageClient& storage() { return *storage_; }
  FunctionsClient& functions() { return *functions_; }
  // Null when the client was built without a libsoup session.
  RealtimeClient* realtime() { return realtime_.get(); }
  const BackendSettings& settings() const { return settings_; }

 private:
  BackendSettings settings_;
  std::unique_ptr<HttpTransport> transport_;
  std::unique_ptr<AuthClient> auth_;
  std::unique_ptr<RestClient> rest_;
  std::unique_ptr<StorageClient> storage_;
  std::unique_ptr<FunctionsClient> functions_;
  std::unique_ptr<RealtimeClient> realtime_;
  AuthClient::Subscription realtimeAuth_;
};

}  // namespace kovra::backend
