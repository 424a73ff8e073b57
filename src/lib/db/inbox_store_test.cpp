/*
 * Exercises the notification inbox against a real SQLite database: the cap of 200 rows per user,
 * list order, deduplication in a backfill, read marks, the backfill cursor and clearing. The
 * fixture migrates the database before a test body starts, and run drives a store call to its end.
 * Results are then read back through the store, through raw SQL counts, or from the recorded
 * statements and log lines. Tests pass explicit times, so ties and late arrivals are set up on
 * purpose instead of depending on the clock.
 */
#include "src/lib/db/inbox_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/lib/db/mirror_test_fixture.h"

namespace kovra::db {
namespace {

using std::chrono::milliseconds;

TimeMs at(std::int64_t ms) {
  return TimeMs(milliseconds(ms));
}

class InboxTest : public MirrorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bootstrap()); }

  NewInboxNotification note(std::string id, std::string user, std::int64_t receivedMs) {
    return {std::move(id), std::move(user), "client_completed_workout",
            nlohmann::json{{"client_name", "Ana"}}, at(receivedMs)};
  }
  // Keeps the order of the listing, so comparing the whole vector checks sorting as well as
  // membership.
  std::vector<std::string> ids(const std::string& user) {
    std::vector<std::string> out;
    for (const auto& n : run(listInboxNotifications(db_, user)))
      out.push_back(n.id);
    return out;
  }
};

TEST_F(InboxTest, TheTwoHundredAndFirstRowPushesOutTheFirstInsertedOfTheOldest) {
  // Two rows share the oldest time; the one inserted first must go.
  run(insertInboxNotification(db_, note("oldest-first", "u1", 1000)));
  run(insertInboxNotification(db_, note("oldest-second", "u1", 1000)));
  // The 198 rows join the two at 1000 to make exactly 200, which fills the inbox without
  // overflowing it. Their times run from 2000 to 2197, so the tied pair stays the oldest.
  for (int i = 0; i < 198; ++i) {
    run(insertInboxNotification(db_, note("n" + std::to_string(i), "u1", 2000 + i)));
  }
  // At time 1 this row is older than anything u1 has. It would be the first to go if the trim
  // looked across users.
  run(insertInboxNotification(db_, note("other-user", "u2", 1)));
  ASSERT_EQ(ids("u1").size(), 200u);

  // Row 201 for u1 forces out one row. The list is newest first, so the survivor of the tied pair
  // must be at the back.
  run(insertInboxNotification(db_, note("newest", "u1", 9000)));
  const auto kept = ids("u1");
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front(), "newest");
  EXPECT_EQ(kept.back(), "oldest-second");
  EXPECT_EQ(ids("u2"), std::vector<std::string>{"other-user"});
}

