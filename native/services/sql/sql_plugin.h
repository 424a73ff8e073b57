#pragma once

// The SQL service as the shell registers it: the service itself, with its
// migration lists, and its bridge commands load, execute, select and close.

#include <filesystem>

#include "native/services/service.h"
#include "native/services/sql/sql_service.h"

namespace kovra::native::services {

class SqlPlugin final : public Service {
 public:
  explicit SqlPlugin(std::filesystem::path directory) : service_(std::move(directory)) {}
  std::string_view name() const override { return "sql"; }
  void registerCommands(bridge::CommandTable& commands) override;

  // Registers the migrations the first load of `db` applies.
  SqlPlugin& addMigrations(std::string db, std::vector<sql::Migration> migrations) {
    service_.addMigrations(std::move(db), std::move(migrations));
    return *this;
  }
  sql::SqlService& service() { return service_; }

 private:
  sql::SqlService service_;
};

// Conversions between bridge values and SQLite's. A JSON true or false binds
// as 1 or 0, an array or object as its JSON text; a blob comes back as an
// array of byte values.
sql::SqlValues sqlValuesFromJson(const bridge::Json& values);
bridge::Json jsonFromSqlValue(const sql::SqlValue& value);
// Each row an object whose keys follow the result columns' order.
bridge::Json jsonFromRows(const sql::SqlRows& rows);

}  // namespace kovra::native::services
