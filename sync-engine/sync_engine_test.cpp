/*
 * Runs the engine against the in-memory fakes and checks what it sends, clears, counts, logs and
 * reports. A test arranges the fakes, builds an engine from the fixture's config(), triggers
 * cycles and then moves a virtual clock, so timeouts and debounces of minutes take no real time
 * and land on exact milliseconds. The hooks and the logger write into fixture members, which keep
 * growing for the length of a test; loops that build several engines reset the ones they compare.
 * Engines are local to the test body and so are destroyed before the fakes they use.
 */
#include "sync-engine/sync_engine.h"

#include <gtest/gtest.h>

#include "base/async/detached.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "sync-engine/sync_engine_fakes.h"

namespace kovra::sync {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class SyncEngineTest : public ::testing::Test {
 protected:
  // A valid configuration that a test then alters. Settings left alone keep their defaults, which
  // many tests rely on: a 300 s interval, a 5 s user check, a 1 s debounce and a 120 s cycle
  // budget.
  SyncEngineConfig config(bool counting = true) {
    SyncEngineConfig config;
    // The fixture outlives every cycle; the engine need not own its fakes.
    config.supabase = std::shared_ptr<SyncBackend>(std::shared_ptr<void>(), &backend_);
    // The empty owner means that dropping the last copy of the pointer deletes nothing.
    config.connectivity =
        std::shared_ptr<ConnectivityProvider>(std::shared_ptr<void>(), &connectivity_);
    config.localStore = store_.adapter(counting);
    config.pushTables = {recordsTable("routines"), recordsTable("routine_days")};
    config.label = "test-sync";
    // The three levels share one list, so assertions see a line's text and order but not its
    // level.
    config.logger.log = [this](const std::string& line) { lines_.push_back(line); };
    config.logger.warn = config.logger.log;
    config.logger.error = config.logger.log;
    config.hooks.onSyncStart = [this] { ++cyclesStarted_; };
    config.hooks.onPushError = [this](const std::string&, const SqlRow&, const ErrorObject&) {
      ++pushErrors_;
    };
    config.hooks.onRowDeadLetter = [this](const std::string&, const SqlRow& row,
                                          const ErrorObject&) {
      deadLettered_.push_back(FakeStore::rowId(row));
    };
    config.hooks.onPushed = [this](const std::string& table, std::int64_t count) {
      // Recorded as "table:count", for example "profiles:1".
      pushed_.push_back(table + ":" + std::to_string(count));
    };
    return config;
  }

  // Matches the whole line, including the "[test-sync] " prefix that comes from the label.
  bool logged(const std::string& line) const {
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  // For lines whose tail the test does not want to pin down.
  bool loggedPrefix(const std::string& prefix) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
  }
  // Runs the work that is due now without letting time pass.
  void settle() { clock_.advance(0ms); }

