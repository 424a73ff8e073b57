/*
 * Checks how sync inputs turn into the words a user reads: which state wins when several apply,
 * its label and detail, the age of the last sync, and the lists of waiting and problem rows.
 * Wording cases go through shown(), which picks the state, builds its text and joins the two
 * parts, so a slip in any of those steps shows up there. Times are passed in, never read from a
 * clock, and the expected English strings are the real catalog entries.
 */
#include "ui/sync_status/sync_status_text.h"

#include <gtest/gtest.h>

#include <chrono>

#include "i18n/catalogs.h"

namespace kovra::ui::sync_status {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

const async::TimeMs kNow{std::chrono::milliseconds(1'750'000'000'000)};

class SyncStatusTextTest : public ::testing::Test {
 protected:
  // An empty lastSyncAt stands for never having synced. The same inputs are passed to pillState
  // and pillText because the detail needs the counts as well as the chosen state.
  std::string shown(const PillInputs& in, std::optional<async::TimeMs> lastSyncAt,
                    async::TimeMs now = kNow) {
    return joinedPillText(pillText(pillState(in), in, lastSyncAt, now, texts_), texts_);
  }
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
};

TEST_F(SyncStatusTextTest, TheFirstRuleThatAppliesWins) {
  struct Case {
    const char* what;
    PillInputs in;
    PillState expected;
  };
  // Reading down, each case takes away the input that won the case before, so a swapped pair of
  // rules fails at the case naming it. Fields left out keep their defaults, which describe an
  // online, idle device with nothing waiting.
  const std::vector<Case> cases = {
      {"a dead-lettered row outranks everything, offline included",
       {.online = false, .isSyncing = true, .pendingTotal = 3, .failures = 1, .deadLettered = 1},
       PillState::Attention},
      {"offline outranks a failure entry",
       {.online = false, .isSyncing = true, .pendingTotal = 3, .failures = 2},
       PillState::Offline},
      {"a failure entry outranks a cycle in progress",
       {.isSyncing = true, .pendingTotal = 3, .failures = 1},
       PillState::Attention},
      {"a cycle outranks pending rows", {.isSyncing = true, .pendingTotal = 3}, PillState::Syncing},
      {"pending rows", {.pendingTotal = 1}, PillState::Pending},
      {"unreadable counts count as pending", {.pendingUnknown = true}, PillState::Pending},
      {"nothing at all", {}, PillState::Synced},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pillStateName(pillState(c.in)), pillStateName(c.expected)) << c.what;
}

TEST_F(SyncStatusTextTest, LabelsAndDetailsPerState) {
  struct Case {
    const char* what;
    PillInputs in;
    std::optional<async::TimeMs> lastSyncAt;
    std::string expected;
  };
  // Only dead-lettered rows put a number beside the attention label: one of them gives "1 not
  // sent", one failure entry alone gives the bare label. A count of zero is left out rather than
  // shown, as in plain "Offline".
  const std::vector<Case> cases = {
      {"dead-lettered while offline",
       {.online = false, .deadLettered = 1},
       kNow,
       "Needs attention · 1 not sent"},
      {"a failure entry only", {.failures = 1}, kNow, "Needs attention"},
      {"never synced, nothing pending", {}, std::nullopt, "Not synced yet"},
      {"offline with rows waiting",
       {.online = false, .pendingTotal = 4},
       kNow,
       "Offline · 4 waiting"},
      {"offline with nothing waiting", {.online = false}, kNow, "Offline"},
      {"pending", {.pendingTotal = 2}, kNow, "Waiting · 2 waiting"},
      {"unreadable counts", {.pendingUnknown = true}, kNow, "Can't check sync"},
      {"syncing has no detail", {.isSyncing = true, .pendingTotal = 9}, kNow, "Syncing"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(c.in, c.lastSyncAt), c.expected) << c.what;
}

TEST_F(SyncStatusTextTest, SyncedShowsHowLongAgo) {
  struct Case {
    std::chrono::milliseconds ago;
    std::string expected;
  };
  // Ages round down to whole units: 150 minutes is 2.5 hours and reads 2 h, 80 hours is 3 days and
  // 8 hours and reads 3 d. The 59-second, 59-minute and 23 h 59 min cases sit just below a change
  // of unit.
  const std::vector<Case> cases = {
      {std::chrono::seconds(59), "Synced · just now"},
      {minutes(5), "Synced · 5 min ago"},
      {minutes(59), "Synced · 59 min ago"},
      {minutes(150), "Synced · 2 h ago"},
      {hours(23) + minutes(59), "Synced · 23 h ago"},
      {hours(80), "Synced · 3 d ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown({}, kNow - c.ago), c.expected) << c.ago.count();
}

TEST_F(SyncStatusTextTest, SpanishWordsComeFromItsCatalog) {
  i18n::Translator spanish{i18n::loadEmbeddedCatalogs(), "es"};
  EXPECT_EQ(relativeSyncTime(kNow - minutes(5), kNow, spanish),
            spanish.translate("kovraDesktop.sync.minutesAgo", {{"count", 5}}));
  // The check above would also hold if both sides fell back to the same English text; this one
  // rules that out.
  EXPECT_NE(relativeSyncTime(kNow - minutes(5), kNow, spanish), "5 min ago");
}

TEST_F(SyncStatusTextTest, PendingSummaryLargestFirstTiesInPushOrder) {
  // Given in push order, which decides ties: both tables with one row keep their places, so
  // professional_clients comes before exercises. The three tables with zero rows are dropped from
  // the summary.
  const db::PendingCounts counts = {{"profiles", 0},  {"professional_clients", 1},
                                    {"routines", 3},  {"routine_days", 0},
                                    {"exercises", 1}, {"exercise_sets", 0}};
  const auto summary = pendingSummary(counts);
  // Stops the test here on a wrong size, since the lines below index into the summary.
  ASSERT_EQ(summary.size(), 3u);
  EXPECT_EQ(summary[0].table, "routines");
  EXPECT_EQ(summary[0].count, 3);
  EXPECT_EQ(summary[1].table, "professional_clients");
  EXPECT_EQ(summary[2].table, "exercises");
  EXPECT_EQ(pendingTotal(counts), 5);
}

TEST_F(SyncStatusTextTest, ARowBothFailedAndGivenUpIsListedOnceAsGivenUp) {
  const std::vector<db::DeadLetteredRow> dead = {{"routines", "r2", "no", 5, kNow},
                                                 {"exercises", "e1", "no", 5, kNow}};
  // r2 is also in the dead list and must not appear twice. The exercises row shares the id r1 with
  // a routine and must survive, so rows are matched on table and id together.
  const std::vector<sync::SyncFailure> failures = {{"routines", "r1", "refused", kNow},
                                                   {"routines", "r2", "refused", kNow},
                                                   {"exercises", "r1", "refused", kNow}};
  // Given-up rows come first, then the remaining failures, each group in the order it was passed
  // in. The last field is true for a row given up on.
  EXPECT_EQ(problemRows(dead, failures), (std::vector<ProblemRow>{{"routines", "r2", true},
                                                                  {"exercises", "e1", true},
                                                                  {"routines", "r1", false},
                                                                  {"exercises", "r1", false}}));
}

TEST_F(SyncStatusTextTest, EveryPushTableHasItsOwnWords) {
  for (const char* table : {"profiles", "professional_clients", "routines", "routine_days",
                            "exercises", "exercise_sets"}) {
    for (const char* language : {"en", "es", "it"}) {
      i18n::Translator texts{i18n::loadEmbeddedCatalogs(), language};
      // Comparing with the full key catches a lookup that hands its key back untranslated, for
      // each of the six tables in each of the three languages.
      EXPECT_NE(tableLabel(table, texts), "kovraDesktop.sync.table." + std::string(table))
          << table << " " << language;
      EXPECT_NE(tableReason(table, texts),
                "kovraDesktop.sync.failures.reason." + std::string(table))
          << table << " " << language;
    }
  }
}

}  // namespace
}  // namespace kovra::ui::sync_status
