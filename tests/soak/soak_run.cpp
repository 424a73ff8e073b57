/*
 * Runs the real sync service against a test backend for a number of cycles, with random edits and
 * at most one kind of fault in each, then compares both databases with what the edits should have
 * left. Every edit goes to the mirror and then into the SoakModel, which holds the expected
 * values. After the last cycle the faults are switched off, clean cycles drain the pending rows,
 * and look() reads server and mirror for the model's check. The random choices come from one
 * generator seeded by the settings, so adding or reordering a draw changes what a seed does. The
 * window can be destroyed and reopened on the same mirror, while the transport, the model and the
 * clock last for the whole run.
 */
#include "tests/soak/soak_run.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "backend/http/soup_transport.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/glib_scheduler.h"
#include "base/async/testing/run_until.h"
#include "base/log/log.h"
#include "i18n/catalogs.h"
#include "local-backend/tests/test_backend.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/discard_pending_change.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "tests/soak/backend_faults.h"
#include "tests/soak/faulty_transport.h"
#include "tests/soak/soak_window.h"
#include "tests/support/temp_directory.h"

namespace kovra::soak {
namespace {

namespace lb = localbackend::testing;
using namespace std::chrono_literals;
using native::sql::SqlRows;

// Short limits keep a hang cheap; a clean cycle takes a fraction of them.
constexpr sync_service::SyncTimings kTimings{300000, 1500, 0, 4000};
constexpr auto kServerHangMs = 5000;  // past the whole cycle's budget
constexpr auto kCycleLimit = 60s;     // a cycle that outlasts this never settles
// Not a hard limit: from this many live routines on, chooseEdit() favours deletions, but new
// routines can still appear through fallbacks and through the server's own changes.
constexpr int kMostLiveRoutines = 20;
const std::string kPassword = "long-enough-pw";
// The message of the refusals the soak injects, to tell them in the failure list.
const std::string kRefusalMessage = "Refused by the soak: ";

// The loop's clock, with wall time moved by the soak: jumps forward and back
// within a few minutes, as a machine's clock does.
class ShiftedWallClock final : public async::Scheduler {
 public:
  explicit ShiftedWallClock(async::Scheduler& loop) : loop_(loop) {}
  // Replaces the offset and doesn't add to it, so wall time can also go back: 600000 ms followed
  // by 0 is a jump of ten minutes into the past.
  void shiftTo(std::chrono::milliseconds offset) { offset_ = offset; }
  void post(Callback callback) override { loop_.post(std::move(callback)); }
  TimerId startTimer(async::Milliseconds delay, Callback callback) override {
    return loop_.startTimer(delay, std::move(callback));
  }
  void cancelTimer(TimerId id) override { loop_.cancelTimer(id); }
  // Left unshifted, as are the timers, so a jump of the wall clock neither shortens nor stretches
  // a delay measured on this clock.
  async::Milliseconds monotonicNow() const override { return loop_.monotonicNow(); }
  async::TimeMs wallNow() const override { return loop_.wallNow() + offset_; }
  bool runOnce(bool mayBlock) override { return loop_.runOnce(mayBlock); }

 private:
  async::Scheduler& loop_;
  std::chrono::milliseconds offset_{0};
};

// The faults strike in three places. Http5xx, SqlstateRefusal and ServerHang are set up on the
// backend, ClientHang, DroppedBeforeSending and AnswerLost in the transport, and the last two are
// carried out by oneCycle() itself while the cycle runs.
enum class Fault {
  None,
  Http5xx,
  SqlstateRefusal,
  ServerHang,
  ClientHang,
  DroppedBeforeSending,
  AnswerLost,
  ApplicationKilled,
  BackendRestarted,
};

// These names are the keys of the summary's fault counts and appear in its printed lines and in
// the trace.
const char* nameOf(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::Http5xx:
      return "http_5xx";
    case Fault::SqlstateRefusal:
      return "sqlstate_refusal";
    case Fault::ServerHang:
      return "server_hang";
    case Fault::ClientHang:
      return "client_hang";
    case Fault::DroppedBeforeSending:
      return "dropped_before_sending";
    case Fault::AnswerLost:
      return "answer_lost";
    case Fault::ApplicationKilled:
      return "application_killed";
    case Fault::BackendRestarted:
      return "backend_restarted";
  }
  return "";
}

enum class Edit {
  CreateRoutine,
  RenameRoutine,
  DeleteRoutine,
  DuplicateRoutine,
  AddDay,
  RenameDay,
  DeleteDay,
  AddExercise,
  RenameExercise,
  DeleteExercise,
  AddSet,
  ChangeSet,
  DeleteSet,
  Discard,
  ForeignRoutine,
  InvalidDay,
};

class SoakRun {
 public:
  // The generator is seeded here once and is not seeded again after a restart, so a killed
  // application continues the same sequence of choices.
  explicit SoakRun(const SoakSettings& settings)
      : settings_(settings),
        random_(settings.seed),
        settings_backend_{lb::TestInstance::get().url, lb::TestInstance::get().anonKey} {
    summary_.seed = settings.seed;
  }

  // The order matters: signing up needs an open window, the edits need the trainer's id that it
  // yields, and look() is only meaningful once settle() has given the pending rows their chance to
  // be sent.
  SoakSummary run() {
    open();
    signUp();
    for (int cycle = 0; cycle < settings_.cycles; ++cycle) {
      oneCycle();
      ++summary_.cycles;
    }
    settle();
    summary_.check = model_.check(look());
    return summary_;
  }

