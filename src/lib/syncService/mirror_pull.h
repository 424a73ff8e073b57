#pragma once

// The pull: the trainer's own profile, relationships, clients' profiles,
// routine trees and logs brought into the mirror after each push. Every
// request and merge logs its own failure and the pull goes on; only a local
// read or delete failing inside the set-log pull ends it (and so the cycle).
// Set logs are pulled incrementally from a per-user watermark kept in the
// database, with a 14-day window check for rows deleted on the server.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/scheduler.h"
#include "src/lib/syncService/mirror_merges.h"
#include "src/lib/syncService/window_link.h"

namespace kovra::sync_service {

class MirrorPull {
 public:
  // `refused` names the rows whose push this cycle was refused; the caller
  // fills it as the push goes.
  MirrorPull(std::shared_ptr<WindowLink> window, std::shared_ptr<const RefusedPushes> refused)
      : window_(std::move(window)), refused_(std::move(refused)) {}

  // Ends early, quietly, when the window goes, and merges nothing it fetched
  // once a newer pull has begun (an abandoned cycle's answers come late and
  // would bring back rows deleted since).
  async::Task<void> run(std::string userId);

  // Rows written by the batched merges of the last pull and the time their
  // own jobs took, fetching and parsing left out (measurements only; nothing
  // decides by them).
  struct MergeMeasure {
    std::int64_t rows = 0;
    double milliseconds = 0;
    double buildMilliseconds = 0;
    double writeMilliseconds = 0;
    void add(const MergedRows& merged);
  };
  const MergeMeasure& lastMerge() const { return merged_; }
  // Wall time of the last pull, fetching included (a measurement as well).
  double lastPullMilliseconds() const { return pullMilliseconds_; }

  // The set-log watermark kept for the user, if any.
  std::optional<async::TimeMs> watermark(const std::string& userId) const;

 private:
  async::Task<void> pullAll(std::string userId, std::uint64_t run);
  async::Task<std::vector<std::string>> pullRelationships(std::string userId, std::uint64_t run);
  async::Task<void> pullRoutines(std::string userId, std::uint64_t run);
  bool superseded(std::uint64_t run) const { return run != runs_; }
  async::Task<void> mergeRoutineTree(nlohmann::json routine, async::TimeMs now);
  async::Task<void> pullSetLogs(std::string userId, std::vector<std::string> clients);

  db::Database& database() { return window_->database(); }
  backend::BackendClient& client() { return window_->client(); }

  std::shared_ptr<WindowLink> window_;
  std::shared_ptr<const RefusedPushes> refused_;
  MergeMeasure merged_;
  double pullMilliseconds_ = 0;
  std::uint64_t runs_ = 0;
  std::map<std::string, async::TimeMs> watermarks_;
};

}  // namespace kovra::sync_service
