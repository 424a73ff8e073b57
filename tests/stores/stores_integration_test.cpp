// The stores against the local backend instance of this test run: a fresh
// trainer per test with a real mirror in a temporary directory, and the demo
// trainer for the client detail's reads.

#include <glib.h>
#include <gtest/gtest.h>

#include "backend/api/client_detail_api.h"
#include "backend/auth/session_storage.h"
#include "backend/backend_client.h"
#include "backend/http/soup_transport.h"
#include "base/async/block_on.h"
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
#include "ui/stores/window_stores.h"

namespace kovra::ui::stores {
namespace {

namespace lb = localbackend::testing;

// Two fixtures check the sync path end to end, one that writes and one that only reads. The
// writing tests edit routines through the stores into a local mirror, run a sync cycle, then
// compare the server's rows, read by direct SQL, with those left in the mirror. Connectivity is
// switched off and on so that a test decides which writes are still waiting when a cycle starts.
// The reading tests sign in as existing demo accounts and depend on the data seeded for them, so
// they need neither a mirror nor a cycle.
constexpr const char* kLucia = "c0000000-0000-4000-8000-000000000001";
constexpr const char* kEmma = "c0000000-0000-4000-8000-000000000003";
constexpr const char* kNutritionist = "33333333-3333-4333-8333-333333333333";

// Each client keeps its session in its own memory storage, so two clients can be signed in as
// different trainers at the same time.
std::unique_ptr<backend::BackendClient> newClient() {
  return std::make_unique<backend::BackendClient>(
      backend::BackendSettings{lb::TestInstance::get().url, lb::TestInstance::get().anonKey},
      std::make_unique<backend::SoupTransport>(), nullptr,
      std::make_unique<backend::MemorySessionStorage>(), backend::AuthOptions{true, false});
}

// One window: mirror, backend client, sync and the stores.
struct Window {
  // Members are built in declaration order: sql before the database that wraps it, and
  // connectivity, translator and client before the service and stores that take references to
  // them. Destruction runs in reverse, so the stores go first. Keep that order when adding a
  // member.
  explicit Window(const std::filesystem::path& directory)
      : sql(directory),
        database(sql),
        bootstrap(database),
        client(newClient()),
        service(database, *client, connectivity),
        stores(WindowStoreServices{database, syncAfterWriteOf(service), *client, connectivity,
                                   translator}) {
    // Migrations are registered here because SetUp opens the database right after construction.
    sql.addMigrations("sqlite:vantelo.db", native::migrationList());
  }

  native::sql::SqlService sql;
  db::Database database;
  db::DatabaseBootstrap bootstrap;
  backend::ConnectivitySource connectivity;
  i18n::Translator translator{i18n::loadEmbeddedCatalogs(), "en"};
  std::unique_ptr<backend::BackendClient> client;
  sync_service::SyncService service;
  WindowStores stores;
};

// Every test gets a newly registered trainer and an empty mirror, which lets the tests count whole
// tables without filtering by owner.
class StoresIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<Window>(directory_.path());
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so tests can rely on an open
    // mirror and a signed-in trainer.
    ASSERT_TRUE(run(window_->bootstrap.initializeDatabase()));
    const std::string email = lb::uniqueEmail("stores-trainer");
    nlohmann::json metadata;
    metadata["full_name"] = "Stores Trainer";
    metadata["role"] = "trainer";
    // signUp's result is truthy on failure, hence ASSERT_FALSE; signInWithPassword returns a
    // result with ok() and data instead.
    ASSERT_FALSE(run(window_->client->auth().signUp(email, "long-enough-pw", metadata)));
    const auto session = run(window_->client->auth().signInWithPassword(email, "long-enough-pw"));
    ASSERT_TRUE(session.ok());
    trainerId_ = session.data->user.id;
  }

  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  // Starts one cycle and drives the loop until it settles, for at most 60 seconds. Only settling
  // is checked here; what the cycle achieved is left to the caller's assertions.
  void cycle() {
    const auto done = window_->service.sync();
    ASSERT_TRUE(async::testing::runUntil([&] { return done.settled(); }, std::chrono::seconds(60)));
  }
  // Reads the first cell of the first row, so the query must return at least one row, as COUNT(*)
  // does; at() throws otherwise. Mirror queries use ? placeholders, server queries $1.
  std::int64_t localCount(const std::string& sql, native::sql::SqlValues values = {}) {
    const auto rows = run(window_->sql.select("sqlite:vantelo.db", sql, std::move(values)));
    return db::fromSql<std::int64_t>(rows.at(0).at(0));
  }
  // Goes to the instance by SQL rather than through the client or the mirror, so assertions see
  // what the server itself holds.
  localbackend::PgResult server(const std::string& sql,
                                const std::vector<localbackend::SqlParam>& params) {
    return lb::adminSql(sql, params);
  }
  useRoutineStore& routines() { return window_->stores.routines; }

  // The scheduler comes first and window_ after the directory, so on teardown the window is
  // destroyed while its loop and its mirror directory still exist.
  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  kovra::testing::TempDirectory directory_;
  std::unique_ptr<Window> window_;
  std::string trainerId_;
};

