/*
 * Parses the query parameters of a REST request into a RestQuery of selected items, filters,
 * ordering, limits and column lists. parseRestQuery hands each value to the parser for its key and
 * treats a key it does not know as a column to filter on. A parser reports failure as a
 * QueryParseError or as an empty optional that its caller turns into one, and the first failure
 * ends the parse. The select text is read by a recursive parser that shares one position and one
 * error string across its nested calls.
 */
#include "local-backend/rest/rest_query.h"

#include <cctype>
#include <charconv>

namespace kovra::localbackend {
namespace {

// Bytes from 0x80 up are accepted so that UTF-8 names pass without decoding; the casts keep
// isalnum from getting a negative value, which would be undefined.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool isName(std::string_view text) {
  if (text.empty())
    return false;
  for (const char c : text) {
    if (!isNameChar(c))
      return false;
  }
  return true;
}

std::string withoutBlanks(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c)))
      result.push_back(c);
  }
  return result;
}

// Reads a select list by recursive descent over text_, which it only views, so the caller's string
// must outlive it. A non-empty error_ is the sign of failure: the step that fails sets it and
// returns, and callers test it before going on. For "id,author:users(name)" it yields the column
// id and an embed of users under the alias author with the child name.
class SelectParser {
 public:
  explicit SelectParser(std::string_view text) : text_(text) {}

  std::variant<std::vector<SelectItem>, QueryParseError> parse() {
    auto items = parseItems();
    if (!error_.empty())
      return fail();
    // parseItems stops at the first character that is neither part of an item nor a comma; "id)"
    // ends here with an error at position 3.
    if (position_ != text_.size()) {
      error_ = std::string("unexpected \"") + text_[position_] + "\"";
      return fail();
    }
    return items;
  }

 private:
  QueryParseError fail() const {
    // Positions count from 1 and refer to the text after parseSelect has taken out the blanks.
    return {"failed to parse select parameter (" + std::string(text_) + ")",
            error_ + " at position " + std::to_string(position_ + 1)};
  }

  std::vector<SelectItem> parseItems() {
    std::vector<SelectItem> items;
    while (error_.empty()) {
      // An item is demanded at the start and after each comma, so an empty text and a trailing
      // comma both fail: "id," reports the end of input at position 4.
      items.push_back(parseItem());
      if (!error_.empty())
        break;
      if (position_ < text_.size() && text_[position_] == ',') {
        ++position_;
        continue;
      }
      break;
    }
    return items;
  }

  std::string readName() {
    const auto start = position_;
    while (position_ < text_.size() && isNameChar(text_[position_]))
      ++position_;
    return std::string(text_.substr(start, position_ - start));
  }

