#pragma once

// Typed descriptions of the mirrored tables. A table object lists its columns
// in schema order; each Column<T> member registers itself when constructed, so
// a column is declared exactly once. T is the value type read back: bool and
// TimeMs columns get their conversions, std::optional marks a nullable column.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/db/column_value.h"

namespace kovra::db {

// What an insert writes when it gives no value for a column.
struct ColumnDefault {
  enum class Kind { None, CurrentTime, Value };
  Kind kind = Kind::None;
  SqlValue value;

  static ColumnDefault currentTime() { return {Kind::CurrentTime, {}}; }
  template <class T>
  static ColumnDefault of(const T& value) {
    return {Kind::Value, toSql(value)};
  }
};

struct ColumnInfo {
  std::string_view name;
  ColumnDefault defaultValue;
};

// One column written by an insert or update: its name and its stored value.
struct Assignment {
  std::string_view column;
  SqlValue value;
};

// The columns an insert or update writes. Inside a coroutine, write
// `co_await insertRow(db, table, assignments(a, b))`: a braced list there
// does not compile with GCC 12.
template <class... Assignments>
std::vector<Assignment> assignments(Assignments&&... values) {
  std::vector<Assignment> list;
  list.reserve(sizeof...(values));
  (list.push_back(std::forward<Assignments>(values)), ...);
  return list;
}

class TableObject {
 public:
  TableObject(const TableObject&) = delete;
  TableObject& operator=(const TableObject&) = delete;

  std::string_view name() const { return name_; }
  std::span<const ColumnInfo> columns() const { return columns_; }

 protected:
  explicit TableObject(std::string_view name) : name_(name) {}

 private:
  template <class T>
  friend class Column;
  std::string_view name_;
  std::vector<ColumnInfo> columns_;
};

template <class T>
class Column {
 public:
  using ValueType = T;

  Column(TableObject& table, std::string_view name, ColumnDefault defaultValue = {}) : name_(name) {
    table.columns_.push_back({name, std::move(defaultValue)});
  }
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  std::string_view name() const { return name_; }
  // The assignment of `value` to this column, converted for storage.
  Assignment operator()(const T& value) const { return {name_, toSql(value)}; }

 private:
  std::string_view name_;
};

}  // namespace kovra::db
