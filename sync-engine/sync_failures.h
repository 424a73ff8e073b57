#pragma once

// The in-memory list of push rejections that the status display shows: one
// entry per table and row, newest last, at most 50. One list per window's
// interface. Loop thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/errors/thrown_value.h"
#include "base/async/scheduler.h"
#include "base/events/subscription.h"
#include "native/services/sql/sql_value.h"

namespace kovra::sync {

struct SyncFailure {
  std::string table;
  std::string rowId;
  std::string message;
  async::TimeMs at;

  bool operator==(const SyncFailure&) const = default;
};

class SyncFailureList {
 public:
  using Listener = std::function<void(const std::vector<SyncFailure>&)>;

  static constexpr std::size_t kMaxEntries = 50;

  // Replaces the row's entry by a new one at the end. The row id is the row's
  // text `id`, else "(unknown)".
  void recordSyncFailure(const std::string& table, const native::sql::SqlRow& row,
                         const backend::ThrownValue& error);
  // Drops the table's entries whose row is no longer pending.
  void retractSyncFailures(const std::string& table, const std::set<std::string>& stillPending);
  void removeSyncFailure(const std::string& table, const std::string& rowId);
  void clearSyncFailures();
  // Oldest first.
  std::vector<SyncFailure> getSyncFailures() const { return failures_; }
  // `listener` hears every change of the list while the subscription lives;
  // a subscription may outlive the list.
  [[nodiscard]] events::Subscription subscribeSyncFailures(Listener listener);

 private:
  void notify();

  std::vector<SyncFailure> failures_;
  std::uint64_t nextListenerId_ = 1;
  using Listeners = std::map<std::uint64_t, Listener>;
  std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

// The message shown for a failure: an error's message, an error-like object's
// message, else the value as text.
std::string failureMessage(const backend::ThrownValue& error);

}  // namespace kovra::sync
