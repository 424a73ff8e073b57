/*
 * Checks the calendar rules, the statistics, the strip and the status on fixed dates, then the
 * reads behind them against a test database. The calendar tests run in the Madrid time zone,
 * chosen for its daylight-saving changes, so expected days don't depend on the machine. The query
 * tests insert rows, clear the list of recorded statements and count what a read adds to it. One
 * of them ties both halves together by computing the same adherence from the narrow read and from
 * the full one.
 */
#include "ui/stores/adherence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "ui/stores/adherence_queries.h"
#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using namespace std::chrono;
using testing::null;
using SqlValue = native::sql::SqlValue;

// Runs a test in a time zone of its choice and restores the machine's after.
class ScopedTimeZone {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv may no
  // longer be valid once the environment changes.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ"))
      previous_ = previous;
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so the C library is told of the new zone
    // here and again on restoring.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was unset must be removed again: an empty TZ is not the same as none.
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// A wall-clock time in the current zone.
TimeMs at(int y, unsigned mo, unsigned d, int h, int mi) {
  // The result depends on the zone in force at the call, so a ScopedTimeZone has to be set up
  // before any time is built.
  std::tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = static_cast<int>(mo) - 1;
  local.tm_mday = static_cast<int>(d);
  local.tm_hour = h;
  local.tm_min = mi;
  // Lets mktime decide whether daylight saving holds on that date; a fixed 0 would put summer
  // times an hour off.
  local.tm_isdst = -1;
  return TimeMs(seconds(std::mktime(&local)));
}

AdherenceLog logAt(TimeMs time, std::string difficulty = "medium", std::string id = "") {
  return AdherenceLog{std::move(id), time, std::move(difficulty)};
}

// The zone is a member, so it is set before each test body runs and restored after it.
class AdherenceTest : public ::testing::Test {
 protected:
  ScopedTimeZone madrid_{"Europe/Madrid"};
};

TEST_F(AdherenceTest, CountsDistinctTrainingDaysOfThisWeekAgainstThePlan) {
  const TimeMs thursday = at(2024, 3, 7, 12, 0);
  const std::vector<AdherenceLog> logs = {logAt(at(2024, 3, 6, 19, 0)), logAt(at(2024, 3, 6, 8, 0)),
                                          logAt(at(2024, 3, 4, 10, 0))};
  // Two logs on Wednesday 6 March and one on Monday 4 March make two training days, the last of
  // them one day ago, with none rated hard.
  EXPECT_EQ(adherenceStats(logs, thursday, 4), (AdherenceStats{2, 4, 1, 0}));
}

struct DayCase {
  const char* name;
  TimeMs log;
  TimeMs now;
  std::int64_t sessionsThisWeek;
  std::int64_t daysAgo;
};

TEST_F(AdherenceTest, DaysFollowTheLocalCalendarAcrossWeekBoundariesAndDaylightSaving) {
  // The table is built inside the test because at() needs the fixture's zone; as a static table it
  // would be computed in the machine's own.
  const DayCase cases[] = {
      {"23:50 yesterday at 00:10", at(2024, 3, 6, 23, 50), at(2024, 3, 7, 0, 10), 1, 1},
      {"Sunday night seen on Monday", at(2024, 3, 10, 23, 30), at(2024, 3, 11, 0, 30), 0, 1},
      {"Monday midnight opens the week", at(2024, 3, 11, 0, 0), at(2024, 3, 11, 0, 30), 1, 0},
      // Spring forward on Sunday 31 March: 25 hours of wall time are still two days.
      {"across spring forward", at(2024, 3, 30, 23, 30), at(2024, 4, 1, 0, 30), 0, 2},
      {"on the short Sunday", at(2024, 3, 31, 1, 30), at(2024, 3, 31, 23, 30), 1, 0},
      // Fall back on Sunday 27 October: 24 h 5 min, one calendar day.
      {"across fall back", at(2024, 10, 27, 0, 5), at(2024, 10, 28, 0, 10), 0, 1},
      {"on the long Sunday", at(2024, 10, 27, 0, 30), at(2024, 10, 27, 23, 45), 1, 0},
  };
  for (const auto& c : cases) {
    const AdherenceStats stats = adherenceStats({logAt(c.log)}, c.now, 3);
    EXPECT_EQ(stats.sessionsThisWeek, c.sessionsThisWeek) << c.name;
    EXPECT_EQ(stats.lastWorkoutDaysAgo, c.daysAgo) << c.name;
    // The statistics hold negative differences at 0, so the plain difference is checked as well.
    EXPECT_EQ(calendarDayDifference(c.log, c.now), c.daysAgo) << c.name;
  }
}

TEST_F(AdherenceTest, TheWeekStartsOnMondayAtLocalMidnightWhateverTheOffset) {
  // Noon on 31 March is already summer time while the Monday before it is not, so subtracting six
  // times 24 hours from that day's midnight would miss by an hour.
  EXPECT_EQ(startOfWeek(at(2024, 3, 31, 12, 0)), at(2024, 3, 25, 0, 0));  // +01:00 Monday
  EXPECT_EQ(startOfWeek(at(2024, 4, 1, 0, 0)), at(2024, 4, 1, 0, 0));     // +02:00 Monday
  // The last minute of Sunday still belongs to the week that began on 4 March.
  EXPECT_EQ(startOfWeek(at(2024, 3, 10, 23, 59)), at(2024, 3, 4, 0, 0));
}

TEST_F(AdherenceTest, AClientWithoutLogsHasNoLastWorkoutAndOnlyRestDays) {
  const TimeMs now = at(2024, 3, 7, 12, 0);
  const AdherenceStats stats = adherenceStats({}, now, 2);
  EXPECT_EQ(stats, (AdherenceStats{0, 2, std::nullopt, 0}));
  EXPECT_EQ(trainingStatus(stats), (TrainingStatus{TrainingStatus::Kind::NoLogs, 0}));
  for (const auto& marker : sevenDayStrip({}, now))
    EXPECT_EQ(marker.state, DayState::Rest);
}

TEST_F(AdherenceTest, HardLiftsCountForSevenCalendarDaysAndMarkTheirDayOnTheStrip) {
  const TimeMs now = at(2024, 3, 7, 12, 0);
  // The window runs from 1 to 7 March. The hard log of 2 March falls in slot 1; the one of 29
  // February is seven days old and drops out of both the count and the strip. The two logs of 6
  // March mark slot 5 as trained.
  const std::vector<AdherenceLog> logs = {
      logAt(at(2024, 3, 2, 9, 0), "hard"), logAt(at(2024, 2, 29, 9, 0), "hard"),
      logAt(at(2024, 3, 6, 9, 0), "easy"), logAt(at(2024, 3, 6, 10, 0), "medium")};
  EXPECT_EQ(adherenceStats(logs, now, 0).hardCount, 1);
  const auto strip = sevenDayStrip(logs, now);
  EXPECT_EQ(strip.front().date, at(2024, 3, 1, 0, 0));
  EXPECT_EQ(strip[1].state, DayState::Hard);
  EXPECT_EQ(strip[0].state, DayState::Rest);
  EXPECT_EQ(strip[5].state, DayState::Trained);
  EXPECT_EQ(strip[6].date, at(2024, 3, 7, 0, 0));
  EXPECT_TRUE(strip[6].isToday);
  EXPECT_EQ(strip[6].state, DayState::Rest);
}

TEST_F(AdherenceTest, TheStripRunsOverSevenLocalMidnightsAcrossADaylightSavingChange) {
  const auto strip = sevenDayStrip({logAt(at(2024, 3, 31, 12, 0), "easy")}, at(2024, 4, 2, 8, 0));
  for (std::size_t i = 0; i < strip.size(); ++i) {
    // The strip runs from 27 March to 2 April. For i = 5 and 6 the day becomes 32 and 33, which
    // mktime carries over to 1 and 2 April. Slot 4 is 31 March, the day of the log.
    EXPECT_EQ(strip[i].date, at(2024, 3, static_cast<unsigned>(27 + i), 0, 0) + 0ms) << i;
    EXPECT_EQ(strip[i].state, i == 4 ? DayState::Trained : DayState::Rest) << i;
  }
}

TEST_F(AdherenceTest, SevenCalendarDaysWithoutTrainingIsQuiet) {
  const TimeMs now = at(2024, 3, 14, 8, 0);
  // Only six days and nine hours have passed, but the dates are seven apart, which reaches the
  // quiet threshold. The log half an hour into 8 March is six dates away and stays recent.
  const auto quiet = adherenceStats({logAt(at(2024, 3, 7, 23, 0))}, now, 3);
  EXPECT_EQ(trainingStatus(quiet), (TrainingStatus{TrainingStatus::Kind::Quiet, 7}));
  const auto recent = adherenceStats({logAt(at(2024, 3, 8, 0, 30))}, now, 3);
  EXPECT_EQ(trainingStatus(recent), (TrainingStatus{TrainingStatus::Kind::Recent, 6}));
  // A log stamped after now (a skewed clock) is not in the future of the count.
  const auto ahead = adherenceStats({logAt(at(2024, 3, 15, 9, 0))}, now, 3);
  // The log is dated tomorrow, a difference of -1 that is held at 0, and it lies after `now`, so
  // it is no session of this week either.
  EXPECT_EQ(ahead.lastWorkoutDaysAgo, 0);
  EXPECT_EQ(ahead.sessionsThisWeek, 0);
}

// ---- many clients from the mirror ----------------------------------------

class AdherenceQueriesTest : public testing::StoreTest {};

TEST_F(AdherenceQueriesTest, LogsOfSeveralClientsComeGroupedNewestFirstInOneStatement) {
  // The older log of c1 is inserted first, so insertion order cannot pass for newest first, and c3
  // has a log that no read below asks for.
  exec(
      "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) VALUES "
      "('a1', 'c1', 100, 'easy'), ('a2', 'c1', 300, 'hard'), ('b1', 'c2', 200, 'medium'), "
      "('x1', 'c3', 400, 'easy')");
  // Forgets the statements run so far, so that the checks see only those of the reads.
  sql_.statements.clear();
  const auto none = run(readLogsOfClients(db_, {}));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(sql_.statements.empty());

  const auto logs = run(readLogsOfClients(db_, {"c1", "c2"}));
  EXPECT_EQ(sql_.statements.size(), 1u);
  ASSERT_EQ(logs.size(), 2u);
  ASSERT_EQ(logs.at("c1").size(), 2u);
  EXPECT_EQ(logs.at("c1")[0], (AdherenceLog{"a2", TimeMs(300s), "hard"}));
  EXPECT_EQ(logs.at("c2")[0].id, "b1");
}

TEST_F(AdherenceQueriesTest, TheNarrowReadGivesTheSameAdherenceAsEveryLog) {
  // This fixture sets no zone, so the test does it before the first call to at().
  ScopedTimeZone madrid("Europe/Madrid");
  // Three clients: a long history up to yesterday, one that stopped 20 days ago, one with none.
  const TimeMs now = at(2024, 3, 31, 10, 0);  // the Sunday of a daylight-saving change
  // Sixty logs twelve hours apart, the first an hour before `now` and the last about 29 and a half
  // days earlier; every third one is rated hard.
  exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) "
      "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) "
      "SELECT 'a' || i, 'c1', ? - i * 43200 - 3600, CASE i % 3 WHEN 0 THEN 'hard' ELSE 'easy' END "
      "FROM n",
      {db::toSql(now)});
  exec(
      "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) VALUES "
      "('b1', 'c2', ? , 'hard'), ('b2', 'c2', ?, 'medium')",
      {db::toSql(now - days(20)), db::toSql(now - days(25))});
  const std::vector<std::string> clients{"c1", "c2", "c3"};
  const auto every = run(readLogsOfClients(db_, clients));
  sql_.statements.clear();
  const auto narrow = run(readAdherenceLogsOfClients(db_, clients, now));
  EXPECT_EQ(sql_.statements.size(), 1u);
  EXPECT_LT(narrow.at("c1").size(), every.at("c1").size());
  // Both logs of c2 are older than the window, which starts on Monday 25 March, so only the later
  // one comes back, as the latest log.
  EXPECT_EQ(narrow.at("c2").size(), 1u);
  EXPECT_FALSE(narrow.contains("c3"));
  for (const auto& client : clients) {
    const std::vector<AdherenceLog> none;
    // A client without logs is missing from the maps, and at() would throw for it, so an empty
    // list takes its place.
    const auto& all = every.contains(client) ? every.at(client) : none;
    const auto& some = narrow.contains(client) ? narrow.at(client) : none;
    EXPECT_EQ(adherenceStats(some, now, 3), adherenceStats(all, now, 3)) << client;
    EXPECT_EQ(sevenDayStrip(some, now), sevenDayStrip(all, now)) << client;
  }
}

