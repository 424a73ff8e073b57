// Notifications and sync status against the local backend instance of this
// test run: a client of a fresh trainer finishes a workout day and the
// trainer's listener brings it into the inbox; a routine the server refuses
// shows in the status model and is retried once fixed, or discarded.

#include <glib.h>
#include <gtest/gtest.h>

#include "backend/api/sync_api.h"
#include "backend/backend_client.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/glib_scheduler.h"
#include "base/async/testing/run_until.h"
#include "i18n/catalogs.h"
#include "local-backend/tests/test_backend.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/syncService/sync_service.h"
#include "tests/support/temp_directory.h"
#include "ui/notifications/notification_center.h"
#include "ui/notifications/notification_text.h"
#include "ui/sync_status/sync_status_text.h"
#include "ui/sync_status/sync_store.h"

namespace kovra::ui {
namespace {

namespace lb = localbackend::testing;
using namespace std::chrono_literals;
using async::testing::runUntil;
using nlohmann::json;

// Runs the notification listener and the sync status store over a migrated local database and a
// real test backend. SetUp prepares the database and signs a new trainer up and in, so a test
// starts with a session and its own trainerId_. The first test writes on the server and waits for
// the listener to fill the inbox, while the second writes rows locally and pushes them through
// service_. Both poll with runUntil or settle, because replies and store updates arrive some time
// after the call that causes them. Locals handed to a listener or store by reference are declared
// before it, so they outlive it.
class NotificationsAgainstTheBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // The migrations are registered before initializeDatabase runs, under the same database name
    // that exec and count use.
    sql_.addMigrations("sqlite:vantelo.db", native::migrationList());
    ASSERT_TRUE(run(bootstrap_.initializeDatabase()));
    const std::string email = lb::uniqueEmail("notify-trainer");
    json metadata = {{"full_name", "Notify Trainer"}, {"role", "trainer"}};
    // The sign-up answers with a value only when it failed, so an empty answer is success here.
    ASSERT_FALSE(run(client_->auth().signUp(email, "long-enough-pw", metadata)).has_value());
    const auto session = run(client_->auth().signInWithPassword(email, "long-enough-pw"));
    ASSERT_TRUE(session.ok());
    trainerId_ = session.data->user.id;
  }
  // Stops the service while the database, client and connectivity source it was built on still
  // exist, since members are destroyed only after TearDown.
  void TearDown() override { service_.stop(); }

  // Blocks until the task is done and returns its result. It sets no time limit, so the longer
  // waits of the tests go through settle.
  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  void exec(const std::string& sql, native::sql::SqlValues values = {}) {
    run(sql_.execute("sqlite:vantelo.db", sql, std::move(values)));
  }
  // Reads the first column of the first row. The statement has to return at least one row, as
  // COUNT(*) does even for an empty table, because at(0) throws otherwise.
  std::int64_t count(const std::string& sql, native::sql::SqlValues values = {}) {
    return db::fromSql<std::int64_t>(
        run(sql_.select("sqlite:vantelo.db", sql, std::move(values))).at(0).at(0));
  }
  // The table name is joined into the text because a bound parameter cannot stand for an
  // identifier; the id is bound as $1.
  bool onServer(const std::string& table, const std::string& id) {
    return lb::adminSql("SELECT 1 FROM public." + table + " WHERE id = $1", {id}).rowCount() > 0;
  }
  // Returns false after 60 seconds instead of failing the test itself, so callers wrap it in
  // ASSERT_TRUE.
  bool settle(async::Promise<void> done) {
    return runUntil([&] { return done.settled(); }, 60s);
  }
  template <class T>
  bool settle(async::Task<T> task) {
    // The wrapper drops the result, which turns a task of any type into the Promise<void> the
    // other overload polls. The task is passed as an argument and not captured: arguments are
    // moved into the coroutine frame, while captures would be gone with the temporary lambda.
    return settle(async::share([](async::Task<T> inner) -> async::Task<void> {
      co_await std::move(inner);
    }(std::move(task))));
  }

