#pragma once

// What the update dialog asks of the native side: the check, the download
// and installation of what it found, and the restart.

#include <cstdint>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "native/facade/native_facade.h"
#include "native/services/updater/updater.h"
#include "native/services/updater/updater_service.h"

namespace kovra::ui::update {

using native::services::UpdateHandle;
using native::updater::DownloadEvent;

class UpdateSource {
 public:
  virtual ~UpdateSource() = default;
  virtual async::Task<std::optional<UpdateHandle>> check() = 0;
  virtual async::Task<void> downloadAndInstall(
      std::uint32_t rid, std::function<void(const DownloadEvent&)> onEvent) = 0;
  virtual void restart() = 0;
};

// The window's own native commands.
class NativeUpdateSource final : public UpdateSource {
 public:
  explicit NativeUpdateSource(native::NativeFacade& native) : native_(native) {}
  async::Task<std::optional<UpdateHandle>> check() override { return native_.checkForUpdate(); }
  async::Task<void> downloadAndInstall(std::uint32_t rid,
                                       std::function<void(const DownloadEvent&)> onEvent) override {
    return native_.downloadAndInstall(rid, std::move(onEvent));
  }
  void restart() override { native_.restart(); }

 private:
  native::NativeFacade& native_;
};

}  // namespace kovra::ui::update
