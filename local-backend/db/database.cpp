/*
 * Owns the PostgreSQL connection and the schema read through it at construction.
 */
#include "local-backend/db/database.h"

#include "base/log/log.h"

namespace kovra::localbackend {

// Each member needs the one before it, so their declaration order in the class matters.
Database::Database(std::map<std::string, std::string> settings)
    : settings_(std::move(settings)),
      connection_(PgConnection::open(settings_)),
      schema_(SchemaCache::load(connection_)) {}

PgConnection& Database::connection() {
  if (!connection_.isHealthy()) {
    log::warn("[local-backend] reconnecting to PostgreSQL");
    // The reset renews only the session; schema_ stays as first loaded.
    if (!connection_.reset()) {
      throw DbError({"08001", "PostgreSQL is not reachable", std::nullopt,
                     "Is the local backend's database running? scripts/local-backend status"});
    }
  }
  return connection_;
}

}  // namespace kovra::localbackend
