#pragma once

#include <string>

#include "src/lib/db/database.h"

namespace kovra::db {

// Abandons the local change of one row. A row that never reached the backend
// is removed with everything below it (a routine with its days, exercises and
// sets); any other row, and always the profile, just stops being pending, with
// a pending deletion undone. Dead-letter entries of everything touched go too.
// Validates the table first; database errors reach the caller.
async::Task<void> discardPendingChange(Database& db, std::string table, std::string id);

}  // namespace kovra::db