  // Must be declared before `useClock_`, which installs it as the current scheduler and, being
  // destroyed first, stops using it while it still exists.
  async::VirtualClock clock_;
  async::ScopedScheduler useClock_{clock_};
  FakeBackend backend_;
  FakeConnectivity connectivity_;
  FakeStore store_;
  std::vector<std::string> lines_;
  int cyclesStarted_ = 0;
  int pushErrors_ = 0;
  std::vector<std::string> deadLettered_;
  std::vector<std::string> pushed_;
};

TEST_F(SyncEngineTest, InvalidSettingsAreRefusedByName) {
  struct Case {
    std::function<void(SyncEngineConfig&)> change;
    std::string message;
  };
  // Each case breaks one setting of an otherwise valid configuration, so the message must name
  // that setting. NaN matters because it compares false with everything: a bare `< 0` check would
  // let it through.
  const std::vector<Case> cases = {
      {[](auto& c) { c.intervalMs = 0; },
       "[test-sync] intervalMs must be a positive number (got 0)"},
      {[](auto& c) { c.userFetchTimeoutMs = -5; },
       "[test-sync] userFetchTimeoutMs must be a positive number (got -5)"},
      {[](auto& c) { c.connectivityDebounceMs = std::nan(""); },
       "[test-sync] connectivityDebounceMs must be >= 0 (got NaN)"},
      {[](auto& c) { c.cycleTimeoutMs = INFINITY; },
       "[test-sync] cycleTimeoutMs must be a positive number (got Infinity)"},
      {[](auto& c) { c.pushTables.clear(); },
       "[test-sync] config must provide at least one pushTable or a pull handler"},
  };
  for (const auto& c : cases) {
    auto broken = config();
    c.change(broken);
    try {
      SyncEngine engine(std::move(broken));
      // Reached when the constructor did not throw.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  auto zeroDebounce = config();
  // Zero is refused for the interval but allowed for the debounce.
  zeroDebounce.connectivityDebounceMs = 0;
  EXPECT_NO_THROW(SyncEngine{std::move(zeroDebounce)});
}

TEST_F(SyncEngineTest, ThreeSyncOnceCallsDuringACycleCauseOneFollowUp) {
  // The user check makes a cycle last 100 ms: the first runs from 0 to 100 ms and the shared
  // follow-up from 100 to 200 ms.
  backend_.userDelay = 100ms;
  SyncEngine engine(config());
  auto first = engine.syncOnce();
  auto a = engine.syncOnce();
  auto b = engine.syncOnce();
  auto c = engine.syncOnce();
  clock_.advance(100ms);
  EXPECT_TRUE(first.settled());
  // The queued calls refer to the follow-up, not to the cycle that was running when they were
  // made.
  EXPECT_FALSE(a.settled());
  // Already 2, because the follow-up starts as soon as the first cycle ends.
  EXPECT_EQ(cyclesStarted_, 2);
  clock_.advance(100ms);
  EXPECT_TRUE(a.settled() && b.settled() && c.settled());
  // Leaves time for a third cycle to show itself if the calls had queued more than one.
  clock_.advance(1s);
  EXPECT_EQ(cyclesStarted_, 2);
  EXPECT_EQ(backend_.userChecks, 2);
}

TEST_F(SyncEngineTest, ATimerTickDuringACycleStartsNothing) {
  backend_.userDelay = 90s;
  auto settings = config();
  settings.intervalMs = 60000;
  // The default limit of 5 s would end the cycle long before the tick at 60 s. The cycle budget of
  // 120 s already leaves room for the 90 s check.
  settings.userFetchTimeoutMs = 10 * 60000;
  SyncEngine engine(std::move(settings));
  engine.start();
  settle();
  EXPECT_EQ(cyclesStarted_, 1);
  clock_.advance(60s);  // a tick while the first cycle waits for the user check
  EXPECT_EQ(cyclesStarted_, 1);
  // The clock now stands at 119 s. Had the tick at 60 s queued a follow-up, it would have started
  // at 90 s and the count would be 2.
  clock_.advance(59s);  // the first cycle ended at 90 s
  EXPECT_EQ(cyclesStarted_, 1);
  EXPECT_FALSE(engine.getState().isSyncing);
  clock_.advance(1s);  // the tick at 120 s finds no cycle and starts one
  EXPECT_EQ(cyclesStarted_, 2);
}

TEST_F(SyncEngineTest, TwoOnlineReportsInsideTheDebounceStartOneCycle) {
  SyncEngine engine(config());
  engine.start();
  settle();
  // start() runs a cycle of its own, so the later counts are taken relative to this one.
  const int afterStart = cyclesStarted_;
  connectivity_.report({true, true});
  clock_.advance(500ms);
  // Unknown reachability counts as online. This second report restarts the wait, moving the cycle
  // from 1000 ms to 1500 ms.
  connectivity_.report({true, std::nullopt});
  // Reaches 1499 ms, one short of the restarted debounce.
  clock_.advance(999ms);
  EXPECT_EQ(cyclesStarted_, afterStart);
  clock_.advance(1ms);
  EXPECT_EQ(cyclesStarted_, afterStart + 1);
  EXPECT_TRUE(logged("[test-sync] connectivity restored (debounced 1000ms), syncing"));
  // An offline report neither syncs nor cancels.
  connectivity_.report({false, std::nullopt});
  // Five times the debounce, yet far from the next interval tick at 300 s.
  clock_.advance(5s);
  EXPECT_EQ(cyclesStarted_, afterStart + 1);
}

TEST_F(SyncEngineTest, AUserCheckSlowerThanItsLimitFailsTheCycle) {
  // One second over the default limit of 5000 ms.
  backend_.userDelay = 6s;
  SyncEngine engine(config());
  auto done = engine.syncOnce();
  clock_.advance(5s);
  // The promise settles normally even though the cycle failed; the failure is found in lastError.
  ASSERT_TRUE(done.settled());
  const auto state = engine.getState();
  ASSERT_TRUE(state.lastError);
  EXPECT_EQ(kovra::log::describe(state.lastError),
            "[sync] supabase.auth.getUser timed out after 5000ms");
  // Stays empty because no cycle has succeeded yet.
  EXPECT_FALSE(state.lastSyncAt.has_value());
  EXPECT_FALSE(state.isSyncing);
  EXPECT_TRUE(loggedPrefix("[test-sync] sync failed: [sync] supabase.auth.getUser timed out"));
}

// The check is limited by the smaller of its own limit and the remaining budget: of 5000 ms and
// 3000 ms, the 3000 ms apply and are what the message reports.
TEST_F(SyncEngineTest, TheUserCheckGetsOnlyWhatIsLeftOfTheCycleBudget) {
  backend_.userDelay = 10s;
  auto settings = config();
  settings.cycleTimeoutMs = 3000;
  SyncEngine engine(std::move(settings));
  auto done = engine.syncOnce();
  clock_.advance(3s);
  ASSERT_TRUE(done.settled());
  EXPECT_EQ(kovra::log::describe(engine.getState().lastError),
            "[sync] supabase.auth.getUser timed out after 3000ms");
}

TEST_F(SyncEngineTest, StopDuringACycleReleasesTheQueuedFollowUp) {
  backend_.userDelay = 100ms;
  SyncEngine engine(config());
  engine.start();
  settle();
  // The cycle begun by start() is still waiting for the user check, so this call queues the
  // follow-up.
  auto followUp = engine.syncOnce();
  engine.stop();
  // Settled by stop() itself, with no clock step in between; otherwise a caller waiting for the
  // follow-up would hang, as it will not run.
  EXPECT_TRUE(followUp.settled());
  clock_.advance(100ms);
  EXPECT_FALSE(engine.getState().isSyncing);
  // The cycle that was running is not cut short and still records its success.
  EXPECT_TRUE(engine.getState().lastSyncAt.has_value());
  // Long enough for two ticks of the 300 s interval, had the timer survived stop().
  clock_.advance(10min);
  EXPECT_EQ(cyclesStarted_, 1);
}

TEST_F(SyncEngineTest, NoUserEndsTheCycleQuietly) {
  backend_.user = std::nullopt;
  bool noUser = false;
  auto settings = config();
  settings.hooks.onNoUser = [&] { noUser = true; };
  SyncEngine engine(std::move(settings));
  // Gives the push something to send, so the empty upsert list below proves that the cycle ended
  // before the push.
  store_.pending["routines"] = {makeRow("r1")};
  engine.syncOnce();
  settle();
  EXPECT_TRUE(noUser);
  EXPECT_TRUE(backend_.upserts.empty());
  // Having no user is neither a success nor a failure, so both outcome fields stay empty.
  EXPECT_FALSE(engine.getState().lastSyncAt.has_value());
  EXPECT_FALSE(engine.getState().lastError);
  EXPECT_TRUE(logged("[test-sync] no user logged in, skipping sync"));
}

TEST_F(SyncEngineTest, ABatchFailingOnOneRowClearsTheOthersThroughThePerRowPass) {
  store_.pending["routines"] = {makeRow("good-1"), makeRow("bad"), makeRow("good-2")};
  // Refuses any request containing "bad", so the batch of three fails while the good rows pass
  // when sent alone.
  backend_.onUpsert = [](const std::string&,
                         const std::vector<std::string>& ids) -> std::optional<ErrorObject> {
    if (std::find(ids.begin(), ids.end(), "bad") != ids.end()) {
      return errorWithCode("23502", "null value in column \"name\"");
    }
    return std::nullopt;
  };
  SyncEngine engine(config());
  engine.syncOnce();
  settle();
  // One batch of three rows, then one request per row.
  EXPECT_EQ(backend_.upserts.size(), 4u);
  EXPECT_EQ(store_.cleared, (std::vector<std::string>{"good-1", "good-2"}));
  // The refusal of the batch counts against no row; just the row's own request does, hence 1 and
  // not 2.
  EXPECT_EQ(store_.attempts[FakeStore::key("routines", "bad")], 1);
  EXPECT_EQ(pushErrors_, 1);
  EXPECT_TRUE(loggedPrefix("[test-sync] batch upsert routines failed, falling back to per-row:"));
  EXPECT_TRUE(logged(
      "[test-sync] routines record bad rejected (attempt 1/10): null value in column \"name\""));
  // No onPushed after a per-row fallback.
  EXPECT_EQ(std::count(pushed_.begin(), pushed_.end(), "routines:2"), 0);
}

// Each case breaks one store step and names the line it should log. The cases share the fixture's
// fakes, so the loop resets these before arranging the next failure.
TEST_F(SyncEngineTest, AFailingStoreStepIsLoggedOnceAndTheCycleGoesOn) {
  // The co_return makes this lambda a coroutine, so the exception surfaces when the task is
  // awaited and not while it is being created.
  const auto diskFull = []() -> async::Task<void> {
    throw std::runtime_error("disk full");
    co_return;
  };
  struct Case {
    std::string name;
    std::function<void(SyncEngineConfig&)> arrange;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"counting a rejection",
       [&](SyncEngineConfig& c) {
         // The code must belong to a counted class, or the engine would return before it reaches
         // markRowAttempt.
         backend_.onUpsert = [](const std::string&, const std::vector<std::string>&) {
           return std::optional(errorWithCode("23502"));
         };
         c.localStore.markRowAttempt = [&](std::string, std::string) -> async::Task<std::int64_t> {
           co_await diskFull();
           co_return 0;
         };
       },
       "[test-sync] failed to record push attempt for routines r1: disk full"},
      {"setting a row aside",
       [&](SyncEngineConfig& c) {
         backend_.onUpsert = [](const std::string&, const std::vector<std::string>&) {
           return std::optional(errorWithCode("23502"));
         };
         // Reports a count already at the threshold of 10, so the first refusal goes straight on
         // to deadLetterRow.
         c.localStore.markRowAttempt = [](std::string, std::string) -> async::Task<std::int64_t> {
           co_return 10;
         };
         c.localStore.deadLetterRow = [&](std::string, std::string,
                                          ErrorObject) -> async::Task<void> {
           co_await diskFull();
         };
       },
       "[test-sync] failed to dead-letter routines r1: disk full"},
      {"re-reading a pushed row",
       [&](SyncEngineConfig& c) {
         // The upsert is accepted here, since readRow is consulted after a successful push.
         c.localStore.readRow = [&](std::string,
                                    std::string) -> async::Task<std::optional<SqlRow>> {
           co_await diskFull();
           co_return std::nullopt;
         };
       },
       "[test-sync] failed to re-read routines r1 after push: disk full"},
      {"reading a table's pending rows",
       [&](SyncEngineConfig& c) {
         // Fails for both tables, but the expected line names "routines" and so still matches
         // once.
         c.localStore.getPendingSync = [&](std::string) -> async::Task<SqlRows> {
           co_await diskFull();
           co_return SqlRows();
         };
       },
       "[test-sync] error pushing routines: disk full"},
      {"reading the procedure queue",
       [&](SyncEngineConfig& c) {
         c.localStore.getQueuedRpcs = [&]() -> async::Task<std::vector<QueuedRpc>> {
           co_await diskFull();
           co_return std::vector<QueuedRpc>();
         };
         // Has to be present, because the drain gives up before reading the queue when it is
         // missing.
         c.localStore.removeQueuedRpc = [](std::string) -> async::Task<void> { co_return; };
       },
       "[test-sync] failed to read RPC queue: disk full"},
      {"counting a procedure's attempt",
       [&](SyncEngineConfig& c) {
         // The code can be empty since the drain does not classify it. The refusal before the push
         // is merely deferred; the one after it reaches markRpcAttempt, so the line appears once.
         backend_.onRpc = [](const std::string&) { return std::optional(errorWithCode("")); };
         c.localStore.getQueuedRpcs = []() -> async::Task<std::vector<QueuedRpc>> {
           co_return std::vector<QueuedRpc>{{"q1", "touch_last_seen", {}, "2024-01-01"}};
         };
         c.localStore.removeQueuedRpc = [](std::string) -> async::Task<void> { co_return; };
         c.localStore.markRpcAttempt = [&](std::string) -> async::Task<std::int64_t> {
           co_await diskFull();
           co_return 0;
         };
         // Present so that the drain considers counting possible; it is not reached when counting
         // fails.
         c.localStore.deadLetterRpc = [](std::string, ErrorObject) -> async::Task<void> {
           co_return;
         };
       },
       "[test-sync] failed to record RPC attempt for q1: disk full"},
  };
  for (const auto& c : cases) {
    lines_.clear();
    backend_.onUpsert = nullptr;
    backend_.onRpc = nullptr;
    // Replaces the contents in place, so adapters that captured the address of `store_` keep
    // working.
    store_ = FakeStore();
    store_.pending["routines"] = {makeRow("r1")};
    auto settings = config();
    // Runs after the resets because a case may set callbacks on the shared backend as well as
    // change the settings.
    c.arrange(settings);
    SyncEngine engine(std::move(settings));
    auto done = engine.syncOnce();
    settle();
    ASSERT_TRUE(done.settled()) << c.name;
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), c.line), 1) << c.name;
    // The step's failure stays inside the cycle, which completes.
    EXPECT_FALSE(engine.getState().lastError) << c.name;
    EXPECT_TRUE(engine.getState().lastSyncAt.has_value()) << c.name;
  }
}

