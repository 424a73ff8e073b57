/*
 * Turns table objects, assignments and conditions into SQL text with bound parameters, and runs
 * the result through Database. Column names in assignments, sort terms and conflict clauses are
 * checked against the table object and quoted, while values appear in the text only as question
 * marks. Those marks are matched by position, so text and parameters must be appended in the same
 * order throughout. Inserts take the longest path: defaults are filled in, rows are checked for
 * equal columns, and the conflict clause comes last.
 */
#include "src/lib/db/query.h"

#include <algorithm>
#include <stdexcept>

namespace kovra::db {

// An embedded quote is doubled, as SQL requires: a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Empty conditions are skipped, and if nothing is left the result is itself empty and so matches
// every row. Parameters are moved over in the order their text is joined.
Condition allOf(std::vector<Condition> conditions) {
  Condition combined;
  for (auto& condition : conditions) {
    if (condition.sql.empty())
      continue;
    if (!combined.sql.empty())
      combined.sql += " AND ";
    // The parentheses keep an OR inside one condition from mixing with the joining AND: "a OR b"
    // and "c" give "(a OR b) AND (c)".
    combined.sql += "(" + condition.sql + ")";
    for (auto& param : condition.params)
      combined.params.push_back(std::move(param));
  }
  return combined;
}

namespace {

// Throws while the statement is still being built, so a wrong name does not reach the database.
void requireColumn(const TableObject& table, std::string_view column) {
  const auto columns = table.columns();
  const bool known = std::any_of(columns.begin(), columns.end(),
                                 [column](const ColumnInfo& info) { return info.name == column; });
  if (!known) {
    throw std::invalid_argument("no column " + std::string(column) + " in " +
                                std::string(table.name()));
  }
}

std::string joinQuoted(const std::vector<std::string_view>& names) {
  std::string joined;
  for (const auto& name : names) {
    if (!joined.empty())
      joined += ", ";
    joined += quoteIdentifier(name);
  }
  return joined;
}

// An empty condition adds no WHERE, so an update or delete given one covers the whole table.
void appendWhere(Statement& statement, Condition where) {
  if (where.sql.empty())
    return;
  statement.sql += " WHERE " + where.sql;
  for (auto& param : where.params)
    statement.params.push_back(std::move(param));
}

}  // namespace

namespace {

// The row's values with the table object's defaults added for columns it leaves out.
std::vector<Assignment> withDefaults(const TableObject& table, std::vector<Assignment> values,
                                     TimeMs now) {
  for (const auto& value : values)
    requireColumn(table, value.column);
  // Defaults go after the given values, in the table's column order; insertStatement relies on
  // this to find them again. A column with neither a value nor a default here is left out of the
  // insert, which leaves it to the database.
  for (const auto& info : table.columns()) {
    const bool given = std::any_of(values.begin(), values.end(),
                                   [&info](const Assignment& a) { return a.column == info.name; });
    if (given)
      continue;
    // Uses the caller's time instead of reading the clock, so rows of one statement share the same
    // timestamp.
    if (info.defaultValue.kind == ColumnDefault::Kind::CurrentTime) {
      values.push_back({info.name, toSql(now)});
    } else if (info.defaultValue.kind == ColumnDefault::Kind::Value) {
      values.push_back({info.name, info.defaultValue.value});
    }
  }
  return values;
}

void appendConflictClause(Statement& statement, const TableObject& table,
                          const OnConflict& onConflict) {
  // Fail needs no clause, and Ignore is expressed by the INSERT OR IGNORE prefix in
  // insertStatement.
  if (onConflict.action != OnConflict::Action::Update)
    return;
  for (const auto& name : onConflict.target)
    requireColumn(table, name);
  statement.sql += " ON CONFLICT (" + joinQuoted(onConflict.target) + ")";
  // DO NOTHING covers a collision on the named target only, while INSERT OR IGNORE also skips rows
  // that break other unique keys.
  if (onConflict.update.empty()) {
    statement.sql += " DO NOTHING";
    return;
  }
  statement.sql += " DO UPDATE SET ";
  for (std::size_t i = 0; i < onConflict.update.size(); ++i) {
    requireColumn(table, onConflict.update[i]);
    const std::string column = quoteIdentifier(onConflict.update[i]);
    // In SQLite, excluded stands for the row the insert tried to store, so no extra parameter is
    // needed here.
    statement.sql += (i ? ", " : "") + column + " = excluded." + column;
  }
  // This clause ends the statement, so its parameters must follow those of the VALUES list.
  if (!onConflict.updateWhere.sql.empty()) {
    statement.sql += " WHERE " + onConflict.updateWhere.sql;
    statement.params.insert(statement.params.end(), onConflict.updateWhere.params.begin(),
                            onConflict.updateWhere.params.end());
  }
}

}  // namespace

Statement insertStatement(const TableObject& table, std::vector<Assignment> values,
                          const OnConflict& onConflict, TimeMs now) {
  std::vector<std::vector<Assignment>> rows;
  rows.push_back(std::move(values));
  return insertStatement(table, std::move(rows), onConflict, now);
}

Statement insertStatement(const TableObject& table, std::vector<std::vector<Assignment>> rows,
                          const OnConflict& onConflict, TimeMs now) {
  if (rows.empty())
    throw std::invalid_argument("an insert needs at least one row");
  // Rows naming the first row's columns in its order get the same defaults
  // appended; only the others are checked and completed one by one.
  std::vector<std::string_view> given;
  // Recorded before the defaults are added, so its size marks where they start in the completed
  // first row.
  given.reserve(rows.front().size());
  for (const auto& value : rows.front())
    given.push_back(value.column);
  rows.front() = withDefaults(table, std::move(rows.front()), now);
  // With three given columns and two defaults, the completed row has five entries and those at
  // index 3 and 4 are copied.
  const std::vector<Assignment> defaults(
      rows.front().begin() + static_cast<std::ptrdiff_t>(given.size()), rows.front().end());
  for (std::size_t r = 1; r < rows.size(); ++r) {
    auto& row = rows[r];
    const bool sameColumns = std::equal(
        row.begin(), row.end(), given.begin(), given.end(),
        [](const Assignment& value, std::string_view name) { return value.column == name; });
    if (!sameColumns) {
      // Such a row can still fit. If the first row gives id and gets defaults x and y, a row
      // giving id and x is completed with y and ends up with the same columns. The check further
      // down decides.
      row = withDefaults(table, std::move(row), now);
      continue;
    }
    row.insert(row.end(), defaults.begin(), defaults.end());
  }
  const auto& columns = rows.front();

  Statement statement;
  statement.sql =
      onConflict.action == OnConflict::Action::Ignore ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
  statement.sql += quoteIdentifier(table.name()) + " (";
  std::string placeholders = "(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    statement.sql += (i ? ", " : "") + quoteIdentifier(columns[i].column);
    placeholders += i ? ", ?" : "?";
  }
  placeholders += ")";
  statement.sql += ") VALUES ";
  statement.params.reserve(rows.size() * columns.size());
  // Three columns give "(?, ?, ?)", 9 characters, plus 2 for the separator. The extra 512 leaves
  // room for a conflict clause; a longer one merely makes the string grow.
  statement.sql.reserve(statement.sql.size() + rows.size() * (placeholders.size() + 2) + 512);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    // Compared before the inner loop, which indexes columns by this row's positions.
    if (row.size() != columns.size())
      throw std::invalid_argument("every row of one insert names the same columns");
    if (r)
      statement.sql += ", ";
    statement.sql += placeholders;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i].column != columns[i].column)
        throw std::invalid_argument("every row of one insert names the same columns");
      // Only the value is moved out. The first row's column names must stay intact because later
      // rows are compared with them.
      statement.params.push_back(std::move(row[i].value));
    }
  }
  appendConflictClause(statement, table, onConflict);
  return statement;
}

