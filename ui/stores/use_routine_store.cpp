/*
 * Runs the routine operations of a window against the local database and brings the in-memory
 * lists into line afterwards. Most public methods wrap a private do... coroutine in tracked; that
 * coroutine first takes a request snapshot, then awaits its reads or writes, and only then changes
 * state_ and calls changed(). The snapshot matters because the store can be reset or destroyed
 * during an await: alive guards further use of members, current guards changes to state_.
 * Single-row writes queue their row through routineWritten, duplication stores rows and pending
 * marks in one transaction, and a structure save goes to the backend before any local row changes.
 */
#include "ui/stores/use_routine_store.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <unordered_set>

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "base/time/iso8601.h"
#include "src/lib/db/discard_pending_change.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/db/query.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/tables.h"
#include "ui/stores/mirror_batch.h"
#include "ui/stores/routine_structure_rewrite.h"
#include "ui/stores/routine_tree.h"

namespace kovra::ui::stores {
namespace {

constexpr const char* kLogPrefix = "[routineStore]";
const std::string kRoutinesTable = "routines";

// Takes the callback by value so that the coroutine frame owns its copy and does not depend on the
// store that started it. Nobody awaits this task, so a failure ends here as a warning; the write
// that asked for the sync has already succeeded.
async::Task<void> runBackgroundSync(BackgroundSync sync) {
  try {
    co_await sync();
  } catch (...) {
    log::warn("[routineStore] background sync failed:", std::current_exception());
  }
}

// The id is bound as a parameter, not spliced into the SQL text. doActivate uses this to keep the
// routine being activated out of the set it switches off.
db::Condition notId(const std::string& id) {
  return {"\"id\" <> ?", {id}};
}

// An id that is not in the list is no error: the apply function is simply not called, as when the
// list has not been loaded yet.
template <class Apply>
void forRoutine(std::vector<RoutineView>& list, const std::string& id, Apply apply) {
  for (auto& routine : list) {
    if (routine.id == id)
      apply(routine);
  }
}

void removeRoutine(std::vector<RoutineView>& list, const std::string& id) {
  std::erase_if(list, [&id](const RoutineView& routine) { return routine.id == id; });
}

// Mirrors in memory what doUpdate writes to the row, so both must handle the same set of fields. A
// field without a value keeps its current content.
void applyPatch(RoutineView& routine, const RoutinePatch& patch, const std::string& updatedAt) {
  if (patch.name)
    routine.name = *patch.name;
  if (patch.is_active)
    routine.is_active = *patch.is_active;
  // Two levels of optional: an empty outer one leaves the client alone, while an outer one holding
  // an empty inner one clears it. With client "c1", a patch holding nullopt ends with no client,
  // and a patch without the field ends with "c1".
  if (patch.client_id)
    routine.client_id = *patch.client_id;
  if (patch.progression_type)
    routine.progression_type = *patch.progression_type;
  routine.updated_at = updatedAt;
}

// Keeps the first occurrence of each id and the given order, so {"b", "a", "b"} becomes {"b",
// "a"}. The order counts because assignRoutineToClients treats the first client differently.
std::vector<std::string> distinctInOrder(const std::vector<std::string>& ids) {
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    // insert reports in second whether the id was new, which does the lookup and the recording in
    // one step.
    if (seen.insert(id).second)
      distinct.push_back(id);
  }
  return distinct;
}

// The rows of a copied routine, and their pending flags.
std::vector<db::Statement> copyStatements(const RoutineDetail& copy) {
  const auto now = async::now();
  const auto& routines = db::routines();
  const auto& days = db::routineDays();
  const auto& exercises = db::exercises();
  const auto& sets = db::exerciseSets();

  // Rows are gathered per table first, so each table gets one bulk insert call. A routine with 2
  // days, 3 exercises a day and 4 sets an exercise gives 1, 2, 6 and 24 rows.
  std::vector<std::vector<db::Assignment>> routineRows, dayRows, exerciseRows, setRows;
  // The copy starts inactive whatever the source was, and its creation time is now, which puts it
  // at the front of a newest-first list. Switching it on is a separate step through
  // activateRoutine.
  routineRows.push_back(db::assignments(
      routines.id(copy.id), routines.trainerId(copy.trainer_id), routines.clientId(copy.client_id),
      routines.name(copy.name), routines.isActive(false),
      routines.progressionType(copy.progression_type), routines.createdAt(now),
      routines.updatedAt(now), routines.pendingSync(true)));
  std::vector<std::string> dayIds, exerciseIds, setIds;
  for (const auto& day : copy.routine_days) {
    dayIds.push_back(day.id);
    // Children are linked through the ids in the copy: the day to copy.id, the exercise to day.id,
    // the set to exercise.id. Nothing here refers to the source routine, so editing one does not
    // touch the other.
    dayRows.push_back(db::assignments(days.id(day.id), days.routineId(copy.id),
                                      days.dayName(day.day_name), days.weekday(day.weekday),
                                      days.order(day.order), days.pendingSync(true)));
    for (const auto& exercise : day.exercises) {
      exerciseIds.push_back(exercise.id);
      exerciseRows.push_back(db::assignments(
          exercises.id(exercise.id), exercises.routineDayId(day.id), exercises.name(exercise.name),
          exercises.youtubeUrl(exercise.youtube_url), exercises.sets(exercise.sets),
          exercises.reps(exercise.reps), exercises.weight(exercise.weight),
          exercises.restSeconds(exercise.rest_seconds), exercises.notes(exercise.notes),
          exercises.order(exercise.order), exercises.targetRpe(exercise.target_rpe),
          exercises.pendingSync(true)));
      for (const auto& set : exercise.exercise_sets) {
        setIds.push_back(set.id);
        setRows.push_back(db::assignments(
            sets.id(set.id), sets.exerciseId(exercise.id), sets.setNumber(set.set_number),
            sets.reps(set.reps), sets.weight(set.target_weight), sets.targetRpe(set.target_rpe),
            sets.restSeconds(set.rest_seconds), sets.setType(set.set_type), sets.notes(set.notes),
            sets.pendingSync(true)));
      }
    }
  }

  std::vector<db::Statement> statements;
  const auto append = [&statements](std::vector<db::Statement> more) {
    std::move(more.begin(), more.end(), std::back_inserter(statements));
  };
  // Parents come before children: routine, days, exercises, sets. The id a row points at therefore
  // exists by the time that row is inserted.
  append(insertRowsStatements(routines, std::move(routineRows), now));
  append(insertRowsStatements(days, std::move(dayRows), now));
  append(insertRowsStatements(exercises, std::move(exerciseRows), now));
  append(insertRowsStatements(sets, std::move(setRows), now));
  // The pending marks travel in the same statement list as the inserts, so the copied rows cannot
  // be stored without also being queued. The id lists were collected in the loops above and cover
  // all four levels, not just the routine.
  append(markRowsPendingSyncStatements(kRoutinesTable, {copy.id}));
  append(markRowsPendingSyncStatements("routine_days", std::move(dayIds)));
  append(markRowsPendingSyncStatements("exercises", std::move(exerciseIds)));
  append(markRowsPendingSyncStatements("exercise_sets", std::move(setIds)));
  return statements;
}

}  // namespace