  SelectItem parseItem() {
    SelectItem item;
    if (position_ < text_.size() && text_[position_] == '*') {
      ++position_;
      item.kind = SelectItem::Kind::AllColumns;
      return item;
    }
    std::string name = readName();
    if (name.empty()) {
      error_ = position_ < text_.size() ? std::string("unexpected \"") + text_[position_] + "\""
                                        : "unexpected end of input";
      return item;
    }
    std::string alias = name;
    // A single colon introduces the real name and makes the first one the alias; a double colon is
    // a cast and is left for the check below, which refuses it.
    if (position_ < text_.size() && text_[position_] == ':' &&
        (position_ + 1 >= text_.size() || text_[position_ + 1] != ':')) {
      ++position_;
      name = readName();
      if (name.empty()) {
        error_ = "expecting a name after the alias";
        return item;
      }
    }
    if (position_ < text_.size() &&
        (text_[position_] == '!' || text_[position_] == ':' || text_[position_] == '-')) {
      error_ = "casts, JSON paths and embedding hints are not supported";
      return item;
    }
    item.name = name;
    item.alias = alias;
    if (position_ < text_.size() && text_[position_] == '(') {
      ++position_;
      item.kind = SelectItem::Kind::Embed;
      // Empty parentheses are an embed with no children; parseItems would refuse them, as it wants
      // at least one item.
      if (position_ < text_.size() && text_[position_] == ')') {
        ++position_;
        return item;
      }
      // The nested call stops at the closing parenthesis without consuming it, so it is checked
      // and skipped here; "posts(id" fails at position 9.
      item.children = parseItems();
      if (!error_.empty())
        return item;
      if (position_ >= text_.size() || text_[position_] != ')') {
        error_ = "expecting \")\"";
        return item;
      }
      ++position_;
      return item;
    }
    item.kind = SelectItem::Kind::Column;
    return item;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::string error_;
};

std::optional<FilterOperator> operatorNamed(std::string_view name) {
  struct Entry {
    std::string_view name;
    FilterOperator op;
  };
  static constexpr Entry kOperators[] = {
      {"eq", FilterOperator::Eq},     {"neq", FilterOperator::Neq},
      {"gt", FilterOperator::Gt},     {"gte", FilterOperator::Gte},
      {"lt", FilterOperator::Lt},     {"lte", FilterOperator::Lte},
      {"like", FilterOperator::Like}, {"ilike", FilterOperator::Ilike},
      {"in", FilterOperator::In},     {"is", FilterOperator::Is}};
  for (const auto& entry : kOperators) {
    if (entry.name == name)
      return entry.op;
  }
  return std::nullopt;
}

// "(a,b,"c,d")": values separated by commas, double quotes keep commas and
// parentheses, a backslash escapes the next character inside quotes.
std::optional<std::vector<std::string>> parseList(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    return std::nullopt;
  const auto inner = text.substr(1, text.size() - 2);
  std::vector<std::string> values;
  // "()" is a list with no values, whereas "(a,)" has two, the second empty.
  if (inner.empty())
    return values;
  std::string current;
  bool quoted = false;
  // Remembers that the current value had quotes after they close: more text then is refused, and
  // an empty quoted value cannot open a second pair.
  bool wasQuoted = false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (quoted) {
      if (c == '\\' && i + 1 < inner.size()) {
        current.push_back(inner[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        current.push_back(c);
      }
      continue;
    }
    // A quote opens only at the start of a value; in a"b it is kept as an ordinary character.
    if (c == '"' && current.empty() && !wasQuoted) {
      quoted = true;
      wasQuoted = true;
    } else if (c == ',') {
      values.push_back(std::move(current));
      current.clear();
      wasQuoted = false;
    } else if (wasQuoted) {
      return std::nullopt;  // text after a closing quote
    } else {
      current.push_back(c);
    }
  }
  if (quoted)
    return std::nullopt;
  values.push_back(std::move(current));
  return values;
}

std::variant<Filter, QueryParseError> parseFilter(const std::string& column,
                                                  const std::string& text) {
  const QueryParseError error{"failed to parse filter (" + text + ")",
                              "expecting an operator such as eq., in. or is."};
  // The column comes from the parameter key, so a key such as author.name or data->x is refused
  // before its value is read.
  if (!isName(column)) {
    return QueryParseError{"failed to parse filter on \"" + column + "\"",
                           "filters on embedded resources, JSON paths and logic trees are not "
                           "supported; name a column of the table"};
  }
  Filter filter;
  filter.column = column;
  std::string_view rest = text;
  if (rest.substr(0, 4) == "not.") {
    filter.negated = true;
    rest.remove_prefix(4);
  }
  // Only the first dot after an optional "not." separates operator and operand: "not.eq.1.5" gives
  // a negated Eq with the value 1.5.
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos)
    return error;
  const auto op = operatorNamed(rest.substr(0, dot));
  if (!op)
    return error;
  filter.op = *op;
  const auto operand = rest.substr(dot + 1);
  if (filter.op == FilterOperator::In) {
    auto values = parseList(operand);
    if (!values) {
      return QueryParseError{"failed to parse filter (" + text + ")",
                             "expecting a list such as in.(a,b,\"c,d\")"};
    }
    filter.values = std::move(*values);
  } else if (filter.op == FilterOperator::Is) {
    if (operand != "null" && operand != "true" && operand != "false" && operand != "unknown") {
      return QueryParseError{"failed to parse filter (" + text + ")",
                             "is. takes null, true, false or unknown"};
    }
    filter.value = std::string(operand);
  } else {
    filter.value = std::string(operand);
  }
  return filter;
}

std::variant<std::vector<OrderTerm>, QueryParseError> parseOrder(std::string_view text) {
  std::vector<OrderTerm> terms;
  const QueryParseError error{"failed to parse order (" + std::string(text) + ")",
                              "expecting column[.asc|.desc][.nullsfirst|.nullslast], ..."};
  std::size_t start = 0;
  // Running while start equals the size gives an empty last part, so "id," and an empty text are
  // refused by isName; without a further comma start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos)
      end = text.size();
    auto part = text.substr(start, end - start);
    OrderTerm term;
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    // The same splitting, by dots: "created_at.desc.nullslast" gives three pieces, and a trailing
    // dot gives an empty one that matches no keyword.
    while (pieceStart <= part.size()) {
      auto pieceEnd = part.find('.', pieceStart);
      if (pieceEnd == std::string_view::npos)
        pieceEnd = part.size();
      pieces.push_back(part.substr(pieceStart, pieceEnd - pieceStart));
      pieceStart = pieceEnd + 1;
    }
    if (pieces.empty() || !isName(pieces[0]) || pieces.size() > 3)
      return error;
    term.column = std::string(pieces[0]);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      if (pieces[i] == "asc") {
        term.descending = false;
      } else if (pieces[i] == "desc") {
        term.descending = true;
      } else if (pieces[i] == "nullsfirst") {
        term.nullsFirst = true;
      } else if (pieces[i] == "nullslast") {
        term.nullsFirst = false;
      } else {
        return error;
      }
    }
    terms.push_back(std::move(term));
    start = end + 1;
  }
  return terms;
}

