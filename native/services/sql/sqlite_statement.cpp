/*
 * Turns query text and typed values into SQLite calls and result rows back into SqlValue. A run
 * goes in a fixed order: bindAll rewinds the statement and fills its parameters, step is called
 * until it returns false, and the column readers copy out of the current row while step has just
 * returned true. Since bindAll clears what the last run left behind, one compiled statement can
 * serve many runs. SQLite reports failures through the connection, so the error text is read from
 * db_ rather than from the statement.
 */
#include "native/services/sql/sqlite_statement.h"

#include <sqlite3.h>

#include <string>

#include "native/services/sql/sql_error.h"

namespace kovra::native::sql {
namespace {

// The message is that of the connection's latest failed call, so call this before using the
// connection again.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw SqlError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// True when `rest` holds nothing but white space, semicolons and comments.
bool onlyTrivia(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      ++i;
    } else if (rest.substr(i, 2) == "--") {
      const auto end = rest.find('\n', i);
      i = end == std::string_view::npos ? rest.size() : end + 1;
    } else if (rest.substr(i, 2) == "/*") {
      const auto end = rest.find("*/", i + 2);
      i = end == std::string_view::npos ? rest.size() : end + 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, &tail) !=
      SQLITE_OK) {
    fail(db, "error preparing statement");
  }
  // Empty or comment-only text prepares without an error but yields a null statement.
  if (!statement_)
    throw SqlError("error preparing statement: the query holds no statement");
  // SQLite compiles the first statement and leaves tail just behind it. "SELECT 1; -- x" leaves "
  // -- x", which passes; "SELECT 1; SELECT 2" leaves " SELECT 2", which is refused.
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!onlyTrivia(rest)) {
    // The destructor does not run when the constructor throws, so the statement is released here.
    sqlite3_finalize(statement_);
    throw SqlError("error preparing statement: only one statement may be run per call");
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

void SqliteStatement::bindAll(const SqlValues& values) {
  // SQLite refuses to bind to a statement that is still mid-run, so the reset has to come first.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  const int expected = sqlite3_bind_parameter_count(statement_);
  if (static_cast<int>(values.size()) != expected) {
    throw SqlError("error binding parameters: the statement takes " + std::to_string(expected) +
                   " values, " + std::to_string(values.size()) + " given");
  }
  for (int i = 0; i < expected; ++i) {
    // SQLite numbers parameters from 1: values[0] goes to slot 1.
    const int slot = i + 1;
    const SqlValue& value = values[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
      rc = sqlite3_bind_null(statement_, slot);
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(statement_, slot, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(statement_, slot, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's values need
      // not outlive it.
      rc = sqlite3_bind_text64(statement_, slot, text->data(), text->size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    } else {
      const auto& blob = std::get<Blob>(value);
      rc = sqlite3_bind_blob64(statement_, slot, blob.data(), blob.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
      fail(db_, "error binding parameters");
  }
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // The reset keeps a failed statement reusable; the message is read first.
  const std::string message = sqlite3_errmsg(db_);
  sqlite3_reset(statement_);
  throw SqlError("error returned from database: " + message);
}

int SqliteStatement::columnCount() const {
  return sqlite3_column_count(statement_);
}

std::string SqliteStatement::columnName(int index) const {
  const char* name = sqlite3_column_name(statement_, index);
  // SQLite returns null here when it runs out of memory.
  return name ? name : "";
}

SqlValue SqliteStatement::column(int index) const {
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, index);
    case SQLITE_TEXT: {
      // Fetch the text before its length: the fetch may convert the value to UTF-8, and the byte
      // count must describe that form. The explicit length also keeps embedded NUL characters.
      const auto* text = sqlite3_column_text(statement_, index);
      return std::string(reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    }
    case SQLITE_BLOB: {
      // A zero-length blob comes back as a null pointer with a count of 0, which gives an empty
      // Blob.
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
      return Blob(bytes, bytes + sqlite3_column_bytes(statement_, index));
    }
    default:
      return std::monostate{};
  }
}

}  // namespace kovra::native::sql
