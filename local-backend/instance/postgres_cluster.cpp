/*
 * Drives PostgreSQL's own programs, initdb and pg_ctl, to create, start, query and stop one
 * cluster under root_. The commands run through runCommand as the service account. initialize and
 * start turn a non-zero exit code into an exception that carries the output, while runningPort
 * turns it into an empty result. The cluster has to be initialized before it is started.
 */
#include "local-backend/instance/postgres_cluster.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kovra::localbackend {
namespace {

// Keeps a sliding window of the last `lines` lines. A file that cannot be opened gives an empty
// string, so start can build its message even when no log was written.
std::string tail(const std::filesystem::path& file, std::size_t lines) {
  std::ifstream input(file);
  std::vector<std::string> kept;
  std::string line;
  while (std::getline(input, line)) {
    kept.push_back(line);
    if (kept.size() > lines)
      kept.erase(kept.begin());
  }
  std::string text;
  for (const auto& item : kept)
    text += item + "\n";
  return text;
}

}  // namespace

std::filesystem::path findPostgresBinaries() {
  if (const char* configured = std::getenv("KOVRA_PG_BINDIR"))
    return configured;
  const std::filesystem::path preferred = "/usr/lib/postgresql/15/bin";
  if (std::filesystem::exists(preferred / "initdb"))
    return preferred;
  std::filesystem::path newest;
  std::error_code error;
  // With the error code, a missing directory gives an empty loop instead of an exception, and the
  // search ends in the message below.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    // newest ends in "bin", so its parent is what compares with the entry: with 14 held, 16
    // replaces it. At first the parent is empty and the first match wins.
    if (std::filesystem::exists(entry.path() / "bin" / "initdb") &&
        entry.path() > newest.parent_path()) {
      newest = entry.path() / "bin";
    }
  }
  if (newest.empty()) {
    throw std::runtime_error(
        "PostgreSQL's programs were not found under /usr/lib/postgresql; run scripts/install-deps "
        "(or set KOVRA_PG_BINDIR)");
  }
  return newest;
}

PostgresCluster::PostgresCluster(std::filesystem::path root, ServiceAccount account)
    : root_(std::move(root)), account_(std::move(account)), binaries_(findPostgresBinaries()) {}

std::string PostgresCluster::tool(const char* name) const {
  return (binaries_ / name).string();
}

bool PostgresCluster::isInitialized() const {
  return std::filesystem::exists(dataDirectory() / "PG_VERSION");
}

void PostgresCluster::initialize(const std::string& superuserPassword) {
  const auto passwordFile = root_ / "initdb-password";
  {
    // The inner scope closes the stream, so the password has reached the file before initdb reads
    // it.
    std::ofstream file(passwordFile, std::ios::trunc);
    file << superuserPassword << "\n";
  }
  // initdb reads the file as the service account, which must therefore own it first.
  handOver(account_, passwordFile, 0600);
  const CommandResult result =
      runCommand(account_,
                 {tool("initdb"), "-D", dataDirectory().string(), "-U", "postgres",
                  "--pwfile=" + passwordFile.string(), "--auth=scram-sha-256", "-E", "UTF8",
                  "--locale=C.UTF-8", "--no-sync"},
                 root_);
  // Removed before the exit code is looked at, so a failed initdb does not leave the password
  // behind either.
  std::filesystem::remove(passwordFile);
  if (result.exitCode != 0) {
    std::error_code ignored;
    // A half-made data directory could pass for an initialized cluster or block the next initdb.
    // Errors while removing it are ignored so that initdb's own output gets reported.
    std::filesystem::remove_all(dataDirectory(), ignored);
    throw std::runtime_error("initdb failed:\n" + result.output);
  }
}

std::optional<int> PostgresCluster::runningPort() const {
  if (!isInitialized())
    return std::nullopt;
  const CommandResult status =
      runCommand(account_, {tool("pg_ctl"), "status", "-D", dataDirectory().string()}, root_);
  if (status.exitCode != 0)
    return std::nullopt;
  std::ifstream pidFile(dataDirectory() / "postmaster.pid");
  std::string line;
  // The fourth line of postmaster.pid is the port, and the loop leaves it in `line`. If the file
  // is gone, `line` stays empty and stoi's exception becomes "no port".
  for (int index = 0; index < 4 && std::getline(pidFile, line); ++index) {
  }
  try {
    return std::stoi(line);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PostgresCluster::start(int port) {
  // Given on the server's command line, these settings override postgresql.conf for this start
  // only, so the port can differ from one start to the next.
  const std::string options = "-p " + std::to_string(port) +
                              " -c listen_addresses=127.0.0.1 -c unix_socket_directories=''"
                              " -c timezone=UTC -c max_connections=40";
  // -l is needed for more than the log: without it the server would inherit runCommand's pipe, and
  // runCommand would keep reading until the server ended. -w with -t 60 waits up to 60 seconds for
  // the server to be ready.
  const CommandResult result =
      runCommand(account_,
                 {tool("pg_ctl"), "start", "-D", dataDirectory().string(), "-l", logFile().string(),
                  "-w", "-t", "60", "-o", options},
                 root_);
  if (result.exitCode != 0) {
    throw std::runtime_error("PostgreSQL did not start:\n" + result.output + tail(logFile(), 15));
  }
}

void PostgresCluster::stop() {
  runCommand(account_, {tool("pg_ctl"), "stop", "-D", dataDirectory().string(), "-m", "fast", "-w"},
             root_);
}

}  // namespace kovra::localbackend
