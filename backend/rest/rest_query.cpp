/*
 * Collects the parts of one REST request through chained setters and renders them as URL, body and
 * Prefer header. Filters, order and limit go into one parameter list in call order, while the
 * column list and conflict columns are kept apart so that pathAndQuery can put them first. The
 * column list also decides whether a write asks for its rows back. Encoding happens once, when the
 * URL is built, so the setters store plain text.
 */
#include "backend/rest/rest_query.h"

#include "backend/http/url_encoding.h"

namespace kovra::backend {
namespace {

// A filter operand as PostgREST reads it: texts as they are, others as JSON.
std::string operand(const nlohmann::json& value) {
  // Dumping a string would add JSON quotes: u-1 has to become eq.u-1, not eq."u-1".
  if (value.is_string())
    return value.get<std::string>();
  if (value.is_null())
    return "null";
  return value.dump();
}

// A member of an in-list: quoted so that commas, parentheses and quotes in a
// value cannot change the list.
std::string listMember(const nlohmann::json& value) {
  if (!value.is_string())
    return operand(value);
  std::string quoted = "\"";
  // Going byte by byte is fine for UTF-8, since a quote or backslash byte never occurs inside a
  // multi-byte character. For example, d"e\f becomes "d\"e\\f" with its outer quotes.
  for (char c : value.get<std::string>()) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

RestQuery& RestQuery::select(std::string columns) {
  columns_ = std::move(columns);
  return *this;
}

RestQuery& RestQuery::filter(const std::string& column, const std::string& op,
                             const nlohmann::json& value) {
  // Appending instead of replacing lets two filters on one column stand together, such as gte and
  // lt for a range. A call of lt("set_number", 3) stores set_number with lt.3.
  params_.emplace_back(column, op + "." + operand(value));
  return *this;
}

RestQuery& RestQuery::eq(const std::string& c, const nlohmann::json& v) {
  return filter(c, "eq", v);
}
RestQuery& RestQuery::neq(const std::string& c, const nlohmann::json& v) {
  return filter(c, "neq", v);
}
RestQuery& RestQuery::gt(const std::string& c, const nlohmann::json& v) {
  return filter(c, "gt", v);
}
RestQuery& RestQuery::gte(const std::string& c, const nlohmann::json& v) {
  return filter(c, "gte", v);
}
RestQuery& RestQuery::lt(const std::string& c, const nlohmann::json& v) {
  return filter(c, "lt", v);
}
RestQuery& RestQuery::lte(const std::string& c, const nlohmann::json& v) {
  return filter(c, "lte", v);
}

RestQuery& RestQuery::in(const std::string& column, const std::vector<nlohmann::json>& values) {
  // An empty vector still adds the filter, as in.(), so the restriction does not silently vanish
  // from the request.
  std::string list = "in.(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i)
      list += ",";
    list += listMember(values[i]);
  }
  list += ")";
  params_.emplace_back(column, list);
  return *this;
}

RestQuery& RestQuery::is(const std::string& column, const std::string& value) {
  params_.emplace_back(column, "is." + value);
  return *this;
}

RestQuery& RestQuery::order(const std::string& column, bool ascending) {
  params_.emplace_back("order", column + (ascending ? ".asc" : ".desc"));
  return *this;
}

RestQuery& RestQuery::limit(std::int64_t count) {
  params_.emplace_back("limit", std::to_string(count));
  return *this;
}

RestQuery& RestQuery::single() {
  // The cardinality does not show in the URL, body or Prefer header; the sender has to read it
  // through cardinality().
  cardinality_ = Cardinality::Single;
  return *this;
}

RestQuery& RestQuery::maybeSingle() {
  cardinality_ = Cardinality::MaybeSingle;
  return *this;
}

RestQuery& RestQuery::insert(nlohmann::json rows) {
  method_ = Method::Insert;
  body_ = std::move(rows);
  return *this;
}

RestQuery& RestQuery::upsert(nlohmann::json rows, std::string onConflict) {
  method_ = Method::Upsert;
  body_ = std::move(rows);
  onConflict_ = std::move(onConflict);
  return *this;
}

RestQuery& RestQuery::update(nlohmann::json patch) {
  method_ = Method::Update;
  body_ = std::move(patch);
  return *this;
}

RestQuery& RestQuery::remove() {
  method_ = Method::Delete;
  return *this;
}

std::string RestQuery::pathAndQuery() const {
  std::string url = "/" + percentEncode(table_);
  std::vector<std::pair<std::string, std::string>> params;
  // A read without a column list asks for every column, while a write without one sends no select
  // parameter.
  if (columns_) {
    params.emplace_back("select", *columns_);
  } else if (method_ == Method::Select) {
    params.emplace_back("select", "*");
  }
  if (onConflict_)
    params.emplace_back("on_conflict", *onConflict_);
  params.insert(params.end(), params_.begin(), params_.end());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Without parameters the URL ends after the table name, with no question mark.
    url += i == 0 ? "?" : "&";
    url += percentEncode(params[i].first) + "=" + percentEncode(params[i].second);
  }
  return url;
}

std::optional<std::string> RestQuery::body() const {
  if (!body_)
    return std::nullopt;
  return body_->dump();
}

std::optional<std::string> RestQuery::prefer() const {
  // Calling select() on a write is what makes it return the affected rows.
  const std::string returning = columns_ ? "return=representation" : "return=minimal";
  switch (method_) {
    case Method::Select:
      return std::nullopt;
    case Method::Upsert:
      return "resolution=merge-duplicates," + returning;
    case Method::Insert:
    case Method::Update:
    case Method::Delete:
      return returning;
  }
  return std::nullopt;
}

}  // namespace kovra::backend
