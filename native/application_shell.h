#pragma once

// The application's shell assembly: the built-in groups, then the services
// in the order deep link, opener (with its link-click script), notification,
// shell-open (with its link-click script), dialog, updater, process and SQL
// (with the six migrations for "sqlite:vantelo.db"), and the setup hook that
// creates the tray. `run` uses it; tests use it with their own directories.

#include <filesystem>
#include <optional>
#include <string>

#include "native/shell/shell_builder.h"

namespace kovra::native {

struct ApplicationPaths {
  std::filesystem::path configDirectory;  // the database and local storage live here
  std::filesystem::path deepLinkSocket;
};

// The paths of this user's installation.
ApplicationPaths userApplicationPaths();

// `deepLinkAddress` is the address the process was started with, if any.
ShellBuilder applicationShell(const ApplicationPaths& paths,
                              std::optional<std::string> deepLinkAddress);

}  // namespace kovra::native
