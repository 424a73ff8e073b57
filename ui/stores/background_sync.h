#pragma once

// The background cycle a store asks for after a local write.

#include <functional>

#include "base/async/task.h"
#include "src/lib/syncService/sync_service.h"

namespace kovra::ui::stores {

// One cycle when online, waited for; nothing offline.
using BackgroundSync = std::function<async::Task<void>()>;

inline BackgroundSync syncAfterWriteOf(sync_service::SyncService& service) {
  return [&service] { return service.syncAfterWrite(); };
}

}  // namespace kovra::ui::stores
