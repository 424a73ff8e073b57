#pragma once

// Storage of the notification inbox and of the backfill cursor. Times are
// milliseconds in the database. Reads that feed displays log and return empty
// or null on error; writes let errors through, except the trims noted below.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/db/column_value.h"
#include "src/lib/db/database.h"

namespace kovra::db {

// The most inbox rows kept per user.
inline constexpr std::int64_t INBOX_CAP = 200;

struct NewInboxNotification {
  std::string id;
  std::string userId;
  std::string type;
  nlohmann::json data = nlohmann::json::object();
  TimeMs receivedAt;
};

struct InboxNotification {
  std::string id;
  std::string type;
  nlohmann::json data;  // always a JSON object
  TimeMs receivedAt;
  std::optional<TimeMs> readAt;
};

// Inserts the row (a known id is ignored), then trims the user's history to
// INBOX_CAP. A failed trim is logged and swallowed: the row was inserted.
// True when the row was new.
async::Task<bool> insertInboxNotification(Database& db, NewInboxNotification notification);
// Inserts each row in order and returns the ids that were new; then one trim.
async::Task<std::vector<std::string>> insertBackfilledInboxNotifications(
    Database& db, std::string userId, std::vector<NewInboxNotification> notifications);
// Newest first (equal times: latest inserted first), at most INBOX_CAP.
async::Task<std::vector<InboxNotification>> listInboxNotifications(Database& db,
                                                                   std::string userId);
async::Task<void> markInboxNotificationRead(Database& db, std::string userId,
                                            std::string notificationId, TimeMs readAt);
async::Task<void> markAllInboxNotificationsRead(Database& db, std::string userId, TimeMs readAt);
async::Task<void> deleteInboxNotification(Database& db, std::string userId,
                                          std::string notificationId);

async::Task<std::optional<TimeMs>> getBackfillCursor(Database& db, std::string userId);
// Never moves the cursor backwards.
async::Task<void> advanceBackfillCursor(Database& db, std::string userId, TimeMs cursorAt);
async::Task<void> deleteBackfillCursor(Database& db, std::string userId);
// Wipes every user's inbox, then every cursor; logs and swallows both failures.
async::Task<void> clearNotificationInbox(Database& db);

}  // namespace kovra::db
