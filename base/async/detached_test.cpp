/*
 * Checks that a failure in a spawned task is logged and then passed to the installed handler, and
 * that an exception from the handler does not reach the spawner.
 */
#include "base/async/detached.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/async/virtual_clock.h"
#include "base/log/log.h"

namespace kovra::async {
namespace {

// The unreachable co_return makes this function a coroutine; without it the throw would happen at
// the call, before spawnDetached had a task.
Task<void> failsUnawaited() {
  throw std::runtime_error("nobody awaited this");
  co_return;
}

TEST(DetachedTasks, AFailureNoAwaiterTookReachesTheHandlerAfterTheLog) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  std::vector<std::string> logged;
  log::ScopedSink sink([&](log::Level, std::string_view line) { logged.emplace_back(line); });
  std::vector<std::string> handled;
  const auto previous =
      setDetachedFailureHandler([&](const std::string& label, const std::exception_ptr& failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& e) {
          handled.push_back(label + ": " + e.what());
        }
        // A handler that fails is logged, not thrown on.
        throw std::logic_error("the handler failed");
      });
  spawnDetached(failsUnawaited(), "[test] work");
  clock.advance(Milliseconds(0));
  EXPECT_EQ(handled, std::vector<std::string>{"[test] work: nobody awaited this"});
  ASSERT_FALSE(logged.empty());
  // The front line is the task's own failure, since logDetachedFailure logs it before calling the
  // handler that throws.
  EXPECT_NE(logged.front().find("[test] work failed"), std::string::npos);

  // Handing back the previous handler: the next failure is only logged.
  setDetachedFailureHandler(previous);
  spawnDetached(failsUnawaited(), "[test] more work");
  clock.advance(Milliseconds(0));
  EXPECT_EQ(handled.size(), 1u);
}

}  // namespace
}  // namespace kovra::async
