/*
 * Turns a parsed query, and for writes a JSON body, into one SQL statement with parameters, or
 * into an SqlBuildError. Each build function uses its own StatementBuilder, which collects
 * parameters, aliases and an error while the clauses are put together as text; finish then yields
 * the error or the statement. Column names from the request are checked against the schema and
 * quoted, while filter values and bodies travel as parameters. The main table is "t0" throughout,
 * which lets reads and writes share the same projection and filter code.
 */
#include "local-backend/rest/rest_sql.h"

#include <algorithm>
#include <set>

namespace kovra::localbackend {
namespace {

// Uses PostgreSQL's own code for an undefined column, although the name is caught before a
// statement is sent.
SqlBuildError unknownColumn(const TableInfo& table, std::string_view column) {
  return {400, "42703", "column " + table.name + "." + std::string(column) + " does not exist",
          std::nullopt, std::nullopt};
}

// Builds one statement; aliases t0, t1, ... name the tables in nesting order.
class StatementBuilder {
 public:
  explicit StatementBuilder(const SchemaCache& schema) : schema_(schema) {}

  // The clause methods return plain text, so they report failure here. Once this is set their text
  // is incomplete and must not be run; finish checks it.
  std::optional<SqlBuildError> error;
  std::vector<SqlParam> params;

  // The number is the size after adding, so the first value is $1. Numbers follow the order of
  // calls, not the position in the text, and a returned placeholder belongs in the same statement.
  std::string param(std::string value) {
    params.emplace_back(std::move(value));
    return "$" + std::to_string(params.size());
  }

  // Starts at t1 because the main table is t0. The counter is shared by the whole statement, so
  // sibling and nested embeds never reuse an alias.
  std::string newAlias() { return "t" + std::to_string(nextAlias_++); }

  // The select list for `items` over `alias` of `table`.
  std::string projection(const TableInfo& table, const std::string& alias,
                         const std::vector<SelectItem>& items) {
    // Covers a request without select as well as an embed without a list of children.
    if (items.empty())
      return quoteIdentifier(alias) + ".*";
    std::vector<std::string> parts;
    std::set<std::string> names;
    for (const auto& item : items) {
      // embed reports failure only through `error`, so this stops before a later item can replace
      // the first error.
      if (error)
        return "";
      switch (item.kind) {
        case SelectItem::Kind::AllColumns:
          parts.push_back(quoteIdentifier(alias) + ".*");
          break;
        case SelectItem::Kind::Column:
          if (!table.column(item.name)) {
            error = unknownColumn(table, item.name);
            return "";
          }
          parts.push_back(quoteIdentifier(alias) + "." + quoteIdentifier(item.name) + " AS " +
                          quoteIdentifier(item.alias));
          break;
        case SelectItem::Kind::Embed:
          parts.push_back(embed(table, alias, item));
          break;
      }
    }
    std::string joined;
    for (const auto& part : parts)
      joined += (joined.empty() ? "" : ", ") + part;
    return joined;
  }

  // Returns an empty string or a clause with a leading space, ready to be appended. The filters
  // n=gt.3 and id=not.eq.5 give WHERE "t0"."n" > $1 AND NOT ("t0"."id" = $2).
  std::string filters(const TableInfo& table, const std::string& alias,
                      const std::vector<Filter>& filters) {
    std::string clause;
    for (const auto& filter : filters) {
      if (!table.column(filter.column)) {
        // An empty clause would otherwise mean "no restriction", so for an update or delete it
        // matters that finish discards the text once an error is set.
        error = unknownColumn(table, filter.column);
        return "";
      }
      const std::string column = quoteIdentifier(alias) + "." + quoteIdentifier(filter.column);
      std::string condition;
      switch (filter.op) {
        case FilterOperator::Eq:
          condition = column + " = " + param(filter.value);
          break;
        case FilterOperator::Neq:
          condition = column + " <> " + param(filter.value);
          break;
        case FilterOperator::Gt:
          condition = column + " > " + param(filter.value);
          break;
        case FilterOperator::Gte:
          condition = column + " >= " + param(filter.value);
          break;
        case FilterOperator::Lt:
          condition = column + " < " + param(filter.value);
          break;
        case FilterOperator::Lte:
          condition = column + " <= " + param(filter.value);
          break;
        case FilterOperator::Like:
        case FilterOperator::Ilike: {
          std::string pattern = filter.value;
          // "*" stands for "%" in patterns: "jo*" becomes "jo%". A "%" or "_" already in the value
          // keeps its LIKE meaning. The cast to text below lets columns of other types be matched.
          std::replace(pattern.begin(), pattern.end(), '*', '%');
          condition = column + "::text " +
                      (filter.op == FilterOperator::Like ? "LIKE " : "ILIKE ") + param(pattern);
          break;
        }
        case FilterOperator::In:
          // The whole list is one array parameter, so its length does not change the number of
          // placeholders. An empty list becomes {} and matches no row, where IN () would be a
          // syntax error.
          condition = column + " = ANY (" + param(arrayLiteral(filter.values)) + ")";
          break;
        case FilterOperator::Is:
          // IS takes keywords, not parameters. Whatever is not null, true or false falls through
          // to UNKNOWN, so this relies on the parser admitting just those four words.
          condition = column + (filter.value == "null"    ? " IS NULL"
                                : filter.value == "true"  ? " IS TRUE"
                                : filter.value == "false" ? " IS FALSE"
                                                          : " IS UNKNOWN");
          break;
      }
      // NOT of a NULL result is still NULL, so not.eq.5 leaves out rows whose column is NULL, as
      // neq.5 does.
      if (filter.negated)
        condition = "NOT (" + condition + ")";
      clause += (clause.empty() ? " WHERE " : " AND ") + condition;
    }
    return clause;
  }

