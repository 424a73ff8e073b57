#pragma once

// The local backend's server: wires the services behind one HTTP server,
// listens on loopback, relays database notifications to realtime sockets and
// runs the periodic notification jobs, until SIGTERM or SIGINT.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "local-backend/functions/invite_function.h"

namespace kovra::localbackend {

struct ServerConfig {
  int port = 0;
  std::map<std::string, std::string> database;  // libpq connection settings
  std::string jwtSecret;
  std::string controlSecret;
  std::int64_t accessTokenSeconds = 3600;
  InviteDelivery inviteDelivery = InviteDelivery::DryRun;
  std::vector<std::string> redirectAllowList;
  std::filesystem::path objectDirectory;
  std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

// Serves until a termination signal. `onListening` runs once the port is open.
// Returns the process exit code.
int runServer(const ServerConfig& config, const std::function<void()>& onListening);

}  // namespace kovra::localbackend
