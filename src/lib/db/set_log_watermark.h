#pragma once

// The set-log pull's watermark per user, kept in the database so that a pull
// cut short before a restart resumes from the last complete one instead of
// from the newest row it happened to write. Milliseconds since the epoch.

#include <optional>
#include <string>

#include "src/lib/db/database.h"

namespace kovra::db {

// Throws when the read fails: the caller must not guess a watermark.
async::Task<std::optional<async::TimeMs>> readSetLogWatermark(Database& db, std::string userId);

async::Task<void> storeSetLogWatermark(Database& db, std::string userId, async::TimeMs createdAt);

}  // namespace kovra::db
