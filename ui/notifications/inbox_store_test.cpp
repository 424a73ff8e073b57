/*
 * Exercises the merge function on plain vectors, then one store over the fixture's database,
 * checking both the state in memory and the rows in the table. run() takes a task to its end
 * before the next line, so those steps happen strictly in order. The wipe tests instead spawn
 * tasks detached to let them overlap a wipe, and need settle() before the outcome can be read.
 */
#include "ui/notifications/inbox_store.h"

#include <gtest/gtest.h>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "src/lib/db/inbox_store.h"
#include "src/lib/db/mirror_test_fixture.h"

namespace kovra::ui::notifications {
namespace {

using std::chrono::milliseconds;

// A fixed instant; entries are ordered by millisecond offsets from it, not by the clock.
const async::TimeMs kT0{milliseconds(1'750'000'000'000)};

InboxEntry entry(std::string id, async::TimeMs at, std::string type = "client_inactive") {
  return InboxEntry{std::move(id), std::move(type), {{"clientName", "Ann"}}, at, std::nullopt};
}

std::vector<std::string> idsOf(const std::vector<InboxEntry>& entries) {
  std::vector<std::string> ids;
  for (const auto& e : entries)
    ids.push_back(e.id);
  return ids;
}

// 200 existing entries plus two incoming make 202, so two must go: "older", being 1 ms behind, and
// then "old-199", the last of those tied at kT0. An incoming entry sorts ahead of existing ones of
// the same time, which puts "new" in front.
TEST(InboxMergeTest, TheCapKeepsTheNewestAndAmongEqualTimesTheIncoming) {
  std::vector<InboxEntry> existing;
  for (int i = 0; i < 200; ++i)
    existing.push_back(entry("old-" + std::to_string(i), kT0));
  const auto merged =
      mergeEntries(existing, {entry("new", kT0), entry("older", kT0 - milliseconds(1))});
  ASSERT_EQ(merged.size(), kInboxCap);
  EXPECT_EQ(merged.front().id, "new");
  EXPECT_EQ(merged.back().id, "old-198") << "the last existing entry of the same time gives way";
  EXPECT_EQ(std::count_if(merged.begin(), merged.end(),
                          [](const InboxEntry& e) { return e.id == "older"; }),
            0);
}

TEST(InboxMergeTest, AnIncomingEntryReplacesItsIdButAReadOneStaysRead) {
  auto read = entry("a", kT0);
  read.readAt = kT0 + milliseconds(5);
  // The repeat carries no readAt, so the merged entry has to take its data from the incoming side
  // and its read time from the existing one.
  auto again = entry("a", kT0 + milliseconds(1));
  again.data = {{"clientName", "Bo"}};
  const auto merged = mergeEntries({read, entry("b", kT0 - milliseconds(1))}, {again});
  ASSERT_EQ(idsOf(merged), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(merged[0].data["clientName"], "Bo");
  EXPECT_EQ(merged[0].readAt, read.readAt);
}

// A receive run on its own, its answer (whether to announce it) unused.
async::Task<void> withoutAnswer(async::Task<bool> receiving) {
  co_await std::move(receiving);
}

// The store is a member, so it is built over db_ before the constructor body runs bootstrap().
class InboxStoreTest : public db::MirrorTest {
 protected:
  InboxStoreTest() { EXPECT_TRUE(bootstrap()); }
  // A failed ASSERT here returns from settle() only; the calling test carries on.
  void settle() { ASSERT_TRUE(async::testing::runUntilSettled(clock_, std::chrono::seconds(10))); }
  std::int64_t storedRows() { return count("SELECT COUNT(*) FROM notification_inbox"); }

  InboxStore inbox_{db_};
};

TEST_F(InboxStoreTest, ReceivingStoresAndCountsAndAnotherUsersArrivalIsRefused) {
  // Dated 1 ms before now, so the second arrival, which gets the clock's current time, sorts ahead
  // of it and n1 ends up at index 1.
  run(inbox_.receive("trainer-a", "client_inactive", {{"days", 8}}, {},
                     ArrivalDetails{"n1", clock_.wallNow() - milliseconds(1)}));
  run(inbox_.receive("trainer-a", "client_hard_rating", nlohmann::json::object()));
  // The first receive made trainer-a the owner, so this one adds neither an entry nor a row.
  run(inbox_.receive("trainer-b", "client_hard_rating", nlohmann::json::object()));
  const auto& state = inbox_.state();
  EXPECT_EQ(state.ownerId, "trainer-a");
  ASSERT_EQ(state.entries.size(), 2u);
  EXPECT_EQ(state.unreadCount, 2);
  EXPECT_EQ(state.entries[1].id, "n1");
  EXPECT_FALSE(state.entries[0].id.empty()) << "no id given: a random one";
  EXPECT_EQ(state.entries[0].receivedAt, clock_.wallNow());
  EXPECT_EQ(storedRows(), 2);
}

TEST_F(InboxStoreTest, AStaleListenerStoresNothing) {
  run(inbox_.receive("trainer-a", "client_inactive", {}, [] { return false; }));
  EXPECT_TRUE(inbox_.state().entries.empty());
  EXPECT_EQ(storedRows(), 0);
}

TEST_F(InboxStoreTest, LoadReadsTheUsersStoredEntriesAndANewOwnerStartsEmpty) {
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"n1", kT0}));
  // A second store has nothing in memory, so what it shows after load() must come from the table.
  InboxStore other{db_};
  run(other.load("trainer-a"));
  EXPECT_EQ(idsOf(other.state().entries), std::vector<std::string>{"n1"});
  EXPECT_EQ(other.state().unreadCount, 1);
  // Unlike receive(), load() for another user takes the inbox over.
  run(other.load("trainer-b"));
  EXPECT_TRUE(other.state().entries.empty());
  EXPECT_EQ(other.state().ownerId, "trainer-b");
}

