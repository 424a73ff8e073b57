/*
 * Joins the bundle identifier to GLib's user configuration path, which GLib caches per process.
 */
#include "native/app_directories.h"

#include <glib.h>

#include <string>

#include "native/identity.h"

namespace kovra::native {

std::filesystem::path applicationConfigDirectory() {
  return std::filesystem::path(g_get_user_config_dir()) / std::string(kBundleIdentifier);
}

}  // namespace kovra::native
