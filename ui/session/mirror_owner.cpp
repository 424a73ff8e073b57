#include "ui/session/mirror_owner.h"

#include "base/log/log.h"
#include "src/lib/db/wipe_local_mirror.h"

namespace kovra::ui::session {

async::Task<bool> wipeMirrorOfAnotherAccount(db::Database& database, std::string userId) {
  // The pull keeps only the signed-in trainer's routines and relations, so
  // any other owner means another account's data.
  if (userId.empty())
    co_return false;
  db::SqlRows others;
  try {
    others = co_await database.select(
        "SELECT 1 FROM routines WHERE trainer_id <> ? "
        "UNION ALL SELECT 1 FROM professional_clients WHERE professional_id <> ? LIMIT 1",
        userId, userId);
  } catch (...) {
    log::error("[auth] checking whose data the mirror holds failed:", std::current_exception());
    co_return false;
  }
  if (others.empty())
    co_return false;
  log::warn("[auth] the mirror held another account's data; wiped before opening it");
  co_await db::wipeLocalMirror(database);
  co_return true;
}

}  // namespace kovra::ui::session