 private:
  // --- windows ------------------------------------------------------------

  void open() {
    // The directory belongs to the run and not to the window, so a later call finds the mirror
    // that the previous window left behind, pending rows included.
    window_ = std::make_unique<SoakWindow>(directory_.path(), transport_, settings_backend_,
                                           kTimings, translator_);
    if (!async::blockOn(window_->bootstrap.initializeDatabase()))
      throw std::runtime_error("the mirror did not open");
    // Notes refusals as they are reported, because an entry may be gone from the list by the end.
    // Only messages with the soak's own prefix count, so a row refused by the server's real rules
    // isn't marked here; foreign routines and invalid days are added to the model as Refused
    // instead.
    failuresWatch_ = window_->service.failures().subscribeSyncFailures(
        [this](const std::vector<sync::SyncFailure>& failures) {
          for (const auto& failure : failures) {
            Entity* entity = model_.find(failure.rowId);
            if (entity && failure.message.starts_with(kRefusalMessage))
              entity->refusedSinceChange = true;
          }
        });
  }

  void signUp() {
    email_ = lb::uniqueEmail("soak-" + std::to_string(settings_.seed));
    nlohmann::json metadata{{"full_name", "Soak trainer"}, {"role", "trainer"}};
    // signUp() yields something that tests true on failure, unlike signInWithPassword() below,
    // whose result is asked with ok().
    if (async::blockOn(window_->client.auth().signUp(email_, kPassword, metadata)))
      throw std::runtime_error("the soak's trainer could not sign up");
    signIn();
  }

  // Runs after the sign-up and again after each restart, as the new window has a client of its
  // own.
  void signIn() {
    const auto session =
        async::blockOn(window_->client.auth().signInWithPassword(email_, kPassword));
    if (!session.ok())
      throw std::runtime_error("the soak's trainer could not sign in");
    trainerId_ = session.data->user.id;
  }

  // The application ends without a word to its cycle and starts again on
  // the same mirror.
  void killAndRestart() {
    // An edit in flight is a coroutine that uses the window's stores and database, so it must
    // finish before the window goes.
    waitForEditsInFlight();
    // The subscription is dropped before the service it belongs to is destroyed.
    failuresWatch_ = {};
    window_.reset();
    // The transport outlives the window, so a watcher or an armed fault would otherwise carry over
    // into the new window's sign-in, which throws when it fails.
    transport_.watch(nullptr);
    transport_.disarm();
    clearFaults();
    open();
    signIn();
  }

  // --- cycles -------------------------------------------------------------

  // What the soak did, in the log, to follow a failing seed.
  void trace(const std::string& what) { log::info("[soak] " + what); }

  // Both ends are included, so an index into an array of n elements needs n - 1 as its upper end.
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  void oneCycle() {
    // Up to ten minutes ahead of the loop's clock, drawn anew for each cycle. A cycle may thus
    // start at an earlier wall time than the one before it.
    clock_.shiftTo(std::chrono::milliseconds(uniform(0, 600000)));
    // The number of edits is drawn once, before the loop. Zero is possible, which gives a cycle
    // with nothing new to push.
    for (int edits = uniform(0, 4); edits > 0; --edits)
      runEdit();
    if (chance(0.15))
      changeOnTheServer();
    if (chance(0.12))
      editDuringTheCycle();

    const Fault fault = chooseFault();
    if (fault != Fault::None)
      ++summary_.faults[nameOf(fault)];
    // Drawn for every fault, even None, so the draws that follow don't depend on which fault was
    // chosen. The faults set up on the backend don't use it.
    const int strikeAt = uniform(1, 12);
    arm(fault, strikeAt);

    trace("cycle " + std::to_string(summary_.cycles + 1) + ": " + nameOf(fault) + " at request " +
          std::to_string(strikeAt));
    // The transport counts over the whole run, so the strike is measured from here: with 40
    // requests sent before and strikeAt 3, the wait below ends once the count reaches 43.
    const int sentBefore = transport_.sent();
    const async::Promise<void> done = window_->service.sync();
    // These two must happen in the middle of a cycle, so the loop runs only until the chosen
    // request is out. A short cycle may settle before that: then there is nothing left to kill,
    // while the backend is restarted all the same.
    if (fault == Fault::ApplicationKilled || fault == Fault::BackendRestarted) {
      async::testing::runUntil(
          [&] { return done.settled() || transport_.sent() - sentBefore >= strikeAt; },
          kCycleLimit);
      if (fault == Fault::ApplicationKilled && !done.settled()) {
        trace("application killed");
        // The return skips the wait below, since the killed cycle's service is gone.
        // killAndRestart() has already done the cleaning up that the end of this method does.
        killAndRestart();
        return;
      }
      if (fault == Fault::BackendRestarted) {
        trace("restarting the backend");
        restartBackendServer();
      }
    }
    if (!async::testing::runUntil([&] { return done.settled(); }, kCycleLimit))
      throw std::runtime_error("a cycle did not settle within its limit");
    // The fault may not have struck, for instance when the cycle sent fewer requests than
    // strikeAt. Disarming keeps it from hitting a later cycle that is counted under another fault.
    transport_.disarm();
    transport_.watch(nullptr);
    if (fault != Fault::None)
      clearFaults();
    // Waits here so that the next cycle's edits and server changes start from a model that already
    // includes this one.
    waitForEditsInFlight();
  }