  std::string orderBy(const TableInfo& table, const std::string& alias,
                      const std::vector<OrderTerm>& order) {
    std::string clause;
    for (const auto& term : order) {
      if (!table.column(term.column)) {
        error = unknownColumn(table, term.column);
        return "";
      }
      clause += (clause.empty() ? " ORDER BY " : ", ") + quoteIdentifier(alias) + "." +
                quoteIdentifier(term.column) + (term.descending ? " DESC" : " ASC");
      // Without an explicit choice PostgreSQL's default holds: nulls last when ascending, first
      // when descending.
      if (term.nullsFirst)
        clause += *term.nullsFirst ? " NULLS FIRST" : " NULLS LAST";
    }
    return clause;
  }

 private:
  // Writes a PostgreSQL array literal. Quoting each element keeps commas, braces, empty strings
  // and the word NULL as plain data; quotes and backslashes inside are escaped. The values x,y and
  // say "hi" give {"x,y","say \"hi\""}.
  static std::string arrayLiteral(const std::vector<std::string>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0)
        literal += ",";
      literal += "\"";
      for (const char c : values[i]) {
        if (c == '"' || c == '\\')
          literal += '\\';
        literal += c;
      }
      literal += "\"";
    }
    return literal + "}";
  }

  struct Relationship {
    const ForeignKey* key = nullptr;
    bool toMany = false;  // the embedded table references the parent
  };

  // Builds a subquery for a related table that refers to the parent row by alias. It calls
  // projection for the children, which calls back here for deeper embeds, so nesting follows the
  // select tree. Exactly one foreign key must link the two tables, in either direction.
  std::string embed(const TableInfo& parent, const std::string& parentAlias,
                    const SelectItem& item) {
    const TableInfo* child = schema_.table(item.name);
    if (!child) {
      error = relationshipMissing(parent, item.name);
      return "";
    }
    std::vector<Relationship> candidates;
    for (const auto& key : schema_.foreignKeys()) {
      // A key from a table to itself satisfies both tests; the first branch takes it, so it is
      // embedded as to-many.
      if (key.table == child->name && key.referencedTable == parent.name) {
        candidates.push_back({&key, true});
      } else if (key.table == parent.name && key.referencedTable == child->name) {
        candidates.push_back({&key, false});
      }
    }
    if (candidates.empty()) {
      error = relationshipMissing(parent, item.name);
      return "";
    }
    if (candidates.size() > 1) {
      error = SqlBuildError{300, "PGRST201",
                            "Could not embed because more than one relationship was found for '" +
                                parent.name + "' and '" + child->name + "'",
                            std::nullopt,
                            "The local backend does not take embedding hints; read the related "
                            "rows with a separate request."};
      return "";
    }
    const Relationship& relationship = candidates.front();
    // Taken before projection recurses, so an outer embed has a lower number than those inside it.
    const std::string alias = newAlias();
    std::string join;
    // Pairs the key's columns by index, so a composite key gives one condition per pair. If
    // days.routine_id references routines.id, embedding days under routines gives
    // "t1"."routine_id" = "t0"."id"; embedding the other way round swaps the columns.
    for (std::size_t i = 0; i < relationship.key->columns.size(); ++i) {
      const auto& own = relationship.key->columns[i];
      const auto& referenced = relationship.key->referencedColumns[i];
      const std::string childColumn = relationship.toMany ? own : referenced;
      const std::string parentColumn = relationship.toMany ? referenced : own;
      join += (join.empty() ? " WHERE " : " AND ") + quoteIdentifier(alias) + "." +
              quoteIdentifier(childColumn) + " = " + quoteIdentifier(parentAlias) + "." +
              quoteIdentifier(parentColumn);
    }
    const std::string inner = "SELECT " + projection(*child, alias, item.children) + " FROM " +
                              "\"public\"." + quoteIdentifier(child->name) + " AS " +
                              quoteIdentifier(alias) + join;
    if (relationship.toMany) {
      // json_agg over no rows is NULL, so coalesce makes a parent without children show an empty
      // array.
      return "coalesce((SELECT json_agg(_e) FROM (" + inner + ") _e), '[]'::json) AS " +
             quoteIdentifier(item.alias);
    }
    // A subquery used as a value may yield only one row, hence LIMIT 1. When nothing matches, the
    // result is null.
    return "(SELECT row_to_json(_e) FROM (" + inner + " LIMIT 1) _e) AS " +
           quoteIdentifier(item.alias);
  }

