#pragma once

// Everything the shell is given at start: configuration, the asset map with
// its lookup tables, the capability set and the default window icon. Built
// once per process and moved into the shell.

#include <memory>

#include "native/assets/asset_map.h"
#include "native/config/capability_set.h"
#include "native/config/configuration.h"
#include "native/platform/window_shell.h"

namespace kovra::native {

struct AppContext {
  config::Configuration configuration;
  std::shared_ptr<const assets::AssetMap> assets;
  config::CapabilitySet capabilities;
  platform::RgbaImage defaultWindowIcon;
};

// The application's context. Throws when a built-in part is missing or
// damaged (a broken build).
AppContext buildApplicationContext();

}  // namespace kovra::native