RoutineState initialRoutineState() {
  return RoutineState{};
}

// The base class is initialised before services_, so services.translator is read before services
// is moved from.
useRoutineStore::useRoutineStore(RoutineStoreServices services)
    : Store(kLogPrefix, services.translator), services_(std::move(services)) {
  // Fills in the default once, so doCreate and planRoutineCopy can use newId without testing for
  // an empty function.
  if (!services_.newId)
    services_.newId = [] { return db::generateId(); };
}

void useRoutineStore::requestBackgroundSync() {
  // An empty syncAfterWrite means no sync is started; the row still stays marked as pending. The
  // caller does not wait for the sync, so its duration and outcome do not affect the write.
  if (services_.syncAfterWrite)
    async::spawnDetached(runBackgroundSync(services_.syncAfterWrite), "[routineStore] sync");
}

async::Task<bool> useRoutineStore::routineWritten(StoreRequest asked, std::string routineId) {
  // The mark comes before the sync request, so that a sync started for this write can already find
  // the row. If marking throws, no sync is requested and the calling operation fails before it
  // changes state_.
  co_await db::markPendingSync(services_.database, kRoutinesTable, routineId);
  // After the await the store may be gone, and requestBackgroundSync reads services_, so this must
  // be tested first. The later current test is stricter: a store that was reset still asks for the
  // sync but gets false, and callers then leave state_ alone.
  if (!*asked.alive)
    co_return false;
  requestBackgroundSync();
  co_return current(asked);
}

