#include "src/lib/syncService/window_link.h"

namespace kovra::sync_service {

WindowLink::WindowLink(db::Database& database, backend::BackendClient& client,
                       backend::ConnectivitySource& connectivity)
    : windowDatabase_(&database),
      client_(&client),
      connectivity_(&connectivity),
      database_(*this, database.address()) {}

void WindowLink::cut() {
  windowDatabase_ = nullptr;
  client_ = nullptr;
  connectivity_ = nullptr;
}

async::Task<std::string> WindowLink::load(std::string db) {
  // The window's handle keeps the one open (and a failed open) for both.
  co_await checked(windowDatabase_)->getDatabase();
  co_return db;
}

async::Task<native::sql::ExecuteResult> WindowLink::execute(std::string db, std::string query,
                                                            native::sql::SqlValues values) {
  return checked(windowDatabase_)
      ->sqlApi()
      .execute(std::move(db), std::move(query), std::move(values));
}

async::Task<std::vector<native::sql::ExecuteResult>> WindowLink::executeAll(
    std::string db, std::vector<native::sql::SqlStatement> statements) {
  return checked(windowDatabase_)->sqlApi().executeAll(std::move(db), std::move(statements));
}

async::Task<native::sql::SqlRows> WindowLink::select(std::string db, std::string query,
                                                     native::sql::SqlValues values) {
  return checked(windowDatabase_)
      ->sqlApi()
      .select(std::move(db), std::move(query), std::move(values));
}

async::Task<bool> WindowLink::close(std::optional<std::string> db) {
  return checked(windowDatabase_)->sqlApi().close(std::move(db));
}

}  // namespace kovra::sync_service
