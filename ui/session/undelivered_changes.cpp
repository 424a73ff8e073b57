#include "ui/session/undelivered_changes.h"

#include "src/lib/db/sync_bookkeeping.h"

namespace kovra::ui::session {

async::Task<std::optional<std::int64_t>> countUndeliveredChanges(db::Database& database) {
  // A dead-lettered row is no longer counted as pending, so the two never overlap.
  const auto pending = co_await db::countPendingSync(database);
  if (!pending)
    co_return std::nullopt;
  std::int64_t total = 0;
  for (const auto& [table, count] : *pending)
    total += count;
  const auto deadLettered = co_await db::getDeadLetteredRows(database);
  co_return total + static_cast<std::int64_t>(deadLettered.size());
}

}  // namespace kovra::ui::session
