#pragma once

// Fakes shared by the session's unit tests: a shell that records what the
// sign-in opens and delivers deep links on demand, backend answers for a
// signed-in user, and a transport that forwards to one scripted fake.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/backend_client.h"
#include "backend/http/fake_transport.h"
#include "native/identity.h"
#include "ui/session/session_platform.h"

namespace kovra::ui::session::testing {

using backend::testing::FakeTransport;

inline constexpr const char* kOrigin = "http://backend";
// The virtual clock's start, in seconds: 2023-11-14T22:13:20Z.
inline constexpr std::int64_t kNowSeconds = 1'700'000'000;

inline std::string redirectAddress() {
  return std::string(native::kBundleIdentifier) + "://auth/callback";
}

inline std::string base64Url(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) {
      out.push_back(kAlphabet[(value >> (bits - 6)) & 0x3F]);
      bits -= 6;
    }
  }
  if (bits > 0)
    out.push_back(kAlphabet[(value << (6 - bits)) & 0x3F]);
  return out;
}

// An access token whose payload the client reads for its expiry (unsigned).
inline std::string accessToken(const std::string& userId,
                               std::int64_t expiresAt = kNowSeconds + 3600) {
  return base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
         base64Url(nlohmann::json{{"sub", userId}, {"exp", expiresAt}}.dump()) + ".signature";
}

inline nlohmann::json userJson(const std::string& id,
                               const std::string& createdAt = "2023-01-01T00:00:00Z",
                               const std::string& lastSignInAt = "2023-11-14T22:00:00Z") {
  return {{"id", id},
          {"email", id + "@example.com"},
          {"created_at", createdAt},
          {"last_sign_in_at", lastSignInAt}};
}

inline std::string sessionAnswer(const nlohmann::json& user,
                                 const std::string& refresh = "refresh-1") {
  return nlohmann::json{{"access_token", accessToken(user["id"])},
                        {"refresh_token", refresh},
                        {"token_type", "bearer"},
                        {"expires_in", 3600},
                        {"user", user}}
      .dump();
}

// A stored session as the session storage keeps it.
inline std::string storedSession(const nlohmann::json& user) {
  auto session =
      backend::Session::fromJson(nlohmann::json::parse(sessionAnswer(user)), kNowSeconds);
  return session->toJson().dump();
}

inline nlohmann::json profileRow(const std::string& id, const std::string& role = "trainer") {
  return {{"id", id},
          {"email", id + "@example.com"},
          {"full_name", "Server Name"},
          {"role", role},
          {"avatar_url", nullptr},
          {"language", "en"},
          {"phone", "+34 600"},
          {"notification_prefs", {{"client_accepted", true}, {"weekly_report", false}}},
          {"role_confirmed", true},
          {"created_at", "2023-01-01T00:00:00Z"},
          {"updated_at", nullptr}};
}

// Lets several clients share one scripted fake.
class ForwardTransport final : public backend::HttpTransport {
 public:
  explicit ForwardTransport(FakeTransport& inner) : inner_(inner) {}
  async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
    return inner_.send(std::move(request));
  }

 private:
  FakeTransport& inner_;
};

inline std::shared_ptr<backend::BackendClient> signInClientOver(FakeTransport& http) {
  return std::make_shared<backend::BackendClient>(backend::BackendSettings{kOrigin, "anon-key"},
                                                  std::make_unique<ForwardTransport>(http), nullptr,
                                                  nullptr, backend::AuthOptions{false, false});
}

inline std::unique_ptr<backend::BackendClient> mainClientOver(
    FakeTransport& http, std::unique_ptr<backend::SessionStorage> storage) {
  return std::make_unique<backend::BackendClient>(
      backend::BackendSettings{kOrigin, "anon-key"}, std::make_unique<ForwardTransport>(http),
      nullptr, std::move(storage), backend::AuthOptions{true, false});
}

// A recorded request's body as JSON (null when it had none).
inline nlohmann::json bodyOf(const backend::HttpRequest& request) {
  return request.body ? nlohmann::json::parse(*request.body) : nlohmann::json();
}

// The requests of `http` whose method and path start as given.
inline std::vector<backend::HttpRequest> requestsTo(const FakeTransport& http,
                                                    const std::string& method,
                                                    const std::string& pathPrefix) {
  std::vector<backend::HttpRequest> found;
  for (const auto& request : http.requests) {
    if (request.method == method && request.url.rfind(std::string(kOrigin) + pathPrefix, 0) == 0)
      found.push_back(request);
  }
  return found;
}

class FakePlatform final : public SessionPlatform {
 public:
  std::string appIdentifier() override { return std::string(native::kBundleIdentifier); }
  void openUrl(const std::string& url) override { opened.push_back(url); }
  Subscription listenForDeepLinks(DeepLinkListener listener) override {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return Subscription(
        [this, id] { std::erase_if(listeners_, [id](auto& l) { return l.first == id; }); });
  }

  void deliver(const std::string& url) {
    const std::vector<std::string> urls{url};
    const auto current = listeners_;
    for (const auto& [id, listener] : current)
      listener(urls);
  }
  std::size_t listenerCount() const { return listeners_.size(); }

  std::vector<std::string> opened;

 private:
  int nextId_ = 1;
  std::vector<std::pair<int, DeepLinkListener>> listeners_;
};

// A window's own sign-in services, except that the test stands in for the
// browser: the address the sign-in opens is kept for it instead of launched.
class BrowserStandIn final : public SessionPlatform {
 public:
  BrowserStandIn(std::unique_ptr<SessionPlatform> window, std::vector<std::string>& opened)
      : window_(std::move(window)), opened_(opened) {}
  std::string appIdentifier() override { return window_->appIdentifier(); }
  void openUrl(const std::string& url) override { opened_.push_back(url); }
  Subscription listenForDeepLinks(DeepLinkListener listener) override {
    return window_->listenForDeepLinks(std::move(listener));
  }

 private:
  std::unique_ptr<SessionPlatform> window_;
  std::vector<std::string>& opened_;
};

}  // namespace kovra::ui::session::testing