std::optional<long long> parseCount(std::string_view text) {
  long long value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checking where the number ended refuses "10abc"; an empty text and a value too big for long
  // long come back as a problem.
  if (problem != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

// on_conflict=a,b and columns="a","b": names separated by commas, optionally quoted.
std::optional<std::vector<std::string>> parseNameList(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(',', start);
    if (end == std::string_view::npos)
      end = text.size();
    auto name = text.substr(start, end - start);
    // The size check keeps a lone quote from counting as both ends. Commas were split first, so a
    // quoted name cannot contain one: its halves keep a stray quote that isName refuses.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    if (!isName(name))
      return std::nullopt;
    names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

std::variant<std::vector<SelectItem>, QueryParseError> parseSelect(std::string_view text) {
  const std::string compact = withoutBlanks(text);
  return SelectParser(compact).parse();
}

// Filters add up, so id=gt.1 and id=lt.9 are both kept, while a repeated select, order, limit,
// offset, on_conflict or columns replaces the earlier one. The reserved keys are tested before
// filters, so a column of the same name cannot be filtered on.
std::variant<RestQuery, QueryParseError> parseRestQuery(const std::vector<QueryParam>& params) {
  RestQuery query;
  for (const auto& [key, value] : params) {
    if (key == "select") {
      auto items = parseSelect(value);
      if (auto* error = std::get_if<QueryParseError>(&items))
        return *error;
      query.select = std::get<std::vector<SelectItem>>(std::move(items));
    } else if (key == "order") {
      auto terms = parseOrder(withoutBlanks(value));
      if (auto* error = std::get_if<QueryParseError>(&terms))
        return *error;
      query.order = std::get<std::vector<OrderTerm>>(std::move(terms));
    } else if (key == "limit" || key == "offset") {
      const auto count = parseCount(value);
      if (!count) {
        return QueryParseError{"failed to parse " + key + " (" + value + ")",
                               "expecting a whole number of zero or more"};
      }
      (key == "limit" ? query.limit : query.offset) = *count;
    } else if (key == "on_conflict" || key == "columns") {
      auto names = parseNameList(withoutBlanks(value));
      if (!names) {
        return QueryParseError{"failed to parse " + key + " (" + value + ")",
                               "expecting column names separated by commas"};
      }
      (key == "on_conflict" ? query.onConflict : query.columns) = std::move(*names);
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      return QueryParseError{"logic trees (" + key + ") are not supported by the local backend",
                             "combine filters with separate parameters instead"};
    } else {
      auto filter = parseFilter(key, value);
      if (auto* error = std::get_if<QueryParseError>(&filter))
        return *error;
      query.filters.push_back(std::get<Filter>(std::move(filter)));
    }
  }
  return query;
}

}  // namespace kovra::localbackend