  Fault chooseFault() {
    // The weights are relative and add up to 97, so about 41 % of the cycles (40 of 97) run
    // without a fault and about 1 % restart the backend.
    static const std::vector<std::pair<Fault, double>> weights = {
        {Fault::None, 40},      {Fault::Http5xx, 12},          {Fault::SqlstateRefusal, 14},
        {Fault::ServerHang, 3}, {Fault::ClientHang, 3},        {Fault::DroppedBeforeSending, 9},
        {Fault::AnswerLost, 9}, {Fault::ApplicationKilled, 6}, {Fault::BackendRestarted, 1},
    };
    std::vector<double> w;
    for (const auto& [fault, weight] : weights)
      w.push_back(weight);
    std::discrete_distribution<std::size_t> pick(w.begin(), w.end());
    return weights[pick(random_)].first;
  }

  std::string pushPath() {
    static const std::vector<std::string> paths = {"/rest/v1/routines", "/rest/v1/routine_days",
                                                   "/rest/v1/exercises", "/rest/v1/exercise_sets",
                                                   "/auth/v1/user"};
    return paths[static_cast<std::size_t>(uniform(0, static_cast<int>(paths.size()) - 1))];
  }

  void arm(Fault fault, int strikeAt) {
    switch (fault) {
      case Fault::Http5xx: {
        static const int statuses[] = {500, 502, 503, 504};
        // Braced initialisers are evaluated from left to right, so a seed draws the path, the
        // number and the status in that order. Without a code and a message this is a plain HTTP
        // failure.
        FailureFault failure{pushPath(),   std::nullopt, uniform(1, 3), statuses[uniform(0, 3)],
                             std::nullopt, std::nullopt};
        armFailure(failure);
        break;
      }
      case Fault::SqlstateRefusal: {
        static const std::pair<int, const char*> refusals[] = {{409, "23505"}, {403, "42501"},
                                                               {400, "P0001"}, {400, "22P02"},
                                                               {409, "40001"}, {409, "23503"}};
        // The upper bound must follow the size of the table above, which has six entries.
        const auto& [status, code] = refusals[uniform(0, 5)];
        std::string path = pushPath();
        // The refusals imitate database errors, so the account path gives way to a table. Routines
        // therefore come up in two of five draws and each other table in one.
        if (path == "/auth/v1/user")
          path = "/rest/v1/routines";
        // The message starts with the prefix that the failure subscription looks for. Without it
        // the model would take the refused change for one that must have reached the server.
        FailureFault failure{path,   std::nullopt,      uniform(1, 3),
                             status, std::string(code), kRefusalMessage + std::string(code)};
        armFailure(failure);
        break;
      }
      case Fault::ServerHang:
        delayAnswers(pushPath(), kServerHangMs);
        break;
      case Fault::ClientHang:
        transport_.arm(ClientFault::Hang, strikeAt);
        break;
      case Fault::DroppedBeforeSending:
        transport_.arm(ClientFault::DropBeforeSend, strikeAt);
        break;
      case Fault::AnswerLost:
        transport_.arm(ClientFault::AnswerLost, strikeAt);
        break;
      case Fault::None:
      case Fault::ApplicationKilled:
      case Fault::BackendRestarted:
        break;
    }
  }

  // An edit saved while the cycle's n-th request is out: in the middle of a
  // push, or between the push and the pull.
  void editDuringTheCycle() {
    // If the cycle sends fewer requests than this, the edit doesn't take place and isn't counted.
    // The base is read before sync() starts, so request 1 is the first one after this call.
    const int at = uniform(1, 10);
    const int base = transport_.sent();
    transport_.watch([this, at, base](const backend::HttpRequest&, int sent) {
      if (sent - base != at)
        return;
      ++summary_.editsInFlight;
      trace("an edit while request " + std::to_string(at) + " is out");
      // Raised before the coroutine is started, so that waitForEditsInFlight() can't see zero
      // while an edit is under way. editInFlight() lowers it again.
      ++inFlight_;
      async::spawnDetached(editInFlight(), "[soak] edit in flight");
    });
  }

  // Catches everything, so the counter is lowered after a failed edit too. Otherwise one failure
  // would leave every later wait to run into its limit.
  async::Task<void> editInFlight() {
    try {
      // Only changes to existing rows are chosen here. If no live row of the level exists, the
      // edit falls back to creating one.
      co_await edit(chooseRenameEdit());
    } catch (...) {
      log::error("[soak] an edit in flight failed:", std::current_exception());
      ++summary_.editFailures;
    }
    --inFlight_;
  }

  // Runs the loop while waiting, which the suspended edit needs to be able to finish.
  void waitForEditsInFlight() {
    if (!async::testing::runUntil([this] { return inFlight_ == 0; }, kCycleLimit))
      throw std::runtime_error("an edit in flight never finished");
  }

