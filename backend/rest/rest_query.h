#pragma once

// One request to the REST layer (PostgREST grammar): a read with column list,
// filters, order and limit, or a write. Values always travel percent-encoded
// in the query or as JSON in the body, never spliced into anything else.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovra::backend {

class RestQuery {
 public:
  enum class Method { Select, Insert, Upsert, Update, Delete };
  // How many rows the caller accepts: any number, exactly one, or zero or one.
  enum class Cardinality { Many, Single, MaybeSingle };

  explicit RestQuery(std::string table) : table_(std::move(table)) {}

  RestQuery& select(std::string columns = "*");
  RestQuery& eq(const std::string& column, const nlohmann::json& value);
  RestQuery& neq(const std::string& column, const nlohmann::json& value);
  RestQuery& gt(const std::string& column, const nlohmann::json& value);
  RestQuery& gte(const std::string& column, const nlohmann::json& value);
  RestQuery& lt(const std::string& column, const nlohmann::json& value);
  RestQuery& lte(const std::string& column, const nlohmann::json& value);
  RestQuery& in(const std::string& column, const std::vector<nlohmann::json>& values);
  // `value` is "null", "true" or "false".
  RestQuery& is(const std::string& column, const std::string& value);
  RestQuery& order(const std::string& column, bool ascending = true);
  RestQuery& limit(std::int64_t count);
  RestQuery& single();
  RestQuery& maybeSingle();

  RestQuery& insert(nlohmann::json rows);
  // Inserts, or on a conflict of `onConflict` (comma-separated columns) merges.
  RestQuery& upsert(nlohmann::json rows, std::string onConflict = "id");
  RestQuery& update(nlohmann::json patch);
  RestQuery& remove();

  Method method() const { return method_; }
  Cardinality cardinality() const { return cardinality_; }
  const std::string& table() const { return table_; }
  // Path and query after "/rest/v1".
  std::string pathAndQuery() const;
  std::optional<std::string> body() const;
  // The Prefer header, when the request needs one.
  std::optional<std::string> prefer() const;

 private:
  RestQuery& filter(const std::string& column, const std::string& op, const nlohmann::json& value);

  std::string table_;
  Method method_ = Method::Select;
  Cardinality cardinality_ = Cardinality::Many;
  std::optional<std::string> columns_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::optional<nlohmann::json> body_;
  std::optional<std::string> onConflict_;
};

}  // namespace kovra::backend
