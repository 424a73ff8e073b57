#pragma once

// The update flow without the shell around it: one check against the
// endpoint, then download, verification and installation of what it offered.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "native/services/updater/build_install.h"
#include "native/services/updater/update_fetch.h"
#include "native/services/updater/update_manifest.h"

namespace kovra::native::updater {

struct UpdaterOptions {
  // Empty: no update feed is configured, and a check finds nothing.
  std::string endpoint = {};
  // The Base64 minisign public-key file every archive must verify against.
  std::string publicKey = {};
  std::string currentVersion = {};
  std::string platform = platformKey();
  FetchOptions fetch = {};
  ManifestLimits manifestLimits = {};
  std::uint64_t maxArchiveBytes = std::uint64_t{1} << 30;
  InstallTarget target = {};
  UnpackLimits unpackLimits = {};
};

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind;
  std::optional<std::uint64_t> contentLength = {};  // Started
  std::uint64_t chunkLength = 0;                    // Progress
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  bool configured() const { return !options_.endpoint.empty() && !options_.publicKey.empty(); }

  // Loop thread only. Throws UpdateError as readManifest does.
  async::Task<std::optional<UpdateOffer>> check();

  // Downloads the offer's archive (reporting each step), refuses it unless its
  // signature verifies, then installs it. Throws on any failure, with the
  // installed build untouched. One at a time: every window may offer the
  // update, and a second call while one runs is refused.
  async::Task<void> downloadAndInstall(UpdateOffer offer,
                                       std::function<void(const DownloadEvent&)> onEvent);

 private:
  UpdaterOptions options_;
  UpdateFetcher fetcher_;
  bool installing_ = false;
};

}  // namespace kovra::native::updater
