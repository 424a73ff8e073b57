/*
 * Drives the listener from start to stop over the fixture's database, with a fake server, a token
 * refresh that only counts, and a desktop that collects "title|body" strings. The fake keeps the
 * callbacks of each join, so a test plays the server by calling them: broadcast() delivers a
 * payload, subscribed() reports a successful join, and `rows` answers the backfill's query. A join
 * does not report success by itself, so no backfill starts until subscribed() is called. The work
 * runs asynchronously, hence settle() between a trigger and its check.
 */
#include "ui/notifications/notification_listener.h"

#include <gtest/gtest.h>

#include "base/async/testing/run_until.h"
#include "base/time/iso8601.h"
#include "i18n/catalogs.h"
#include "src/lib/db/mirror_test_fixture.h"

namespace kovra::ui::notifications {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::minutes;

// The channel as the server would run it: joins, broadcasts and the
// notifications table the backfill reads.
struct FakeServer {
  // Shared by the server's list and the channel, so a test can still read `left` after the channel
  // is destroyed.
  struct Joined {
    std::string name;
    std::function<void(const json&)> onNotification;
    std::function<void()> onSubscribed;
    bool left = false;
  };
  struct Channel final : LiveChannel {
    explicit Channel(std::shared_ptr<Joined> joined) : joined_(std::move(joined)) {}
    // Destroying the channel is how the listener leaves, so this is where leaving becomes visible.
    ~Channel() override { joined_->left = true; }
    std::shared_ptr<Joined> joined_;
  };

  std::shared_ptr<Joined> last() { return joins.empty() ? nullptr : joins.back(); }
  // Goes to the latest join only, and nowhere once that one has been left.
  void broadcast(const json& payload) {
    if (auto joined = last(); joined && !joined->left)
      joined->onNotification(payload);
  }
  // Needs a join to have happened. Calling it again on the same join plays a reconnect.
  void subscribed() { last()->onSubscribed(); }

