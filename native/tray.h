#pragma once

// The tray icon with its menu: "New Routine" and "Clients" move the main
// window to their route through the page's navigation hook, "Quit" ends the
// application; a left click on the icon (where the desktop reports one)
// brings the main window forward. The only native code that acts on windows.

#include <string_view>

#include "native/platform/window_shell.h"
#include "native/shell/app.h"

namespace kovra::native {

// Builds the three items, the menu and the icon with the default window icon
// and both handlers. Throws the first failure (which fails start-up).
void create_tray(App& app);

// The handlers, called on the loop thread. Failures inside them are ignored.
void handleTrayMenuEvent(App& app, std::string_view itemId);
void handleTrayIconEvent(App& app, const platform::TrayIconEvent& event);

}  // namespace kovra::native