  // Faults off, the abandoned work of earlier cycles done, then clean cycles
  // until only refused rows are left pending.
  void settle() {
    transport_.disarm();
    transport_.watch(nullptr);
    clearFaults();
    // Six seconds: one more than the backend's longest delay of five, so an answer held back by a
    // ServerHang is over before the clean cycles begin.
    async::testing::runFor(std::chrono::milliseconds(kServerHangMs + 1000));
    for (int round = 0; round < 16; ++round) {
      const async::Promise<void> done = window_->service.sync();
      if (!async::testing::runUntil([&] { return done.settled(); }, kCycleLimit))
        throw std::runtime_error("a settling cycle did not settle");
      // The first round never ends the loop, so at least two cycles run here. Using up all 16
      // rounds doesn't throw either; rows still pending then are left for the check to judge.
      if (round >= 1 && onlyRefusedLeftPending())
        break;
    }
    // One more, so that the pull follows the last push.
    const async::Promise<void> done = window_->service.sync();
    if (!async::testing::runUntil([&] { return done.settled(); }, kCycleLimit))
      throw std::runtime_error("the last cycle did not settle");
  }

  // A pending row counts as refused only if the failure list holds the same table and id. The pair
  // is needed because the list covers all four tables.
  bool onlyRefusedLeftPending() {
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& failure : window_->service.failures().getSyncFailures())
      listed.emplace(failure.table, failure.rowId);
    for (Level level : {Level::Routine, Level::Day, Level::Exercise, Level::Set}) {
      const std::string table = tableOf(level);
      const SqlRows rows = async::blockOn(db::getPendingSync(window_->database, table));
      for (const auto& row : rows) {
        const auto* id = row.find("id");
        if (id && !listed.contains({table, db::fromSql<std::string>(*id)}))
          return false;
      }
    }
    return true;
  }

  // --- local edits --------------------------------------------------------

  void runEdit() {
    // The kind is drawn outside the try block, and a failed edit only adds to a counter. The edits
    // record their new value in the model after their write returned, so a write that throws
    // leaves no value there that the check would then expect.
    const Edit chosen = chooseEdit();
    try {
      async::blockOn(edit(chosen));
    } catch (...) {
      log::error("[soak] an edit failed:", std::current_exception());
      ++summary_.editFailures;
    }
  }

  Edit chooseEdit() {
    // With 20 live routines the weight of creating falls from 10 to 1, that of duplicating from 3
    // to 0, and that of deleting rises from 4 to 12. This keeps the number of routines, and so the
    // length of a cycle, from growing with the run.
    const bool crowded = model_.count(Level::Routine, Fate::Live) >= kMostLiveRoutines;
    const std::vector<std::pair<Edit, double>> weights = {
        {Edit::CreateRoutine, crowded ? 1.0 : 10.0},
        {Edit::RenameRoutine, 8},
        {Edit::DeleteRoutine, crowded ? 12.0 : 4.0},
        {Edit::DuplicateRoutine, crowded ? 0.0 : 3.0},
        {Edit::AddDay, 8},
        {Edit::RenameDay, 6},
        {Edit::DeleteDay, 3},
        {Edit::AddExercise, 8},
        {Edit::RenameExercise, 6},
        {Edit::DeleteExercise, 3},
        {Edit::AddSet, 8},
        {Edit::ChangeSet, 6},
        {Edit::DeleteSet, 3},
        {Edit::Discard, 3},
        {Edit::ForeignRoutine, 0.7},
        {Edit::InvalidDay, 0.7},
    };
    std::vector<double> w;
    for (const auto& [kind, weight] : weights)
      w.push_back(weight);
    std::discrete_distribution<std::size_t> pick(w.begin(), w.end());
    return weights[pick(random_)].first;
  }

  Edit chooseRenameEdit() {
    static const Edit renames[] = {Edit::RenameRoutine, Edit::RenameDay, Edit::RenameExercise,
                                   Edit::ChangeSet};
    return renames[uniform(0, 3)];
  }

  async::Task<void> edit(Edit kind) {
    switch (kind) {
      case Edit::CreateRoutine:
        co_await createRoutine();
        co_return;
      case Edit::RenameRoutine:
        co_await renameRoutine();
        co_return;
      case Edit::DeleteRoutine:
        co_await deleteRoutine();
        co_return;
      case Edit::DuplicateRoutine:
        co_await duplicateRoutine();
        co_return;
      case Edit::AddDay:
        co_await addChild(Level::Day);
        co_return;
      case Edit::AddExercise:
        co_await addChild(Level::Exercise);
        co_return;
      case Edit::AddSet:
        co_await addChild(Level::Set);
        co_return;
      case Edit::RenameDay:
        co_await renameChild(Level::Day);
        co_return;
      case Edit::RenameExercise:
        co_await renameChild(Level::Exercise);
        co_return;
      case Edit::ChangeSet:
        co_await renameChild(Level::Set);
        co_return;
      case Edit::DeleteDay:
        co_await tombstone(Level::Day);
        co_return;
      case Edit::DeleteExercise:
        co_await tombstone(Level::Exercise);
        co_return;
      case Edit::DeleteSet:
        co_await tombstone(Level::Set);
        co_return;
      case Edit::Discard:
        co_await discard();
        co_return;
      case Edit::ForeignRoutine:
        co_await foreignRoutine();
        co_return;
      case Edit::InvalidDay:
        co_await invalidDay();
        co_return;
    }
  }

  async::Task<void> createRoutine() {
    const std::string name = model_.freshValue("routine ");
    ui::stores::NewRoutine routine{trainerId_, std::nullopt, name, std::nullopt};
    // The store assigns the id, so the model can only learn of the routine once this has returned.
    const std::string id = co_await window_->routines.createRoutine(std::move(routine));
    model_.add({Level::Routine, id, trainerId_, name});
    ++summary_.editsChecked;
    trace("create routine " + id + " '" + name + "'");
  }

