/*
 * Builds a whole set of window stores over the test mirror and gives tests ways to fill it and
 * look inside. The constructor chains fake transport, backend client and stores, then bootstraps;
 * tests script answers through http_, insert rows with the add helpers and drive coroutines with
 * run. A store's request for a background sync ends in countSync, which counts it and can be told
 * to fail, so nothing is really synced.
 */
#pragma once

// A real mirror with the window's stores over it: a fake backend, the
// window's online flag, English texts, and a count of the background syncs
// the stores ask for. Time is virtual.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "backend/http/fake_transport.h"
#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "src/lib/db/mirror_test_fixture.h"
#include "ui/stores/window_stores.h"

namespace kovra::ui::stores::testing {

using native::sql::SqlValue;

inline SqlValue null() {
  return SqlValue();
}

class StoreTest : public db::MirrorTest {
 protected:
  StoreTest() {
    auto transport = std::make_unique<backend::testing::FakeTransport>("http://backend");
    // The raw pointer is taken before the move: the client owns the transport afterwards, and
    // http_ stays usable only as long as client_ lives.
    http_ = transport.get();
    client_ = std::make_unique<backend::BackendClient>(
        backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr, nullptr,
        backend::AuthOptions{false, false});
    stores_ = std::make_unique<WindowStores>(
        WindowStoreServices{db_, [this]() -> async::Task<void> { return countSync(); }, *client_,
                            connectivity_, translator_});
    // An ASSERT macro cannot be used in a constructor, so a failed bootstrap is recorded and the
    // test body still runs.
    EXPECT_TRUE(bootstrap());
  }

  async::Task<void> countSync() {
    // Counted before the throw, so a failing sync is counted too.
    ++backgroundSyncs_;
    if (backgroundSyncFails_)
      throw std::runtime_error("the cycle failed");
    co_return;
  }

  // Every column of every row of `table`, one line per row, ordered by id.
  std::string dump(const std::string& table) {
    std::string out;
    // Sorting by the first two columns gives a fixed order, so two dumps can be compared as text.
    for (const auto& row : rows("SELECT * FROM " + table + " ORDER BY 1, 2")) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        // NULL gets a mark of its own, so it differs from an empty text, which leaves nothing
        // between two bars.
        out += native::sql::isNull(row.at(i)) ? "<null>" : db::fromSql<std::string>(row.at(i));
        out += "|";
      }
      out += "\n";
    }
    return out;
  }
  std::string dumpRoutineTables() {
    return dump("routines") + dump("routine_days") + dump("exercises") + dump("exercise_sets") +
           dump("sync_dead_letters");
  }

  // One createdAt fills created_at, updated_at and, for a synced routine, synced_at. With synced
  // false synced_at is NULL, yet pending_sync stays 0.
  void addRoutine(const std::string& id, const std::string& trainer, SqlValue client,
                  const std::string& name, std::int64_t createdAt, bool synced = true,
                  bool active = false) {
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, updated_at, "
        "synced_at, pending_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
        {id, trainer, client, name, std::int64_t{active ? 1 : 0}, createdAt, createdAt,
         synced ? SqlValue(createdAt) : null()});
  }
  void addDay(const std::string& id, const std::string& routine, const std::string& name,
              SqlValue weekday, std::int64_t order, SqlValue deletedAt = null()) {
    // The column name order is quoted because ORDER is an SQL keyword.
    exec(
        "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", deleted_at, "
        "synced_at) VALUES (?, ?, ?, ?, ?, ?, 1700000000)",
        {id, routine, name, weekday, order, deletedAt});
  }
  void addExercise(const std::string& id, const std::string& day, const std::string& name,
                   std::int64_t sets, const std::string& reps, std::int64_t order,
                   SqlValue deletedAt = null()) {
    exec(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, rest_seconds, "
        "target_rpe, notes, \"order\", deleted_at, synced_at) VALUES (?, ?, ?, ?, ?, '60 kg', 90, "
        "8, 'slow', ?, ?, 1700000000)",
        {id, day, name, sets, reps, order, deletedAt});
  }
  void addSet(const std::string& id, const std::string& exercise, std::int64_t number,
              const std::string& reps, const std::string& type, SqlValue deletedAt = null()) {
    exec(
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_weight, target_rpe, "
        "rest_seconds, set_type, notes, deleted_at, synced_at) VALUES (?, ?, ?, ?, '40 kg', 7, 60, "
        "?, NULL, ?, 1700000000)",
        {id, exercise, number, reps, type, deletedAt});
  }

  useRoutineStore& routines() { return stores_->routines; }
  useClientStore& clients() { return stores_->clients; }
  useExerciseLogStore& exerciseLogs() { return stores_->exerciseLogs; }

  // The failure message of `task`, or "no failure".
  template <class T>
  std::string failureOf(async::Task<T> task) {
    // Only exceptions derived from std::exception become text; others pass through and fail the
    // test.
    try {
      run(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  backend::ConnectivitySource connectivity_;
  i18n::Translator translator_{i18n::loadEmbeddedCatalogs(), "en"};
  backend::testing::FakeTransport* http_ = nullptr;
  std::unique_ptr<backend::BackendClient> client_;
  int backgroundSyncs_ = 0;
  bool backgroundSyncFails_ = false;
  // Members are destroyed in reverse order: stores_ is declared last so that it goes first, while
  // the client, translator and connectivity source it was given still exist.
  std::unique_ptr<WindowStores> stores_;
};

}  // namespace kovra::ui::stores::testing