// ---- reads ---------------------------------------------------------------

async::Task<void> useRoutineStore::loadRoutines(std::string trainerId) {
  // Both list loads share the isLoadingRoutines flag. The bool passed to doLoadRoutines selects
  // the filter and the list that is replaced.
  return tracked(&RoutineState::isLoadingRoutines, doLoadRoutines(std::move(trainerId), false),
                 Shown::InPlaceOnceHeld);
}

async::Task<void> useRoutineStore::loadBacklogRoutines(std::string trainerId) {
  return tracked(&RoutineState::isLoadingRoutines, doLoadRoutines(std::move(trainerId), true),
                 Shown::InPlaceOnceHeld);
}

async::Task<void> useRoutineStore::doLoadRoutines(std::string trainerId, bool backlog) {
  // Taken before the first await, so it describes the store as it was when the load began. Taken
  // later, it could not reveal a reset that happened during the query.
  const StoreRequest asked = request();
  const auto& t = db::routines();
  std::vector<db::Condition> conditions;
  conditions.push_back(db::eq(t.trainerId, trainerId));
  conditions.push_back(db::isNull(t.deletedAt));
  // The main list has no client filter, so templates appear in it as well; the backlog is the
  // subset without a client.
  if (backlog)
    conditions.push_back(db::isNull(t.clientId));
  const db::Condition where = db::allOf(std::move(conditions));
  const std::vector<db::OrderBy> newestFirst{db::descending(t.createdAt)};
  const auto rows = co_await db::selectRows(services_.database, t, where, newestFirst);
  // Rows that arrive after a reset are dropped, so they cannot fill the new state with the earlier
  // request's routines.
  if (!current(asked))
    co_return;
  std::vector<RoutineView> views;
  views.reserve(rows.size());
  for (const auto& row : rows)
    views.push_back(routineViewOf(row));
  (backlog ? state_.backlogRoutines : state_.routines) = std::move(views);
  changed();
}

async::Task<void> useRoutineStore::loadRoutineDetail(std::string routineId) {
  return tracked(&RoutineState::isLoadingDetail, doLoadDetail(std::move(routineId)));
}

async::Task<void> useRoutineStore::doLoadDetail(std::string routineId) {
  const StoreRequest asked = request();
  auto detail = co_await readRoutineTree(services_.database, routineId);
  // Thrown before state_ is touched, so a failed load leaves the previously open routine in
  // currentRoutine.
  if (!detail)
    throw RoutineNotFound();
  if (!current(asked))
    co_return;
  state_.currentRoutine = std::move(*detail);
  changed();
}

// ---- single-row writes ---------------------------------------------------

async::Task<std::string> useRoutineStore::createRoutine(NewRoutine routine) {
  return tracked(&RoutineState::isLoadingDetail, doCreate(std::move(routine)));
}

async::Task<std::string> useRoutineStore::doCreate(NewRoutine routine) {
  const StoreRequest asked = request();
  const auto& t = db::routines();
  const std::string id = services_.newId();
  const auto now = async::now();
  auto values = db::assignments(t.id(id), t.trainerId(routine.trainerId),
                                t.clientId(routine.clientId), t.name(routine.name),
                                t.isActive(false), t.progressionType(routine.progressionType),
                                t.createdAt(now), t.updatedAt(now), t.pendingSync(true));
  // The row must exist before routineWritten marks it, and the list is read again afterwards
  // instead of being patched. That way the new routine gets its place from the same query and
  // order as the others.
  co_await db::insertRow(services_.database, t, std::move(values));
  const bool kept = co_await routineWritten(asked, id);
  // Calls the untracked load because this coroutine already runs inside tracked, under the
  // isLoadingDetail flag.
  if (kept)
    co_await doLoadRoutines(routine.trainerId, false);
  co_return id;
}

async::Task<void> useRoutineStore::updateRoutine(std::string routineId, RoutinePatch patch) {
  return tracked(&RoutineState::isLoadingDetail, doUpdate(std::move(routineId), std::move(patch)));
}

