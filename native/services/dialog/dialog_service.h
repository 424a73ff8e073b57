#pragma once

// Message, open and save dialogs. Each call waits for the user's answer
// without blocking the loop.

#include <optional>

#include "base/async/task.h"
#include "native/services/service.h"

namespace kovra::native::services {

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  void registerCommands(bridge::CommandTable& commands) override;

  // Whether the user confirmed.
  async::Task<bool> message(platform::MessageDialogOptions options);
  // The chosen paths, or nothing when cancelled.
  async::Task<std::optional<std::vector<std::string>>> choose(platform::FileDialogOptions options);
};

}  // namespace kovra::native::services
