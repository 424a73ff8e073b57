#pragma once

// A build archive: a gzip-compressed tar of the build's folder, its files at
// the top. Unpacking refuses every entry that could reach outside the target
// folder (absolute paths, "..", links) and anything but files and folders.

#include <cstdint>
#include <filesystem>

namespace kovra::native::updater {

struct UnpackLimits {
  std::uint64_t totalBytes = std::uint64_t{4} << 30;
  std::size_t entries = 100000;
};

// Unpacks `archive` into the existing, empty folder `target`. Throws
// UpdateError on any refusal or damage; what was written stays for the
// caller to remove.
void unpackBuildArchive(const std::filesystem::path& archive, const std::filesystem::path& target,
                        const UnpackLimits& limits = {});

}  // namespace kovra::native::updater