async::Task<ExecuteResult> insertRow(Database& db, const TableObject& table,
                                     std::vector<Assignment> values, OnConflict onConflict) {
  Statement statement = insertStatement(table, std::move(values), onConflict, async::now());
  co_return co_await db.execute(std::move(statement));
}

async::Task<ExecuteResult> insertRows(Database& db, const TableObject& table,
                                      std::vector<std::vector<Assignment>> rows,
                                      OnConflict onConflict) {
  // Returns before insertStatement, which throws when there are no rows.
  if (rows.empty())
    co_return ExecuteResult{};
  Statement statement = insertStatement(table, std::move(rows), onConflict, async::now());
  co_return co_await db.execute(std::move(statement));
}

Statement updateStatement(const TableObject& table, std::vector<Assignment> values,
                          Condition where) {
  if (values.empty())
    throw std::invalid_argument("an update needs at least one column");
  Statement statement{"UPDATE " + quoteIdentifier(table.name()) + " SET ", {}};
  for (std::size_t i = 0; i < values.size(); ++i) {
    requireColumn(table, values[i].column);
    statement.sql += (i ? ", " : "") + quoteIdentifier(values[i].column) + " = ?";
    statement.params.push_back(std::move(values[i].value));
  }
  // The SET parameters are already in place, matching their position ahead of WHERE in the text.
  appendWhere(statement, std::move(where));
  return statement;
}

async::Task<ExecuteResult> updateRows(Database& db, const TableObject& table,
                                      std::vector<Assignment> values, Condition where) {
  co_return co_await db.execute(updateStatement(table, std::move(values), std::move(where)));
}

async::Task<ExecuteResult> deleteRows(Database& db, const TableObject& table, Condition where) {
  Statement statement{"DELETE FROM " + quoteIdentifier(table.name()), {}};
  appendWhere(statement, std::move(where));
  co_return co_await db.execute(std::move(statement));
}

async::Task<std::vector<Record>> selectRows(Database& db, const TableObject& table, Condition where,
                                            std::vector<OrderBy> orderBy,
                                            std::optional<std::int64_t> limit) {
  Statement statement{"SELECT ", {}};
  bool first = true;
  // Naming the declared columns instead of using * keeps columns that the table object does not
  // know out of the result.
  for (const auto& info : table.columns()) {
    statement.sql += (first ? "" : ", ") + quoteIdentifier(info.name);
    first = false;
  }
  statement.sql += " FROM " + quoteIdentifier(table.name());
  appendWhere(statement, std::move(where));
  for (std::size_t i = 0; i < orderBy.size(); ++i) {
    requireColumn(table, orderBy[i].column);
    statement.sql += (i ? ", " : " ORDER BY ") + quoteIdentifier(orderBy[i].column) +
                     (orderBy[i].descending ? " DESC" : " ASC");
  }
  // The limit is bound like other values, and comes last because its question mark does.
  if (limit) {
    statement.sql += " LIMIT ?";
    statement.params.push_back(*limit);
  }
  const SqlRows rows = co_await db.select(std::move(statement));
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows)
    records.emplace_back(row);
  co_return records;
}

}  // namespace kovra::db
