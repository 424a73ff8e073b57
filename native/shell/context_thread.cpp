/*
 * Runs the builder on a pthread, because std::thread offers no way to choose the stack size. The
 * result or the failure text comes back in a ContextJob on the caller's stack, which stays valid
 * because the caller joins the thread before reading it.
 */
#include "native/shell/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "base/log/log.h"

namespace kovra::native {
namespace {

struct ContextJob {
  const std::function<AppContext()>* build;
  std::optional<AppContext> built;
  std::string failure;
};

void* buildContext(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  const std::string name(kContextThreadName);
  // Linux allows 15 characters plus the terminator; the present name has 13.
  pthread_setname_np(pthread_self(), name.c_str());
  // An exception leaving a thread's start routine would terminate the process, so it is turned
  // into text for the caller to report.
  try {
    job->built.emplace((*job->build)());
  } catch (...) {
    job->failure = log::describe(std::current_exception());
  }
  return nullptr;
}

[[noreturn]] void failStartup(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace

AppContext buildContextOnThread(const std::function<AppContext()>& build) {
  ContextJob job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, buildContext, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0)
    failStartup(std::string(kContextThreadFailure));
  pthread_join(thread, nullptr);
  // built stays empty exactly when the builder threw.
  if (!job.built)
    failStartup(std::string(kContextBuildFailure) + ": " + job.failure);
  return std::move(*job.built);
}

}  // namespace kovra::native
