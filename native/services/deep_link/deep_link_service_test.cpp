/*
 * Exercises the path from a launch to the interface against a headless application. An address
 * goes in through the socket with handOver or directly through receive, and comes out of the event
 * hub as a kDeepLinkEvent payload. Tests that use the socket poll with runUntil because the effect
 * comes later; tests that call receive look at the result at once. An empty address stands for a
 * plain second launch and shows in the shell's window state.
 */
#include "native/services/deep_link/deep_link_service.h"

#include <gtest/gtest.h>

#include "base/async/testing/run_until.h"
#include "native/shell/headless_app_test_fixture.h"

namespace kovra::native::services {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCallback = "com.brindlework.tervala.kovra.desktop://auth/callback?code=abc";

class DeepLinkTest : public ::testing::Test {
 protected:
  testing::HeadlessApp app_;
};

TEST_F(DeepLinkTest, AnAddressHandedOverReachesTheListenersOnce) {
  ASSERT_TRUE(app_.app->service<DeepLinkService>()->listening());
  std::vector<bridge::Json> received;
  app_.app->events().listen("main", std::string(kDeepLinkEvent),
                            [&](const bridge::Json& payload) { received.push_back(payload); });
  ASSERT_TRUE(DeepLinkService::handOver(app_.socketPath(), kCallback));
  ASSERT_TRUE(async::testing::runUntil([&] { return !received.empty(); }, 10s));
  ASSERT_EQ(received.size(), 1u);
  // The payload is an array even for one address.
  EXPECT_EQ(received[0], bridge::Json::array({kCallback}));
}

TEST_F(DeepLinkTest, AnAddressThatArrivesBeforeAnyListenerIsKeptForTheFirstOne) {
  app_.app->service<DeepLinkService>()->receive(kCallback);
  std::vector<bridge::Json> received;
  app_.app->events().listen("main", std::string(kDeepLinkEvent),
                            [&](const bridge::Json& payload) { received.push_back(payload); });
  // No polling here: listen hands over held payloads before it returns.
  ASSERT_EQ(received.size(), 1u);
  // The first listener drained the held payload, so a call to this one would be a duplicate.
  app_.app->events().listen("main", std::string(kDeepLinkEvent),
                            [&](const bridge::Json&) { ADD_FAILURE() << "delivered twice"; });
}

TEST_F(DeepLinkTest, AddressesOfAnotherSchemeAreDropped) {
  std::vector<bridge::Json> received;
  app_.app->events().listen("main", std::string(kDeepLinkEvent),
                            [&](const bridge::Json& payload) { received.push_back(payload); });
  app_.app->service<DeepLinkService>()->receive("https://evil.example/");
  // The right scheme with one letter added: comparing the scheme without its colon would let it
  // through.
  app_.app->service<DeepLinkService>()->receive("com.brindlework.tervala.kovra.desktopX:x");
  EXPECT_TRUE(received.empty());
}

TEST_F(DeepLinkTest, APlainSecondLaunchBringsTheMainWindowForwardOrOpensItAgain) {
  auto& shell = app_.shell;
  app_.openWindow("client-c1", "/clients/c1");
  // Focus another window and hide the main one first, so the checks below cannot pass on the
  // starting state.
  shell.focusWindow("client-c1");
  shell.hideWindow("main");
  ASSERT_TRUE(DeepLinkService::handOver(app_.socketPath(), ""));
  ASSERT_TRUE(async::testing::runUntil(
      [&] { return shell.focusedWindow() == std::optional<std::string>("main"); }, 10s));
  EXPECT_TRUE(shell.window("main")->visible);

  // Closed, with the client's window still open: the launch opens it again.
  shell.closeWindow("main");
  ASSERT_TRUE(DeepLinkService::handOver(app_.socketPath(), ""));
  ASSERT_TRUE(async::testing::runUntil([&] { return shell.window("main") != nullptr; }, 10s));
  EXPECT_NE(shell.window("client-c1"), nullptr);
  // No address reached the interface.
  std::vector<bridge::Json> received;
  app_.app->events().listen("main", std::string(kDeepLinkEvent),
                            [&](const bridge::Json& payload) { received.push_back(payload); });
  // The event is held while unheard, so an address from either launch would have reached this late
  // listener inside listen.
  EXPECT_TRUE(received.empty());
}

TEST(DeepLinkHandOver, FailsWhenNoInstanceListens) {
  kovra::testing::TempDirectory directory;
  EXPECT_FALSE(DeepLinkService::handOver(directory.path() / "none.sock", kCallback));
}

}  // namespace
}  // namespace kovra::native::services
