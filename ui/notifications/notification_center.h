#pragma once

// What the frame holds of notifications: the window's inbox, the live
// listener over the backend's realtime connection, desktop notifications
// through the window's native service, and the bell with its panel.
// Loop thread only.

#include <memory>
#include <string>

#include "backend/backend_client.h"
#include "i18n/translator.h"
#include "src/lib/db/database.h"
#include "ui/notifications/desktop_notifier.h"
#include "ui/notifications/inbox_panel.h"
#include "ui/notifications/inbox_store.h"
#include "ui/notifications/notification_listener.h"
#include "ui/view/interface.h"

namespace kovra::ui::notifications {

struct NotificationCenterServices {
  db::Database& database;
  backend::BackendClient& backend;
  Interface& window;
  const i18n::Translator& texts;
  std::function<void(const std::string& path)> navigate;
  std::function<void()> invalidate;
};

// The listener's channel and backfill over the backend client.
std::function<std::unique_ptr<LiveChannel>(
    const std::string&, std::function<void(const nlohmann::json&)>, std::function<void()>)>
realtimeChannelsOf(backend::BackendClient& backend);

class NotificationCenter {
 public:
  explicit NotificationCenter(NotificationCenterServices services);
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Loads the profile's inbox; only a trainer's is also listened for.
  void profileKnown(const std::string& profileId, const std::string& role);

  InboxStore& inbox() { return inbox_; }
  InboxPanel& panel() { return panel_; }

 private:
  NotificationCenterServices services_;
  InboxStore inbox_;
  DesktopNotifier notifier_;
  NotificationListener listener_;
  InboxPanel panel_;
};

}  // namespace kovra::ui::notifications