  async::Task<void> renameRoutine() {
    Entity* routine = model_.pick(random_, Level::Routine);
    if (!routine) {
      co_await createRoutine();
      co_return;
    }
    // The id is copied because the model can change while this coroutine is suspended. After the
    // write the entity is looked up again by id.
    const std::string id = routine->id;
    const std::string name = model_.freshValue("routine ");
    ui::stores::RoutinePatch patch;
    patch.name = name;
    co_await window_->routines.updateRoutine(id, std::move(patch));
    if (Entity* entity = model_.find(id)) {
      entity->value = name;
      entity->changedHere = true;
      // An earlier refusal concerned the old value. The new one must reach the server again unless
      // it is refused itself.
      entity->refusedSinceChange = false;
    }
    ++summary_.editsChecked;
    trace("rename routine " + id + " '" + name + "'");
  }

  async::Task<void> deleteRoutine() {
    Entity* routine = model_.pick(random_, Level::Routine);
    if (!routine)
      co_return;
    const std::string id = routine->id;
    co_await window_->routines.deleteRoutine(id);
    // The store is asked to delete the routine alone; the model marks everything below it as
    // deleted too, so days, exercises and sets are expected to go with it.
    model_.settleSubtree(id, Fate::Deleted);
    ++summary_.editsChecked;
    trace("delete routine " + id);
  }

  async::Task<void> duplicateRoutine() {
    Entity* routine = model_.pick(random_, Level::Routine);
    // A routine with an invalid day is left alone: the copy would hold a refused row that the
    // model expects to be live.
    if (!routine || routine->noCopy)
      co_return;
    const std::string id = routine->id;
    const std::string copy = co_await window_->routines.duplicateRoutine(id, trainerId_);
    // The store returns only the copy's root id, so the days, exercises and sets it wrote are read
    // back from the mirror.
    co_await learnTree(copy);
    ++summary_.editsChecked;
    trace("duplicate routine " + id + " as " + copy);
  }

  // Takes a routine tree that the store wrote into the model, as it stands in the mirror.
  async::Task<void> learnTree(std::string routineId) {
    const SqlRows routine =
        co_await window_->database.select("SELECT name FROM routines WHERE id = ?", routineId);
    if (routine.empty())
      co_return;
    model_.add({Level::Routine, routineId, trainerId_, db::fromSql<std::string>(routine[0].at(0))});
    std::vector<std::pair<Level, std::string>> parents{{Level::Routine, routineId}};
    while (!parents.empty()) {
      // Copies the pair before pop_back() destroys it. The list works as a stack, so one branch is
      // followed down before its siblings.
      const auto [parentLevel, parentId] = parents.back();
      parents.pop_back();
      if (parentLevel == Level::Set)
        continue;
      // Relies on the order of the Level values: Routine, Day, Exercise, Set. Set has no level
      // below it, hence the check above.
      const Level level = static_cast<Level>(static_cast<int>(parentLevel) + 1);
      // The names come from the level's fixed tables and columns; only the parent's id is bound.
      // Tombstoned rows are left out, since the model takes in each row found here as live.
      const std::string sql = std::string("SELECT id, ") + columnOf(level) + " FROM " +
                              tableOf(level) + " WHERE " + parentColumnOf(level) +
                              " = ? AND deleted_at IS NULL";
      const SqlRows rows = co_await window_->database.select(sql, parentId);
      for (const auto& row : rows) {
        const std::string id = db::fromSql<std::string>(row.at(0));
        model_.add({level, id, parentId, db::fromSql<std::string>(row.at(1))});
        parents.emplace_back(level, id);
      }
    }
  }

  // Not to be called for Routine, which has no level above it. addChild() is used for days,
  // exercises and sets only.
  static Level parentLevelOf(Level level) {
    return static_cast<Level>(static_cast<int>(level) - 1);
  }

  async::Task<void> addChild(Level level) {
    Entity* parent = model_.pick(random_, parentLevelOf(level));
    // Without a live parent a routine is created instead, whatever the level asked for. Repeated
    // edits thus build up a tree from nothing: first routines, then days, then exercises and sets.
    if (!parent) {
      co_await createRoutine();
      co_return;
    }
    const std::string parentId = parent->id;
    const std::string id = db::generateId();
    // Between 0 and 6 and not checked against the siblings, so two children may share a position.
    // For sets it is shifted by one, which gives set numbers 1 to 7.
    const std::int64_t position = uniform(0, 6);
    std::string value;
    switch (level) {
      case Level::Day: {
        value = model_.freshValue("day ");
        // The rows are written to the mirror directly, so pending_sync = 1 has to be set by hand
        // here; it marks the row as one to push.
        co_await window_->database.execute(
            "INSERT INTO routine_days (id, routine_id, day_name, \"order\", pending_sync) VALUES "
            "(?, ?, ?, ?, 1)",
            id, parentId, value, position);
        break;
      }
      case Level::Exercise: {
        value = model_.freshValue("exercise ");
        co_await window_->database.execute(
            "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", "
            "pending_sync) VALUES (?, ?, ?, 3, '8', ?, 1)",
            id, parentId, value, position);
        break;
      }
      case Level::Set: {
        value = model_.freshValue("set ");
        co_await window_->database.execute(
            "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, pending_sync) VALUES "
            "(?, ?, ?, ?, 1)",
            id, parentId, position + 1, value);
        break;
      }
      case Level::Routine:
        co_return;
    }
    model_.add({level, id, parentId, value});
    ++summary_.editsChecked;
    trace(std::string("add ") + tableOf(level) + " " + id + " '" + value + "' under " + parentId);
  }

