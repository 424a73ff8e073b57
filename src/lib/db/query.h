#pragma once

// The typed query builder over the table objects. Values are always bound as
// parameters; identifiers come only from the table objects, quoted.
// Statements that return rows go through select, all others through execute.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "src/lib/db/database.h"
#include "src/lib/db/table_object.h"

namespace kovra::db {

// A WHERE clause with its parameters. An empty condition matches every row.
struct Condition {
  std::string sql;
  SqlValues params;
};

std::string quoteIdentifier(std::string_view name);

template <class T>
Condition eq(const Column<T>& column, const std::type_identity_t<T>& value) {
  return {quoteIdentifier(column.name()) + " = ?", {toSql(value)}};
}

template <class T>
Condition isNull(const Column<T>& column) {
  return {quoteIdentifier(column.name()) + " IS NULL", {}};
}

template <class T>
Condition isNotNull(const Column<T>& column) {
  return {quoteIdentifier(column.name()) + " IS NOT NULL", {}};
}

// Matches rows whose column holds one of `values`; no values match nothing.
template <class T, class V>
Condition inList(const Column<T>& column, const std::vector<V>& values) {
  if (values.empty())
    return {"0", {}};
  Condition condition{quoteIdentifier(column.name()) + " IN (", {}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    condition.sql += i == 0 ? "?" : ", ?";
    condition.params.push_back(toSql(static_cast<T>(values[i])));
  }
  condition.sql += ")";
  return condition;
}

// Every condition holds.
Condition allOf(std::vector<Condition> conditions);

struct OrderBy {
  std::string_view column;
  bool descending = false;
};

template <class T>
OrderBy ascending(const Column<T>& column) {
  return {column.name(), false};
}
template <class T>
OrderBy descending(const Column<T>& column) {
  return {column.name(), true};
}

// Column names of several typed columns, for conflict targets and update lists.
template <class... Columns>
std::vector<std::string_view> columnNames(const Columns&... columns) {
  return {columns.name()...};
}

// What an insert does when it collides with a unique key.
struct OnConflict {
  enum class Action { Fail, Ignore, Update };
  Action action = Action::Fail;
  std::vector<std::string_view> target;
  // Columns overwritten with the inserted row's values.
  std::vector<std::string_view> update;
  // When not empty, only a stored row matching it is updated (its column
  // names refer to the stored row).
  Condition updateWhere;

  static OnConflict ignore() { return {Action::Ignore, {}, {}, {}}; }
  static OnConflict updateColumns(std::vector<std::string_view> target,
                                  std::vector<std::string_view> update,
                                  Condition updateWhere = {}) {
    return {Action::Update, std::move(target), std::move(update), std::move(updateWhere)};
  }
};

// A row read through a table object; values convert to the column's type.
class Record {
 public:
  explicit Record(SqlRow row) : row_(std::move(row)) {}

  template <class T>
  T operator[](const Column<T>& column) const {
    const SqlValue* value = row_.find(column.name());
    return fromSql<T>(value ? *value : SqlValue());
  }
  const SqlRow& row() const { return row_; }

 private:
  SqlRow row_;
};

// Inserts one row. Columns without a value get the table object's defaults.
async::Task<ExecuteResult> insertRow(Database& db, const TableObject& table,
                                     std::vector<Assignment> values, OnConflict onConflict);
// Inserts many rows in one statement (one statement, so all or none of them).
// Every row names the same columns in the same order; nothing is sent for an
// empty list.
async::Task<ExecuteResult> insertRows(Database& db, const TableObject& table,
                                      std::vector<std::vector<Assignment>> rows,
                                      OnConflict onConflict);
// The shorter forms are plain functions on purpose: a defaulted argument of a
// class type would be a temporary inside the caller's co_await, which GCC 12
// destroys twice.
inline async::Task<ExecuteResult> insertRow(Database& db, const TableObject& table,
                                            std::vector<Assignment> values) {
  return insertRow(db, table, std::move(values), OnConflict());
}
inline async::Task<ExecuteResult> insertRows(Database& db, const TableObject& table,
                                             std::vector<std::vector<Assignment>> rows) {
  return insertRows(db, table, std::move(rows), OnConflict());
}
async::Task<ExecuteResult> updateRows(Database& db, const TableObject& table,
                                      std::vector<Assignment> values, Condition where);
// The statement updateRows runs, for a caller that writes several in one transaction.
Statement updateStatement(const TableObject& table, std::vector<Assignment> values,
                          Condition where);
async::Task<ExecuteResult> deleteRows(Database& db, const TableObject& table, Condition where);
// Reads every column of the matching rows.
async::Task<std::vector<Record>> selectRows(Database& db, const TableObject& table, Condition where,
                                            std::vector<OrderBy> orderBy,
                                            std::optional<std::int64_t> limit);
inline async::Task<std::vector<Record>> selectRows(Database& db, const TableObject& table,
                                                   Condition where, std::vector<OrderBy> orderBy) {
  return selectRows(db, table, std::move(where), std::move(orderBy), std::nullopt);
}
inline async::Task<std::vector<Record>> selectRows(Database& db, const TableObject& table,
                                                   Condition where) {
  return selectRows(db, table, std::move(where), {}, std::nullopt);
}
inline async::Task<std::vector<Record>> selectRows(Database& db, const TableObject& table) {
  return selectRows(db, table, Condition(), {}, std::nullopt);
}

// The statement text and parameters behind insertRow, for callers and tests.
Statement insertStatement(const TableObject& table, std::vector<Assignment> values,
                          const OnConflict& onConflict, TimeMs now);
// The same for insertRows; throws std::invalid_argument for rows that differ
// in their columns, or for no rows.
Statement insertStatement(const TableObject& table, std::vector<std::vector<Assignment>> rows,
                          const OnConflict& onConflict, TimeMs now);

}  // namespace kovra::db
