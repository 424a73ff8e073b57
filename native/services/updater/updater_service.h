#pragma once

// The updater service: checks the configured feed, and downloads, verifies
// and installs what it offers. Each offer is kept under a resource id until
// this process ends.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "native/services/service.h"
#include "native/services/updater/updater.h"

namespace kovra::native::services {

// What a check hands the interface.
struct UpdateHandle {
  std::uint32_t rid = 0;
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  bridge::Json rawJson;
};

// One progress report as the page's progress channel receives it:
// {"event": "Started", "data": {"contentLength": n or null}},
// {"event": "Progress", "data": {"chunkLength": n}} or {"event": "Finished"}.
bridge::Json downloadEventMessage(const updater::DownloadEvent& event);

class UpdaterService final : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  void initialize(ServiceContext& context) override;
  void registerCommands(bridge::CommandTable& commands) override;

  const config::UpdaterSettings& settings() const { return settings_; }

  // Loop thread only. No feed configured: no request, and no update.
  async::Task<std::optional<UpdateHandle>> check();
  async::Task<void> downloadAndInstall(std::uint32_t rid,
                                       std::function<void(const updater::DownloadEvent&)> onEvent);

 private:
  config::UpdaterSettings settings_;
  std::unique_ptr<updater::Updater> updater_;
  std::map<std::uint32_t, updater::UpdateOffer> offers_;
  std::uint32_t nextRid_ = 1;
};

}  // namespace kovra::native::services