TEST_F(AdherenceQueriesTest, PlannedSessionsAreTheLiveDaysOfTheNewestActiveRoutine) {
  // c1 has two active routines, of which the one updated later must win; the routine of c2 is
  // inactive; c3 has an active routine without days.
  addRoutine("r-new", "t1", SqlValue(std::string("c1")), "New", 1699000000, true, true);
  addRoutine("r-old", "t1", SqlValue(std::string("c1")), "Old", 1698000000, true, true);
  addRoutine("r-off", "t1", SqlValue(std::string("c2")), "Off", 1699000000, true, false);
  addRoutine("r-empty", "t1", SqlValue(std::string("c3")), "Empty", 1699000000, true, true);
  for (int i = 0; i < 3; ++i)
    addDay("n" + std::to_string(i), "r-new", "Day", null(), i);
  // A deleted day of the winning routine, which must not raise its count from 3 to 4.
  addDay("n-gone", "r-new", "Gone", null(), 3, std::int64_t{1699500000});
  for (int i = 0; i < 5; ++i)
    addDay("o" + std::to_string(i), "r-old", "Day", null(), i);
  addDay("f0", "r-off", "Day", null(), 0);

  const auto planned = run(readPlannedSessions(db_, {"c1", "c2", "c3", "c4"}));
  // c2 and c4 have no active routine and are absent, while c3 is present with 0.
  EXPECT_EQ(planned, (std::map<std::string, std::int64_t>{{"c1", 3}, {"c3", 0}}));
}

}  // namespace
}  // namespace kovra::ui::stores