  std::vector<std::shared_ptr<Joined>> joins;
  // Rows of the notifications table, any order.
  std::vector<json> rows;
  // One entry per query in order, failed ones included, since it is recorded before the failure is
  // decided.
  std::vector<std::string> queriedSince;
  bool failQueries = false;
};

// The same shape serves as a table row and as a broadcast payload. It names no profile_id, which
// the listener accepts.
json row(const std::string& id, const std::string& type, async::TimeMs at,
         json data = {{"clientName", "Ann"}, {"clientId", "c1"}}) {
  return {{"id", id},
          {"type", type},
          {"data", std::move(data)},
          {"created_at", timefmt::formatIso8601(at)}};
}

class NotificationListenerTest : public db::MirrorTest {
 protected:
  NotificationListenerTest() {
    EXPECT_TRUE(bootstrap());
    // Made in the body because it refers to members that must exist first.
    listener_ = listenerOver(inbox_);
  }
  // A window's listener: its own inbox store over the shared mirror.
  std::unique_ptr<NotificationListener> listenerOver(InboxStore& inbox) {
    return std::make_unique<NotificationListener>(ListenerServices{
        [this]() -> async::Task<void> {
          ++tokenRefreshes_;
          co_return;
        },
        [this](const std::string& name, std::function<void(const json&)> onNotification,
               std::function<void()> onSubscribed) -> std::unique_ptr<LiveChannel> {
          auto joined = std::make_shared<FakeServer::Joined>(
              FakeServer::Joined{name, std::move(onNotification), std::move(onSubscribed)});
          // The record is kept here and in the returned channel, whose destructor marks it as
          // left.
          server_.joins.push_back(joined);
          return std::make_unique<FakeServer::Channel>(joined);
        },
        [this](std::string userId, std::string since) -> async::Task<backend::Result<json>> {
          server_.queriedSince.push_back(since);
          // Fails by an unsuccessful result, not by an exception.
          if (server_.failQueries)
            co_return backend::Result<json>::failure(backend::errorWithMessage("offline"));
          const auto from = *timefmt::parseIso8601(since);
          std::vector<json> matching;
          // Only trainer-a has notifications, and a row created exactly at `since` is included.
          for (const auto& r : server_.rows) {
            if (*timefmt::parseIso8601(r["created_at"].get<std::string>()) >= from &&
                userId == "trainer-a")
              matching.push_back(r);
          }
          // Compares the times as text, which relies on formatIso8601 writing strings that sort
          // like the times themselves.
          std::stable_sort(matching.begin(), matching.end(), [](const json& a, const json& b) {
            return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
          });
          // Cut after sorting, so the oldest matches are the ones left out.
          if (matching.size() > 200)
            matching.resize(200);
          co_return backend::Result<json>::success(json(matching));
        },
        inbox,
        [this](const std::string& title, const std::string& body) {
          desktop_.push_back(title + "|" + body);
        },
        texts_});
  }
  void settle() { ASSERT_TRUE(async::testing::runUntilSettled(clock_, std::chrono::seconds(10))); }
  std::int64_t storedRows() { return count("SELECT COUNT(*) FROM notification_inbox"); }
  std::vector<std::string> inboxIds() {
    std::vector<std::string> ids;
    for (const auto& e : inbox_.state().entries)
      ids.push_back(e.id);
    return ids;
  }
  // For the first join of a test only, as it expects exactly one. The first settle() is needed
  // because joining waits for the token refresh, and until then there is no callback to call.
  void startAndJoin() {
    listener_->start("trainer-a");
    settle();
    ASSERT_EQ(server_.joins.size(), 1u);
    server_.subscribed();
    settle();
  }

  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  InboxStore inbox_{db_};
  FakeServer server_;
  int tokenRefreshes_ = 0;
  std::vector<std::string> desktop_;
  // Declared last and so destroyed first: the listener leaves its channel while the inbox and the
  // server it refers to still exist.
  std::unique_ptr<NotificationListener> listener_;
};

TEST_F(NotificationListenerTest, JoinsTheTrainersPrivateChannelOnceAndLeavesOnStop) {
  listener_->start("trainer-a");
  // The repeated start must add neither a join nor a token refresh.
  listener_->start("trainer-a");
  settle();
  ASSERT_EQ(server_.joins.size(), 1u);
  EXPECT_EQ(server_.joins[0]->name, "user:trainer-a");
  EXPECT_EQ(tokenRefreshes_, 1);
  // Another profile replaces the session: the first channel is left before the new one is joined.
  listener_->start("trainer-b");
  settle();
  EXPECT_TRUE(server_.joins[0]->left);
  EXPECT_EQ(server_.last()->name, "user:trainer-b");
  listener_->stop();
  EXPECT_TRUE(server_.last()->left);
  EXPECT_EQ(listener_->listeningFor(), std::nullopt);
}

TEST_F(NotificationListenerTest, ALiveNotificationReachesTheInboxAndTheDesktop) {
  startAndJoin();
  // A minute in the past, so the check on receivedAt tells the server's time from the time of
  // arrival.
  const async::TimeMs at = clock_.wallNow() - minutes(1);
  server_.broadcast(row("n1", "client_completed_workout", at,
                        {{"clientName", "Ann"},
                         {"routineName", "Strength"},
                         {"dayName", "Leg day"},
                         {"weekday", 1},
                         {"clientId", "c1"}}));
  settle();
  EXPECT_EQ(inboxIds(), std::vector<std::string>{"n1"});
  EXPECT_EQ(inbox_.state().entries[0].receivedAt, at);
  EXPECT_EQ(desktop_, std::vector<std::string>{
                          "Workout completed|Ann completed Strength - Leg day · Monday"});
}

// A client's window and the main window both listen; the trainer hears the
// event once, and both inboxes list it.
TEST_F(NotificationListenerTest, EveryWindowHearsAnEventAndTheDesktopShowsItOnce) {
  startAndJoin();
  // Its own memory over the same database, which is all the two windows share.
  InboxStore otherInbox{db_};
  auto otherWindow = listenerOver(otherInbox);
  otherWindow->start("trainer-a");
  settle();
  // Reaches the other window's join, now the latest; the table is empty, so neither backfill
  // delivers anything.
  server_.subscribed();
  settle();
  ASSERT_EQ(server_.joins.size(), 2u);
  const auto event = row("n1", "client_inactive", clock_.wallNow());
  for (const auto& joined : server_.joins)
    joined->onNotification(event);
  settle();
  // Both stores receive n1, but only the one that stored it first answers that it is news.
  EXPECT_EQ(desktop_.size(), 1u);
  EXPECT_EQ(inboxIds(), std::vector<std::string>{"n1"});
  ASSERT_EQ(otherInbox.state().entries.size(), 1u);
  EXPECT_EQ(storedRows(), 1);

  // A second event is news again.
  for (const auto& joined : server_.joins)
    joined->onNotification(row("n2", "client_inactive", clock_.wallNow()));
  settle();
  EXPECT_EQ(desktop_.size(), 2u);
  otherWindow->stop();
}

TEST_F(NotificationListenerTest, UnknownForgedOrForeignMessagesAreDropped) {
  startAndJoin();
  const auto at = clock_.wallNow();
  // In turn: an unknown type, a type that is a number, no type, an array, a bare string, and a
  // known type addressed to another profile. The last one fails on its profile_id.
  const std::vector<json> dropped = {
      row("n1", "client_deleted_account", at),
      {{"id", "n2"}, {"type", 7}, {"data", {{"clientName", "Ann"}}}},
      {{"id", "n3"}, {"data", {{"clientName", "Ann"}}}},
      json::array({"client_inactive"}),
      "client_inactive",
      {{"id", "n4"}, {"type", "client_inactive"}, {"profile_id", "trainer-b"}},
  };
  for (const auto& payload : dropped)
    server_.broadcast(payload);
  settle();
  EXPECT_TRUE(inbox_.state().entries.empty());
  EXPECT_TRUE(desktop_.empty());
  EXPECT_EQ(storedRows(), 0);
}

TEST_F(NotificationListenerTest, APayloadWithoutIdGetsARandomOneAndBadDataBecomesEmpty) {
  startAndJoin();
  // With no id and an unreadable time, the store supplies a random id and the current time. The
  // data is a string, so it becomes an empty object and the desktop text does without a client's
  // name.
  server_.broadcast({{"type", "client_hard_rating"}, {"data", "<b>x</b>"}, {"created_at", "soon"}});
  settle();
  ASSERT_EQ(inbox_.state().entries.size(), 1u);
  EXPECT_EQ(inbox_.state().entries[0].data, json::object());
  EXPECT_EQ(inbox_.state().entries[0].receivedAt, clock_.wallNow());
  EXPECT_EQ(desktop_, std::vector<std::string>{"Hard exercise|A client rated an exercise as hard"});
}

TEST_F(NotificationListenerTest, BackfillAfterAnOfflineGapDeliversEachMissedNotificationOnce) {
  const auto start = clock_.wallNow();
  // 40 days are 960 hours, beyond the 720 that a first backfill reads.
  server_.rows.push_back(row("old", "client_inactive", start - std::chrono::hours(24 * 40)));
  server_.rows.push_back(row("before", "client_inactive", start - minutes(30)));
  startAndJoin();
  EXPECT_EQ(inboxIds(), std::vector<std::string>{"before"}) << "30 days back at most";
  EXPECT_TRUE(desktop_.empty()) << "backfilled notifications are not announced";

  // Live while connected, then the connection drops and more happens meanwhile.
  clock_.advance(minutes(10));
  const auto live = clock_.wallNow();
  // Both in the table and broadcast, so the next backfill meets an entry the inbox already has and
  // must not list it twice.
  server_.rows.push_back(row("live", "client_hard_rating", live));
  server_.broadcast(server_.rows.back());
  settle();
  clock_.advance(minutes(20));
  // The clock now stands at start + 30 minutes, which puts gap-1 at start + 25, after "live" at
  // start + 10 and before gap-2.
  server_.rows.push_back(row("gap-1", "client_hard_rating", clock_.wallNow() - minutes(5)));
  server_.rows.push_back(row("gap-2", "client_completed_workout", clock_.wallNow()));
  server_.rows.push_back(row("gap-unknown", "client_said_hello", clock_.wallNow()));
  server_.subscribed();
  settle();
  EXPECT_EQ(inboxIds(), (std::vector<std::string>{"gap-2", "gap-1", "live", "before"}));
  EXPECT_EQ(storedRows(), 4);
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), clock_.wallNow())
      << "unknown types move the cursor too";
  // The second read starts five minutes before the first one's newest row.
  ASSERT_EQ(server_.queriedSince.size(), 2u);
  // The first backfill left the cursor at "before", start - 30 minutes, and the overlap takes off
  // five more. The live arrival at start + 10 did not move it.
  EXPECT_EQ(server_.queriedSince[1], timefmt::formatIso8601(start - minutes(35)));

  // This read starts at start + 25 minutes and fetches the gap rows once more, yet entries and
  // rows stay at four.
  server_.subscribed();
  settle();
  EXPECT_EQ(inbox_.state().entries.size(), 4u);
  EXPECT_EQ(storedRows(), 4);
}

