#pragma once

// The server's connection for requests and the schema it exposes. Requests
// run one after another on the main loop, so one connection serves them all.

#include <map>
#include <string>

#include "local-backend/db/pg_connection.h"
#include "local-backend/db/schema_cache.h"

namespace kovra::localbackend {

class Database {
 public:
  // Connects and reads the schema; throws DbError when PostgreSQL is away.
  explicit Database(std::map<std::string, std::string> settings);

  // The connection, reconnected first when it broke. Throws DbError ("08001")
  // while PostgreSQL stays unreachable.
  PgConnection& connection();
  const SchemaCache& schema() const { return schema_; }
  const std::map<std::string, std::string>& settings() const { return settings_; }

 private:
  std::map<std::string, std::string> settings_;
  PgConnection connection_;
  SchemaCache schema_;
};

}  // namespace kovra::localbackend
