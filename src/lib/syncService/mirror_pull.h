#pragma once

// The pull: the trainer's own profile, relationships, clients' profiles,
// routine trees and logs brought into the mirror after each push. Every
// request and merge logs its own failure and the pull goes on; only a local
// read or delete failing inside the set-log pull ends it (and so the cycle).
// Set logs are pulled incrementally from a per-user watermark kept in memory,
// with a 14-day window check for rows deleted on the server.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/async/scheduler.h"
#include "src/lib/syncService/window_link.h"

namespace kovra::sync_service {

class MirrorPull {
 public:
  explicit MirrorPull(std::shared_ptr<WindowLink> window) : window_(std::move(window)) {}

  // Ends early, quietly, when the window goes.
  async::Task<void> run(std::string userId);

  // The set-log watermark kept for the user, if any.
  std::optional<async::TimeMs> watermark(const std::string& userId) const;

 private:
  async::Task<std::vector<std::string>> pullRelationships(std::string userId);
  async::Task<void> pullRoutines(std::string userId);
  async::Task<void> mergeRoutineTree(nlohmann::json routine, async::TimeMs now);
  async::Task<void> pullSetLogs(std::string userId, std::vector<std::string> clients);

  db::Database& database() { return window_->database(); }
  backend::BackendClient& client() { return window_->client(); }

  std::shared_ptr<WindowLink> window_;
  std::map<std::string, async::TimeMs> watermarks_;
};

}  // namespace kovra::sync_service
