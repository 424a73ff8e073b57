#pragma once

// The interface's start-up bootstrap of the mirror, run whenever a session
// becomes available: it re-declares every table (IF NOT EXISTS), adds late
// columns, runs the one-time weekday upgrade and checks the live schema
// against the table objects. One per window's interface, beside its Database.

#include <optional>

#include "src/lib/db/database.h"
#include "src/lib/db/schema_drift_error.h"

namespace kovra::db {

class DatabaseBootstrap {
 public:
  explicit DatabaseBootstrap(Database& db) : db_(db) {}

  // True when the schema is usable, including the degraded case of a schema
  // drift; false when the bootstrap failed (the next call tries again). After
  // a success, later calls return true without touching the database.
  async::Task<bool> initializeDatabase();

  // The drift found by the last successful bootstrap, if any.
  const std::optional<SchemaDriftError>& schemaDriftError() const { return schemaDrift_; }

 private:
  Database& db_;
  bool succeeded_ = false;
  std::optional<SchemaDriftError> schemaDrift_;
};

// The bootstrap script split into its statements: at every ";", keeping the
// pieces that are not empty once trimmed.
std::vector<std::string> bootstrapStatements();

// Binds day names to weekdays once per install: 'day-0'..'day-6' tokens and
// weekday names in three languages. Throws on failure.
async::Task<void> upgradeRoutineDayWeekdays(Database& db);

// Compares the live columns of the eight mirrored tables with the table
// objects. Returns the drift, if any; throws when the columns cannot be read.
async::Task<std::optional<SchemaDriftError>> checkSchemaDrift(Database& db);

}  // namespace kovra::db