// Rows the server creates itself (a user's profile) are changed, never
// inserted: an upsert would carry fields the user may not set.
TEST_F(SyncEngineTest, RowsOfAnUpdatesOnlyTableAreSentAsUpdatesOfTheirOwnFields) {
  PushTable profiles;
  profiles.tableName = "profiles";
  profiles.updatesOnly = true;
  // The id is in the record but not in the expected update: the engine takes it out and uses it to
  // address the row.
  profiles.mapRow = [](const SqlRow& row) -> std::optional<nlohmann::json> {
    const auto id = std::get<std::string>(*row.find("id"));
    return nlohmann::json{{"id", id}, {"full_name", "Name of " + id}};
  };
  store_.pending["profiles"] = {makeRow("u-1"), makeRow("u-2")};
  backend_.onUpdate = [](const std::string&, const std::string& id) -> std::optional<ErrorObject> {
    // A row the server will not let the user change is answered as a permission failure, whose
    // threshold is 5; hence "attempt 1/5" below.
    if (id == "u-2")
      return errorWithCode("42501", "No profiles row u-2 could be changed");
    return std::nullopt;
  };
  auto settings = config();
  settings.pushTables = {profiles};
  SyncEngine engine(std::move(settings));
  engine.syncOnce();
  settle();
  EXPECT_TRUE(backend_.upserts.empty());
  ASSERT_EQ(backend_.updates.size(), 2u);
  EXPECT_EQ(backend_.updates[0],
            (std::pair<std::string, nlohmann::json>{"u-1", {{"full_name", "Name of u-1"}}}));
  EXPECT_EQ(store_.cleared, (std::vector<std::string>{"u-1"}));
  EXPECT_EQ(store_.attempts[FakeStore::key("profiles", "u-2")], 1);
  EXPECT_TRUE(
      logged("[test-sync] profiles record u-2 rejected (attempt 1/5): No profiles row u-2 "
             "could be changed"));
  // Counts the accepted row alone; the refused one does not suppress the report.
  EXPECT_EQ(pushed_, (std::vector<std::string>{"profiles:1"}));
}