  static SqlBuildError relationshipMissing(const TableInfo& parent, const std::string& name) {
    return {400, "PGRST200",
            "Could not find a relationship between '" + parent.name + "' and '" + name +
                "' in the schema cache",
            std::nullopt, std::nullopt};
  }

  const SchemaCache& schema_;
  int nextAlias_ = 1;
};

std::string tableName(const TableInfo& table) {
  return "\"public\"." + quoteIdentifier(table.name);
}

// Must be the last use of the builder, as it moves the parameters out. No clause may be added
// afterwards.
SqlBuild finish(StatementBuilder& builder, std::string sql) {
  if (builder.error)
    return *builder.error;
  return SqlStatement{std::move(sql), std::move(builder.params)};
}

// The rows of a data-changing statement, projected like a read.
std::string returning(StatementBuilder& builder, const TableInfo& table, const RestQuery& query,
                      const std::string& change) {
  // The changed rows are named "t0" again so that the projection, embeds included, works as in a
  // read. RETURNING "t0".* also keeps the columns of an update's _p out. Embedded tables are seen
  // as they were when the statement began, without its own changes.
  return "WITH _m AS (" + change +
         " RETURNING \"t0\".*) SELECT row_to_json(_r)::text FROM (SELECT " +
         builder.projection(table, "t0", query.select) + " FROM _m AS \"t0\") _r";
}

}  // namespace

// Doubling inner quotes keeps the name a single identifier: a"b becomes "a""b". Quoting also
// preserves upper case and permits reserved words.
std::string quoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The inner SELECT fixes column names, order and paging; the outer one turns each row into JSON
// text, so a renamed column appears under its alias as the key.
SqlBuild buildSelect(const SchemaCache& schema, const TableInfo& table, const RestQuery& query) {
  StatementBuilder builder(schema);
  const std::string projection = builder.projection(table, "t0", query.select);
  const std::string where = builder.filters(table, "t0", query.filters);
  const std::string order = builder.orderBy(table, "t0", query.order);
  std::string sql = "SELECT row_to_json(_r)::text FROM (SELECT " + projection + " FROM " +
                    tableName(table) + " AS \"t0\"" + where + order;
  if (query.limit)
    sql += " LIMIT " + std::to_string(*query.limit);
  if (query.offset)
    sql += " OFFSET " + std::to_string(*query.offset);
  sql += ") _r";
  SqlBuild build = finish(builder, std::move(sql));
  if (auto* statement = std::get_if<SqlStatement>(&build)) {
    // True only for a limited read ordered by the table's one primary key column, where the key's
    // index can supply the order. RestService then turns sorting off for the transaction.
    statement->walksKeyOrder = query.limit && query.order.size() == 1 &&
                               table.primaryKey.size() == 1 &&
                               query.order.front().column == table.primaryKey.front();
  }
  return build;
}

// Uses the same filters as buildSelect but no limit or offset, so it counts every match and not
// just the page.
SqlBuild buildCount(const SchemaCache& schema, const TableInfo& table, const RestQuery& query) {
  StatementBuilder builder(schema);
  const std::string where = builder.filters(table, "t0", query.filters);
  return finish(builder, "SELECT count(*) FROM " + tableName(table) + " AS \"t0\"" + where);
}

