/*
 * Puts libpq's connection and result handles under unique_ptr ownership and turns its failures
 * into DbError. A statement's result is wrapped before its status is checked, so it is freed even
 * when lastError's exception is thrown. Parameters and results use the text format. For
 * notifications, consumeInput must first read the socket; takeNotifications then hands over what
 * has been buffered.
 */
#include "local-backend/db/pg_connection.h"

#include <libpq-fe.h>

namespace kovra::localbackend {
namespace {

// Gives nullopt for a null result or an absent field. The text is copied because libpq's pointer
// dies with the result.
std::optional<std::string> field(const PGresult* result, int code) {
  const char* value = result ? PQresultErrorField(result, code) : nullptr;
  if (!value)
    return std::nullopt;
  return std::string(value);
}

// Server notices ("... does not exist, skipping") are not failures; keep them
// out of the command's output.
void ignoreNotice(void*, const char*) {}

// libpq ends its error messages with a newline, which would otherwise land inside the DbError
// text.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

PgResult::PgResult(pg_result* result) : result_(result) {}

void PgResult::Deleter::operator()(pg_result* result) const {
  PQclear(result);
}

int PgResult::rowCount() const {
  return PQntuples(result_.get());
}
int PgResult::columnCount() const {
  return PQnfields(result_.get());
}
bool PgResult::isNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}
// The view points into the result and is valid only while this PgResult lives. SQL NULL also reads
// as empty text, so use isNull or optionalValue where the difference matters.
std::string_view PgResult::value(int row, int column) const {
  return std::string_view(PQgetvalue(result_.get(), row, column),
                          static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}
pg_result* PgResult::raw() const {
  return result_.get();
}

std::optional<std::string> PgResult::optionalValue(int row, int column) const {
  if (isNull(row, column))
    return std::nullopt;
  return std::string(value(row, column));
}
// libpq reports the count as text: "3" after an UPDATE of three rows, and an empty string for
// commands such as BEGIN, which becomes 0.
long PgResult::affectedRows() const {
  const char* count = PQcmdTuples(result_.get());
  return (count && *count) ? std::stol(count) : 0;
}

void PgConnection::Deleter::operator()(pg_conn* connection) const {
  PQfinish(connection);
}

PgConnection::PgConnection(pg_conn* connection) : connection_(connection) {}
PgConnection::~PgConnection() = default;

PgConnection PgConnection::open(const std::map<std::string, std::string>& settings) {
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (const auto& [keyword, value] : settings) {
    keywords.push_back(keyword.c_str());
    values.push_back(value.c_str());
  }
  // A null keyword ends the list. The other pointers borrow from `settings`, which outlives the
  // call.
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // libpq returns a handle even when connecting fails, and it must be finished too, so it is
  // wrapped before the check. Only a failed allocation gives null.
  PgConnection connection(PQconnectdbParams(keywords.data(), values.data(), 0));
  if (!connection.connection_ || PQstatus(connection.connection_.get()) != CONNECTION_OK) {
    std::string message = connection.connection_
                              ? trimmed(PQerrorMessage(connection.connection_.get()))
                              : "out of memory";
    throw DbError(
        {"08001", "could not connect to PostgreSQL: " + message, std::nullopt, std::nullopt});
  }
  PQsetNoticeProcessor(connection.connection_.get(), &ignoreNotice, nullptr);
  return connection;
}

// Call this before anything else runs on the connection, because PQerrorMessage describes the
// latest operation only.
DbError PgConnection::lastError(pg_result* result) const {
  DbErrorFields fields;
  fields.code = field(result, PG_DIAG_SQLSTATE).value_or("");
  fields.message = field(result, PG_DIAG_MESSAGE_PRIMARY).value_or("");
  fields.details = field(result, PG_DIAG_MESSAGE_DETAIL);
  fields.hint = field(result, PG_DIAG_MESSAGE_HINT);
  if (fields.code.empty()) {
    // No server diagnostics: the connection itself failed.
    fields.code = "08006";
    fields.message = trimmed(PQerrorMessage(connection_.get()));
    if (fields.message.empty())
      fields.message = "lost the connection to PostgreSQL";
  }
  return DbError(std::move(fields));
}

namespace {

bool succeeded(const PGresult* result) {
  // A null result means libpq could not send the statement or ran out of memory, so it counts as
  // an error. An empty statement counts as success.
  const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

}  // namespace

PgResult PgConnection::exec(std::string_view sql, const std::vector<SqlParam>& params) {
  // libpq expects a terminating zero, which a string_view does not promise.
  const std::string statement(sql);
  std::vector<const char*> values;
  values.reserve(params.size());
  // A null pointer is sent as SQL NULL, while an empty string stays an empty string. The pointers
  // borrow from `params`.
  for (const auto& param : params)
    values.push_back(param ? param->c_str() : nullptr);
  // No types are given, so the server infers them from the statement, hence casts such as
  // $1::bigint. The final 0 asks for text results, so a boolean arrives as "t" or "f".
  PgResult result(PQexecParams(connection_.get(), statement.c_str(),
                               static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                               nullptr, 0));
  if (!succeeded(result.raw()))
    throw lastError(result.raw());
  return result;
}

void PgConnection::execScript(std::string_view sql) {
  const std::string script(sql);
  // Unlike PQexecParams, PQexec accepts several statements separated by semicolons. It stops at
  // the first failure and returns only the last result.
  PgResult result(PQexec(connection_.get(), script.c_str()));
  if (!succeeded(result.raw()))
    throw lastError(result.raw());
}

// Reads the state libpq last recorded without contacting the server, so a dropped connection shows
// only after an operation has failed on it.
bool PgConnection::isHealthy() const {
  return PQstatus(connection_.get()) == CONNECTION_OK;
}

bool PgConnection::reset() {
  // Reconnects with the original settings but in a new session, so state such as LISTEN
  // registrations is lost.
  PQreset(connection_.get());
  return isHealthy();
}

int PgConnection::socket() const {
  return PQsocket(connection_.get());
}

bool PgConnection::consumeInput() {
  return PQconsumeInput(connection_.get()) == 1;
}

std::vector<PgNotification> PgConnection::takeNotifications() {
  std::vector<PgNotification> notifications;
  // PQnotifies does not read the socket itself. Each notification is copied, then released with
  // PQfreemem, until the queue is empty.
  while (PGnotify* notify = PQnotifies(connection_.get())) {
    notifications.push_back({notify->relname, notify->extra ? notify->extra : ""});
    PQfreemem(notify);
  }
  return notifications;
}

}  // namespace kovra::localbackend
