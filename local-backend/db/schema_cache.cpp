/*
 * Reads tables, foreign keys and functions of the "public" schema from PostgreSQL's catalog into
 * plain structs and looks them up by name. load runs three queries that pack nested lists into
 * JSON, so each table, key or function is one row to parse. The result is a snapshot: later schema
 * changes appear only after another load. Lookups return pointers into the cache's own vectors, so
 * they must not outlive it.
 */
#include "local-backend/db/schema_cache.h"

#include <map>
#include <nlohmann/json.hpp>

#include "local-backend/db/pg_connection.h"

namespace kovra::localbackend {
namespace {

std::vector<std::string> textArray(const nlohmann::json& json) {
  std::vector<std::string> values;
  for (const auto& item : json)
    values.push_back(item.get<std::string>());
  return values;
}

}  // namespace

// Names match exactly, including case; an unknown column gives null, which callers must check.
const ColumnInfo* TableInfo::column(std::string_view columnName) const {
  for (const auto& info : columns) {
    if (info.name == columnName)
      return &info;
  }
  return nullptr;
}

SchemaCache::SchemaCache(std::vector<TableInfo> tables, std::vector<ForeignKey> foreignKeys,
                         std::vector<FunctionInfo> functions)
    : tables_(std::move(tables)),
      foreignKeys_(std::move(foreignKeys)),
      functions_(std::move(functions)) {}

const TableInfo* SchemaCache::table(std::string_view name) const {
  for (const auto& info : tables_) {
    if (info.name == name)
      return &info;
  }
  return nullptr;
}

// PostgreSQL allows several functions with one name, so all matches are returned and the caller
// picks by arguments. An unknown name gives an empty list.
std::vector<const FunctionInfo*> SchemaCache::functions(std::string_view name) const {
  std::vector<const FunctionInfo*> matches;
  for (const auto& info : functions_) {
    if (info.name == name)
      matches.push_back(&info);
  }
  return matches;
}

SchemaCache SchemaCache::load(PgConnection& connection) {
  std::vector<TableInfo> tables;
  {
    // Positive attnum values leave out system columns, and dropped columns linger in the catalog,
    // so they are filtered too. Ordinary tables, views and partitioned tables are read; a view has
    // no primary key and gets an empty list. Key columns follow their position in the table, not
    // in the key: PRIMARY KEY (b, a) on a table (a, b) is listed as a, b.
    auto result = connection.exec(R"sql(
      SELECT c.relname, json_agg(json_build_object('name', a.attname,
                                                   'type', format_type(a.atttypid, a.atttypmod))
                                 ORDER BY a.attnum),
             coalesce((SELECT json_agg(pa.attname ORDER BY pa.attnum)
                       FROM pg_index i JOIN pg_attribute pa
                         ON pa.attrelid = i.indrelid AND pa.attnum = ANY (i.indkey)
                       WHERE i.indrelid = c.oid AND i.indisprimary), '[]')
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
      JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
      WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'p')
      GROUP BY c.oid, c.relname
      ORDER BY c.relname)sql");
    for (int row = 0; row < result.rowCount(); ++row) {
      TableInfo table;
      table.name = std::string(result.value(row, 0));
      for (const auto& column : nlohmann::json::parse(result.value(row, 1))) {
        table.columns.push_back({column["name"], column["type"]});
      }
      table.primaryKey = textArray(nlohmann::json::parse(result.value(row, 2)));
      tables.push_back(std::move(table));
    }
  }

  std::vector<ForeignKey> foreignKeys;
  {
    // Both column lists are sorted by their position in the constraint, so entries pair up by
    // index: for FOREIGN KEY (x, y) REFERENCES t (p, q), x goes with p and y with q. Keys that
    // leave "public" at either end are skipped.
    auto result = connection.exec(R"sql(
      SELECT src.relname,
             (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.conkey) WITH ORDINALITY k(num, ord)
              JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.num),
             dst.relname,
             (SELECT json_agg(a.attname ORDER BY k.ord) FROM unnest(con.confkey) WITH ORDINALITY k(num, ord)
              JOIN pg_attribute a ON a.attrelid = con.confrelid AND a.attnum = k.num)
      FROM pg_constraint con
      JOIN pg_class src ON src.oid = con.conrelid
      JOIN pg_class dst ON dst.oid = con.confrelid
      JOIN pg_namespace sn ON sn.oid = src.relnamespace
      JOIN pg_namespace dn ON dn.oid = dst.relnamespace
      WHERE con.contype = 'f' AND sn.nspname = 'public' AND dn.nspname = 'public'
      ORDER BY con.conname)sql");
    for (int row = 0; row < result.rowCount(); ++row) {
      // The values are placed by position, so their order must match the fields of ForeignKey.
      foreignKeys.push_back({std::string(result.value(row, 0)),
                             textArray(nlohmann::json::parse(result.value(row, 1))),
                             std::string(result.value(row, 2)),
                             textArray(nlohmann::json::parse(result.value(row, 3)))});
    }
  }

  std::vector<FunctionInfo> functions;
  {
    // Only trailing arguments can have defaults, so with 3 arguments and 1 default just number 3
    // passes the test 3 > 3 - 1. The left join keeps functions without arguments, and the filter
    // then makes their list empty instead of holding one null entry. The kind 'f' leaves out
    // procedures, aggregates and window functions.
    auto result = connection.exec(R"sql(
      SELECT p.proname,
             coalesce(json_agg(json_build_object(
                        'name', arg.name, 'type', format_type(arg.type, NULL),
                        'default', arg.ord > p.pronargs - p.pronargdefaults) ORDER BY arg.ord)
                      FILTER (WHERE arg.ord IS NOT NULL), '[]'),
             p.proretset,
             t.typname = 'void',
             t.typtype = 'c' OR t.oid = 'record'::regtype
      FROM pg_proc p
      JOIN pg_namespace n ON n.oid = p.pronamespace
      JOIN pg_type t ON t.oid = p.prorettype
      LEFT JOIN LATERAL unnest(p.proargnames[1:p.pronargs], p.proargtypes::oid[])
                WITH ORDINALITY AS arg(name, type, ord) ON true
      WHERE n.nspname = 'public' AND p.prokind = 'f'
      GROUP BY p.oid, p.proname, p.proretset, t.typname, t.typtype, t.oid
      ORDER BY p.proname, p.oid)sql");
    for (int row = 0; row < result.rowCount(); ++row) {
      FunctionInfo function;
      function.name = std::string(result.value(row, 0));
      for (const auto& argument : nlohmann::json::parse(result.value(row, 1))) {
        // An unnamed argument arrives as JSON null and is stored with an empty name.
        function.arguments.push_back({argument["name"].is_string() ? argument["name"] : "",
                                      argument["type"], argument["default"]});
      }
      // Results are in text format, where PostgreSQL writes true as "t".
      const bool returnsSet = result.value(row, 2) == "t";
      const bool returnsVoid = result.value(row, 3) == "t";
      const bool returnsComposite = result.value(row, 4) == "t";
      // The order of these tests matters: a function returning SETOF a table is both a set and
      // composite, and must become Rows, not Row. A set of plain values is Rows as well.
      if (returnsVoid) {
        function.returns = FunctionReturn::Void;
      } else if (returnsSet) {
        function.returns = FunctionReturn::Rows;
      } else if (returnsComposite) {
        function.returns = FunctionReturn::Row;
      } else {
        function.returns = FunctionReturn::Scalar;
      }
      functions.push_back(std::move(function));
    }
  }
  return SchemaCache(std::move(tables), std::move(foreignKeys), std::move(functions));
}

}  // namespace kovra::localbackend