TEST_F(InboxTest, EqualTimesListLatestInsertedFirst) {
  // The tied rows a and b show that insertion order breaks ties. Row c is inserted last but has
  // the earliest time, so it shows that time is compared before insertion order.
  run(insertInboxNotification(db_, note("a", "u1", 5000)));
  run(insertInboxNotification(db_, note("b", "u1", 5000)));
  run(insertInboxNotification(db_, note("c", "u1", 4000)));
  EXPECT_EQ(ids("u1"), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(InboxTest, BackfillReturnsOnlyTheNewIds) {
  // The bootstrap has already sent statements, so the check compares against this baseline: an
  // empty backfill must reach the database with nothing.
  const auto sentBefore = sql_.statements.size();
  EXPECT_TRUE(run(insertBackfilledInboxNotifications(db_, "u1", {})).empty());
  EXPECT_EQ(sql_.statements.size(), sentBefore);
  run(insertInboxNotification(db_, note("known", "u1", 1000)));
  // The known id sits between two fresh ones and carries a different time, 3000 instead of 1000.
  // The result must skip it, keep the input order, and leave the stored time alone.
  const auto inserted = run(insertBackfilledInboxNotifications(
      db_, "u1",
      {note("fresh-1", "u1", 2000), note("known", "u1", 3000), note("fresh-2", "u1", 4000)}));
  EXPECT_EQ(inserted, (std::vector<std::string>{"fresh-1", "fresh-2"}));
  // The duplicate was ignored, not updated.
  EXPECT_EQ(run(listInboxNotifications(db_, "u1")).back().receivedAt, at(1000));
}

TEST_F(InboxTest, ALargeBackfillGoesInBatchesNotRowByRow) {
  // Stored beforehand so that the n7 in the batch below is a duplicate of an existing row.
  run(insertInboxNotification(db_, note("n7", "u1", 7)));
  std::vector<NewInboxNotification> notes;
  for (int i = 0; i < 400; ++i)
    notes.push_back(note("n" + std::to_string(i), "u1", 1000 + i));
  // Repeats an id within the same call, which is a different case from n7: neither copy is in the
  // table when the backfill starts.
  notes.push_back(note("n3", "u1", 5));
  const auto sentBefore = sql_.statements.size();
  const auto inserted = run(insertBackfilledInboxNotifications(db_, "u1", notes));
  // 401 notes less n7 and the second n3 leave 399. The ids report what was inserted, not what
  // outlived the trim: n0 is listed although its time of 1000 puts it outside the newest 200.
  ASSERT_EQ(inserted.size(), 399u) << "n7 was there, n3 came twice";
  EXPECT_EQ(inserted.front(), "n0");
  EXPECT_EQ(std::count(inserted.begin(), inserted.end(), "n7"), 0);
  EXPECT_EQ(std::count(inserted.begin(), inserted.end(), "n3"), 1);
  EXPECT_LE(sql_.statements.size() - sentBefore, 5u) << "three inserts and a trim";
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox WHERE user_id = 'u1'"), INBOX_CAP);
}

TEST_F(InboxTest, DataThatIsNotAnObjectListsAsAnEmptyObject) {
  for (const auto& [id, data] : std::vector<std::pair<std::string, std::string>>{
           {"array", "[1,2]"}, {"scalar", "7"}, {"broken", "{not json"}, {"object", "{\"a\":1}"}}) {
    // Raw SQL is needed because note builds its data as a json object, while these rows must hold
    // arrays, scalars and malformed text.
    exec(
        "INSERT INTO notification_inbox (id, user_id, type, data, received_at) VALUES (?, 'u1', "
        "'t', ?, 1)",
        {id, data});
  }
  for (const auto& notification : run(listInboxNotifications(db_, "u1"))) {
    ASSERT_TRUE(notification.data.is_object()) << notification.id;
    // For the three unusable rows both sides are true, and for "object" both are false, so its
    // content must survive.
    EXPECT_EQ(notification.data.empty(), notification.id != "object") << notification.id;
  }
}

TEST_F(InboxTest, ReadMarksTouchOnlyUnreadRowsOfTheUser) {
  run(insertInboxNotification(db_, note("a", "u1", 1000)));
  run(insertInboxNotification(db_, note("b", "u1", 2000)));
  run(insertInboxNotification(db_, note("c", "u2", 3000)));
  run(markInboxNotificationRead(db_, "u1", "a", at(10)));
  // The second mark comes after the row is already read, so the first time, 10, must stay.
  run(markInboxNotificationRead(db_, "u1", "a", at(20)));
  // Only b is still unread for u1 here. In the newest-first list below, b is at index 0 with time
  // 30 and a is at index 1 with time 10.
  run(markAllInboxNotificationsRead(db_, "u1", at(30)));
  const auto list = run(listInboxNotifications(db_, "u1"));
  EXPECT_EQ(list[1].readAt, at(10));
  EXPECT_EQ(list[0].readAt, at(30));
  EXPECT_EQ(run(listInboxNotifications(db_, "u2"))[0].readAt, std::nullopt);
  run(deleteInboxNotification(db_, "u1", "b"));
  EXPECT_EQ(ids("u1"), std::vector<std::string>{"a"});
}

TEST_F(InboxTest, TheCursorNeverMovesBack) {
  EXPECT_EQ(run(getBackfillCursor(db_, "u1")), std::nullopt);
  run(advanceBackfillCursor(db_, "u1", at(5000)));
  // 3000 lies before the stored 5000 and must be ignored without an error; the later 7000 is
  // accepted.
  run(advanceBackfillCursor(db_, "u1", at(3000)));
  EXPECT_EQ(run(getBackfillCursor(db_, "u1")), at(5000));
  run(advanceBackfillCursor(db_, "u1", at(7000)));
  EXPECT_EQ(run(getBackfillCursor(db_, "u1")), at(7000));
  run(deleteBackfillCursor(db_, "u1"));
  EXPECT_EQ(run(getBackfillCursor(db_, "u1")), std::nullopt);
}

TEST_F(InboxTest, ClearingWipesEveryUserAndEveryCursorEvenWhenTheFirstStepFails) {
  run(insertInboxNotification(db_, note("a", "u1", 1)));
  run(advanceBackfillCursor(db_, "u1", at(5)));
  run(clearNotificationInbox(db_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_backfill_cursor"), 0);

  // The cursor is set again because the first clear removed it; otherwise the final count of 0
  // would prove nothing.
  run(advanceBackfillCursor(db_, "u1", at(5)));
  // Without its table the inbox delete fails. The clear must log that, still return normally, and
  // go on to wipe the cursors.
  exec("DROP TABLE notification_inbox");
  run(clearNotificationInbox(db_));
  EXPECT_TRUE(logged("[db] clearNotificationInbox failed:"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_backfill_cursor"), 0);
}

TEST_F(InboxTest, AFailedTrimIsSwallowedBecauseTheRowWasInserted) {
  // The trigger fires for a row about to be deleted, so inserts work and a trim fails as soon as
  // it has something to remove.
  exec(
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON notification_inbox BEGIN SELECT "
      "RAISE(ABORT, 'locked'); END");
  // The first 200 inserts leave nothing to trim. The last one exceeds the cap, its trim is
  // aborted, and all 201 rows remain.
  for (int i = 0; i < 201; ++i) {
    run(insertInboxNotification(db_, note("n" + std::to_string(i), "u1", i)));
  }
  EXPECT_TRUE(logged("[db] insertInboxNotification: trim failed (row was inserted):"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox"), 201);
}

}  // namespace
}  // namespace kovra::db
