#pragma once

#include <stdexcept>

namespace kovra::native::bridge {

// A command that fails for its caller. The text is what the page's promise
// rejects with; nothing changed on the native side.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kovra::native::bridge
