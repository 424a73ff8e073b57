#include "src/lib/db/wipe_local_mirror.h"

#include <array>
#include <string>

#include "base/log/log.h"
#include "src/lib/db/sync_bookkeeping.h"

namespace kovra::db {

async::Task<void> wipeLocalMirror(Database& db) {
  // The set-log watermarks go with the set logs: a mirror without them must
  // not resume an incremental pull.
  constexpr std::array<std::string_view, 9> kChildrenFirst = {
      "exercise_set_logs", "set_log_watermarks", "exercise_logs", "exercise_sets",
      "exercises",         "routine_days",       "routines",      "professional_clients",
      "profiles"};
  try {
    for (std::string_view table : kChildrenFirst) {
      co_await db.execute("DELETE FROM " + std::string(table));
    }
  } catch (...) {
    log::warn("[db] wipeLocalMirror stopped:", std::current_exception());
    co_return;
  }
  co_await clearAllDeadLetters(db);
  // The deleted rows' old pages may still sit in the write-ahead log and in
  // free pages: fold the log in, rewrite the file, and empty the log again.
  try {
    co_await db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    co_await db.execute("VACUUM");
    co_await db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    log::warn("[db] the wiped mirror could not be compacted:", std::current_exception());
  }
}

}  // namespace kovra::db