TEST_F(SyncEngineTest, RowsAreDeadLetteredAtTheirClassThreshold) {
  struct Case {
    std::string code;
    int deadAt;  // 0: never counted
  };
  // The code selects the threshold. The last two codes belong to the class that is not counted, so
  // their row is retried in each cycle.
  for (const Case& c : {Case{"23502", 10}, Case{"42501", 5}, Case{"23505", 0}, Case{"", 0}}) {
    // A store of its own for each code, so attempts start from zero. It is declared before the
    // engine and therefore outlives it.
    FakeStore store;
    store.pending["routines"] = {makeRow("r1")};
    backend_.onUpsert = [&](const std::string&, const std::vector<std::string>&) {
      return std::optional(errorWithCode(c.code));
    };
    auto settings = config();
    settings.localStore = store.adapter();
    deadLettered_.clear();
    SyncEngine engine(std::move(settings));
    // Two cycles past the highest threshold, to show that a row set aside stays aside.
    for (int cycle = 1; cycle <= 12; ++cycle) {
      engine.syncOnce();
      settle();
      const bool dead = store.dead.contains(FakeStore::key("routines", "r1"));
      // For "42501" this expects false in cycles 1 to 4 and true from 5 to 12, which also shows
      // that a cycle adds a single attempt.
      EXPECT_EQ(dead, c.deadAt != 0 && cycle >= c.deadAt) << c.code << " cycle " << cycle;
    }
    // Once at most: the store withholds a dead row, so later cycles do not push it or report it
    // again.
    EXPECT_EQ(deadLettered_.size(), c.deadAt ? 1u : 0u) << c.code;
    if (c.deadAt == 0) {
      EXPECT_TRUE(store.attempts.empty()) << c.code;
    }
  }
}

