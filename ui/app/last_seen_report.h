#pragma once

// Tells the backend once a day that the trainer has been seen. The local date
// of the last successful report sits in local storage, one marker per user,
// so a second window or a restart the same day does not report again.
// Concurrent triggers for one user share the attempt already running.
// Loop thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/promise.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"

namespace kovra::ui {

enum class LastSeenOutcome { Skipped, Offline, Failed, Reported };

struct LastSeenServices {
  // Local storage; a failure reads as nothing and a failed write is ignored.
  std::function<std::optional<std::string>(std::string_view key)> readMarker;
  std::function<void(std::string_view key, std::string_view value)> writeMarker;
  std::function<bool()> knownOffline;
  // The backend call; true when it succeeded without an error.
  std::function<async::Task<bool>()> touch;
};

class LastSeenReport {
 public:
  explicit LastSeenReport(LastSeenServices services) : services_(std::move(services)) {}
  ~LastSeenReport() { *alive_ = false; }
  LastSeenReport(const LastSeenReport&) = delete;
  LastSeenReport& operator=(const LastSeenReport&) = delete;

  async::Promise<LastSeenOutcome> report(const std::string& userId);

 private:
  async::Task<LastSeenOutcome> attempt(std::string userId);

  LastSeenServices services_;
  std::map<std::string, async::Promise<LastSeenOutcome>> running_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "tervala:last_seen_reported:<user id>"
std::string lastSeenMarkerKey(std::string_view userId);
// The local calendar date of `time` as "YYYY-MM-DD".
std::string localDateText(async::TimeMs time);

}  // namespace kovra::ui
