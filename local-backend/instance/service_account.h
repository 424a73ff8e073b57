#pragma once

// The unprivileged account PostgreSQL runs as. PostgreSQL refuses to run as
// root, so a root caller hands the cluster to "postgres" (or "nobody"); anyone
// else runs it as themselves.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kovra::localbackend {

struct ServiceAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  bool switchesUser = false;  // true when the caller is root
};

ServiceAccount serviceAccount();

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs `argv` as `account` in `directory`, waits and collects its output.
CommandResult runCommand(const ServiceAccount& account, const std::vector<std::string>& argv,
                         const std::filesystem::path& directory);

// Whether `account` can enter, read and write `directory`.
bool canUse(const ServiceAccount& account, const std::filesystem::path& directory);

// Gives `path` to `account` (when switching users) with the given mode.
void handOver(const ServiceAccount& account, const std::filesystem::path& path, mode_t mode);

}  // namespace kovra::localbackend