TEST_F(StoresIntegrationTest, RoutinesWrittenOfflineReachTheServerInTheirLastShapeAtTheNextCycle) {
  const std::string kept = run(routines().createRoutine(
      NewRoutine{trainerId_, std::nullopt, "Draft <b>name</b>", std::string("strength")}));
  const std::string dropped =
      run(routines().createRoutine(NewRoutine{trainerId_, std::nullopt, "Dropped", std::nullopt}));
  // Puts both routines on the server first, so that the later rename and delete act on rows that
  // exist there.
  cycle();
  ASSERT_EQ(server("SELECT 1 FROM public.routines WHERE id = $1", {dropped}).rowCount(), 1);

  window_->connectivity.setOnline(false);
  RoutinePatch rename;
  rename.name = "Full body \"A\"";
  rename.progression_type = std::string("hypertrophy");
  run(routines().updateRoutine(kept, rename));
  run(routines().deleteRoutine(dropped));
  const std::string never =
      run(routines().createRoutine(NewRoutine{trainerId_, std::nullopt, "Never", std::nullopt}));
  // Created and deleted while offline, so the server must never learn of this routine.
  run(routines().deleteRoutine(never));
  const std::string copy = run(routines().duplicateRoutine(kept, trainerId_));
  // The three are kept, dropped, whose deletion still has to be sent, and copy. The routine called
  // never leaves nothing pending.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM routines WHERE pending_sync = 1"), 3);

  window_->connectivity.setOnline(true);
  cycle();
  const auto row = server(
      "SELECT name, progression_type, is_active::text FROM public.routines WHERE id = $1", {kept});
  ASSERT_EQ(row.rowCount(), 1);
  EXPECT_EQ(std::string(row.value(0, 0)), "Full body \"A\"");
  EXPECT_EQ(std::string(row.value(0, 1)), "hypertrophy");
  EXPECT_EQ(std::string(row.value(0, 2)), "false");
  EXPECT_EQ(server("SELECT 1 FROM public.routines WHERE id = $1", {dropped}).rowCount(), 0);
  EXPECT_EQ(server("SELECT 1 FROM public.routines WHERE id = $1", {never}).rowCount(), 0);
  const auto copied = server("SELECT name FROM public.routines WHERE id = $1", {copy});
  ASSERT_EQ(copied.rowCount(), 1);
  // The copy was made after the offline rename, so it carries the new name from the mirror, plus
  // the English suffix.
  EXPECT_EQ(std::string(copied.value(0, 0)), "Full body \"A\" (copy)");
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM routines WHERE pending_sync = 1"), 0);
  // Once the deletion has been pushed, its row must leave the mirror too, not just lose its
  // pending mark.
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM routines WHERE id IN (?, ?)", {dropped, never}), 0);
}

backend::StructureDay day(std::string id, std::string name, std::optional<std::int64_t> weekday,
                          std::vector<backend::StructureExercise> exercises) {
  backend::StructureDay result;
  result.id = std::move(id);
  result.dayName = std::move(name);
  result.weekday = weekday;
  result.exercises = std::move(exercises);
  return result;
}

// Takes no set number: the position in the exercise's list decides it. Each call generates a new
// id.
routines::ExerciseSet set(std::string reps, routines::SetType type, std::string weight) {
  routines::ExerciseSet result;
  result.id = db::generateId();
  result.reps = std::move(reps);
  result.setType = type;
  result.weight = std::move(weight);
  result.restSeconds = 90;
  return result;
}

