#pragma once

// What a sync cycle reaches of its window: the mirror, the backend client and
// the online flag, all owned by the window's services. A cycle is detached and
// may outlive them (a window closed or reloaded mid-cycle), so it holds this
// link instead, and the sync service cuts it before they go: a cycle still
// running then meets WindowClosed at its next statement or request instead of
// freed memory. Statements travel through the link's own database handle,
// which shares the window's open. Loop thread only.

#include <stdexcept>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "native/services/sql/sql_api.h"
#include "src/lib/db/database.h"

namespace kovra::sync_service {

class WindowClosed : public std::runtime_error {
 public:
  WindowClosed() : std::runtime_error("the window's interface has gone") {}
};

class WindowLink final : public native::sql::SqlApi {
 public:
  WindowLink(db::Database& database, backend::BackendClient& client,
             backend::ConnectivitySource& connectivity);
  WindowLink(const WindowLink&) = delete;
  WindowLink& operator=(const WindowLink&) = delete;

  // The mirror as the cycle sees it; lives as long as the link.
  db::Database& database() { return database_; }
  // Each throws WindowClosed once the link is cut.
  backend::BackendClient& client() const { return *checked(client_); }
  backend::ConnectivitySource& connectivity() const { return *checked(connectivity_); }

  bool isOpen() const { return client_ != nullptr; }
  void cut();

  // The window's SQL, statement by statement, while the link holds.
  async::Task<std::string> load(std::string db) override;
  async::Task<std::vector<native::sql::ExecuteResult>> executeAll(
      std::string db, std::vector<native::sql::SqlStatement> statements) override;
  async::Task<native::sql::ExecuteResult> execute(std::string db, std::string query,
                                                  native::sql::SqlValues values) override;
  async::Task<native::sql::SqlRows> select(std::string db, std::string query,
                                           native::sql::SqlValues values) override;
  async::Task<bool> close(std::optional<std::string> db) override;

 private:
  template <class T>
  static T* checked(T* target) {
    if (!target)
      throw WindowClosed();
    return target;
  }

  db::Database* windowDatabase_;
  backend::BackendClient* client_;
  backend::ConnectivitySource* connectivity_;
  db::Database database_;
};

}  // namespace kovra::sync_service