  // The order of the members matters. Later ones are built from earlier ones, such as service_
  // from database_, client_ and connectivity_, and they are destroyed in reverse.
  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  kovra::testing::TempDirectory directory_;
  native::sql::SqlService sql_{directory_.path()};
  db::Database database_{sql_};
  db::DatabaseBootstrap bootstrap_{database_};
  std::unique_ptr<backend::BackendClient> client_ = backend::BackendClient::createMain(
      backend::BackendSettings{lb::TestInstance::get().url, lb::TestInstance::get().anonKey},
      std::make_unique<backend::MemorySessionStorage>());
  backend::ConnectivitySource connectivity_;
  sync_service::SyncService service_{database_, *client_, connectivity_};
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  std::string trainerId_;
};

TEST_F(NotificationsAgainstTheBackend, AClientsFinishedWorkoutReachesTheTrainersInbox) {
  // A client of this trainer with a one-exercise day of an active routine.
  lb::BackendClient http;
  const std::string clientEmail = lb::uniqueEmail("notify-client");
  ASSERT_EQ(
      http.post("/auth/v1/signup", {{"email", clientEmail},
                                    {"password", "long-enough-pw"},
                                    {"data", {{"full_name", "Nora Client"}, {"role", "client"}}}})
          .status,
      200);
  const auto clientSession = http.signIn(clientEmail, "long-enough-pw");
  // The relation is written as already accepted, before the listener starts. That makes it the one
  // notification which only the first backfill can bring.
  lb::adminSql(
      "INSERT INTO professional_clients (professional_id, client_id, status, accepted_at) "
      "VALUES ($1, $2, 'active', now())",
      {trainerId_, clientSession.userId});
  const std::string routineId = db::generateId();
  const std::string dayId = db::generateId();
  const std::string exerciseId = db::generateId();
  lb::adminSql(
      "INSERT INTO routines (id, trainer_id, client_id, name, is_active) "
      "VALUES ($1, $2, $3, 'Spring Block', true)",
      {routineId, trainerId_, clientSession.userId});
  // Weekday 1 is what the announcement below shows as Monday.
  lb::adminSql(
      "INSERT INTO routine_days (id, routine_id, day_name, weekday) VALUES ($1, $2, 'Leg day', 1)",
      {dayId, routineId});
  lb::adminSql("INSERT INTO exercises (id, routine_day_id, name) VALUES ($1, $2, 'Squat')",
               {exerciseId, dayId});

  // Stands in for the desktop: each announcement is kept as "title|body" for the checks below.
  std::vector<std::string> desktop;
  int joins = 0;
  notifications::InboxStore inbox{database_};
  auto channels = notifications::realtimeChannelsOf(*client_);
  notifications::NotificationListener listener{notifications::ListenerServices{
      [this]() -> async::Task<void> {
        const auto session = co_await client_->auth().getSession();
        // The realtime connection gets the token of the current session; without a session it is
        // left as it is.
        if (session)
          client_->realtime()->setAuth(session->accessToken);
      },
      [&](const std::string& name, std::function<void(const json&)> onNotification,
          std::function<void()> onSubscribed) {
        // Counts the join and then passes it on, so the listener still learns that it is
        // subscribed. onSubscribed is captured by value because this callback may run after the
        // enclosing call has returned.
        return channels(name, std::move(onNotification), [&joins, onSubscribed] {
          ++joins;
          onSubscribed();
        });
      },
      [this](std::string userId, std::string since) {
        return backend::fetchNotificationsSince(*client_, std::move(userId), std::move(since));
      },
      inbox,
      [&](const std::string& title, const std::string& body) {
        desktop.push_back(title + "|" + body);
      },
      texts_}};
  listener.start(trainerId_);
  // The first join's backfill brings the accepted invitation from before.
  ASSERT_TRUE(runUntil([&] { return inbox.state().unreadCount == 1; }, 30s));
  EXPECT_EQ(inbox.state().entries.at(0).type, "client_accepted_invite");
  EXPECT_TRUE(desktop.empty()) << "what the backfill brings is not announced";

  // Posted with the client's own token, not through the admin connection. The day has a single
  // exercise, so this one log completes it.
  const auto logged = http.post("/rest/v1/exercise_logs",
                                {{"client_id", clientSession.userId},
                                 {"exercise_id", exerciseId},
                                 {"difficulty_level", "medium"},
                                 {"sets_completed", 3}},
                                clientSession.accessToken);
  ASSERT_EQ(logged.status, 201) << logged.body;

  // The announcement and the unread count are awaited separately, so the test does not depend on
  // which comes first.
  ASSERT_TRUE(runUntil([&] { return !desktop.empty(); }, 30s));
  EXPECT_EQ(desktop[0], "Workout completed|Nora Client completed Spring Block - Leg day · Monday");
  ASSERT_TRUE(runUntil([&] { return inbox.state().unreadCount == 2; }, 30s));
  // The newest entry stands first: the workout has taken index 0 from the accepted invitation.
  const auto& entry = inbox.state().entries.at(0);
  EXPECT_EQ(entry.type, "client_completed_workout");
  EXPECT_EQ(notifications::notificationRoute(entry.type, entry.data),
            "/clients/" + clientSession.userId);
  // The entry is also stored in the local table, once, and not just held in the store's state.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox WHERE id = ?", {entry.id}), 1);

  // After a reconnection the backfill finds it again and adds nothing.
  ASSERT_EQ(http.control("POST", "/_kovra/realtime/drop").status, 200);
  // The first subscription has already counted one join, so a value above 1 shows that the channel
  // was joined again after the drop.
  ASSERT_TRUE(runUntil([&] { return joins > 1; }, 60s));
  const auto cursor = entry.receivedAt;
  // The cursor has to rest at the newest entry's time. The checks after it then find two entries,
  // two rows and still one announcement, so nothing was taken in twice.
  ASSERT_TRUE(runUntil([&] { return run(inbox.backfillCursor(trainerId_)) == cursor; }, 30s));
  EXPECT_EQ(inbox.state().entries.size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox"), 2);
  EXPECT_EQ(desktop.size(), 1u);
  listener.stop();
}

TEST_F(NotificationsAgainstTheBackend, ARefusedRoutineIsListedRetriedOnceFixedOrDiscarded) {
  int reloads = 0;
  sync_status::syncStore store{
      sync_status::SyncStoreServices{database_, service_.failures(),
                                     [this](sync::SyncEngine::Listener listener) {
                                       // The store follows the engine's events through this
                                       // subscription.
                                       return service_.engine().subscribe(std::move(listener));
                                     },
                                     [this]() -> async::Task<void> { co_await service_.sync(); },
                                     [&]() -> async::Task<void> {
                                       ++reloads;
                                       co_return;
                                     }}};
  // Assigned to someone who is nobody's client here: the server refuses it.
  const std::string stranger(
      lb::adminSql("SELECT id::text FROM profiles WHERE role = 'client' LIMIT 1").value(0, 0));
  // Writes the routine only to the local database. pending_sync = 1 marks it for the next sync,
  // and the id is bound twice, as the key and as part of the name.
  auto addRefusedRoutine = [&](const std::string& id) {
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, created_at, updated_at, "
        "pending_sync) VALUES (?, ?, ?, 'Routine ' || ?, 1700000000, 1700000000, 1)",
        {id, trainerId_, stranger, id});
  };
  const std::string fixedLater = db::generateId();
  addRefusedRoutine(fixedLater);
  ASSERT_TRUE(settle(service_.sync()));
  // The sync has settled, but the store may hear of the failure later, hence a second wait.
  ASSERT_TRUE(runUntil([&] { return !store.state().failures.empty(); }, 30s));
  EXPECT_EQ(sync_status::problemRows(store.state().deadLettered, store.state().failures),
            (std::vector<sync_status::ProblemRow>{{"routines", fixedLater, false}}));
  EXPECT_FALSE(onServer("routines", fixedLater));

  // Clearing the client removes the reason for the refusal. The change is local, and retryFailures
  // brings it to the server.
  exec("UPDATE routines SET client_id = NULL WHERE id = ?", {fixedLater});
  ASSERT_TRUE(settle(store.retryFailures()));
  EXPECT_TRUE(onServer("routines", fixedLater));
  ASSERT_TRUE(runUntil([&] { return store.state().failures.empty(); }, 30s));

  const std::string discarded = db::generateId();
  addRefusedRoutine(discarded);
  ASSERT_TRUE(settle(service_.sync()));
  ASSERT_TRUE(runUntil([&] { return !store.state().failures.empty(); }, 30s));
  // Discarding removes more than the entry in the list: the local row is deleted too, and the
  // server never had it.
  ASSERT_TRUE(settle(store.discardFailure("routines", discarded)));
  EXPECT_TRUE(store.state().failures.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ?", {discarded}), 0);
  EXPECT_FALSE(onServer("routines", discarded));
  // One reload for the whole test, although it runs two syncs, a retry and a discard.
  EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace kovra::ui
