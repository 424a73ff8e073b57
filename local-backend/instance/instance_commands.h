#pragma once

// The commands of scripts/local-backend: start (idempotent; prints the
// connection lines), stop, status, and serve (the server process itself,
// launched by start).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kovra::localbackend {

struct StartOptions {
  std::filesystem::path dataDirectory;
  int port = 54321;  // 0 picks a free port
  bool reset = false;
  std::optional<std::string> inviteDelivery;  // "dry-run" or "send"
  std::optional<std::int64_t> accessTokenSeconds;
};

int startInstance(const StartOptions& options);
int stopInstance(const std::filesystem::path& dataDirectory);
// 0 when running, 3 when not.
int reportStatus(const std::filesystem::path& dataDirectory);
int serveInstance(const std::filesystem::path& dataDirectory);

}  // namespace kovra::localbackend
