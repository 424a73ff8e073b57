#pragma once

#include "src/lib/db/database.h"

namespace kovra::db {

// The sign-out wipe: deletes every row of the mirrored tables, children before
// parents (the set-log watermarks with the set logs), then every dead-letter
// entry. The first failing statement ends the
// wipe; it never throws, so the sign-out goes on. Inbox rows and one-time
// upgrade markers are not touched. Then the file and its write-ahead log are
// rewritten so that no deleted row can be read back from their bytes.
async::Task<void> wipeLocalMirror(Database& db);

}  // namespace kovra::db
