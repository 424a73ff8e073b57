/*
 * Gathers the build's identity and settings into one Configuration that owns its strings; the
 * facade reads the application's identifier from it.
 */
#include "native/config/configuration.h"

#include "kovra_settings.h"
#include "native/identity.h"

namespace kovra::native::config {

platform::WindowOptions mainWindowOptions() {
  // The minimum size lies below the opening size, which leaves room to shrink the window.
  return platform::WindowOptions{
      .label = "main",
      .path = "/",
      .title = std::string(kProductName),
      .width = 1200,
      .height = 800,
      .minWidth = 960,
      .minHeight = 640,
      .resizable = true,
      .center = false,
  };
}

// The scheme is stored without its colon, which deepLinkArgument adds before comparing.
Configuration applicationConfiguration() {
  return Configuration{
      .productName = std::string(kProductName),
      .version = std::string(version()),
      .identifier = std::string(kBundleIdentifier),
      .deepLinkScheme = std::string(kBundleIdentifier),
      .mainWindow = mainWindowOptions(),
      .updater =
          UpdaterSettings{
              .endpoints = {std::string(settings::kUpdateEndpoint)},
              .publicKey = std::string(settings::kUpdatePublicKey),
          },
  };
}

}  // namespace kovra::native::config