SqlBuild buildInsert(const SchemaCache& schema, const TableInfo& table, const RestQuery& query,
                     const nlohmann::json& rows, ConflictAction conflict) {
  StatementBuilder builder(schema);
  std::vector<std::string> columns = query.columns;
  // Without a columns parameter, the union of the keys of all rows is used: [{"a":1},{"b":2}]
  // inserts a and b. The key a row lacks is inserted as NULL, not as the column's default.
  if (columns.empty()) {
    for (const auto& row : rows) {
      for (const auto& [key, value] : row.items()) {
        if (std::find(columns.begin(), columns.end(), key) == columns.end())
          columns.push_back(key);
      }
    }
  }
  for (const auto& column : columns) {
    if (!table.column(column)) {
      return SqlBuildError{
          400, "PGRST204",
          "Could not find the '" + column + "' column of '" + table.name + "' in the schema cache",
          std::nullopt, std::nullopt};
    }
  }
  if (columns.empty()) {
    return SqlBuildError{400, "PGRST102", "Empty or invalid json", std::nullopt,
                         "Send at least one column."};
  }
  std::vector<std::string> conflictTarget = query.onConflict;
  // The primary key stands in only when a resolution was asked for and on_conflict is absent.
  if (conflict != ConflictAction::None && conflictTarget.empty())
    conflictTarget = table.primaryKey;
  for (const auto& column : conflictTarget) {
    if (!table.column(column))
      return unknownColumn(table, column);
  }

  std::string columnList;
  for (const auto& column : columns) {
    columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(column);
  }
  // The whole body is one parameter, and json_populate_recordset converts it using the table's own
  // column types. The same list serves as target and source, so the columns line up; keys outside
  // that list are not inserted.
  std::string change = "INSERT INTO " + tableName(table) + " AS \"t0\" (" + columnList +
                       ") SELECT " + columnList +
                       " FROM json_populate_recordset(NULL::" + tableName(table) + ", " +
                       builder.param(rows.dump()) + "::json)";
  if (conflict != ConflictAction::None) {
    std::string target;
    for (const auto& column : conflictTarget) {
      target += (target.empty() ? "" : ", ") + quoteIdentifier(column);
    }
    change += " ON CONFLICT (" + target + ")";
    if (conflict == ConflictAction::IgnoreDuplicates) {
      // Skipped rows are not part of RETURNING, so the answer holds only the rows really inserted.
      change += " DO NOTHING";
    } else {
      std::string assignments;
      for (const auto& column : columns) {
        if (std::find(conflictTarget.begin(), conflictTarget.end(), column) !=
            conflictTarget.end()) {
          continue;
        }
        assignments += (assignments.empty() ? "" : ", ") + quoteIdentifier(column) +
                       " = EXCLUDED." + quoteIdentifier(column);
      }
      // DO UPDATE needs at least one assignment, yet the loop finds none when all sent columns
      // belong to the conflict target. Assigning one of those keeps this an update, so the
      // existing row is still returned, unlike with DO NOTHING.
      if (assignments.empty()) {
        assignments = quoteIdentifier(conflictTarget.front()) + " = EXCLUDED." +
                      quoteIdentifier(conflictTarget.front());
      }
      change += " DO UPDATE SET " + assignments;
    }
  }
  const std::string sql = returning(builder, table, query, change);
  return finish(builder, sql);
}

SqlBuild buildUpdate(const SchemaCache& schema, const TableInfo& table, const RestQuery& query,
                     const nlohmann::json& patch) {
  StatementBuilder builder(schema);
  std::string assignments;
  // Only the keys in the patch are assigned, so absent columns keep their values while an explicit
  // null sets NULL.
  for (const auto& [key, value] : patch.items()) {
    if (!table.column(key)) {
      return SqlBuildError{
          400, "PGRST204",
          "Could not find the '" + key + "' column of '" + table.name + "' in the schema cache",
          std::nullopt, std::nullopt};
    }
    assignments +=
        (assignments.empty() ? "" : ", ") + quoteIdentifier(key) + " = _p." + quoteIdentifier(key);
  }
  if (assignments.empty()) {
    return SqlBuildError{400, "PGRST102", "Empty or invalid json", std::nullopt,
                         "Send at least one column to change."};
  }
  // The patch becomes $1 and the filters count on from $2. Filters are qualified with "t0" because
  // _p has the same column names and a bare name would be ambiguous.
  std::string change = "UPDATE " + tableName(table) + " AS \"t0\" SET " + assignments +
                       " FROM json_populate_record(NULL::" + tableName(table) + ", " +
                       builder.param(patch.dump()) + "::json) AS _p";
  change += builder.filters(table, "t0", query.filters);
  const std::string sql = returning(builder, table, query, change);
  return finish(builder, sql);
}

// Without filters the statement covers the whole table; limit, offset and order are not applied.
// RETURNING supplies the deleted rows as they were, so they can still be projected.
SqlBuild buildDelete(const SchemaCache& schema, const TableInfo& table, const RestQuery& query) {
  StatementBuilder builder(schema);
  std::string change = "DELETE FROM " + tableName(table) + " AS \"t0\"";
  change += builder.filters(table, "t0", query.filters);
  const std::string sql = returning(builder, table, query, change);
  return finish(builder, sql);
}

}  // namespace kovra::localbackend
