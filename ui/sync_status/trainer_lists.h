#pragma once

#include <optional>
#include <string>

#include "base/async/task.h"
#include "ui/stores/window_stores.h"

namespace kovra::ui::sync_status {

// Reloads the trainer's routine and client lists together and waits for
// both; nothing without a trainer. The first failure reaches the caller.
async::Task<void> reloadTrainerLists(stores::WindowStores& stores,
                                     std::optional<std::string> trainerId);

}  // namespace kovra::ui::sync_status
