#pragma once

// The query grammar of the REST interface for one table: which columns and
// embedded resources to return (select), horizontal filters (eq, neq, gt, gte,
// lt, lte, like, ilike, in, is, each optionally under not.), order, limit and
// offset, and the upsert parameters on_conflict and columns. Parsing is pure:
// names are checked against the schema only when SQL is built.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kovra::localbackend {

struct SelectItem {
  enum class Kind { AllColumns, Column, Embed };
  Kind kind = Kind::AllColumns;
  std::string name;   // column or embedded table
  std::string alias;  // name in the answer; equals `name` unless renamed with "alias:"
  std::vector<SelectItem> children;  // for Embed; empty means all columns
};

enum class FilterOperator { Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, In, Is };

struct Filter {
  std::string column;
  FilterOperator op = FilterOperator::Eq;
  bool negated = false;
  std::string value;  // every operator but In; for Is one of null, true, false, unknown
  std::vector<std::string> values;  // In
};

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nullsFirst;
};

struct RestQuery {
  std::vector<SelectItem> select;  // empty means all columns
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
  std::vector<std::string> onConflict;
  std::vector<std::string> columns;
};

struct QueryParseError {
  std::string message;
  std::string details;
};

using QueryParam = std::pair<std::string, std::string>;

[[nodiscard]] std::variant<RestQuery, QueryParseError> parseRestQuery(
    const std::vector<QueryParam>& params);

// "a,b(c,d)" and the like; exposed for tests.
[[nodiscard]] std::variant<std::vector<SelectItem>, QueryParseError> parseSelect(
    std::string_view text);

}  // namespace kovra::localbackend
