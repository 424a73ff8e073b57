#pragma once

// Replacing the installed build: the archive is unpacked into a folder beside
// the installed one and the two are exchanged in one rename, so the installed
// folder always holds one whole build. An install cut short leaves only the
// side folder, which the next install clears.

#include <filesystem>
#include <string>
#include <string_view>

#include "native/services/updater/build_archive.h"

namespace kovra::native::updater {

// Every installed build's folder holds this file, and so does every build
// archive: an update never replaces a folder that is not an installed build
// (a development tree, say), and never installs what is not a build. Its
// first line is the build's version.
inline constexpr const char* kBuildMarker = ".tervala-kovra-build";

struct InstallTarget {
  // The folder of the installed build, which holds `executable`.
  std::filesystem::path folder;
  std::string executable = "tervala-kovra";
};

// The folder the running program was started from.
InstallTarget runningInstall();

// Unpacks a verified archive and swaps it in, when the build inside says it
// is `version`. Throws UpdateError and leaves the installed build untouched
// when anything before the swap fails.
void installBuild(const std::filesystem::path& archive, const InstallTarget& target,
                  std::string_view version, const UnpackLimits& limits = {});

// The side folder an install unpacks into.
std::filesystem::path stagingFolder(const InstallTarget& target);

}  // namespace kovra::native::updater
