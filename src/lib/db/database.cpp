/*
 * Sends statements to the SQL service, each only after the shared open has completed. Service
 * failures are rethrown as QueryError with the SQL text, while a failed open passes through
 * unchanged because it is awaited outside the try blocks.
 */
#include "src/lib/db/database.h"

#include "base/async/detached.h"
#include "src/lib/db/query_error.h"

namespace kovra::db {

Database::Database(native::sql::SqlApi& sql, std::string address)
    : sql_(sql), address_(std::move(address)) {}

async::Task<void> Database::open() {
  co_await sql_.load(address_);
}

async::Task<void> Database::getDatabase() {
  // Nothing suspends between this test and the assignment, so callers arriving during the open
  // find the promise and do not start another.
  if (!opened_)
    opened_ = async::share(open());
  const async::Promise<void> opened = *opened_;
  co_await opened;
}

async::Task<ExecuteResult> Database::execute(Statement statement) {
  co_await getDatabase();
  // Copied first because the call below moves the text away, and the error still needs it.
  std::string sql = statement.sql;
  try {
    co_return co_await sql_.execute(address_, std::move(statement.sql),
                                    std::move(statement.params));
  } catch (const std::exception& e) {
    throw QueryError(sql, e.what());
  }
}

async::Task<void> Database::executeAll(std::vector<Statement> statements) {
  if (statements.empty())
    co_return;
  co_await getDatabase();
  // The error carries the first statement's text, whichever statement of the batch failed.
  std::string first = statements.front().sql;
  std::vector<native::sql::SqlStatement> batch;
  batch.reserve(statements.size());
  for (auto& statement : statements)
    batch.push_back({std::move(statement.sql), std::move(statement.params)});
  try {
    co_await sql_.executeAll(address_, std::move(batch));
  } catch (const std::exception& e) {
    throw QueryError(first, e.what());
  }
}

async::Task<SqlRows> Database::select(Statement statement) {
  co_await getDatabase();
  std::string sql = statement.sql;
  try {
    co_return co_await sql_.select(address_, std::move(statement.sql), std::move(statement.params));
  } catch (const std::exception& e) {
    throw QueryError(sql, e.what());
  }
}

}  // namespace kovra::db
