#pragma once

// Brings a database up to its registered migrations. Applied versions are
// recorded in the runner's own table with a SHA-256 checksum of their exact
// text; a recorded version whose text has changed in any byte refuses the
// open. Each pending migration runs in its own transaction, in ascending
// version order, so a failing one leaves nothing half-applied.

#include <span>

#include "native/services/sql/migration.h"
#include "native/services/sql/sqlite_database.h"

namespace kovra::native::sql {

// Throws SqlError naming the migration and the cause.
void applyMigrations(SqliteDatabase& db, std::span<const Migration> migrations);

// The checksum recorded for a migration's text (lower-case hex SHA-256).
std::string migrationChecksum(std::string_view sql);

}  // namespace kovra::native::sql
