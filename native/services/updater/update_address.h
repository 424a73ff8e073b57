#pragma once

#include <string>
#include <string_view>

namespace kovra::native::updater {

// Which addresses the updater may fetch from: https only, and plain http to
// this machine only when the build talks to the local development backend.
struct AddressPolicy {
  bool allowLoopbackHttp = false;
};

// Throws UpdateError unless `address` is an absolute http(s) address the policy allows.
void requireAllowedAddress(std::string_view address, const AddressPolicy& policy);

}  // namespace kovra::native::updater