  async::Task<void> renameChild(Level level) {
    if (level == Level::Routine) {
      co_await renameRoutine();
      co_return;
    }
    Entity* entity = model_.pick(random_, level);
    if (!entity) {
      co_await addChild(level);
      co_return;
    }
    const std::string id = entity->id;
    const std::string table = tableOf(level);
    // The counter makes the value unique, for example "routine_days 17". The check can therefore
    // tell an older value from the last one, and a second row from the first.
    const std::string value = model_.freshValue(level == Level::Set ? "set " : table + " ");
    co_await window_->database.execute(
        "UPDATE " + table + " SET " + columnOf(level) + " = ? WHERE id = ?", value, id);
    // The UPDATE above doesn't touch pending_sync, so without this step the new value would stay
    // in the mirror unsent.
    co_await db::markPendingSync(window_->database, table, id);
    if (Entity* changed = model_.find(id)) {
      changed->value = value;
      changed->changedHere = true;
      changed->refusedSinceChange = false;
    }
    ++summary_.editsChecked;
    trace("change " + table + " " + id + " '" + value + "'");
  }

  async::Task<void> tombstone(Level level) {
    Entity* entity = model_.pick(random_, level);
    if (!entity)
      co_return;
    const std::string id = entity->id;
    const std::string table = tableOf(level);
    const std::int64_t now = db::toEpochSeconds(async::now());
    // The row stays in the mirror as a tombstone, so that the deletion can still be pushed. Only
    // this row is stamped; the model marks the rows below it as deleted as well.
    co_await window_->database.execute("UPDATE " + table + " SET deleted_at = ? WHERE id = ?", now,
                                       id);
    co_await db::markPendingSync(window_->database, table, id);
    model_.settleSubtree(id, Fate::Deleted);
    ++summary_.editsChecked;
    trace("delete " + table + " " + id);
  }

  // Abandons the local change of a pending row, as the sync panel's discard does.
  async::Task<void> discard() {
    // The candidates come from the mirror and not from the model's live entities, so deletions and
    // refused rows can be discarded too.
    std::vector<std::pair<Level, std::string>> pending;
    for (Level level : {Level::Routine, Level::Day, Level::Exercise, Level::Set}) {
      const SqlRows rows = co_await window_->database.select(
          std::string("SELECT id FROM ") + tableOf(level) + " WHERE pending_sync = 1");
      for (const auto& row : rows)
        pending.emplace_back(level, db::fromSql<std::string>(row.at(0)));
    }
    if (pending.empty())
      co_return;
    const auto [level, id] =
        pending[static_cast<std::size_t>(uniform(0, static_cast<int>(pending.size()) - 1))];
    // Has to be read before the discard, which may change or remove the row. The expression gives
    // 1 for a row without synced_at, and the model then abandons everything below it as well.
    const SqlRows synced = co_await window_->database.select(
        std::string("SELECT synced_at IS NULL FROM ") + tableOf(level) + " WHERE id = ?", id);
    const bool neverSynced = !synced.empty() && db::fromSql<std::int64_t>(synced[0].at(0)) != 0;
    co_await db::discardPendingChange(window_->database, tableOf(level), id);
    model_.discard(id, neverSynced);
    trace(std::string("discard ") + tableOf(level) + " " + id);
    ++summary_.editsChecked;
  }

  // Another trainer's routine: row-level security refuses it for good.
  async::Task<void> foreignRoutine() {
    const std::string id = db::generateId();
    const std::string name = model_.freshValue("foreign routine ");
    const std::int64_t now = db::toEpochSeconds(async::now());
    co_await window_->database.execute(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES (?, ?, ?, ?, ?, 1)",
        id, std::string(lb::kTrainerId), name, now, now);
    // Added as Refused, so it must end up in the failure list or the dead letters. As pick() looks
    // for live entities by default, later edits neither rename it nor add days to it.
    model_.add({Level::Routine, id, lb::kTrainerId, name, Fate::Refused});
    ++summary_.editsChecked;
  }

