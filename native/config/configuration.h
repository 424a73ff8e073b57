#pragma once

// What the shell needs to know about this application, fixed at build time.

#include <string>
#include <string_view>
#include <vector>

#include "native/platform/window_shell.h"

namespace kovra::native::config {

// The only window created from configuration, when the shell starts.
platform::WindowOptions mainWindowOptions();

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string publicKey;
};

struct Configuration {
  std::string productName;
  std::string version;
  std::string identifier;
  // The desktop URL scheme routed to this application.
  std::string deepLinkScheme;
  platform::WindowOptions mainWindow;
  UpdaterSettings updater;
};

Configuration applicationConfiguration();

}  // namespace kovra::native::config