TEST_F(InboxStoreTest, MarkingReadReachesTheMirrorAndSurvivesHearingItAgain) {
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"n1", kT0}));
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"n2", kT0}));
  run(inbox_.markRead("trainer-a", "n1"));
  EXPECT_EQ(inbox_.state().unreadCount, 1);
  // Both repeats of n1, by backfill and then live, arrive without a read time. The unread count
  // must stay at 1, which is n2.
  run(inbox_.backfill("trainer-a", {entry("n1", kT0)}));
  EXPECT_EQ(inbox_.state().unreadCount, 1);
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"n1", kT0}));
  EXPECT_EQ(inbox_.state().unreadCount, 1);
  run(inbox_.markAllRead("trainer-a"));
  EXPECT_EQ(inbox_.state().unreadCount, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox WHERE read_at IS NULL"), 0);
}

TEST_F(InboxStoreTest, BackfillAddsOnlyWhatIsNewAndMovesTheCursorForwardOnly) {
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"live", kT0}));
  // "live" is stored already, so only "missed" adds a row. The entries go in oldest first and the
  // state lists them newest first.
  run(inbox_.backfill("trainer-a", {entry("missed", kT0 - milliseconds(10)), entry("live", kT0)},
                      {}, kT0));
  EXPECT_EQ(idsOf(inbox_.state().entries), (std::vector<std::string>{"live", "missed"}));
  EXPECT_EQ(storedRows(), 2);
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), kT0);
  // An earlier cursor, even with no entries, must not pull the saved one back from kT0.
  run(inbox_.backfill("trainer-a", {}, {}, kT0 - milliseconds(1000)));
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), kT0);
}

TEST_F(InboxStoreTest, AnArrivalDuringTheWipeIsNotKeptForTheNextUser) {
  // Both detached receives read this flag by reference, so it has to outlive them; settle() ends
  // them before the test returns.
  bool listening = true;
  run(inbox_.receive("trainer-a", "client_inactive", {}, {}, ArrivalDetails{"before", kT0}));
  // One arrival already on its way to the mirror, one arriving while the wipe runs.
  async::spawnDetached(withoutAnswer(inbox_.receive(
      "trainer-a", "client_inactive", {}, [&] { return listening; },
      ArrivalDetails{"in-flight", kT0})));
  auto wiping = inbox_.wipe();
  // Turned off once the wipe has begun, as a sign-out would: a currency test asked from here on
  // answers false for both arrivals.
  listening = false;
  async::spawnDetached(withoutAnswer(inbox_.receive(
      "trainer-a", "client_inactive", {}, [&] { return listening; },
      ArrivalDetails{"during", kT0})));
  // The state is already empty when wipe() returns, before the database work has settled.
  EXPECT_TRUE(inbox_.state().entries.empty());
  settle();
  ASSERT_TRUE(wiping.settled());
  EXPECT_TRUE(inbox_.state().entries.empty());
  EXPECT_EQ(inbox_.state().ownerId, std::nullopt);
  EXPECT_EQ(storedRows(), 0);

  run(inbox_.load("trainer-b"));
  EXPECT_TRUE(inbox_.state().entries.empty());
}

TEST_F(InboxStoreTest, ABackfillStraddlingAWipeLeavesNoRowsAndNoCursor) {
  // No currency test is given, so nothing but the wipe itself can keep this backfill's row and
  // cursor from remaining.
  async::spawnDetached(inbox_.backfill("trainer-a", {entry("m1", kT0)}, {}, kT0));
  auto wiping = inbox_.wipe();
  settle();
  ASSERT_TRUE(wiping.settled());
  EXPECT_EQ(storedRows(), 0);
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), std::nullopt);
  EXPECT_TRUE(inbox_.state().entries.empty());
}

}  // namespace
}  // namespace kovra::ui::notifications
