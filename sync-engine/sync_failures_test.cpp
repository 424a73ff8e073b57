/*
 * Tests the failure list under a virtual clock: replacing, trimming, retracting and the life of
 * subscriptions. A counter raised by a listener shows which calls notify, and copies from
 * getSyncFailures() show the order of entries. Rows are built with a single id column, since
 * recording reads nothing else from them.
 */
#include "sync-engine/sync_failures.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/async/virtual_clock.h"

namespace kovra::sync {
namespace {

native::sql::SqlRow rowWithId(native::sql::SqlValue id) {
  static const auto columns =
      std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id"});
  return native::sql::SqlRow(columns, {std::move(id)});
}

backend::ErrorObject error(std::string message) {
  backend::ErrorObject e;
  e.message = std::move(message);
  return e;
}

class SyncFailureListTest : public ::testing::Test {
 protected:
  // Declared first because use_ is built from it, and destroyed last for the same reason.
  // Recording takes its timestamp from async::now().
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  SyncFailureList list_;
};

TEST_F(SyncFailureListTest, ANewFailureOfTheSameRowReplacesTheOldOneAtTheEnd) {
  int notified = 0;
  auto subscription = list_.subscribeSyncFailures([&](const auto&) { ++notified; });
  list_.recordSyncFailure("routines", rowWithId(std::string("a")), error("first"));
  list_.recordSyncFailure("routines", rowWithId(std::string("b")), error("other"));
  // Takes "a" from the front and appends it again, so the order becomes "b", "a". Replacing counts
  // as one change, hence three notifications and not four.
  list_.recordSyncFailure("routines", rowWithId(std::string("a")), error("second"));
  const auto failures = list_.getSyncFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].rowId, "b");
  EXPECT_EQ(failures[1].message, "second");
  EXPECT_EQ(notified, 3);
  subscription.cancel();
  list_.clearSyncFailures();
  EXPECT_EQ(notified, 3);
}

TEST_F(SyncFailureListTest, ASubscriptionEndsWithItsScopeAndMayOutliveTheList) {
  int notified = 0;
  {
    auto watching = list_.subscribeSyncFailures([&](const auto&) { ++notified; });
    list_.recordSyncFailure("routines", rowWithId(std::string("a")), error("x"));
  }
  list_.clearSyncFailures();
  EXPECT_EQ(notified, 1);

  auto list = std::make_unique<SyncFailureList>();
  auto outliving = list->subscribeSyncFailures([&](const auto&) { ++notified; });
  list.reset();
  outliving.cancel();
  EXPECT_EQ(notified, 1);
}

TEST_F(SyncFailureListTest, KeepsTheNewestFiftyAndNamesRowsWithoutTextIds) {
  // Ids 0 to 54 go in and 0 to 4 are trimmed, leaving 5 to 54. The entry from "profiles" then
  // pushes out 5, so the front is 6.
  for (int i = 0; i < 55; ++i) {
    list_.recordSyncFailure("exercises", rowWithId(std::to_string(i)), std::string("plain text"));
  }
  // An integer id is not text, so the entry is filed under "(unknown)".
  list_.recordSyncFailure("profiles", rowWithId(std::int64_t{7}), 42.0);
  const auto failures = list_.getSyncFailures();
  ASSERT_EQ(failures.size(), 50u);
  EXPECT_EQ(failures.front().rowId, "6");
  EXPECT_EQ(failures.back().rowId, "(unknown)");
  EXPECT_EQ(failures.back().message, "42");
}

TEST_F(SyncFailureListTest, RetractKeepsOnlyRowsStillPendingInThatTable) {
  list_.recordSyncFailure("routines", rowWithId(std::string("kept")), error("x"));
  list_.recordSyncFailure("routines", rowWithId(std::string("done")), error("x"));
  // The same row id in another table must survive the retraction for "routines".
  list_.recordSyncFailure("exercises", rowWithId(std::string("done")), error("x"));
  int notified = 0;
  auto subscription = list_.subscribeSyncFailures([&](const auto&) { ++notified; });
  list_.retractSyncFailures("routines", {"kept"});
  // The repeated call finds nothing left to drop, so it must not notify.
  list_.retractSyncFailures("routines", {"kept"});
  EXPECT_EQ(notified, 1);
  const auto failures = list_.getSyncFailures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].rowId, "kept");
  EXPECT_EQ(failures[1].table, "exercises");
  list_.removeSyncFailure("exercises", "done");
  EXPECT_EQ(list_.getSyncFailures().size(), 1u);
}

}  // namespace
}  // namespace kovra::sync