TEST_F(NotificationListenerTest, OnlyTheNewest200AreFetchedAndTheCursorPassesTheRest) {
  const auto now = clock_.wallNow();
  // n0 is 250 minutes old and n249 one minute. The newest 200 are n50 to n249, so the cursor lands
  // at now - 1 minute and n0 to n49 stay behind it.
  for (int i = 0; i < 250; ++i)
    server_.rows.push_back(row("n" + std::to_string(i), "client_inactive", now - minutes(250 - i)));
  startAndJoin();
  EXPECT_EQ(inbox_.state().entries.size(), 200u);
  EXPECT_EQ(inbox_.state().entries.back().id, "n50");
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), now - minutes(1));
}

TEST_F(NotificationListenerTest, AFailedBackfillKeepsTheCursorAndTriesAgainAtTheNextJoin) {
  server_.rows.push_back(row("n1", "client_inactive", clock_.wallNow()));
  server_.failQueries = true;
  startAndJoin();
  EXPECT_TRUE(inbox_.state().entries.empty());
  // No cursor was saved, so the next join reads the full window again and finds n1.
  EXPECT_EQ(run(inbox_.backfillCursor("trainer-a")), std::nullopt);
  server_.failQueries = false;
  server_.subscribed();
  settle();
  EXPECT_EQ(inboxIds(), std::vector<std::string>{"n1"});
}

TEST_F(NotificationListenerTest, AStoppedListenerDropsWhatItWasWaitingFor) {
  server_.rows.push_back(row("n1", "client_inactive", clock_.wallNow()));
  listener_->start("trainer-a");
  settle();
  server_.subscribed();
  // Stopped with the backfill spawned but not settled; when it resumes, its Run is cancelled and
  // n1 must reach neither the inbox nor the table.
  listener_->stop();
  settle();
  EXPECT_TRUE(inbox_.state().entries.empty());
  EXPECT_EQ(storedRows(), 0);
}

}  // namespace
}  // namespace kovra::ui::notifications
