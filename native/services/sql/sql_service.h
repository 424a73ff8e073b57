#pragma once

// The native SQL service. One connection per database address, shared by every
// window; each connection runs its statements one at a time on a worker thread
// of its own, and results resume on the loop thread.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/async/promise.h"
#include "native/services/sql/migration.h"
#include "native/services/sql/sql_api.h"

namespace kovra::native::sql {

class SqlService final : public SqlApi {
 public:
  // Database files live in `directory`, which the first load creates when missing.
  explicit SqlService(std::filesystem::path directory);
  ~SqlService() override;
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Registers the migrations that the first load of `db` applies. Call before loading.
  void addMigrations(std::string db, std::vector<Migration> migrations);

  // Loads of an address already open return at once and apply nothing; loads
  // that arrive while the first is still opening share its outcome. A failed
  // load is not remembered: the next one tries again (and fails again while
  // the cause remains).
  async::Task<std::string> load(std::string db) override;
  async::Task<ExecuteResult> execute(std::string db, std::string query, SqlValues values) override;
  async::Task<std::vector<ExecuteResult>> executeAll(std::string db,
                                                     std::vector<SqlStatement> statements) override;
  async::Task<SqlRows> select(std::string db, std::string query, SqlValues values) override;
  async::Task<bool> close(std::optional<std::string> db) override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  struct Connection;
  Connection& connectionFor(const std::string& db);

  std::filesystem::path directory_;
  std::map<std::string, std::vector<Migration>> migrations_;
  std::map<std::string, std::unique_ptr<Connection>> open_;
  std::map<std::string, async::Promise<void>> opening_;
};

}  // namespace kovra::native::sql
