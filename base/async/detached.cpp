#include "base/async/detached.h"

#include "base/log/log.h"

namespace kovra::async::detail {

void logDetachedFailure(const std::string& label, const std::exception_ptr& failure) {
  log::error("[async] " + label + " failed:", failure);
}

}  // namespace kovra::async::detail
