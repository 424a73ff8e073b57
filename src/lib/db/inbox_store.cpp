/*
 * Keeps notification rows and one backfill cursor per user in SQLite, with times stored as epoch
 * milliseconds. Inserts ignore ids that are already stored and are followed by a separate trim, so
 * a failed trim does not undo them. The public coroutines take their strings by value because they
 * must survive suspension; the Database is a reference and has to outlive the task.
 */
#include "src/lib/db/inbox_store.h"

#include <algorithm>
#include <set>

#include "base/log/log.h"

namespace kovra::db {
namespace {

std::int64_t millis(TimeMs time) {
  return time.time_since_epoch().count();
}
TimeMs fromMillis(std::int64_t ms) {
  return TimeMs(std::chrono::milliseconds(ms));
}

// OR IGNORE reports zero affected rows for an id already stored, and that is how a duplicate
// becomes false. The reference parameters hold because the caller awaits this task while its own
// frame keeps the notification.
async::Task<bool> insertOne(Database& db, const NewInboxNotification& notification) {
  const ExecuteResult result = co_await db.execute(
      "INSERT OR IGNORE INTO notification_inbox (id, user_id, type, data, received_at) "
      "VALUES (?, ?, ?, ?, ?)",
      notification.id, notification.userId, notification.type, notification.data.dump(),
      millis(notification.receivedAt));
  co_return result.rowsAffected > 0;
}

// Keeps the INBOX_CAP newest rows of the user: highest received_at, and among
// equal times the row inserted last.
async::Task<void> trimInbox(Database& db, const std::string& userId) {
  // With 203 rows for the user, the inner query keeps 200 and the three oldest go. The outer
  // user_id test is essential: without it, other users' rows would be missing from the kept list
  // and be deleted.
  co_await db.execute(
      "DELETE FROM notification_inbox WHERE user_id = ? AND id NOT IN ("
      "SELECT id FROM notification_inbox WHERE user_id = ? "
      "ORDER BY received_at DESC, rowid DESC LIMIT ?)",
      userId, userId, INBOX_CAP);
}

// With exceptions off, malformed text parses to a discarded value, which is not an object. Broken
// JSON, arrays and plain values therefore all become {}, and one bad row cannot spoil a list.
nlohmann::json parseObject(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

async::Task<bool> insertInboxNotification(Database& db, NewInboxNotification notification) {
  // Stays outside the try so that a failed insert reaches the caller.
  const bool inserted = co_await insertOne(db, notification);
  try {
    co_await trimInbox(db, notification.userId);
  } catch (...) {
    log::error("[db] insertInboxNotification: trim failed (row was inserted):",
               std::current_exception());
  }
  // True even if the trim has just removed the row again, which happens when it is older than the
  // 200 newest.
  co_return inserted;
}

async::Task<std::vector<std::string>> insertBackfilledInboxNotifications(
    Database& db, std::string userId, std::vector<NewInboxNotification> notifications) {
  std::vector<std::string> inserted;
  if (notifications.empty())
    co_return inserted;
  // One statement per batch; RETURNING names the rows that were new.
  constexpr std::size_t kRowsPerStatement = 150;
  // A set, because RETURNING promises no particular row order; the input order is restored below.
  std::set<std::string> fresh;
  // 400 notifications run as three statements of 150, 150 and 100 rows. Five values per row make
  // at most 750 bound values, which matters because SQLite limits them per statement.
  for (std::size_t first = 0; first < notifications.size(); first += kRowsPerStatement) {
    const std::size_t last = std::min(notifications.size(), first + kRowsPerStatement);
    Statement statement{
        "INSERT OR IGNORE INTO notification_inbox (id, user_id, type, data, received_at) VALUES ",
        {}};
    for (std::size_t i = first; i < last; ++i) {
      const auto& notification = notifications[i];
      // Every group adds five placeholders, and the values must be pushed in the same column
      // order.
      statement.sql += i == first ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
      for (auto value : bindValues(notification.id, notification.userId, notification.type,
                                   notification.data.dump(), millis(notification.receivedAt)))
        statement.params.push_back(std::move(value));
    }
    statement.sql += " RETURNING id";
    for (const auto& row : co_await db.select(std::move(statement)))
      fresh.insert(fromSql<std::string>(row.at(0)));
  }
  for (const auto& notification : notifications) {
    // erase succeeds once per id, so an id that occurs twice in the input is reported only once.
    if (fresh.erase(notification.id) > 0)
      inserted.push_back(notification.id);
  }
  try {
    // Trims only the user passed in, so the notifications are expected to carry that same userId.
    co_await trimInbox(db, userId);
  } catch (...) {
    log::error("[db] insertBackfilledInboxNotifications: trim failed:", std::current_exception());
  }
  co_return inserted;
}

async::Task<std::vector<InboxNotification>> listInboxNotifications(Database& db,
                                                                   std::string userId) {
  try {
    const SqlRows rows = co_await db.select(
        "SELECT id, type, data, received_at, read_at FROM notification_inbox WHERE user_id = ? "
        "ORDER BY received_at DESC, rowid DESC LIMIT ?",
        userId, INBOX_CAP);
    std::vector<InboxNotification> list;
    list.reserve(rows.size());
    for (const auto& row : rows) {
      // A NULL read_at means unread. The cell positions follow the column order of the SELECT
      // above.
      const auto readAt = fromSql<std::optional<std::int64_t>>(row.at(4));
      list.push_back({fromSql<std::string>(row.at(0)), fromSql<std::string>(row.at(1)),
                      parseObject(fromSql<std::string>(row.at(2))),
                      fromMillis(fromSql<std::int64_t>(row.at(3))),
                      readAt ? std::optional(fromMillis(*readAt)) : std::nullopt});
    }
    co_return list;
  } catch (...) {
    log::error("[db] listInboxNotifications failed:", std::current_exception());
  }
  co_return std::vector<InboxNotification>{};
}

async::Task<void> markInboxNotificationRead(Database& db, std::string userId,
                                            std::string notificationId, TimeMs readAt) {
  // The read_at IS NULL test keeps the first read time when a row is marked again. An unknown id,
  // or one belonging to another user, changes nothing and is no error.
  co_await db.execute(
      "UPDATE notification_inbox SET read_at = ? WHERE user_id = ? AND id = ? AND read_at IS "
      "NULL",
      millis(readAt), userId, notificationId);
}

async::Task<void> markAllInboxNotificationsRead(Database& db, std::string userId, TimeMs readAt) {
  co_await db.execute(
      "UPDATE notification_inbox SET read_at = ? WHERE user_id = ? AND read_at IS NULL",
      millis(readAt), userId);
}

async::Task<void> deleteInboxNotification(Database& db, std::string userId,
                                          std::string notificationId) {
  co_await db.execute("DELETE FROM notification_inbox WHERE user_id = ? AND id = ?", userId,
                      notificationId);
}

// Null stands both for a user without a cursor and for a failed read; only the log tells them
// apart.
async::Task<std::optional<TimeMs>> getBackfillCursor(Database& db, std::string userId) {
  try {
    const SqlRows rows = co_await db.select(
        "SELECT cursor_at FROM notification_backfill_cursor WHERE user_id = ?", userId);
    if (rows.empty())
      co_return std::nullopt;
    co_return fromMillis(fromSql<std::int64_t>(rows[0].at(0)));
  } catch (...) {
    log::error("[db] getBackfillCursor failed:", std::current_exception());
  }
  co_return std::nullopt;
}

async::Task<void> advanceBackfillCursor(Database& db, std::string userId, TimeMs cursorAt) {
  // Plain cursor_at is the stored value and excluded.cursor_at the new one: with 500 stored,
  // advancing to 300 leaves 500 and advancing to 700 gives 700.
  co_await db.execute(
      "INSERT INTO notification_backfill_cursor (user_id, cursor_at) VALUES (?, ?) "
      "ON CONFLICT (user_id) DO UPDATE SET cursor_at = MAX(cursor_at, excluded.cursor_at)",
      userId, millis(cursorAt));
}

// Once the row is gone, the next advance inserts its value as given, even one earlier than the old
// cursor.
async::Task<void> deleteBackfillCursor(Database& db, std::string userId) {
  co_await db.execute("DELETE FROM notification_backfill_cursor WHERE user_id = ?", userId);
}

async::Task<void> clearNotificationInbox(Database& db) {
  try {
    co_await db.execute("DELETE FROM notification_inbox");
  } catch (...) {
    log::error("[db] clearNotificationInbox failed:", std::current_exception());
  }
  // Has its own try so that the cursors are wiped even when clearing the inbox failed.
  try {
    co_await db.execute("DELETE FROM notification_backfill_cursor");
  } catch (...) {
    log::error("[db] clearNotificationInbox: cursor wipe failed:", std::current_exception());
  }
}

}  // namespace kovra::db