TEST_F(SyncEngineTest, AFailedTombstoneStaysPendingAndTheTableIsNotReportedPushed) {
  // The third argument sets `deleted_at`, which sends both rows down the tombstone path instead of
  // the upsert.
  store_.pending["routines"] = {makeRow("gone", 0, true), makeRow("fails", 0, true)};
  backend_.onDelete = [](const std::string&, const std::string& id) -> std::optional<ErrorObject> {
    if (id == "fails")
      return errorWithCode("", "Failed to fetch");
    return std::nullopt;
  };
  SyncEngine engine(config());
  engine.syncOnce();
  settle();
  // The local row goes once the server has accepted the deletion; "fails" is kept so that a later
  // cycle can try again.
  EXPECT_EQ(store_.hardDeleted, std::vector<std::string>{"gone"});
  ASSERT_EQ(store_.pending["routines"].size(), 1u);
  EXPECT_EQ(FakeStore::rowId(store_.pending["routines"][0]), "fails");
  // One failure withholds the report for the table, even though "gone" was deleted.
  EXPECT_TRUE(std::none_of(pushed_.begin(), pushed_.end(),
                           [](const std::string& p) { return p.starts_with("routines:"); }));
  // A refused row does not make the cycle a failure.
  EXPECT_TRUE(engine.getState().lastSyncAt.has_value());
}

