/*
 * Keeps the one process-wide failure handler and reports to it each failure given to
 * logDetachedFailure, which logs first so that the log has the failure even if the handler throws.
 */
#include "base/async/detached.h"

#include <utility>

#include "base/log/log.h"

namespace kovra::async {
namespace {

DetachedFailureHandler& detachedFailureHandler() {
  static DetachedFailureHandler handler;
  return handler;
}

}  // namespace

DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler handler) {
  return std::exchange(detachedFailureHandler(), std::move(handler));
}

namespace detail {

void logDetachedFailure(const std::string& label, const std::exception_ptr& failure) {
  log::error("[async] " + label + " failed:", failure);
  // A copy: the handler may replace itself.
  const DetachedFailureHandler handler = detachedFailureHandler();
  if (!handler)
    return;
  // runDetached calls this from its catch block, where an escaping exception would reach
  // unhandled_exception and so std::terminate.
  try {
    handler(label, failure);
  } catch (...) {
    log::error("[async] the failure handler threw:", std::current_exception());
  }
}

}  // namespace detail
}  // namespace kovra::async
