#pragma once

// The bridge: every message a page sends arrives here, tagged with the window
// the shell knows it came from. A message is answered exactly once. Messages
// from pages of another origin are refused without running anything; so are
// messages that are not JSON objects with a "cmd" text and an "args" object,
// messages from a window no capability covers, commands the capability set
// does not allow for that window, commands a page has no use for (see
// page_reach.h: the interface core reaches the rest through the facade), and
// commands nobody implements.

#include "native/bridge/command_table.h"
#include "native/bridge/interface_host.h"
#include "native/config/capability_set.h"
#include "native/platform/window_shell.h"

namespace kovra::native::bridge {

class Bridge {
 public:
  Bridge(platform::WindowShell& shell, const config::CapabilitySet& capabilities,
         const CommandTable& commands);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void setInterfaceHost(InterfaceHost* host) { interfaces_ = host; }
  void handle(platform::BridgeMessage message, platform::BridgeReply reply);

 private:
  platform::WindowShell& shell_;
  const config::CapabilitySet& capabilities_;
  const CommandTable& commands_;
  InterfaceHost* interfaces_ = nullptr;
};

}  // namespace kovra::native::bridge
