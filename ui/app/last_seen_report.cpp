/*
 * Reports a user as seen unless the stored marker already holds today's local date. report() hands
 * out the attempt running for that user or starts one. attempt() checks the marker, then the
 * connection, then makes the call, and writes the marker only if the call succeeded.
 */
#include "ui/app/last_seen_report.h"

#include <cstdio>
#include <exception>

#include "base/async/detached.h"
#include "ui/stores/local_calendar.h"

namespace kovra::ui {

std::string lastSeenMarkerKey(std::string_view userId) {
  return "tervala:last_seen_reported:" + std::string(userId);
}

std::string localDateText(async::TimeMs time) {
  const auto date = stores::localDateOf(time);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

async::Promise<LastSeenOutcome> LastSeenReport::report(const std::string& userId) {
  if (auto running = running_.find(userId); running != running_.end())
    return running->second;
  // attempt() erases its own map entry as it ends, so a settled promise stored afterwards would
  // stay and answer later calls for that user.
  auto shared = async::share(attempt(userId));
  // A quick attempt may have ended already; only a running one is shared.
  if (!shared.settled())
    running_.emplace(userId, shared);
  return shared;
}

async::Task<LastSeenOutcome> LastSeenReport::attempt(std::string userId) {
  const std::weak_ptr<bool> alive = alive_;
  const std::string key = lastSeenMarkerKey(userId);
  // Taken before the call: one begun at 23:59 on the 15th and answered after midnight stores the
  // 15th, so the 16th is still reported.
  const std::string today = localDateText(async::now());
  auto outcome = LastSeenOutcome::Failed;
  std::optional<std::string> marker;
  try {
    marker = services_.readMarker(key);
  } catch (const std::exception&) {
  }
  if (marker == today) {
    outcome = LastSeenOutcome::Skipped;
  } else if (services_.knownOffline()) {
    outcome = LastSeenOutcome::Offline;
  } else {
    bool touched = false;
    try {
      touched = co_await services_.touch();
    } catch (const std::exception&) {
    }
    // The object may be destroyed while the call is awaited; services_ and running_ are then gone.
    if (alive.expired())
      co_return LastSeenOutcome::Failed;
    if (touched) {
      try {
        services_.writeMarker(key, today);
      } catch (const std::exception&) {
      }
      outcome = LastSeenOutcome::Reported;
    }
  }
  if (!alive.expired())
    running_.erase(userId);
  co_return outcome;
}

}  // namespace kovra::ui
