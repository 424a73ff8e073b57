#pragma once

// Scripts the shell and its services inject into every page of every window.

#include <string_view>

namespace kovra::native::assets {

enum class InjectedScript {
  OpenerLinkClick,          // the opener's link-click handler
  NotificationConstructor,  // the notification service's constructor replacement
  ShellLinkClick,           // the shell-open service's link-click handler
  BridgeChannel,            // the page's end of the bridge (WindowShell::setBridgeChannelScript)
};

std::string_view injectedScript(InjectedScript which);

}  // namespace kovra::native::assets
