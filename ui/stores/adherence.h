#pragma once

// How a client keeps up with training, judged on local calendar days: this
// week's sessions against the planned ones, days since the last workout,
// lifts rated hard in the last seven days, the seven-day strip and the
// training status. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/stores/local_calendar.h"

namespace kovra::ui::stores {

// A client with no workout for this many days is quiet.
inline constexpr std::int64_t kQuietThresholdDays = 7;
// Hard ratings and the strip cover today and the six days before it.
inline constexpr std::int64_t kRecentDays = 7;

struct AdherenceLog {
  std::string id;
  TimeMs completedAt;
  std::string difficultyLevel;  // "easy", "medium" or "hard"

  bool operator==(const AdherenceLog&) const = default;
};

struct AdherenceStats {
  std::int64_t sessionsThisWeek = 0;
  std::int64_t plannedSessions = 0;
  std::optional<std::int64_t> lastWorkoutDaysAgo;  // none without logs
  std::int64_t hardCount = 0;

  bool operator==(const AdherenceStats&) const = default;
};

enum class DayState { Hard, Trained, Rest };

struct DayMarker {
  TimeMs date;  // local midnight
  DayState state = DayState::Rest;
  bool isToday = false;

  bool operator==(const DayMarker&) const = default;
};

struct TrainingStatus {
  enum class Kind { NoLogs, Recent, Quiet };
  Kind kind = Kind::NoLogs;
  std::int64_t days = 0;  // since the last workout; 0 for NoLogs

  bool operator==(const TrainingStatus&) const = default;
};

// Whether a log is rated hard and 0 to 6 calendar days old at `now`.
bool isRecentHardLog(const AdherenceLog& log, TimeMs now);

AdherenceStats adherenceStats(const std::vector<AdherenceLog>& logs, TimeMs now,
                              std::int64_t plannedSessions);

// Today and the six days before it, oldest first.
std::array<DayMarker, kRecentDays> sevenDayStrip(const std::vector<AdherenceLog>& logs, TimeMs now);

TrainingStatus trainingStatus(const AdherenceStats& stats);

}  // namespace kovra::ui::stores
