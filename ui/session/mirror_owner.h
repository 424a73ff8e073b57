#pragma once

// The mirror belongs to one account at a time. A session that ended elsewhere
// (a refused refresh, a sign-out in another window) leaves the mirror in
// place, so the next account to sign in here must not see it, nor have the
// engine push its pending edits under the new session. Loop thread only.

#include <string>

#include "base/async/task.h"
#include "src/lib/db/database.h"

namespace kovra::ui::session {

// Wipes the mirror when it holds routines or relations of an account other
// than `userId`; true when it did. A failed check wipes nothing and is logged.
async::Task<bool> wipeMirrorOfAnotherAccount(db::Database& database, std::string userId);

}  // namespace kovra::ui::session
