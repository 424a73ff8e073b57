#pragma once

// A real mirror with a sync status model over it: a failure list, an engine
// whose notifications the test sends, and counts of the cycles and list
// reloads the model asked for.

#include <memory>
#include <string>

#include "sync-engine/sync_failures.h"
#include "ui/stores/store_test_fixture.h"
#include "ui/sync_status/sync_store.h"

namespace kovra::ui::sync_status::testing {

class SyncStoreTest : public stores::testing::StoreTest {
 protected:
  SyncStoreTest() {
    store_ = std::make_unique<syncStore>(
        SyncStoreServices{db_, failures_,
                          [this](sync::SyncEngine::Listener listener) {
                            return engine_.subscribe(std::move(listener));
                          },
                          [this]() -> async::Task<void> {
                            ++cycles_;
                            co_return;
                          },
                          [this]() -> async::Task<void> {
                            ++reloads_;
                            co_return;
                          }});
  }

  static native::sql::SqlRow rowWithId(const std::string& id) {
    static const auto columns =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id"});
    return native::sql::SqlRow(columns, {native::sql::SqlValue(id)});
  }
  void refuse(const std::string& table, const std::string& id) {
    backend::ErrorObject error;
    error.message = "new row violates row-level security policy";
    failures_.recordSyncFailure(table, rowWithId(id), error);
  }
  void giveUpOn(const std::string& table, const std::string& id) {
    run(db::markRowAttempt(db_, table, id));
    run(db::deadLetterRow(db_, table, id, "refused"));
  }
  // An unsynced routine, pending, with a day, an exercise and a set under it.
  void addPendingRoutineTree(const std::string& id) {
    addRoutine(id, "trainer-1", stores::testing::null(), "Push " + id, 1'700'000'000'000, false);
    exec("UPDATE routines SET pending_sync = 1 WHERE id = ?", {id});
    addDay(id + "-d", id, "Leg day", std::int64_t{1}, 0);
    addExercise(id + "-e", id + "-d", "Squat", 3, "8", 0);
    addSet(id + "-s", id + "-e", 1, "8", "working");
    exec("UPDATE routine_days SET synced_at = NULL, pending_sync = 1 WHERE routine_id = ?", {id});
  }
  void settle() { ASSERT_TRUE(async::testing::runUntilSettled(clock_, std::chrono::seconds(10))); }

  events::Listeners<const sync::SyncState&> engine_;
  sync::SyncFailureList failures_;
  int cycles_ = 0;
  int reloads_ = 0;
  std::unique_ptr<syncStore> store_;
};

}  // namespace kovra::ui::sync_status::testing
