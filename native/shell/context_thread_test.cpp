/*
 * Checks both outcomes of buildContextOnThread: a real context built on the configured thread, and
 * the exit status and message when the builder throws.
 */
#include "native/shell/context_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kovra::native {
namespace {

TEST(ContextThread, BuildsTheApplicationContextOnANamedThreadWithALargeStack) {
  std::string threadName;
  std::size_t stackBytes = 0;
  // Capturing by reference works because the call returns only after the thread has been joined.
  AppContext context = buildContextOnThread([&] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stackBytes);
    pthread_attr_destroy(&attributes);
    return buildApplicationContext();
  });
  EXPECT_EQ(threadName, kContextThreadName);
  // At least, not equal: the system may provide more stack than was requested.
  EXPECT_GE(stackBytes, kContextThreadStackBytes);
  EXPECT_EQ(context.configuration.identifier, "com.brindlework.tervala.kovra.desktop");
  EXPECT_EQ(context.configuration.mainWindow.label, "main");
  EXPECT_EQ(context.defaultWindowIcon.pixels.size(), 4096u);
}

TEST(ContextThreadDeathTest, AFailedBuildEndsTheProcessWithStatus101AndOneLine) {
  // Runs the child by starting the test binary again instead of only forking, which suits code
  // that creates threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      buildContextOnThread([]() -> AppContext { throw std::runtime_error("icon missing"); }),
      ::testing::ExitedWithCode(101),
      "^failed to build the generated application context: icon missing\n$");
}

}  // namespace
}  // namespace kovra::native
