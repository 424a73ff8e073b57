/*
 * Turns a saved routine structure into one ordered list of statements and runs the list as a
 * single transaction. The old sets, exercises and days are deleted, the routine row is updated,
 * and the saved rows are inserted through the batch builder, with positions and set numbers taken
 * from where each item stands in its list. A separate function copies activation flags onto
 * routines with at most two updates, one for each flag value.
 */
#include "ui/stores/routine_structure_rewrite.h"

#include "base/text/plain_text.h"
#include "routines/blank_text.h"
#include "routines/set_rules.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "ui/stores/mirror_batch.h"

namespace kovra::ui::stores {

namespace {

// Builds the statements without running them. Their order matters: deletes from the innermost
// table outwards, the routine's update, then inserts from the outermost table inwards.
std::vector<db::Statement> rewriteStatements(const std::string& routineId,
                                             const backend::StructurePatch& patch,
                                             const std::vector<backend::StructureDay>& days) {
  // One time is taken for the whole rewrite, so the routine and its new rows carry the same sync
  // time.
  const auto now = async::now();
  std::vector<db::Statement> statements;
  const std::string daysOfRoutine = "SELECT id FROM routine_days WHERE routine_id = ?";
  // Sets go first and days last, because the sets and exercises are found through the day rows.
  // With the days gone, the subqueries would match nothing and leave the rows below them behind.
  // The subquery does not look at deleted_at, so days marked deleted are cleared as well.
  statements.push_back(
      {"DELETE FROM exercise_sets WHERE exercise_id IN (SELECT id FROM exercises "
       "WHERE routine_day_id IN (" +
           daysOfRoutine + "))",
       db::bindValues(routineId)});
  statements.push_back({"DELETE FROM exercises WHERE routine_day_id IN (" + daysOfRoutine + ")",
                        db::bindValues(routineId)});
  statements.push_back(
      {"DELETE FROM routine_days WHERE routine_id = ?", db::bindValues(routineId)});

  const auto& routines = db::routines();
  // An empty client id is written as null, the same as no client at all, so the column has one
  // form for a routine without a client.
  std::optional<std::string> clientId = patch.clientId;
  if (clientId && clientId->empty())
    clientId.reset();
  auto routineValues = db::assignments(
      routines.name(patch.name), routines.clientId(clientId), routines.isActive(patch.isActive),
      routines.progressionType(patch.progressionType), routines.updatedAt(now),
      routines.syncedAt(now), routines.pendingSync(false));
  statements.push_back(
      db::updateStatement(routines, std::move(routineValues), db::eq(routines.id, routineId)));

  const auto& dayTable = db::routineDays();
  const auto& exerciseTable = db::exercises();
  const auto& setTable = db::exerciseSets();
  std::vector<std::vector<db::Assignment>> dayRows, exerciseRows, setRows;
  // A day's order is its index, counted from 0, whatever order the days had before. Exercises are
  // numbered the same way within their day.
  for (std::size_t dayIndex = 0; dayIndex < days.size(); ++dayIndex) {
    const auto& day = days[dayIndex];
    dayRows.push_back(db::assignments(dayTable.id(day.id), dayTable.routineId(routineId),
                                      dayTable.dayName(day.dayName), dayTable.weekday(day.weekday),
                                      dayTable.order(static_cast<std::int64_t>(dayIndex)),
                                      dayTable.syncedAt(now), dayTable.pendingSync(false)));
    for (std::size_t exerciseIndex = 0; exerciseIndex < day.exercises.size(); ++exerciseIndex) {
      const auto& exercise = day.exercises[exerciseIndex];
      // The sets are copied because `days` is const and their numbers are rewritten. Numbers count
      // from 1 without gaps: sets that arrive as 1, 3, 4 are stored as 1, 2, 3.
      std::vector<routines::ExerciseSet> sets = exercise.sets;
      for (std::size_t i = 0; i < sets.size(); ++i)
        sets[i].setNumber = static_cast<std::int64_t>(i + 1);
      // The exercise row's own sets, reps, weight, rest and RPE come from this summary of the
      // renumbered sets, so they follow the set rows written below.
      const routines::ExerciseSummary summary = routines::summarizeSets(sets);
      exerciseRows.push_back(db::assignments(
          exerciseTable.id(exercise.id), exerciseTable.routineDayId(day.id),
          exerciseTable.name(exercise.name), exerciseTable.youtubeUrl(exercise.youtubeUrl),
          exerciseTable.sets(summary.sets), exerciseTable.reps(summary.reps),
          exerciseTable.weight(summary.weight), exerciseTable.restSeconds(summary.restSeconds),
          exerciseTable.notes(exercise.notes),
          exerciseTable.order(static_cast<std::int64_t>(exerciseIndex)),
          exerciseTable.targetRpe(summary.targetRpe), exerciseTable.syncedAt(now),
          exerciseTable.pendingSync(false)));
      // As the server stores them: reps trimmed, blank weight and notes as none.
      for (const auto& set : sets) {
        setRows.push_back(db::assignments(
            setTable.id(set.id), setTable.exerciseId(exercise.id),
            setTable.setNumber(set.setNumber), setTable.reps(std::string(text::trimmed(set.reps))),
            setTable.weight(routines::blankToNull(set.weight)), setTable.targetRpe(set.targetRpe),
            setTable.restSeconds(set.restSeconds),
            setTable.setType(std::string(routines::setTypeName(set.setType))),
            setTable.notes(routines::blankToNull(set.notes)), setTable.syncedAt(now),
            setTable.pendingSync(false)));
      }
    }
  }
  // A long list may give several statements. They join the same list as the deletes, so the split
  // does not break the rewrite into separate transactions.
  const auto insert = [&statements, now](const db::TableObject& table,
                                         std::vector<std::vector<db::Assignment>> rows) {
    for (auto& statement : insertRowsStatements(table, std::move(rows), now))
      statements.push_back(std::move(statement));
  };
  // Days, then exercises, then sets: a row's parent is written before the row itself.
  insert(dayTable, std::move(dayRows));
  insert(exerciseTable, std::move(exerciseRows));
  insert(setTable, std::move(setRows));
  return statements;
}

}  // namespace

// The arguments are taken by value so that they live in the coroutine's frame, whatever happens to
// the caller's copies while it is suspended.
async::Task<void> rewriteRoutineStructure(db::Database& database, std::string routineId,
                                          backend::StructurePatch patch,
                                          std::vector<backend::StructureDay> days) {
  // One transaction: a rewrite cut short must not leave the routine without its days.
  co_await database.executeAll(rewriteStatements(routineId, patch, days));
}

// Sorts the ids by flag so that each group needs one update. The active group is written first; if
// its update throws, the inactive group is not touched.
async::Task<void> applyActivations(db::Database& database,
                                   std::vector<backend::RoutineActivation> activations) {
  std::vector<std::string> active, inactive;
  for (const auto& activation : activations)
    (activation.isActive ? active : inactive).push_back(activation.id);
  const auto& routines = db::routines();
  for (const bool flag : {true, false}) {
    const auto& ids = flag ? active : inactive;
    // A group without ids is skipped and sends no statement.
    if (ids.empty())
      continue;
    // The id list alone would also match routines marked deleted, so the null check keeps their
    // flag as it was.
    const db::Condition where =
        db::allOf({db::inList(routines.id, ids), db::isNull(routines.deletedAt)});
    auto values = db::assignments(routines.isActive(flag));
    co_await db::updateRows(database, routines, std::move(values), where);
  }
}

}  // namespace kovra::ui::stores
