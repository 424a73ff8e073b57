#pragma once

// A private PostgreSQL cluster: created once (initdb), started on a loopback
// port without a Unix socket, stopped with a fast shutdown. Its files belong to
// the service account.

#include <filesystem>
#include <optional>
#include <string>

#include "local-backend/instance/service_account.h"

namespace kovra::localbackend {

class PostgresCluster {
 public:
  // `root` holds the cluster ("data") and its log; it exists and belongs to `account`.
  PostgresCluster(std::filesystem::path root, ServiceAccount account);

  bool isInitialized() const;
  // Throws std::runtime_error with initdb's output when it fails.
  void initialize(const std::string& superuserPassword);
  // The port of the running server, or nothing when it is not running.
  std::optional<int> runningPort() const;
  // Throws std::runtime_error with the log's tail when the server does not come up.
  void start(int port);
  void stop();

 private:
  std::string tool(const char* name) const;
  std::filesystem::path dataDirectory() const { return root_ / "data"; }
  std::filesystem::path logFile() const { return root_ / "postgres.log"; }

  std::filesystem::path root_;
  ServiceAccount account_;
  std::filesystem::path binaries_;
};

// The directory of PostgreSQL's programs: $KOVRA_PG_BINDIR, else the newest
// /usr/lib/postgresql/<version>/bin (15 preferred).
std::filesystem::path findPostgresBinaries();

}  // namespace kovra::localbackend
