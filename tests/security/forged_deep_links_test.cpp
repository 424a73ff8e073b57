// Addresses of the application's scheme can be opened by anyone: a web page,
// a mail, another program. Forged ones sign nobody in: what does not match
// the sign-in's return address exactly is ignored, nothing is exchanged
// while no sign-in waits, and a code the backend refuses (one issued to
// another verifier) leaves the window signed out, still waiting.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/http/fake_transport.h"
#include "base/async/testing/run_until.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/session/oauth_callback.h"
#include "ui/session/session_test_support.h"
#include "ui/view/interface_registry.h"

namespace kovra::security {
namespace {

using backend::testing::FakeTransport;
using native::bridge::Json;
using ui::session::OAuthCallback;
using ui::session::OAuthCode;
using ui::session::OAuthProviderError;

const std::string kRedirect = "com.brindlework.tervala.kovra.desktop://auth/callback";

// Links that look like the sign-in's return and are not.
std::vector<std::string> impostorLinks() {
  return {
      "com.brindlework.tervala.kovra.desktop://auth.evil.example/callback?code=forged",
      "com.brindlework.tervala.kovra.desktop://auth@evil.example/callback?code=forged",
      "com.brindlework.tervala.kovra.desktop://evil.example/auth/callback?code=forged",
      "com.brindlework.tervala.kovra.desktop://auth/callbackx?code=forged",
      "com.brindlework.tervala.kovra.desktop://auth/callback/more?code=forged",
      "com.brindlework.tervala.kovra.desktop://auth/?code=forged",
      "com.brindlework.tervala.kovra.desktop:auth/callback?code=forged",
      "com.brindlework.tervala.kovra.desktop.evil://auth/callback?code=forged",
      "com.brindlework.tervala.nimbel.desktop://auth/callback?code=forged",
      "https://auth/callback?code=forged",
      "javascript://auth/callback?code=forged",
      "com.brindlework.tervala.kovra.desktop://auth/callback?state=forged&token=forged",
      "com.brindlework.tervala.kovra.desktop://auth/callback?access_token=forged#refresh_token=x",
      std::string(100'000, 'c'),
  };
}

TEST(ForgedDeepLinkAddresses, OnlyTheReturnAddressItselfCarriesACodeOrAnError) {
  for (const auto& link : impostorLinks())
    EXPECT_EQ(ui::session::parseOAuthCallback(link, kRedirect), OAuthCallback{})
        << link.substr(0, 120);

  const std::string longCode(64 * 1024, 'k');
  const std::pair<std::string, OAuthCallback> matching[] = {
      // The first of two codes, as a browser reads the query.
      {kRedirect + "?code=first&code=second", OAuthCode{"first"}},
      // Parameters it has no use for change nothing.
      {kRedirect + "?next=https%3A%2F%2Fevil.example&code=c1&redirect_to=/settings",
       OAuthCode{"c1"}},
      // An error wins over a code given with it, in the query or the fragment.
      {kRedirect + "#code=c2&error=access_denied", OAuthProviderError{"access_denied", {}}},
      // A very long code is read whole, for the backend to judge.
      {kRedirect + "?code=" + longCode, OAuthCode{longCode}},
      {kRedirect + "?error=x&error_description=" + std::string(10'000, 'd'),
       OAuthProviderError{"x", std::string(10'000, 'd')}},
  };
  for (const auto& [link, expected] : matching)
    EXPECT_EQ(ui::session::parseOAuthCallback(link, kRedirect), expected) << link.substr(0, 120);
}

// The sign-in client's requests go to the window's scripted backend.
class ToTheScriptedBackend final : public backend::HttpTransport {
 public:
  explicit ToTheScriptedBackend(FakeTransport& backend) : backend_(backend) {}
  async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
    return backend_.send(std::move(request));
  }

 private:
  FakeTransport& backend_;
};

class NoReports final : public backend::ErrorReportSender {
 public:
  async::Task<void> send(std::string, nlohmann::json) override { co_return; }
};

// A signed-out window over a scripted backend that refuses every code: the
// codes below were issued to another sign-in, with another verifier.
class ForgedDeepLinks : public ::testing::Test {
 protected:
  ForgedDeepLinks()
      : registry_(*app_.app, [this](ui::Interface& window) {
          auto transport = std::make_unique<FakeTransport>("http://backend");
          http_ = transport.get();
          http_->on("GET", "/rest/v1/", FakeTransport::json(200, "[]"));
          http_->on("POST", "/auth/v1/token",
                    FakeTransport::json(400, R"({"code":400,"error_code":"bad_code_verifier",)"
                                             R"("msg":"code challenge does not match"})"));
          const backend::BackendSettings settings{"http://backend", "anon"};
          auto client = std::make_unique<backend::BackendClient>(
              settings, std::move(transport), nullptr,
              std::make_unique<backend::MemorySessionStorage>(), backend::AuthOptions{true, false});
          auto services = std::make_unique<ui::WindowServices>(window.native(), std::move(client),
                                                               "en", std::make_shared<NoReports>());
          auto view = std::make_unique<ui::ApplicationView>(
              window, std::move(services),
              std::make_unique<ui::session::testing::BrowserStandIn>(
                  std::make_unique<ui::session::NativeSessionPlatform>(window.native()), opened_),
              [this, settings] {
                return std::make_shared<backend::BackendClient>(
                    settings, std::make_unique<ToTheScriptedBackend>(*http_), nullptr, nullptr,
                    backend::AuthOptions{false, false});
              });
          view_ = view.get();
          return view;
        }) {
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
  }

  void settle() {
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)));
  }
  // As the desktop hands them over, one by one.
  void deliver(const std::vector<std::string>& links) {
    for (const auto& link : links)
      app_.app->service<native::services::DeepLinkService>()->receive(link);
    settle();
  }
  std::vector<std::string> exchanges() {
    std::vector<std::string> bodies;
    for (const auto& request : http_->requests) {
      if (request.url.find("/auth/v1/token") != std::string::npos)
        bodies.push_back(request.body.value_or(""));
    }
    return bodies;
  }
  bool signedIn() { return view_->auth().isAuthenticated(); }
  void clickOnPage(const std::string& id) {
    const ui::Node* element = window_->lastTree()->findById(id);
    ASSERT_NE(element, nullptr) << id;
    const auto* args = element->attribute("data-args");
    app_.call("main", "interface|event",
              {{"action", *element->attribute("data-on-click")},
               {"args", args ? Json::parse(*args) : Json()}});
    settle();
  }

  native::testing::HeadlessApp app_;
  std::vector<std::string> opened_;
  FakeTransport* http_ = nullptr;
  ui::ApplicationView* view_ = nullptr;
  ui::InterfaceRegistry registry_;
  ui::Interface* window_ = nullptr;
};

TEST_F(ForgedDeepLinks, WhileNoSignInWaitsNothingIsExchanged) {
  ASSERT_FALSE(signedIn());
  std::vector<std::string> links = impostorLinks();
  links.push_back(kRedirect + "?code=forged");
  links.push_back(kRedirect + "#code=forged");
  deliver(links);
  app_.clock.advance(std::chrono::minutes(1));
  settle();
  EXPECT_EQ(exchanges(), std::vector<std::string>{});
  EXPECT_FALSE(signedIn());

  // A link kept from before is no answer to the next sign-in: neither its
  // code nor an error it carries reaches that sign-in.
  deliver({kRedirect + "?error=access_denied&error_description=Forged"});
  clickOnPage("login-google");
  settle();
  EXPECT_EQ(exchanges(), std::vector<std::string>{});
  EXPECT_EQ(window_->lastTree()->textContent().find("Forged"), std::string::npos);
  EXPECT_NE(window_->lastTree()->findById("login-oauth-cancel"), nullptr)
      << "the sign-in still waits for its own return";
  EXPECT_FALSE(signedIn());
}

TEST_F(ForgedDeepLinks, DuringASignInImpostorsAreIgnoredAndARefusedCodeSignsNobodyIn) {
  clickOnPage("login-google");
  ASSERT_EQ(opened_.size(), 1u) << "the sign-in opened the provider's page";

  deliver(impostorLinks());
  EXPECT_EQ(exchanges(), std::vector<std::string>{});

  // One code, delivered twice, exchanged once with this sign-in's verifier.
  deliver({kRedirect + "?code=issued-elsewhere", kRedirect + "?code=issued-elsewhere"});
  const auto sent = exchanges();
  ASSERT_EQ(sent.size(), 1u);
  const Json body = Json::parse(sent[0]);
  EXPECT_EQ(body["auth_code"], "issued-elsewhere");
  EXPECT_FALSE(body.value("code_verifier", "").empty());
  EXPECT_FALSE(signedIn());
  EXPECT_NE(window_->lastTree()->textContent().find("That sign-in link is no longer valid"),
            std::string::npos);
  EXPECT_NE(window_->lastTree()->findById("login-oauth-cancel"), nullptr)
      << "the sign-in still waits for the real return";
}

}  // namespace
}  // namespace kovra::security