TEST_F(StoresIntegrationTest, AStructureSaveRoundTripsThroughTheServerAndSurvivesThePull) {
  // Written offline, so that no background cycle pushes it before the first save.
  window_->connectivity.setOnline(false);
  const std::string routine =
      run(routines().createRoutine(NewRoutine{trainerId_, std::nullopt, "Legs", std::nullopt}));
  window_->connectivity.setOnline(true);
  // The same save, with the same ids, is sent twice: first refused, then accepted once the routine
  // is on the server.
  StructureSave save;
  save.routineId = routine;
  save.patch = backend::StructurePatch{"Legs v2", std::nullopt, false, std::string("power")};
  backend::StructureExercise squat;
  squat.id = db::generateId();
  squat.name = "Squat";
  squat.sets = {set("12", routines::SetType::Warmup, "40 kg"),
                set("8-10", routines::SetType::Working, "80 kg"),
                set("8", routines::SetType::Backoff, "70 kg")};
  const std::string dayId = db::generateId();
  save.days = {day(dayId, "", 1, {squat})};

  // Not pushed yet: the server does not know the routine.
  try {
    run(routines().saveRoutineStructure(save));
    // Reached only if the save did not throw. An exception of another type escapes the catch and
    // fails the test as well.
    ADD_FAILURE() << "the save of an unknown routine went through";
  } catch (const backend::StructureSaveError& error) {
    EXPECT_STREQ(error.what(), "ROUTINE_NOT_SYNCED");
  }

  cycle();
  run(routines().saveRoutineStructure(save));
  const auto sets = server(
      "SELECT s.set_number::text, s.reps, s.target_reps::text, s.set_type FROM "
      "public.exercise_sets s "
      "JOIN public.exercises e ON e.id = s.exercise_id WHERE e.id = $1 ORDER BY s.set_number",
      {squat.id});
  ASSERT_EQ(sets.rowCount(), 3);
  std::string second;
  for (int column = 0; column < 4; ++column)
    second += std::string(sets.value(1, column)) + "|";
  // Row 1 is the second set: number 2 from its position, reps "8-10" kept as text, target_reps 8
  // from the range's lower end, then its type.
  EXPECT_EQ(second, "2|8-10|8|working|");
  const auto serverRoutine =
      server("SELECT name, progression_type FROM public.routines WHERE id = $1", {routine});
  EXPECT_EQ(std::string(serverRoutine.value(0, 0)), "Legs v2");
  EXPECT_EQ(std::string(serverRoutine.value(0, 1)), "power");

  const auto& detail = *routines().state().currentRoutine;
  ASSERT_EQ(detail.routine_days.size(), 1u);
  EXPECT_EQ(detail.routine_days[0].id, dayId);
  // The exercise's own reps match the working set, not the warm-up's 12 or the back-off's 8; the
  // test never sets them on squat.
  EXPECT_EQ(detail.routine_days[0].exercises[0].reps, "8-10");
  EXPECT_EQ(detail.routine_days[0].exercises[0].exercise_sets.size(), 3u);

  // The next pull brings the same rows back; nothing is pending or doubled.
  cycle();
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM exercise_sets"), 3);
  EXPECT_EQ(localCount("SELECT COUNT(*) FROM routine_days"), 1);
  // Adds the pending rows of all four tables; as no count can be negative, a sum of 0 means each
  // is 0.
  const std::int64_t pendingRows = localCount(
      "SELECT (SELECT COUNT(*) FROM routines WHERE pending_sync = 1) + (SELECT COUNT(*) FROM "
      "routine_days WHERE pending_sync = 1) + (SELECT COUNT(*) FROM exercises WHERE pending_sync "
      "= 1) + (SELECT COUNT(*) FROM exercise_sets WHERE pending_sync = 1)");
  EXPECT_EQ(pendingRows, 0);
}

// Signs in to a shared demo account, so tests here should only read: a write would be visible to
// other tests.
class DemoTrainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = newClient();
    const auto session = run(client_->auth().signInWithPassword(
        lb::kTrainerEmail, lb::TestInstance::get().demoPassword));
    ASSERT_TRUE(session.ok());
  }
  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }

  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  std::unique_ptr<backend::BackendClient> client_;
};

TEST_F(DemoTrainerTest, TheSharingClientsNutritionistAndMealPlansAreReadable) {
  const auto nutrition = run(backend::fetchNutritionProfessionalIds(*client_, kLucia));
  ASSERT_TRUE(nutrition.ok());
  EXPECT_EQ(*nutrition.data, (std::vector<std::string>{kNutritionist}));
  EXPECT_EQ(run(backend::crossProfessionalName(*client_, kNutritionist, kLucia)),
            std::string("Nadia Petrova"));

  const auto plans = run(backend::fetchMealPlans(*client_, kLucia));
  ASSERT_TRUE(plans.ok());
  ASSERT_EQ(plans.data->size(), 2u);
  // Checked by index, so the order matters: the active plan is expected before the inactive one.
  EXPECT_EQ((*plans.data)[0].name, "Cutting phase");
  EXPECT_TRUE((*plans.data)[0].is_active);
  EXPECT_EQ((*plans.data)[0].target_calories, 2100.0);
  EXPECT_FALSE((*plans.data)[1].is_active);
}

TEST_F(DemoTrainerTest, AClientWithoutANutritionistHasNoneAndNoName) {
  const auto nutrition = run(backend::fetchNutritionProfessionalIds(*client_, kEmma));
  ASSERT_TRUE(nutrition.ok());
  EXPECT_TRUE(nutrition.data->empty());
  // The same nutritionist has a name when asked for with kLucia; with kEmma there is no link, so
  // no name comes back.
  EXPECT_EQ(run(backend::crossProfessionalName(*client_, kNutritionist, kEmma)), std::nullopt);
  // A client shared only with the nutritionist's own relations stays hidden from other trainers.
  const auto other = newClient();
  ASSERT_TRUE(run(other->auth().signInWithPassword(lb::kOtherTrainerEmail,
                                                   lb::TestInstance::get().demoPassword))
                  .ok());
  // The call succeeds with an empty list, so to this trainer a hidden relation looks the same as
  // none.
  const auto hidden = run(backend::fetchNutritionProfessionalIds(*other, kLucia));
  ASSERT_TRUE(hidden.ok());
  EXPECT_TRUE(hidden.data->empty());
}

}  // namespace
}  // namespace kovra::ui::stores
