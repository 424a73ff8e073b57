/*
 * Runs the store against the fixture's real database, while the test itself sends engine
 * notifications, records refusals and counts the cycles and list reloads asked for. run() drives
 * one returned task to its end; settle() is for the rereads the store starts on its own. The fake
 * cycle pushes nothing, so what changes in the tables comes from the store's actions or the test's
 * own statements.
 */
#include "ui/sync_status/sync_store.h"

#include <gtest/gtest.h>

#include "base/async/testing/run_until.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "ui/sync_status/sync_store_test_support.h"

namespace kovra::ui::sync_status {
namespace {

using testing::SyncStoreTest;

TEST_F(SyncStoreTest, TakesTheFailureListAtCreationAndFollowsIt) {
  // The refusal is recorded while no store exists, so the new one can know of it only by reading
  // the list when it is built. The two null services are optional and are checked before use.
  store_.reset();
  refuse("routines", "r1");
  store_ = std::make_unique<syncStore>(SyncStoreServices{
      db_, failures_, nullptr, []() -> async::Task<void> { co_return; }, nullptr});
  ASSERT_EQ(store_->state().failures.size(), 1u);
  int changes = 0;
  auto watch = store_->subscribe([&] { ++changes; });
  refuse("exercises", "e1");
  EXPECT_EQ(store_->state().failures.size(), 2u);
  failures_.removeSyncFailure("routines", "r1");
  ASSERT_EQ(store_->state().failures.size(), 1u);
  EXPECT_EQ(store_->state().failures[0].table, "exercises");
  // One notification for the added entry and one for the removed entry.
  EXPECT_EQ(changes, 2);
}

TEST_F(SyncStoreTest, AnIdleEngineNotificationCopiesItsFieldsAndRereadsThePendingState) {
  addPendingRoutineTree("r1");
  const async::TimeMs at{std::chrono::milliseconds(1'750'000'000'000)};
  // The pending rows are already in the database, so counts that stay empty show that a
  // notification with isSyncing set starts no reread.
  engine_.notify(sync::SyncState{true, true, std::nullopt, nullptr});
  settle();
  EXPECT_TRUE(store_->state().isSyncing);
  EXPECT_TRUE(store_->state().pendingCounts.empty()) << "no reread while a cycle runs";

  engine_.notify(
      sync::SyncState{true, false, at, std::make_exception_ptr(std::runtime_error("x"))});
  settle();
  const auto& state = store_->state();
  EXPECT_TRUE(state.isRunning);
  EXPECT_FALSE(state.isSyncing);
  EXPECT_EQ(state.lastSyncAt, at);
  EXPECT_TRUE(state.lastError);
  EXPECT_FALSE(state.pendingUnknown);
  // Starting at -1 tells a table missing from the counts apart from one counted as zero.
  std::int64_t routines = -1;
  for (const auto& [table, count] : state.pendingCounts)
    if (table == "routines")
      routines = count;
  EXPECT_EQ(routines, 1);
}

TEST_F(SyncStoreTest, UnreadableCountsLeaveThePendingStateUnknown) {
  addPendingRoutineTree("r1");
  run(store_->refreshPending());
  // Without counts here, the empty list expected at the end would prove nothing.
  ASSERT_FALSE(store_->state().pendingCounts.empty());
  // Losing one table makes the whole count unreadable; the counts of the other tables are not
  // kept.
  exec("DROP TABLE exercise_sets");
  run(store_->refreshPending());
  EXPECT_TRUE(store_->state().pendingUnknown);
  EXPECT_TRUE(store_->state().pendingCounts.empty());
}

TEST_F(SyncStoreTest, ARereadTellsListenersOnlyWhenThePendingStateChanged) {
  addPendingRoutineTree("r1");
  // Brings the store level with the database first, so the rereads below measure only later
  // changes.
  run(store_->refreshPending());
  int changes = 0;
  auto watch = store_->subscribe([&] { ++changes; });
  const auto changesOfAReread = [&] {
    changes = 0;
    run(store_->refreshPending());
    return changes;
  };
  EXPECT_EQ(changesOfAReread(), 0) << "nothing new, nothing to redraw";

  giveUpOn("routines", "r1");
  // Dead-lettered rows and counts are announced separately, so one reread may notify more than
  // once.
  EXPECT_GT(changesOfAReread(), 0) << "a row given up on";
  EXPECT_EQ(store_->state().deadLettered.size(), 1u);
  EXPECT_EQ(changesOfAReread(), 0);

  // Only the count of routine_days moves, from 1 to 0, and the dead-lettered rows stay as they
  // were, hence exactly one notification.
  exec("UPDATE routine_days SET pending_sync = 0 WHERE routine_id = ?", {"r1"});
  EXPECT_EQ(changesOfAReread(), 1) << "a count that moved";
  EXPECT_EQ(changesOfAReread(), 0);

  exec("DROP TABLE exercise_sets");
  // The emptied counts and the unknown flag are set together and announced once. The next reread
  // fails in the same way, matches the stored state and stays silent.
  EXPECT_EQ(changesOfAReread(), 1) << "counts that became unreadable";
  EXPECT_TRUE(store_->state().pendingUnknown);
  EXPECT_EQ(changesOfAReread(), 0);
}

TEST_F(SyncStoreTest, DiscardingAGivenUpRoutineRemovesItsWholePendingTree) {
  addPendingRoutineTree("r1");
  // The second tree must survive whole, which shows that the discard is limited to what hangs
  // under r1.
  addPendingRoutineTree("r2");
  giveUpOn("routines", "r1");
  // The same row now has a dead letter and a failure entry, and the discard has to clear both.
  refuse("routines", "r1");
  run(store_->refreshPending());
  ASSERT_EQ(store_->state().deadLettered.size(), 1u);

  run(store_->discardFailure("routines", "r1"));

  EXPECT_EQ(column("SELECT id FROM routines ORDER BY id"), std::vector<std::string>{"r2"});
  EXPECT_EQ(column("SELECT id FROM routine_days ORDER BY id"), std::vector<std::string>{"r2-d"});
  EXPECT_EQ(column("SELECT id FROM exercises ORDER BY id"), std::vector<std::string>{"r2-e"});
  EXPECT_EQ(column("SELECT id FROM exercise_sets ORDER BY id"), std::vector<std::string>{"r2-s"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
  EXPECT_TRUE(store_->state().failures.empty());
  EXPECT_TRUE(store_->state().deadLettered.empty());
  EXPECT_EQ(reloads_, 1);
  EXPECT_EQ(cycles_, 1);
}

TEST_F(SyncStoreTest, AFailedDiscardReachesTheCallerAndKeepsTheEntry) {
  refuse("routines", "r1");
  // The database step fails on the unknown table, so the store never reaches the removal of the
  // entry, the list reload or the sync.
  EXPECT_NE(failureOf(store_->discardFailure("not_a_table", "r1")), "no failure");
  EXPECT_EQ(store_->state().failures.size(), 1u);
  EXPECT_EQ(cycles_, 0);
}

TEST_F(SyncStoreTest, RetryingOneRowForgetsItsDeadEntryAndSyncs) {
  addPendingRoutineTree("r1");
  addPendingRoutineTree("r2");
  giveUpOn("routines", "r1");
  giveUpOn("routines", "r2");
  run(store_->retryFailure("routines", "r1"));
  // Retrying r1 must leave the dead entry of r2 alone.
  ASSERT_EQ(store_->state().deadLettered.size(), 1u);
  EXPECT_EQ(store_->state().deadLettered[0].rowId, "r2");
  EXPECT_EQ(cycles_, 1);
  EXPECT_EQ(count("SELECT pending_sync FROM routines WHERE id = 'r1'"), 1)
      << "the row stays pending for the next cycle";
}

TEST_F(SyncStoreTest, RetryingAllForgetsEveryDeadEntryAndSyncsEvenWithNone) {
  // With nothing given up on, the store goes straight to a cycle.
  run(store_->retryFailures());
  EXPECT_EQ(cycles_, 1);
  addPendingRoutineTree("r1");
  giveUpOn("routines", "r1");
  giveUpOn("routine_days", "r1-d");
  run(store_->retryFailures());
  EXPECT_TRUE(store_->state().deadLettered.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE dead_at IS NOT NULL"), 0);
  // Two rows from different tables are put back together and share a single cycle.
  EXPECT_EQ(cycles_, 2);
}

}  // namespace
}  // namespace kovra::ui::sync_status
