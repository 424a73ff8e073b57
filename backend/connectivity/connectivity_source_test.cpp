/*
 * Drives the source by hand through setOnline and subscribe, with no page or event loop: listeners
 * are told before setOnline returns, so the expectations can follow directly. The cases start with
 * the plain flag and the ways a subscription ends, then turn to listeners that cancel, report or
 * destroy the source while they are being told.
 */
#include "backend/connectivity/connectivity_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kovra::backend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ConnectivitySource, CountsAsOnlineUntilThePageReports) {
  ConnectivitySource source;
  EXPECT_TRUE(source.isOnline());
  source.setOnline(false);
  EXPECT_FALSE(source.isOnline());
  source.setOnline(true);
  EXPECT_TRUE(source.isOnline());
}

TEST(ConnectivitySource, TellsListenersOfChangesOnlyWhileSubscribed) {
  ConnectivitySource source;
  std::vector<bool> told;
  events::Subscription subscription =
      source.subscribe([&](bool online) { told.push_back(online); });

  source.setOnline(true);  // the page's first report repeats the assumed state
  source.setOnline(false);
  source.setOnline(false);
  source.setOnline(true);
  subscription.cancel();
  source.setOnline(false);
  // Five reports make two calls: the first and third repeat the current state, and the last comes
  // after cancel.
  EXPECT_THAT(told, ElementsAre(false, true));
}

TEST(ConnectivitySource, EndsASubscriptionWhenItGoesOutOfScopeOrIsMovedOver) {
  ConnectivitySource source;
  int first = 0;
  int second = 0;
  {
    events::Subscription kept = source.subscribe([&](bool) { ++first; });
    source.setOnline(false);
    kept = source.subscribe([&](bool) { ++second; });  // the first listener ends here
    source.setOnline(true);
  }
  // The scope has ended the second subscription too, so this change reaches neither counter: first
  // saw only the false, second only the true.
  source.setOnline(false);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(ConnectivitySource, AListenerMayEndAnotherOrItselfWhileBeingTold) {
  ConnectivitySource source;
  std::vector<int> told;
  // Declared ahead of the first listener, whose lambda captures it by reference, and filled in
  // only afterwards.
  events::Subscription second;
  events::Subscription first = source.subscribe([&](bool) {
    told.push_back(1);
    // The second listener is registered but not yet told in this round, so cancelling it here must
    // keep 2 out of the list at once, not just from the next change on.
    second.cancel();
    first.cancel();
  });
  second = source.subscribe([&](bool) { told.push_back(2); });
  source.setOnline(false);
  source.setOnline(true);
  EXPECT_THAT(told, ElementsAre(1));
}

TEST(ConnectivitySource, ANewerReportFromAListenerIsTheLastStateEveryoneHears) {
  ConnectivitySource source;
  std::vector<bool> heardByLast;
  events::Subscription flipBack = source.subscribe([&](bool online) {
    if (!online)
      source.setOnline(true);
  });
  events::Subscription last = source.subscribe([&](bool online) { heardByLast.push_back(online); });
  // The false reaches flipBack first, which reports true from inside that call; the later listener
  // then hears true alone, never the outdated false.
  source.setOnline(false);
  EXPECT_TRUE(source.isOnline());
  EXPECT_THAT(heardByLast, ElementsAre(true));
}

TEST(ConnectivitySource, SubscriptionsMayOutliveTheSourceAndAListenerMayEndIt) {
  auto source = std::make_unique<ConnectivitySource>();
  int told = 0;
  events::Subscription ender = source->subscribe([&](bool) {
    ++told;
    source.reset();
  });
  events::Subscription other = source->subscribe([&](bool) { ++told; });
  // The first listener destroys the source in the middle of this call, yet the other one is still
  // told, which makes two.
  source->setOnline(false);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(told, 2);
  ender.cancel();  // nothing left to unregister from
  other = events::Subscription();
}

}  // namespace
}  // namespace kovra::backend
