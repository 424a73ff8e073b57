#pragma once

// What the REST layer knows about the exposed schema ("public"): tables with
// their columns, the foreign keys that embedding follows, and the procedures
// callable over RPC. Every identifier placed into SQL is one found here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::localbackend {

class PgConnection;

struct ColumnInfo {
  std::string name;
  std::string type;  // as format_type() prints it
};

struct ForeignKey {
  std::string table;  // the referencing table
  std::vector<std::string> columns;
  std::string referencedTable;
  std::vector<std::string> referencedColumns;
};

struct TableInfo {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::vector<std::string> primaryKey;

  const ColumnInfo* column(std::string_view columnName) const;
};

struct FunctionArgument {
  std::string name;
  std::string type;
  bool hasDefault = false;
};

enum class FunctionReturn { Void, Scalar, Row, Rows };

struct FunctionInfo {
  std::string name;
  std::vector<FunctionArgument> arguments;
  FunctionReturn returns = FunctionReturn::Scalar;
};

class SchemaCache {
 public:
  // Reads the catalog of the "public" schema.
  static SchemaCache load(PgConnection& connection);

  SchemaCache() = default;
  SchemaCache(std::vector<TableInfo> tables, std::vector<ForeignKey> foreignKeys,
              std::vector<FunctionInfo> functions);

  const TableInfo* table(std::string_view name) const;
  const std::vector<ForeignKey>& foreignKeys() const { return foreignKeys_; }
  // Overloads of a procedure, in catalog order.
  std::vector<const FunctionInfo*> functions(std::string_view name) const;

 private:
  std::vector<TableInfo> tables_;
  std::vector<ForeignKey> foreignKeys_;
  std::vector<FunctionInfo> functions_;
};

}  // namespace kovra::localbackend
