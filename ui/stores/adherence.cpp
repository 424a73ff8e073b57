/*
 * Turns one client's logs into the week's figures, the seven-day strip and the training status,
 * working on local calendar days at a given `now`. The statistics and the strip both build a
 * RecentDays first and ask it which day a log falls on. The status is then read from finished
 * statistics, so it needs no logs of its own. Logs may come in any order.
 */
#include "ui/stores/adherence.h"

#include <algorithm>
#include <set>

namespace kovra::ui::stores {
namespace {

using std::chrono::sys_days;

// The local midnights that bound today and the six days before it, so that a
// log's day is found by comparison rather than by converting every log.
class RecentDays {
 public:
  explicit RecentDays(TimeMs now) : today_(localDateOf(now)) {
    // Eight bounds enclose seven days: i = 0 is midnight six days ago, i = 6 is today's and i = 7
    // is tomorrow's, which closes today.
    for (std::int64_t i = 0; i <= kRecentDays; ++i) {
      const sys_days day = today_ - std::chrono::days(kRecentDays - 1 - i);
      bounds_[static_cast<std::size_t>(i)] = localMidnight(std::chrono::year_month_day(day));
    }
  }

  // 0 for the oldest day to 6 for today; none outside them.
  std::optional<std::size_t> slotOf(TimeMs time) const {
    if (time < bounds_.front() || time >= bounds_.back())
      return std::nullopt;
    // The first bound after `time` ends its day, so a log exactly at midnight belongs to the day
    // it opens.
    const auto next = std::upper_bound(bounds_.begin(), bounds_.end(), time);
    return static_cast<std::size_t>(next - bounds_.begin() - 1);
  }
  TimeMs midnight(std::size_t slot) const { return bounds_[slot]; }

 private:
  sys_days today_;
  std::array<TimeMs, kRecentDays + 1> bounds_{};
};

}  // namespace

bool isRecentHardLog(const AdherenceLog& log, TimeMs now) {
  if (log.difficultyLevel != "hard")
    return false;
  const auto age = calendarDayDifference(log.completedAt, now);
  // A log dated on a later day gives a negative age and is refused.
  return age >= 0 && age < kRecentDays;
}

AdherenceStats adherenceStats(const std::vector<AdherenceLog>& logs, TimeMs now,
                              std::int64_t plannedSessions) {
  AdherenceStats stats;
  stats.plannedSessions = plannedSessions;
  const TimeMs weekStart = startOfWeek(now);
  const RecentDays recent(now);
  // Holds dates, so two sessions on one day count once.
  std::set<sys_days> daysThisWeek;
  std::optional<TimeMs> latest;
  for (const auto& log : logs) {
    if (log.completedAt >= weekStart && log.completedAt <= now)
      daysThisWeek.insert(sys_days(localDateOf(log.completedAt)));
    if (!latest || log.completedAt > *latest)
      latest = log.completedAt;
    if (log.difficultyLevel == "hard" && recent.slotOf(log.completedAt))
      ++stats.hardCount;
  }
  stats.sessionsThisWeek = static_cast<std::int64_t>(daysThisWeek.size());
  // A log dated after today would give a negative count, so it is held at 0.
  if (latest)
    stats.lastWorkoutDaysAgo = std::max<std::int64_t>(0, calendarDayDifference(*latest, now));
  return stats;
}

std::array<DayMarker, kRecentDays> sevenDayStrip(const std::vector<AdherenceLog>& logs,
                                                 TimeMs now) {
  const RecentDays recent(now);
  std::array<DayMarker, kRecentDays> strip{};
  for (std::size_t slot = 0; slot < strip.size(); ++slot) {
    strip[slot].date = recent.midnight(slot);
    strip[slot].isToday = slot + 1 == strip.size();
  }
  for (const auto& log : logs) {
    const auto slot = recent.slotOf(log.completedAt);
    if (!slot)
      continue;
    DayMarker& marker = strip[*slot];
    // Hard replaces any state, while Trained only replaces Rest, so the order of a day's logs does
    // not matter.
    if (log.difficultyLevel == "hard") {
      marker.state = DayState::Hard;
    } else if (marker.state == DayState::Rest) {
      marker.state = DayState::Trained;
    }
  }
  return strip;
}

TrainingStatus trainingStatus(const AdherenceStats& stats) {
  if (!stats.lastWorkoutDaysAgo)
    return {TrainingStatus::Kind::NoLogs, 0};
  const auto days = *stats.lastWorkoutDaysAgo;
  return {days >= kQuietThresholdDays ? TrainingStatus::Kind::Quiet : TrainingStatus::Kind::Recent,
          days};
}

}  // namespace kovra::ui::stores