async::Task<void> useRoutineStore::doUpdate(std::string routineId, RoutinePatch patch) {
  const StoreRequest asked = request();
  const auto& t = db::routines();
  const auto now = async::now();
  std::vector<db::Assignment> values;
  if (patch.name)
    values.push_back(t.name(*patch.name));
  if (patch.is_active)
    values.push_back(t.isActive(*patch.is_active));
  if (patch.client_id)
    values.push_back(t.clientId(*patch.client_id));
  if (patch.progression_type)
    values.push_back(t.progressionType(*patch.progression_type));
  // These two are written even for an empty patch, so such a call still updates the time and
  // queues the routine for a push.
  values.push_back(t.updatedAt(now));
  values.push_back(t.pendingSync(true));
  co_await db::updateRows(services_.database, t, std::move(values), db::eq(t.id, routineId));
  const bool kept = co_await routineWritten(asked, routineId);
  if (!kept)
    co_return;

  // The time goes to epoch seconds and back before it is formatted, so the text shown carries only
  // the precision which that form keeps.
  const std::string updatedAt =
      timefmt::formatIso8601(db::fromEpochSeconds(db::toEpochSeconds(now)));
  auto apply = [&](RoutineView& routine) { applyPatch(routine, patch, updatedAt); };
  forRoutine(state_.routines, routineId, apply);
  // Both tests are needed: the first asks whether the patch touches the client, the second whether
  // it names one. A patch that clears the client, or leaves it out, takes the other branch and
  // updates the backlog entry in place.
  if (patch.client_id && *patch.client_id) {
    removeRoutine(state_.backlogRoutines, routineId);  // no longer a template
  } else {
    forRoutine(state_.backlogRoutines, routineId, apply);
  }
  if (state_.currentRoutine && state_.currentRoutine->id == routineId)
    apply(*state_.currentRoutine);
  changed();
}

async::Task<void> useRoutineStore::deleteRoutine(std::string routineId) {
  return tracked(&RoutineState::isLoadingDetail, doDelete(std::move(routineId)));
}

async::Task<void> useRoutineStore::doDelete(std::string routineId) {
  const StoreRequest asked = request();
  const auto& t = db::routines();
  const std::vector<db::OrderBy> anyOrder;
  const auto found =
      co_await db::selectRows(services_.database, t, db::eq(t.id, routineId), anyOrder, 1);
  // An empty syncedAt selects the discard; otherwise the row stays, with deletedAt set, so that
  // the deletion can be pushed. When no row is found, neither branch runs and the routine is only
  // dropped from memory.
  if (!found.empty() && !found.front()[t.syncedAt]) {
    // The server never had it: nothing to delete there, so nothing stays pending.
    co_await db::discardPendingChange(services_.database, kRoutinesTable, routineId);
  } else if (!found.empty()) {
    const auto now = async::now();
    auto values = db::assignments(t.deletedAt(now), t.updatedAt(now), t.pendingSync(true));
    co_await db::updateRows(services_.database, t, std::move(values), db::eq(t.id, routineId));
    co_await routineWritten(asked, routineId);
  }
  // Tested again here because the discard branch does not pass through routineWritten, and the
  // other branch ignores its result.
  if (!current(asked))
    co_return;
  removeRoutine(state_.routines, routineId);
  removeRoutine(state_.backlogRoutines, routineId);
  if (state_.currentRoutine && state_.currentRoutine->id == routineId)
    state_.currentRoutine.reset();
  changed();
}

async::Task<void> useRoutineStore::activateRoutine(std::string routineId, std::string clientId,
                                                   bool replaceActive) {
  return tracked(&RoutineState::isLoadingDetail,
                 doActivate(std::move(routineId), std::move(clientId), replaceActive));
}