TEST_F(SyncEngineTest, ARowEditedWhileItsPushWasInFlightStaysPending) {
  store_.pending["routines"] = {makeRow("r1", 1)};
  backend_.upsertDelay = 50ms;
  auto settings = config();
  // The fixture's adapter has no readRow; with it the engine can compare the current row with the
  // one it pushed before clearing the flag.
  settings.localStore.readRow = [this](std::string table,
                                       std::string id) -> async::Task<std::optional<SqlRow>> {
    for (const auto& row : store_.pending[table]) {
      if (FakeStore::rowId(row) == id)
        co_return row;
    }
    co_return std::nullopt;
  };
  SyncEngine engine(std::move(settings));
  engine.syncOnce();
  // At 10 ms the request has been sent, and its answer is due at 50 ms.
  clock_.advance(10ms);
  store_.pending["routines"] = {makeRow("r1", 2)};  // edited during the request
  clock_.advance(50ms);
  // Clearing here would lose the edit: the server was sent the row as it stood at value 1, while
  // the local row now holds 2.
  EXPECT_TRUE(store_.cleared.empty());
  EXPECT_TRUE(
      logged("[test-sync] routines r1 changed while its push was in flight; staying pending"));
}

TEST_F(SyncEngineTest, WithoutCountingEveryRejectionIsReportedAndRetried) {
  store_.pending["routines"] = {makeRow("r1")};
  backend_.onUpsert = [](const std::string&, const std::vector<std::string>&) {
    return std::optional(errorWithCode("42501", "denied"));
  };
  SyncEngine engine(config(/*counting=*/false));
  // Six cycles, one more than the permission threshold of 5 at which a counting store would have
  // set the row aside.
  for (int i = 0; i < 6; ++i) {
    engine.syncOnce();
    settle();
  }
  // One report per cycle.
  EXPECT_EQ(pushErrors_, 6);
  EXPECT_TRUE(logged("[test-sync] routines record r1 failed: denied"));
  EXPECT_EQ(store_.pending["routines"].size(), 1u);
}

