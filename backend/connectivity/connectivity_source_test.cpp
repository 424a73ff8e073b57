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
  ConnectivitySubscription subscription =
      source.subscribe([&](bool online) { told.push_back(online); });

  source.setOnline(true);  // the page's first report repeats the assumed state
  source.setOnline(false);
  source.setOnline(false);
  source.setOnline(true);
  subscription.reset();
  source.setOnline(false);
  EXPECT_THAT(told, ElementsAre(false, true));
}

TEST(ConnectivitySource, EndsASubscriptionWhenItGoesOutOfScopeOrIsMovedOver) {
  ConnectivitySource source;
  int first = 0;
  int second = 0;
  {
    ConnectivitySubscription kept = source.subscribe([&](bool) { ++first; });
    source.setOnline(false);
    kept = source.subscribe([&](bool) { ++second; });  // the first listener ends here
    source.setOnline(true);
  }
  source.setOnline(false);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST(ConnectivitySource, AListenerMayEndAnotherOrItselfWhileBeingTold) {
  ConnectivitySource source;
  std::vector<int> told;
  ConnectivitySubscription second;
  ConnectivitySubscription first = source.subscribe([&](bool) {
    told.push_back(1);
    second.reset();
    first.reset();
  });
  second = source.subscribe([&](bool) { told.push_back(2); });
  source.setOnline(false);
  source.setOnline(true);
  EXPECT_THAT(told, ElementsAre(1));
}

TEST(ConnectivitySource, ANewerReportFromAListenerIsTheLastStateEveryoneHears) {
  ConnectivitySource source;
  std::vector<bool> heardByLast;
  ConnectivitySubscription flipBack = source.subscribe([&](bool online) {
    if (!online)
      source.setOnline(true);
  });
  ConnectivitySubscription last =
      source.subscribe([&](bool online) { heardByLast.push_back(online); });
  source.setOnline(false);
  EXPECT_TRUE(source.isOnline());
  EXPECT_THAT(heardByLast, ElementsAre(true));
}

TEST(ConnectivitySource, SubscriptionsMayOutliveTheSourceAndAListenerMayEndIt) {
  auto source = std::make_unique<ConnectivitySource>();
  int told = 0;
  ConnectivitySubscription ender = source->subscribe([&](bool) {
    ++told;
    source.reset();
  });
  ConnectivitySubscription other = source->subscribe([&](bool) { ++told; });
  source->setOnline(false);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(told, 2);
  ender.reset();  // nothing left to unregister from
  other = ConnectivitySubscription();
}

}  // namespace
}  // namespace kovra::backend