async::Task<void> useRoutineStore::doActivate(std::string routineId, std::string clientId,
                                              bool replaceActive) {
  const StoreRequest asked = request();
  const auto& t = db::routines();
  const auto now = async::now();
  if (replaceActive) {
    // Selects the client's other active, undeleted routines. The ids are read first because the
    // same list is needed twice, for the update and for the pending marks.
    const db::Condition othersWhere =
        db::allOf({db::eq(t.clientId, std::optional<std::string>(clientId)),
                   db::eq(t.isActive, true), db::isNull(t.deletedAt), notId(routineId)});
    const auto others = co_await db::selectRows(services_.database, t, othersWhere);
    std::vector<std::string> ids;
    for (const auto& row : others)
      ids.push_back(row[t.id]);
    // With no other active routine there is nothing to switch off or to mark, so both writes are
    // skipped.
    if (!ids.empty()) {
      auto off = db::assignments(t.isActive(false), t.updatedAt(now), t.pendingSync(true));
      co_await db::updateRows(services_.database, t, std::move(off), db::inList(t.id, ids));
      co_await markRowsPendingSync(services_.database, kRoutinesTable, ids);
    }
  }
  auto on = db::assignments(t.isActive(true), t.updatedAt(now), t.pendingSync(true));
  co_await db::updateRows(services_.database, t, std::move(on), db::eq(t.id, routineId));
  // Requests the sync only after the other routines have been switched off and marked, so one
  // request covers the whole change.
  const bool kept = co_await routineWritten(asked, routineId);
  if (!kept)
    co_return;

  // Repeats the database rule in memory. With replaceActive for client "c1", the target becomes
  // active, other "c1" routines become inactive, and routines of "c2" or without a client stay as
  // they are.
  auto activate = [&](RoutineView& routine) {
    if (routine.id == routineId) {
      routine.is_active = true;
    } else if (replaceActive && routine.client_id == clientId) {
      routine.is_active = false;
    }
  };
  std::for_each(state_.routines.begin(), state_.routines.end(), activate);
  if (state_.currentRoutine)
    activate(*state_.currentRoutine);
  changed();
}

async::Task<void> useRoutineStore::assignRoutineToClient(std::string routineId,
                                                         std::string clientId) {
  return tracked(&RoutineState::isLoadingDetail,
                 doAssign(std::move(routineId), std::move(clientId)));
}

async::Task<void> useRoutineStore::doAssign(std::string routineId, std::string clientId) {
  const StoreRequest asked = request();
  const auto& t = db::routines();
  const auto now = async::now();
  auto values = db::assignments(t.clientId(std::optional<std::string>(clientId)), t.updatedAt(now),
                                t.pendingSync(true));
  co_await db::updateRows(services_.database, t, std::move(values), db::eq(t.id, routineId));
  const bool kept = co_await routineWritten(asked, routineId);
  if (!kept)
    co_return;
  // With a client the routine is no longer a template, so it leaves the backlog. It stays in the
  // main list, which also holds assigned routines, and only its client changes there.
  removeRoutine(state_.backlogRoutines, routineId);
  forRoutine(state_.routines, routineId,
             [&](RoutineView& routine) { routine.client_id = clientId; });
  if (state_.currentRoutine && state_.currentRoutine->id == routineId)
    state_.currentRoutine->client_id = clientId;
  changed();
}

// ---- many clients --------------------------------------------------------

