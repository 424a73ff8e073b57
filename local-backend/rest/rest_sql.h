#pragma once

// Turns a parsed table request into one SQL statement. Identifiers are those
// of the schema cache, quoted; every value from the request travels as a
// parameter. Each statement yields one row per answer row, holding that row
// as JSON text.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "local-backend/db/pg_connection.h"
#include "local-backend/db/schema_cache.h"
#include "local-backend/rest/rest_query.h"

namespace kovra::localbackend {

struct SqlStatement {
  std::string sql;
  std::vector<SqlParam> params;
  // A page that walks the primary key (ordered by it, with a limit). Read in
  // key order it stops after its rows; sorted, it would first pass every
  // later row through the row-level policies.
  bool walksKeyOrder = false;
};

// A request the schema cannot answer (unknown column, no relationship, ...).
struct SqlBuildError {
  int status = 400;
  std::string code;
  std::string message;
  std::optional<std::string> details;
  std::optional<std::string> hint;
};

using SqlBuild = std::variant<SqlStatement, SqlBuildError>;

enum class ConflictAction { None, MergeDuplicates, IgnoreDuplicates };

[[nodiscard]] SqlBuild buildSelect(const SchemaCache& schema, const TableInfo& table,
                                   const RestQuery& query);
[[nodiscard]] SqlBuild buildCount(const SchemaCache& schema, const TableInfo& table,
                                  const RestQuery& query);
// `rows` is a JSON array of objects.
[[nodiscard]] SqlBuild buildInsert(const SchemaCache& schema, const TableInfo& table,
                                   const RestQuery& query, const nlohmann::json& rows,
                                   ConflictAction conflict);
// `patch` is a JSON object.
[[nodiscard]] SqlBuild buildUpdate(const SchemaCache& schema, const TableInfo& table,
                                   const RestQuery& query, const nlohmann::json& patch);
[[nodiscard]] SqlBuild buildDelete(const SchemaCache& schema, const TableInfo& table,
                                   const RestQuery& query);

std::string quoteIdentifier(std::string_view name);

}  // namespace kovra::localbackend
