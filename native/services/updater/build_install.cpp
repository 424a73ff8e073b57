/*
 * Replaces an installed program folder with the contents of an archive. installBuild first
 * requires a marked build at the target, then unpacks into the folder that stagingFolder names,
 * checks the program and the marker's version there, and exchanges the two folders. A failure
 * after the staging folder is made deletes that folder and passes the error on. The staging path
 * follows from the target alone, which is how a later run finds what an earlier one left.
 */
#include "native/services/updater/build_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>

#include "native/services/updater/semantic_version.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace fs = std::filesystem;

namespace {

// The first line of an unpacked build's marker.
std::string markedVersion(const fs::path& marker) {
  // A marker that cannot be opened reads as an empty string, just like an empty one.
  std::ifstream in(marker, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // getline has already dropped the newline, so "0.2.0 \r" ends up as "0.2.0".
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

}  // namespace

InstallTarget runningInstall() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw UpdateError("the running build's location is unknown");
  return InstallTarget{.folder = executable.parent_path(),
                       .executable = executable.filename().string()};
}

fs::path stagingFolder(const InstallTarget& target) {
  // For /opt/app this gives /opt/.app.incoming. A sibling is used because a rename cannot cross
  // file systems.
  return target.folder.parent_path() / ("." + target.folder.filename().string() + ".incoming");
}

void installBuild(const fs::path& archive, const InstallTarget& target, std::string_view version,
                  const UnpackLimits& limits) {
  if (!fs::is_regular_file(target.folder / target.executable) ||
      !fs::is_regular_file(target.folder / kBuildMarker))
    throw UpdateError("no installed build at " + target.folder.string());
  const fs::path staging = stagingFolder(target);
  std::error_code error;
  // Whatever an install cut short left behind.
  fs::remove_all(staging, error);
  // create_directory returns false without an error when the folder already exists, so leftovers
  // that could not be removed stop the install here too.
  if (!fs::create_directory(staging, error) || error)
    throw UpdateError("no room beside the installed build: " + error.message());

  try {
    unpackBuildArchive(archive, staging, limits);
    const fs::path executable = staging / target.executable;
    // symlink_status does not follow links, so an archive whose program is a symbolic link is
    // refused.
    if (!fs::is_regular_file(fs::symlink_status(executable)) ||
        ::access(executable.c_str(), X_OK) != 0)
      throw UpdateError("the archive holds no " + target.executable + " program");
    if (!fs::is_regular_file(fs::symlink_status(staging / kBuildMarker)))
      throw UpdateError("the archive is not a build");
    // The signature named the version; the build itself must agree.
    const std::string built = markedVersion(staging / kBuildMarker);
    const auto builtVersion = SemanticVersion::parse(built);
    const auto offeredVersion = SemanticVersion::parse(version);
    // The parsed versions are compared, not their text, so an offer of "v0.2.0" matches a marker
    // saying "0.2.0".
    if (!builtVersion || !offeredVersion || compareVersions(*builtVersion, *offeredVersion) != 0)
      throw UpdateError("the archive holds version " + (built.empty() ? "(none)" : built) +
                        ", not the " + std::string(version) + " it was offered as");
    // RENAME_EXCHANGE needs both paths to exist and swaps them atomically, so the target path is
    // never missing in between.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.folder.c_str(), RENAME_EXCHANGE) !=
        0)
      throw UpdateError("the new build could not be swapped in");
  } catch (...) {
    // The error_code overload reports a failed cleanup without throwing, which keeps the original
    // exception for the rethrow.
    fs::remove_all(staging, error);
    throw;
  }
  // The side folder now holds the previous build; the running process keeps
  // its open files.
  fs::remove_all(staging, error);
}

}  // namespace kovra::native::updater
