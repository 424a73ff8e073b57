/*
 * Pins down what happens when listeners change the list, or the source itself, while they are
 * being told. Listeners record their calls in local variables, and the tests compare those with
 * the expected order or count. The cases rest on two things notify does: it walks a copy of the
 * list taken at the start, and it checks before each call that the listener is still registered.
 */
#include "base/events/listeners.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kovra::events {
namespace {

TEST(Listeners, TellsEveryRegisteredListenerUntilItsSubscriptionEnds) {
  Listeners<std::string> listeners;
  std::vector<std::string> told;
  Subscription first =
      listeners.subscribe([&](const std::string& news) { told.push_back("1" + news); });
  Subscription second =
      listeners.subscribe([&](const std::string& news) { told.push_back("2" + news); });
  listeners.notify("a");
  first.cancel();
  listeners.notify("b");
  // Assigning an empty subscription cancels the one held, just as cancel does.
  second = Subscription();
  listeners.notify("c");
  EXPECT_EQ(told, (std::vector<std::string>{"1a", "2a", "2b"}));
  EXPECT_TRUE(listeners.empty());
}

TEST(Listeners, AListenerUnsubscribedWhileOthersAreToldIsSkipped) {
  Listeners<> listeners;
  int laterCalls = 0;
  // Declared first so that the earlier listener can capture it and cancel it before its turn
  // comes.
  Subscription later;
  Subscription first = listeners.subscribe([&] { later.cancel(); });
  later = listeners.subscribe([&] { ++laterCalls; });
  listeners.notify();
  EXPECT_EQ(laterCalls, 0);
}

TEST(Listeners, AListenerSubscribedWhileOthersAreToldWaitsForTheNextNews) {
  Listeners<> listeners;
  int addedCalls = 0;
  Subscription added;
  bool subscribed = false;
  Subscription first = listeners.subscribe([&] {
    // Subscribes on the first round only. Doing so again in the second would replace, and so
    // cancel, the listener added in the first before its turn, and the count would stay 0.
    if (!std::exchange(subscribed, true))
      added = listeners.subscribe([&] { ++addedCalls; });
  });
  listeners.notify();
  EXPECT_EQ(addedCalls, 0);
  listeners.notify();
  EXPECT_EQ(addedCalls, 1);
}

TEST(Listeners, NewerNewsFromAListenerStopsTheOlderOnlyWhenAskedTo) {
  struct Case {
    bool latest;
    std::vector<int> expected;
  };
  // Sending 1 makes echo record 1 and send 2, which both listeners record: 1, 2, 2. Back in the
  // older round, notifyLatest stops, while notify goes on to tell last the 1.
  for (const Case& c : {Case{true, {1, 2, 2}}, Case{false, {1, 2, 2, 1}}}) {
    Listeners<int> listeners;
    std::vector<int> told;
    auto send = [&](int value) {
      if (c.latest)
        listeners.notifyLatest(value);
      else
        listeners.notify(value);
    };
    Subscription echo = listeners.subscribe([&](int value) {
      // Without this condition each send would trigger another, without end.
      told.push_back(value);
      if (value == 1)
        send(2);
    });
    Subscription last = listeners.subscribe([&](int value) { told.push_back(value); });
    send(1);
    EXPECT_EQ(told, c.expected) << (c.latest ? "notifyLatest" : "notify");
  }
}

TEST(Listeners, SubscriptionsMayOutliveTheSourceAndAListenerMayEndIt) {
  auto listeners = std::make_unique<Listeners<>>();
  int told = 0;
  Subscription ender = listeners->subscribe([&] {
    ++told;
    // Destroys the source in mid-round. The round holds its own reference to the state, whose
    // entries remain, so the other listener is still told and the count reaches 2.
    listeners.reset();
  });
  Subscription other = listeners->subscribe([&] { ++told; });
  listeners->notify();
  EXPECT_EQ(listeners, nullptr);
  EXPECT_EQ(told, 2);
  // The state is gone by now, so the subscription's weak pointer finds nothing and cancelling has
  // no effect.
  ender.cancel();
  other = Subscription();
}

TEST(Listeners, AListenerThatThrowsIsReportedAndTheOthersAreStillTold) {
  Listeners<int> listeners;
  std::vector<int> told;
  std::vector<std::string> reported;
  Subscription thrower = listeners.subscribe([](int) { throw std::runtime_error("broken"); });
  Subscription other = listeners.subscribe([&](int news) { told.push_back(news); });
  listeners.notifyEach(
      [&](std::exception_ptr failure) {
        // An exception_ptr can't be read directly; rethrowing it is how the message is reached.
        try {
          std::rethrow_exception(failure);
        } catch (const std::runtime_error& error) {
          reported.emplace_back(error.what());
        }
      },
      7);
  EXPECT_EQ(told, std::vector<int>{7});
  EXPECT_EQ(reported, std::vector<std::string>{"broken"});
  // Plain notify catches nothing, so the same listener's exception reaches the caller.
  EXPECT_THROW(listeners.notify(8), std::runtime_error);
}

}  // namespace
}  // namespace kovra::events