TEST_F(SyncEngineTest, QueuedCallsWaitForThePushThenCountTowardsTheirLimit) {
  // Listed newest first, so replaying q1 first depends on the drain's sorting.
  std::vector<QueuedRpc> queue = {{"q2", "touch_last_seen", {}, "2024-01-02"},
                                  {"q1", "merge_notification_prefs", {}, "2024-01-01"}};
  std::map<std::string, std::int64_t> rpcAttempts;
  std::vector<std::string> replayed;
  auto settings = config();
  settings.localStore.getQueuedRpcs = [&]() -> async::Task<std::vector<QueuedRpc>> {
    co_return queue;
  };
  settings.localStore.removeQueuedRpc = [&](std::string id) -> async::Task<void> {
    std::erase_if(queue, [&](const QueuedRpc& rpc) { return rpc.id == id; });
    co_return;
  };
  settings.localStore.markRpcAttempt = [&](std::string id) -> async::Task<std::int64_t> {
    co_return ++rpcAttempts[id];
  };
  settings.localStore.deadLetterRpc = [&](std::string id, ErrorObject) -> async::Task<void> {
    std::erase_if(queue, [&](const QueuedRpc& rpc) { return rpc.id == id; });
    co_return;
  };
  settings.hooks.onRpcReplayed = [&](const std::string& fn) { replayed.push_back(fn); };
  // The merge call succeeds at once, while the other is refused in each cycle until it reaches its
  // limit.
  backend_.onRpc = [](const std::string& fn) -> std::optional<ErrorObject> {
    if (fn == "touch_last_seen")
      return errorWithCode("PT500", "later");
    return std::nullopt;
  };
  SyncEngine engine(std::move(settings));
  // In the first cycle q1 is replayed before the push and q2 deferred, then q2 is refused again
  // after the push and counted as 1. The fifth cycle brings it to 5, the limit, and it is
  // dead-lettered.
  for (int i = 0; i < 5; ++i) {
    engine.syncOnce();
    settle();
  }
  // Oldest first; the failing call is deferred before the push, counted after it.
  EXPECT_EQ(replayed, std::vector<std::string>{"merge_notification_prefs"});
  // Five and not ten, although q2 is tried twice per cycle: the try before the push is not
  // counted.
  EXPECT_EQ(rpcAttempts["q2"], 5);
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(loggedPrefix("[test-sync] RPC touch_last_seen (q2) exhausted 5 retries"));
}

TEST_F(SyncEngineTest, ListenersSeeEveryCycleAndAThrowingListenerIsLogged) {
  SyncEngine engine(config());
  std::vector<bool> syncing;
  auto subscription = engine.subscribe([&](const SyncState& s) { syncing.push_back(s.isSyncing); });
  // Held in a variable because the listener is heard only while its subscription lives. Its
  // exception must reach neither the other listener nor the cycle.
  auto throwing = engine.subscribe([](const SyncState&) { throw std::runtime_error("boom"); });
  engine.syncOnce();
  settle();
  // Two notifications for a cycle, one when it begins and one when it ends.
  EXPECT_EQ(syncing, (std::vector<bool>{true, false}));
  EXPECT_TRUE(loggedPrefix("[test-sync] state listener threw"));
  subscription.cancel();
  engine.syncOnce();
  settle();
  // Still the two from the first cycle, as the cancelled listener did not hear the second.
  EXPECT_EQ(syncing.size(), 2u);
}

TEST_F(SyncEngineTest, OfflineTriggersSkipTheCycle) {
  connectivity_.state = {false, std::nullopt};
  SyncEngine engine(config());
  engine.start();
  settle();
  // start() did trigger a sync, but the connectivity check came first and ended it before a cycle
  // began.
  EXPECT_EQ(cyclesStarted_, 0);
  EXPECT_TRUE(logged("[test-sync] offline, skipping sync"));
  // syncOnce works regardless of connectivity and of running.
  engine.stop();
  engine.syncOnce();
  settle();
  EXPECT_EQ(cyclesStarted_, 1);
}

