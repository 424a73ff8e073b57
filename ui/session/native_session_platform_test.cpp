/*
 * Runs the platform against a headless app: deep links are emitted on the app's event hub and
 * reach the listener through the facade of window "main". The tests cover the pass-through calls,
 * how long a subscription delivers, links that came before it, and the payload shapes that are
 * accepted.
 */
#include "ui/session/native_session_platform.h"

#include <gtest/gtest.h>

#include "native/services/event/event_hub.h"
#include "native/shell/headless_app_test_fixture.h"

namespace kovra::ui::session {
namespace {

class NativeSessionPlatformTest : public ::testing::Test {
 protected:
  void emitDeepLink(const native::bridge::Json& payload) {
    app_.app->events().emit(std::string(native::services::kDeepLinkEvent), payload);
  }

  // Each member refers to the one before it, so this order must stay.
  native::testing::HeadlessApp app_;
  native::NativeFacade facade_{*app_.app, "main"};
  NativeSessionPlatform platform_{facade_};
};

TEST_F(NativeSessionPlatformTest, GivesTheIdentifierAndOpensAddressesInTheBrowser) {
  EXPECT_EQ(platform_.appIdentifier(), "com.brindlework.tervala.kovra.desktop");
  platform_.openUrl("https://backend.example/auth/v1/authorize?provider=google");
  EXPECT_EQ(app_.shell.openedUris(),
            std::vector<std::string>{"https://backend.example/auth/v1/authorize?provider=google"});
}

TEST_F(NativeSessionPlatformTest, DeliversDeepLinksWhileSubscribed) {
  std::vector<std::vector<std::string>> received;
  {
    // The subscription ends with this block, which is why code=c, emitted after it, is not
    // received.
    auto subscription = platform_.listenForDeepLinks(
        [&](const std::vector<std::string>& urls) { received.push_back(urls); });
    emitDeepLink(native::bridge::Json::array(
        {"com.brindlework.tervala.kovra.desktop://auth/callback?code=a"}));
    // A bare text instead of an array arrives as a list of one address.
    emitDeepLink("com.brindlework.tervala.kovra.desktop://auth/callback?code=b");
  }
  emitDeepLink(native::bridge::Json::array(
      {"com.brindlework.tervala.kovra.desktop://auth/callback?code=c"}));
  EXPECT_EQ(received, (std::vector<std::vector<std::string>>{
                          {"com.brindlework.tervala.kovra.desktop://auth/callback?code=a"},
                          {"com.brindlework.tervala.kovra.desktop://auth/callback?code=b"}}));
}

TEST_F(NativeSessionPlatformTest, AnAddressKeptFromBeforeTheListenerIsNotDelivered) {
  // Nobody listens yet, so this address can only be handed over while listen() runs, when the
  // platform drops it.
  emitDeepLink("com.brindlework.tervala.kovra.desktop://auth/callback?error=access_denied");
  std::vector<std::vector<std::string>> received;
  auto subscription = platform_.listenForDeepLinks(
      [&](const std::vector<std::string>& urls) { received.push_back(urls); });
  EXPECT_TRUE(received.empty());
  // Shows that the dropping stops once subscribing is done.
  emitDeepLink("com.brindlework.tervala.kovra.desktop://auth/callback?code=now");
  EXPECT_EQ(received, (std::vector<std::vector<std::string>>{
                          {"com.brindlework.tervala.kovra.desktop://auth/callback?code=now"}}));
}

TEST(DeepLinkAddresses, KeepsOnlyTexts) {
  // The number and the null are skipped without losing the texts around them or their order.
  EXPECT_EQ(deepLinkAddresses(native::bridge::Json::array({"a://x", 3, nullptr, "b://y"})),
            (std::vector<std::string>{"a://x", "b://y"}));
  EXPECT_TRUE(deepLinkAddresses(native::bridge::Json::object()).empty());
}

}  // namespace
}  // namespace kovra::ui::session
