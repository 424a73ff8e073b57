/*
 * Builds a client's exercise history from the local database and hands it to the store's state.
 * The log rows are read first and set the order of the result. Exercises and set logs are then
 * fetched by client and indexed in maps, so the joining happens in memory with no query per log.
 * loadExerciseLogs passes that read, with the state fields it fills, to the base store.
 */
#include "ui/stores/use_exercise_log_store.h"

#include <map>

#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

ExerciseLogState initialExerciseLogState() {
  return ExerciseLogState{};
}

async::Task<std::vector<ExerciseLogView>> readExerciseLogs(db::Database& database,
                                                           std::string clientId) {
  const auto& logs = db::exerciseLogs();
  const std::vector<db::OrderBy> newestFirst{db::descending(logs.completedAt)};
  const auto logRows =
      co_await db::selectRows(database, logs, db::eq(logs.clientId, clientId), newestFirst);
  // A client without logs costs one statement; the two below are skipped.
  if (logRows.empty())
    co_return std::vector<ExerciseLogView>{};

  // The exercises and set logs of this client's logs, each in one statement.
  const auto& exercises = db::exercises();
  // The condition does not look at deletion, so a deleted exercise still supplies its targets
  // while its row exists.
  const db::Condition loggedExercises{
      "\"id\" IN (SELECT exercise_id FROM exercise_logs WHERE client_id = ?)", {clientId}};
  const auto exerciseRows = co_await db::selectRows(database, exercises, loggedExercises);
  std::map<std::string, db::Record> exerciseById;
  for (const auto& row : exerciseRows)
    exerciseById.emplace(row[exercises.id], row);

  const auto& setLogs = db::exerciseSetLogs();
  const db::Condition logsOfClient{
      "\"exercise_log_id\" IN (SELECT id FROM exercise_logs WHERE client_id = ?)", {clientId}};
  const std::vector<db::OrderBy> bySetNumber{db::ascending(setLogs.setNumber)};
  const auto setRows = co_await db::selectRows(database, setLogs, logsOfClient, bySetNumber);
  std::map<std::string, std::vector<SetLogView>> setsByLog;
  for (const auto& row : setRows) {
    const auto logId = row[setLogs.exerciseLogId];
    // A set row without a log id fits no view and is dropped. The rest are appended in query
    // order, which keeps each list sorted by set number.
    if (logId) {
      setsByLog[*logId].push_back(
          SetLogView{row[setLogs.setNumber], row[setLogs.actualReps], row[setLogs.actualWeight]});
    }
  }

  std::vector<ExerciseLogView> views;
  views.reserve(logRows.size());
  for (const auto& row : logRows) {
    ExerciseLogView view;
    view.id = row[logs.id];
    view.client_id = row[logs.clientId];
    view.exercise_id = row[logs.exerciseId];
    view.logged_at = timefmt::formatIso8601(row[logs.completedAt]);
    // Points into exerciseById, which is not changed after it was filled, so the pointer holds for
    // the whole pass.
    const db::Record* exercise = nullptr;
    if (view.exercise_id) {
      if (auto found = exerciseById.find(*view.exercise_id); found != exerciseById.end())
        exercise = &found->second;
    }
    // The name saved with the log wins over the current one: a log saved as "Walking lunge" keeps
    // that name though its exercise is now "Lunge".
    if (const auto snapshot = row[logs.exerciseNameSnapshot]) {
      view.exercise_name = *snapshot;
    } else if (exercise) {
      view.exercise_name = (*exercise)[exercises.name];
    } else {
      view.exercise_name = "Unknown";
    }
    if (exercise) {
      view.sets_programmed = (*exercise)[exercises.sets];
      view.reps_programmed = (*exercise)[exercises.reps];
      view.weight_programmed = (*exercise)[exercises.weight];
    }
    // Missing results become 0 and an empty string, while a missing weight stays empty as an
    // optional.
    view.sets_completed = row[logs.actualSets].value_or(0);
    view.reps_completed = row[logs.actualReps].value_or("");
    view.weight_used = row[logs.actualWeight];
    view.difficulty_level = row[logs.difficultyLevel];
    view.notes = row[logs.notes];
    if (auto sets = setsByLog.find(view.id); sets != setsByLog.end())
      view.set_logs = std::move(sets->second);
    views.push_back(std::move(view));
  }
  co_return views;
}

async::Task<void> useExerciseLogStore::loadExerciseLogs(std::string clientId) {
  return load(&ExerciseLogState::isLoadingLogs, &ExerciseLogState::exerciseLogs,
              readExerciseLogs(services_.database, std::move(clientId)));
}

}  // namespace kovra::ui::stores
