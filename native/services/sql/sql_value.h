#pragma once

// Values and rows as the SQL service hands them over: SQLite's own types, with
// each row's columns kept in result-column order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kovra::native::sql {

using Blob = std::vector<std::uint8_t>;
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using SqlValues = std::vector<SqlValue>;

inline bool isNull(const SqlValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

// One result row. Rows of one result share their column-name list.
class SqlRow {
 public:
  SqlRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<SqlValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  std::size_t size() const { return values_.size(); }
  const std::string& columnName(std::size_t index) const { return (*columns_)[index]; }
  const SqlValue& at(std::size_t index) const { return values_[index]; }
  // The value of the first column named `name`, or nothing when there is none.
  const SqlValue* find(std::string_view name) const {
    for (std::size_t i = 0; i < columns_->size(); ++i) {
      if ((*columns_)[i] == name)
        return &values_[i];
    }
    return nullptr;
  }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<SqlValue> values_;
};

using SqlRows = std::vector<SqlRow>;

struct ExecuteResult {
  std::int64_t rowsAffected = 0;
  std::int64_t lastInsertId = 0;
};

}  // namespace kovra::native::sql
