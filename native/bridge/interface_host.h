#pragma once

// Where the bridge hands the interface channel: the page client's own
// messages ("interface|connect", "interface|event", ...) go to the window's
// interface core, not to a native command.

#include <string>
#include <string_view>

#include "native/bridge/json.h"

namespace kovra::native::bridge {

class InterfaceHost {
 public:
  virtual ~InterfaceHost() = default;
  // A page message for the interface of window `label`. Returns the reply;
  // throws BridgeError to reject (for example an event before connecting).
  virtual Json pageMessage(const std::string& label, std::string_view command,
                           const Json& args) = 0;
  // The window has gone; its interface goes with it.
  virtual void windowClosed(const std::string& label) = 0;
};

inline constexpr std::string_view kInterfaceCommandPrefix = "interface|";

}  // namespace kovra::native::bridge
