#pragma once

// One libpq connection with owned results. Statements always travel with
// separate parameters; request text never becomes part of a statement.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local-backend/db/db_error.h"

struct pg_conn;
struct pg_result;

namespace kovra::localbackend {

using SqlParam = std::optional<std::string>;  // nullopt is SQL NULL

class PgResult {
 public:
  explicit PgResult(pg_result* result);

  int rowCount() const;
  int columnCount() const;
  bool isNull(int row, int column) const;
  std::string_view value(int row, int column) const;
  std::optional<std::string> optionalValue(int row, int column) const;
  // Rows touched by INSERT, UPDATE or DELETE.
  long affectedRows() const;
  pg_result* raw() const;

 private:
  struct Deleter {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Deleter> result_;
};

struct PgNotification {
  std::string channel;
  std::string payload;
};

class PgConnection {
 public:
  // Connects with the given keywords (host, port, dbname, user, password, ...).
  // Throws DbError with code "08001" when the server cannot be reached.
  static PgConnection open(const std::map<std::string, std::string>& settings);

  PgConnection(PgConnection&&) noexcept = default;
  PgConnection& operator=(PgConnection&&) noexcept = default;
  ~PgConnection();

  // Runs one statement. Throws DbError on failure.
  PgResult exec(std::string_view sql, const std::vector<SqlParam>& params = {});
  // Runs several statements without parameters (schema files). Throws DbError.
  void execScript(std::string_view sql);

  bool isHealthy() const;
  // Reconnects after the server went away; false when that failed too.
  bool reset();

  int socket() const;
  // Reads what arrived on the socket; false when the connection broke.
  bool consumeInput();
  std::vector<PgNotification> takeNotifications();

 private:
  struct Deleter {
    void operator()(pg_conn* connection) const;
  };
  explicit PgConnection(pg_conn* connection);
  DbError lastError(pg_result* result) const;

  std::unique_ptr<pg_conn, Deleter> connection_;
};

}  // namespace kovra::localbackend