  // A weekday the server's check refuses every time.
  async::Task<void> invalidDay() {
    Entity* routine = model_.pick(random_, Level::Routine);
    if (!routine)
      co_return;
    // Marks the parent before the write, since the bad day lies below it. The routine itself stays
    // live and can still be renamed or deleted.
    routine->noCopy = true;
    const std::string routineId = routine->id;
    const std::string id = db::generateId();
    const std::string name = model_.freshValue("day ");
    co_await window_->database.execute(
        "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", pending_sync) "
        "VALUES (?, ?, ?, 9, 0, 1)",
        id, routineId, name);
    // Refused and not Live, so no exercise is later added below a day that the server doesn't
    // hold.
    model_.add({Level::Day, id, routineId, name, Fate::Refused});
    ++summary_.editsChecked;
  }

  // --- the server's own changes ---------------------------------------------

  // Whether the row carries no local work that a push would still send.
  bool quietHere(Level level, const std::string& id) {
    const SqlRows rows = async::blockOn(window_->database.select(
        std::string("SELECT pending_sync FROM ") + tableOf(level) + " WHERE id = ?", id));
    return !rows.empty() && db::fromSql<std::int64_t>(rows[0].at(0)) == 0;
  }

  void changeOnTheServer() {
    // Counts attempts: the two kinds that need an existing row may return below without changing
    // anything.
    ++summary_.serverChanges;
    const int kind = uniform(0, 2);
    if (kind == 0) {
      newTreeOnTheServer();
      return;
    }
    if (kind == 1) {
      const Level level = static_cast<Level>(uniform(0, 3));
      Entity* entity = model_.pick(random_, level);
      // The model holds one expected value per row. With a local change still waiting, the outcome
      // would depend on which side won, so such rows are passed over.
      if (!entity || !quietHere(level, entity->id))
        return;
      const std::string value = model_.freshValue("server " + std::string(tableOf(level)) + " ");
      const auto changed = lb::adminSql(std::string("UPDATE public.") + tableOf(level) + " SET " +
                                            columnOf(level) + " = $1 WHERE id = $2::uuid",
                                        {value, entity->id});
      // The row may not exist on the server, for example when its insert hasn't got through. The
      // model takes over the new value only if exactly one row was changed.
      if (changed.affectedRows() == 1) {
        entity->value = value;
        entity->changedHere = false;
        entity->refusedSinceChange = false;
        trace(std::string("server changes ") + tableOf(level) + " " + entity->id + " '" + value +
              "'");
      }
      return;
    }
    // A set removed on the server; the pull replaces the exercise's list.
    Entity* set = model_.pick(random_, Level::Set);
    if (!set || !quietHere(Level::Exercise, set->parent))
      return;
    // Looks at all of the exercise's sets, not just the chosen one, because the pull replaces the
    // whole list. A sibling with unsent work or a tombstone would be caught up in that, so the
    // removal is skipped.
    const SqlRows busy = async::blockOn(window_->database.select(
        "SELECT COUNT(*) FROM exercise_sets WHERE exercise_id = ? AND (pending_sync = 1 OR "
        "deleted_at IS NOT NULL)",
        set->parent));
    if (db::fromSql<std::int64_t>(busy[0].at(0)) != 0)
      return;
    const auto removed =
        lb::adminSql("DELETE FROM public.exercise_sets WHERE id = $1::uuid", {set->id});
    // Setting the fate directly is enough, as nothing lies below a set. If the server had no such
    // row, the model keeps the set as it was.
    if (removed.affectedRows() == 1)
      set->fate = Fate::Deleted;
    trace("server deletes exercise_sets " + set->id);
  }

  void newTreeOnTheServer() {
    const std::string routine = db::generateId(), day = db::generateId(),
                      exercise = db::generateId(), set = db::generateId();
    const std::string routineName = model_.freshValue("server routine ");
    const std::string dayName = model_.freshValue("server day ");
    const std::string exerciseName = model_.freshValue("server exercise ");
    const std::string reps = model_.freshValue("set ");
    // One statement for the four rows, so they appear together or not at all, and the model below
    // never has to describe half a tree.
    lb::adminSql(
        "WITH r AS (INSERT INTO public.routines (id, trainer_id, name) VALUES ($1::uuid, "
        "$2::uuid, $3)), d AS (INSERT INTO public.routine_days (id, routine_id, day_name) VALUES "
        "($4::uuid, $1::uuid, $5)), e AS (INSERT INTO public.exercises (id, routine_day_id, name) "
        "VALUES ($6::uuid, $4::uuid, $7)) INSERT INTO public.exercise_sets (id, exercise_id, "
        "set_number, reps, target_reps) VALUES ($8::uuid, $6::uuid, 1, $9, 1)",
        {routine, trainerId_, routineName, day, dayName, exercise, exerciseName, set, reps});
    // The last value is changedHere: these rows start on the server and reach the mirror only
    // through a pull.
    model_.add({Level::Routine, routine, trainerId_, routineName, Fate::Live, false});
    model_.add({Level::Day, day, routine, dayName, Fate::Live, false});
    model_.add({Level::Exercise, exercise, day, exerciseName, Fate::Live, false});
    model_.add({Level::Set, set, exercise, reps, Fate::Live, false});
    trace("server creates routine " + routine + " '" + routineName + "'");
  }

  // --- the comparison -----------------------------------------------------

  Seen look() {
    Seen seen;
    // Builds a PostgreSQL array literal: ids a and b give "{a,b}" and no ids give "{}", which
    // matches nothing. The size is above 1 once the first id is in, which is when commas start.
    std::string foreign = "{";
    for (const auto& id : foreignIds())
      foreign += (foreign.size() > 1 ? "," : "") + id;
    foreign += "}";
    // Each query selects id, parent and edited column in this order, for the trainer's own
    // routines and the foreign ones. The latter are included so that a refused routine that did
    // get through would be seen.
    const std::vector<std::pair<Level, std::string>> serverQueries = {
        {Level::Routine,
         "SELECT r.id::text, r.trainer_id::text, r.name FROM public.routines r WHERE r.trainer_id "
         "= $1::uuid OR r.id::text = ANY($2::text[])"},
        {Level::Day,
         "SELECT d.id::text, d.routine_id::text, d.day_name FROM public.routine_days d JOIN "
         "public.routines r ON r.id = d.routine_id WHERE r.trainer_id = $1::uuid OR "
         "r.id::text = ANY($2::text[])"},
        {Level::Exercise,
         "SELECT e.id::text, e.routine_day_id::text, e.name FROM public.exercises e JOIN "
         "public.routine_days d ON d.id = e.routine_day_id JOIN public.routines r ON r.id = "
         "d.routine_id WHERE r.trainer_id = $1::uuid OR r.id::text = ANY($2::text[])"},
        {Level::Set,
         "SELECT s.id::text, s.exercise_id::text, coalesce(s.reps, '') FROM public.exercise_sets "
         "s JOIN public.exercises e ON e.id = s.exercise_id JOIN public.routine_days d ON d.id = "
         "e.routine_day_id JOIN public.routines r ON r.id = d.routine_id WHERE r.trainer_id = "
         "$1::uuid OR r.id::text = ANY($2::text[])"},
    };
    for (const auto& [level, sql] : serverQueries) {
      const auto rows = lb::adminSql(sql, {trainerId_, foreign});
      SeenTable& table = seen.server[level];
      // Pending and tombstoned keep their default of false, since only the mirror has such states.
      for (int i = 0; i < rows.rowCount(); ++i) {
        table[std::string(rows.value(i, 0))] =
            SeenRow{std::string(rows.value(i, 1)), std::string(rows.value(i, 2))};
      }
    }
    for (Level level : {Level::Routine, Level::Day, Level::Exercise, Level::Set}) {
      // Has no filter on deleted_at or trainer, so tombstones and foreign rows are reported too.
      // The check needs them to find deletions not yet sent and refused rows.
      const SqlRows rows = async::blockOn(window_->database.select(
          std::string("SELECT id, ") + parentColumnOf(level) + ", " + columnOf(level) +
          ", pending_sync, deleted_at IS NOT NULL FROM " + tableOf(level)));
      SeenTable& table = seen.mirror[level];
      for (const auto& row : rows) {
        table[db::fromSql<std::string>(row.at(0))] = SeenRow{
            db::fromSql<std::string>(row.at(1)), db::fromSql<std::string>(row.at(2)),
            db::fromSql<std::int64_t>(row.at(3)) != 0, db::fromSql<std::int64_t>(row.at(4)) != 0};
      }
    }
    for (const auto& failure : window_->service.failures().getSyncFailures())
      seen.failures.emplace(failure.table, failure.rowId);
    // Rows without dead_at are left out: they have been noted in this table but not set aside.
    const SqlRows dead = async::blockOn(window_->database.select(
        "SELECT table_name, row_id FROM sync_dead_letters WHERE dead_at IS NOT NULL"));
    for (const auto& row : dead) {
      seen.deadLetters.emplace(db::fromSql<std::string>(row.at(0)),
                               db::fromSql<std::string>(row.at(1)));
    }
    return seen;
  }

  std::vector<std::string> foreignIds() {
    std::vector<std::string> ids;
    const SqlRows rows = async::blockOn(
        window_->database.select("SELECT id FROM routines WHERE trainer_id <> ?", trainerId_));
    for (const auto& row : rows)
      ids.push_back(db::fromSql<std::string>(row.at(0)));
    return ids;
  }

  SoakSettings settings_;
  std::mt19937_64 random_;
  backend::BackendSettings settings_backend_;
  // The order of these members matters: each is built after what it refers to and destroyed before
  // it. The clock wraps the loop, the transport wraps soup_, and the window uses the transport and
  // the translator.
  async::GLibScheduler loop_;
  ShiftedWallClock clock_{loop_};
  async::ScopedScheduler useClock_{clock_};
  kovra::testing::TempDirectory directory_;
  backend::SoupTransport soup_;
  FaultyTransport transport_{soup_};
  i18n::Translator translator_{i18n::loadEmbeddedCatalogs(), "en"};
  std::unique_ptr<SoakWindow> window_;
  // Declared after the window, so at the end of the run it is released first, the same order that
  // killAndRestart() follows by hand.
  events::Subscription failuresWatch_;
  SoakModel model_;
  SoakSummary summary_;
  std::string trainerId_;
  std::string email_;
  int inFlight_ = 0;
};

}  // namespace

