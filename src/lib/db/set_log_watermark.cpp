/*
 * Keeps one timestamp per user in set_log_watermarks, as whole milliseconds since the epoch, and
 * lets database errors reach the caller in both directions.
 */
#include "src/lib/db/set_log_watermark.h"

#include <chrono>

#include "src/lib/db/column_value.h"

namespace kovra::db {
namespace {

std::int64_t millisOf(async::TimeMs time) {
  return time.time_since_epoch().count();
}

}  // namespace

async::Task<std::optional<async::TimeMs>> readSetLogWatermark(Database& db, std::string userId) {
  const auto rows =
      co_await db.select("SELECT created_at FROM set_log_watermarks WHERE user_id = ?", userId);
  // No row gives null, which stays distinct from a stored 0, the epoch itself.
  if (rows.empty())
    co_return std::nullopt;
  co_return async::TimeMs{std::chrono::milliseconds{fromSql<std::int64_t>(rows[0].at(0))}};
}

// The upsert overwrites unconditionally, so an earlier time replaces a later one.
async::Task<void> storeSetLogWatermark(Database& db, std::string userId, async::TimeMs createdAt) {
  co_await db.execute(
      "INSERT INTO set_log_watermarks (user_id, created_at) VALUES (?, ?) "
      "ON CONFLICT (user_id) DO UPDATE SET created_at = excluded.created_at",
      userId, millisOf(createdAt));
}

}  // namespace kovra::db