TEST_F(SyncEngineTest, ATimedOutPushIsAbandonedAndItsRowsStayPending) {
  store_.pending["routines"] = {makeRow("r1")};
  // Longer than the default cycle budget of 120 s, so the cycle times out while the request is
  // still waiting.
  backend_.upsertDelay = 3min;
  SyncEngine engine(config());
  auto done = engine.syncOnce();
  clock_.advance(2min);
  ASSERT_TRUE(done.settled());
  EXPECT_TRUE(loggedPrefix("[test-sync] sync failed: [sync] push timed out after"));
  // The flag is cleared after the server's answer, which has not come yet, so a timeout loses
  // nothing.
  EXPECT_EQ(store_.pending["routines"].size(), 1u);
  // The abandoned request still lands later and clears the row it pushed.
  clock_.advance(1min);
  EXPECT_TRUE(store_.pending["routines"].empty());
}

TEST_F(SyncEngineTest, AnAbandonedPushThatFailsLateSendsNoOlderValueAfterANewerCycle) {
  store_.pending["routines"] = {makeRow("r1", 1), makeRow("r2", 1)};
  backend_.upsertDelay = 3min;  // the first cycle's batch answers, with a failure, after its end
  // Counts answers, not requests, since the callback runs after the delay. The newer cycle's batch
  // is answered first and accepted; the abandoned batch, sent earlier, is answered second and
  // fails.
  int answered = 0;
  backend_.onUpsert = [&answered](const std::string&,
                                  const std::vector<std::string>&) -> std::optional<ErrorObject> {
    if (++answered == 2)
      return errorWithCode("", "connection dropped");
    return std::nullopt;
  };
  SyncEngine engine(config());
  auto abandoned = engine.syncOnce();
  clock_.advance(2min);
  ASSERT_TRUE(abandoned.settled());

  // Edited meanwhile, and sent by the next cycle.
  backend_.upsertDelay = 0ms;
  // Value 2 is the newer state. The abandoned cycle still holds copies of the rows at value 1.
  store_.pending["routines"] = {makeRow("r1", 2), makeRow("r2", 2)};
  auto newer = engine.syncOnce();
  settle();
  ASSERT_TRUE(newer.settled());
  // The abandoned batch and the newer cycle's batch have both been sent by now.
  const std::size_t sent = backend_.upserts.size();

  // Reaches the three-minute mark, where the abandoned batch fails. A failed batch normally leads
  // to one request per row, which would put value 1 over the 2 already sent.
  clock_.advance(1min);
  EXPECT_EQ(backend_.upserts.size(), sent);  // no per-row resend of the older values
  EXPECT_TRUE(logged(
      "[test-sync] per-row pass of routines stopped: a newer cycle sends what is still pending"));
}

TEST_F(SyncEngineTest, AcceptedRowsSettleInOneCallAndARowTheStoreKeptStaysPending) {
  store_.pending["routines"] = {makeRow("r1"), makeRow("r2"), makeRow("r3")};
  std::vector<std::vector<std::string>> settled;
  auto withBatch = config();
  // When this function is present, the engine uses it in place of readRow and clearPendingSync.
  withBatch.localStore.clearPushedRows =
      [&settled](std::string, std::vector<SqlRow> rows) -> async::Task<std::vector<std::string>> {
    std::vector<std::string> ids;
    for (const auto& row : rows)
      ids.push_back(FakeStore::rowId(row));
    settled.push_back(ids);
    // The engine treats a pushed id missing from this answer as changed in flight: three rows went
    // in and two come back, so r2 stays pending.
    co_return std::vector<std::string>{"r1", "r3"};  // r2 was edited meanwhile
  };
  SyncEngine engine(std::move(withBatch));
  engine.syncOnce();
  settle();
  EXPECT_EQ(settled, (std::vector<std::vector<std::string>>{{"r1", "r2", "r3"}}));
  // Empty because the single-row clearPendingSync was not called.
  EXPECT_TRUE(store_.cleared.empty());
  EXPECT_TRUE(
      logged("[test-sync] routines r2 changed while its push was in flight; staying pending"));
  EXPECT_FALSE(loggedPrefix("[test-sync] routines r1 changed"));
}

}  // namespace
}  // namespace kovra::sync
