#pragma once

// The update manifest the endpoint serves, read into what this build may
// install: an offered version newer than the running one, with the archive
// and signature for this platform.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "native/services/updater/update_address.h"

namespace kovra::native::updater {

struct UpdateOffer {
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json rawJson;
  std::string url;
  std::string signature;
};

struct ManifestLimits {
  std::size_t manifestBytes = 1 << 20;
  std::size_t notesBytes = 64 << 10;
};

// "linux-x86_64", "darwin-aarch64", ...: the manifest key of the running platform.
std::string platformKey();

// The check's answer to one HTTP response: no offer for 204 or a version not
// newer than `currentVersion`; UpdateError for a failure status, an unreadable
// or oversized manifest, or no archive for `platform`.
std::optional<UpdateOffer> readManifest(int status, std::string_view body,
                                        std::string_view currentVersion, std::string_view platform,
                                        const AddressPolicy& policy,
                                        const ManifestLimits& limits = {});

}  // namespace kovra::native::updater