async::Task<std::vector<AssignResult>> useRoutineStore::assignRoutineToClients(
    std::string routineId, std::vector<std::string> clientIds, AssignOptions options) {
  const StoreRequest asked = request();
  std::vector<AssignResult> results;
  // Duplicates are removed up front, as a repeated client would otherwise receive a second copy.
  const std::vector<std::string> clients = distinctInOrder(clientIds);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const std::string& clientId = clients[i];
    AssignResult result{clientId, false, std::nullopt, std::nullopt};
    std::string target;
    // The exception is carried out of the handler so that alive can be tested before
    // services_.translator is used to word the message.
    std::exception_ptr failure;
    try {
      // In Assign mode the first client receives the routine itself and the rest receive copies:
      // for {A, B, C}, A gets the original and B and C one copy each. In Copy mode all of them get
      // copies. If the first assignment fails, the loop still goes on to the next client.
      if (options.mode == AssignMode::Assign && i == 0) {
        co_await assignRoutineToClient(routineId, clientId);
        target = routineId;
      } else {
        target = co_await duplicateRoutine(routineId, options.trainerId, clientId);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // Ends the whole run once the store is gone. The client being handled gets no entry, so the
    // list can be shorter than the number of clients.
    if (!*asked.alive)
      co_return results;
    if (failure) {
      // Kept per client because the next tracked call clears the store's own error field.
      result.error = backend::userMessage(failure, services_.translator);
      results.push_back(std::move(result));
      continue;
    }
    // Set before the activation on purpose: the assignment is already stored, so a failed
    // activation adds only a warning. Copy mode skips activation and leaves its copies inactive.
    result.ok = true;
    if (options.mode == AssignMode::Assign) {
      // Calling an empty std::function throws, so a caller that cleared replaceActive gets true,
      // the same as the default.
      const bool replace = options.replaceActive ? options.replaceActive(clientId) : true;
      try {
        co_await activateRoutine(target, clientId, replace);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!*asked.alive)
        co_return results;
      if (failure)
        result.warning = backend::userMessage(failure, services_.translator);
    }
    results.push_back(std::move(result));
  }
  co_return results;
}

// ---- duplication ---------------------------------------------------------

async::Task<std::string> useRoutineStore::duplicateRoutine(std::string routineId,
                                                           std::string trainerId,
                                                           std::optional<std::string> clientId) {
  return tracked(&RoutineState::isLoadingDetail,
                 doDuplicate(std::move(routineId), std::move(trainerId), std::move(clientId)));
}

async::Task<std::string> useRoutineStore::doDuplicate(std::string routineId, std::string trainerId,
                                                      std::optional<std::string> clientId) {
  const StoreRequest asked = request();
  const auto source = co_await readRoutineTree(services_.database, routineId);
  if (!source)
    throw RoutineNotFound();
  const auto& t = db::routines();
  // The names come from the trainer's undeleted routines, templates and assigned ones alike. They
  // are read from the database because the in-memory list may be unloaded or out of date.
  const db::Condition mine = db::allOf({db::eq(t.trainerId, trainerId), db::isNull(t.deletedAt)});
  const auto existing = co_await db::selectRows(services_.database, t, mine);
  std::vector<std::string> names;
  for (const auto& row : existing)
    names.push_back(row[t.name]);
  const RoutineDetail copy =
      planRoutineCopy(*source, trainerId, clientId,
                      copyName(source->name, clientId.has_value(), names), services_.newId);

  // One transaction: the copy is there whole or not at all.
  co_await services_.database.executeAll(copyStatements(copy));
  // From here on the copy is stored, so its id is returned even if the store has been destroyed or
  // reset. Only the sync request and the reload depend on the store.
  if (!*asked.alive)
    co_return copy.id;
  requestBackgroundSync();
  if (!current(asked))
    co_return copy.id;
  // A failed reload is only logged. Passing it on would report the duplication as failed although
  // the copy exists, and a retry would create another one.
  try {
    co_await doLoadRoutines(trainerId, false);
  } catch (...) {
    log::warn("[routineStore] reload after duplicate failed:", std::current_exception());
  }
  co_return copy.id;
}

// ---- the whole structure -------------------------------------------------

async::Task<void> useRoutineStore::saveRoutineStructure(StructureSave save) {
  const StoreRequest asked = request();
  // The backend call comes first and throws on failure, so the local rows are still untouched at
  // that point.
  auto activations = co_await backend::saveRoutineStructure(
      services_.client, services_.connectivity, save.routineId, save.patch, save.days);
  // Signed out meanwhile: the mirror is no longer this trainer's to write.
  if (!current(asked))
    co_return;
  co_await applyActivations(services_.database, std::move(activations));
  // Only days is moved, and only here, since the backend call above needed it intact. routineId is
  // left in place because the reads below still use it.
  co_await rewriteRoutineStructure(services_.database, save.routineId, save.patch,
                                   std::move(save.days));
  if (!current(asked))
    co_return;
  const auto& t = db::routines();
  const std::vector<db::OrderBy> anyOrder;
  // The save request carries no trainer id, so the stored row is read to learn whose list has to
  // be reloaded.
  const auto routine =
      co_await db::selectRows(services_.database, t, db::eq(t.id, save.routineId), anyOrder, 1);
  if (!current(asked))
    co_return;
  // Uses the public loads, since this method is not wrapped in tracked itself; the loading flags
  // therefore cover the reloads but not the save.
  co_await loadRoutineDetail(save.routineId);
  // The detail load was another await, so the request is tested once more. Without a stored row
  // there is no trainer id, and the list reload is skipped.
  if (!routine.empty() && current(asked))
    co_await loadRoutines(routine.front()[t.trainerId]);
}

}  // namespace kovra::ui::stores