SoakSummary runSoak(const SoakSettings& settings) {
  SoakRun run(settings);
  return run.run();
}

std::string summaryLines(const SoakSummary& summary) {
  std::string out;
  const auto line = [&out](const std::string& name, std::int64_t value) {
    out += name + ": " + std::to_string(value) + "\n";
  };
  out += "seed: " + std::to_string(summary.seed) + "\n";
  line("cycles", summary.cycles);
  std::int64_t faults = 0;
  // Lists only the kinds that occurred, as a kind enters the map with its first count. Cycles
  // without a fault aren't entered, so the total below can be less than the number of cycles.
  for (const auto& [kind, count] : summary.faults) {
    line("faults " + kind, count);
    faults += count;
  }
  line("faults", faults);
  line("edits checked", summary.editsChecked);
  line("edits that failed to write", summary.editFailures);
  line("edits in flight", summary.editsInFlight);
  line("server changes", summary.serverChanges);
  line("refusals accounted", summary.check.refusalsAccounted);
  line("refused changes kept as typed, still waiting", summary.check.keptAfterRefusal);
  line("orphans kept in the mirror", summary.check.orphans);
  line("discarded deletions kept in the mirror", summary.check.keptAfterDiscard);
  line("unaccounted refusals", summary.check.unaccountedRefusals);
  line("mismatched", summary.check.mismatched);
  line("lost", summary.check.lost);
  line("duplicated", summary.check.duplicated);
  line("resurrected", summary.check.resurrected);
  return out;
}

}  // namespace kovra::soak
