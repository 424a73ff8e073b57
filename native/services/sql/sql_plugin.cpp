/*
 * Exposes the SQL service to the bridge as commands that take and return JSON. A handler reads its
 * arguments, converts bound values to SQLite's types, awaits the service and converts the result
 * back. The handlers keep no state of their own between calls; open databases belong to the
 * service. executeAll has no command here.
 */
#include "native/services/sql/sql_plugin.h"

#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

sql::SqlValues sqlValuesFromJson(const Json& values) {
  sql::SqlValues bound;
  // The handlers pass null when the caller gave no values, which means nothing to bind.
  if (values.is_null())
    return bound;
  if (!values.is_array())
    throw bridge::BridgeError("argument values must be an array");
  for (const Json& value : values) {
    // Order matters: is_number() is true for integers too, so the integer test has to come first,
    // or 7 would be bound as 7.0.
    if (value.is_null())
      bound.emplace_back(std::monostate{});
    else if (value.is_boolean())
      bound.emplace_back(std::int64_t{value.get<bool>() ? 1 : 0});
    else if (value.is_number_integer())
      bound.emplace_back(value.get<std::int64_t>());
    else if (value.is_number())
      bound.emplace_back(value.get<double>());
    else if (value.is_string())
      bound.emplace_back(value.get<std::string>());
    else
      bound.emplace_back(value.dump());
  }
  return bound;
}

Json jsonFromSqlValue(const sql::SqlValue& value) {
  // One overload per kind of value keeps integers and doubles apart in the JSON. A new kind in
  // SqlValue needs its own overload here.
  struct Convert {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(std::int64_t number) const { return number; }
    Json operator()(double number) const { return number; }
    Json operator()(const std::string& text) const { return text; }
    Json operator()(const sql::Blob& bytes) const { return Json(bytes); }
  };
  return std::visit(Convert{}, value);
}

Json jsonFromRows(const sql::SqlRows& rows) {
  // Created as an array so that a query without rows yields [] and not null.
  Json result = Json::array();
  for (const auto& row : rows) {
    Json object = Json::object();
    // Column names become keys, so names must differ for all values to come through: SELECT 1 AS
    // n, 2 AS n gives an object with just n = 2.
    for (std::size_t i = 0; i < row.size(); ++i)
      object[row.columnName(i)] = jsonFromSqlValue(row.at(i));
    result.push_back(std::move(object));
  }
  return result;
}

// The handlers capture this, so the plugin must outlive the command table and any call still
// running.
void SqlPlugin::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("sql", "load"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 co_return Json(co_await service_.load(bridge::requireString(args, "db")));
               });
  commands.add(bridge::commandName("sql", "execute"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 std::string db = bridge::requireString(args, "db");
                 std::string query = bridge::requireString(args, "query");
                 sql::SqlValues values = sqlValuesFromJson(args.value("values", Json(nullptr)));
                 const sql::ExecuteResult result =
                     co_await service_.execute(std::move(db), std::move(query), std::move(values));
                 // The pair is positional: inserting three rows into a new, empty table gives [3,
                 // 3].
                 co_return Json::array({result.rowsAffected, result.lastInsertId});
               });
  commands.add(bridge::commandName("sql", "select"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 std::string db = bridge::requireString(args, "db");
                 std::string query = bridge::requireString(args, "query");
                 sql::SqlValues values = sqlValuesFromJson(args.value("values", Json(nullptr)));
                 const sql::SqlRows rows =
                     co_await service_.select(std::move(db), std::move(query), std::move(values));
                 co_return jsonFromRows(rows);
               });
  commands.add(bridge::commandName("sql", "close"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 // An empty optional asks the service to close every open database.
                 co_return Json(co_await service_.close(bridge::optionalString(args, "db")));
               });
}

}  // namespace kovra::native::services
