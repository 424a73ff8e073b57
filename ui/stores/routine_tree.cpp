/*
 * Reads a routine level by level, with one select each for the routine, its days, their exercises
 * and their sets, and puts the rows together in memory. The ids found at one level select the
 * next, and maps from id to position place each child under its parent. The copy functions touch
 * no database: one picks a free name, the other clones a tree that was already read and gives it
 * new ids and parent links.
 */
#include "ui/stores/routine_tree.h"

#include <map>
#include <unordered_set>

#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

async::Task<std::optional<RoutineDetail>> readRoutineTree(db::Database& database,
                                                          std::string routineId) {
  const auto& routines = db::routines();
  const db::Condition routineWhere =
      db::allOf({db::eq(routines.id, routineId), db::isNull(routines.deletedAt)});
  // No order is needed, since the id picks the row and the limit is 1.
  const std::vector<db::OrderBy> anyOrder;
  const auto found = co_await db::selectRows(database, routines, routineWhere, anyOrder, 1);
  if (found.empty())
    co_return std::nullopt;
  RoutineDetail detail;
  // Assigns just the RoutineView part of the detail; `routine_days` stays empty until the days are
  // read.
  static_cast<RoutineView&>(detail) = routineViewOf(found.front());

  const auto& days = db::routineDays();
  const db::Condition dayWhere =
      db::allOf({db::eq(days.routineId, routineId), db::isNull(days.deletedAt)});
  const std::vector<db::OrderBy> byOrder{db::ascending(days.order)};
  const auto dayRows = co_await db::selectRows(database, days, dayWhere, byOrder);
  std::vector<std::string> dayIds;
  // Holds positions rather than pointers, since the vector may move its elements as it grows.
  std::map<std::string, std::size_t> dayIndex;
  for (const auto& row : dayRows) {
    detail.routine_days.push_back(routineDayViewOf(row));
    dayIds.push_back(detail.routine_days.back().id);
    dayIndex.emplace(dayIds.back(), detail.routine_days.size() - 1);
  }
  // Without days there are no ids to look for, so the routine is returned with an empty day list
  // and the two remaining selects are skipped.
  if (dayIds.empty())
    co_return detail;

  const auto& exercises = db::exercises();
  const db::Condition exerciseWhere =
      db::allOf({db::inList(exercises.routineDayId, dayIds), db::isNull(exercises.deletedAt)});
  // The order applies across all days at once, so rows of different days may be mixed. Appending
  // each row to its own day still leaves every day's list sorted.
  const std::vector<db::OrderBy> exerciseOrder{db::ascending(exercises.order)};
  const auto exerciseRows =
      co_await db::selectRows(database, exercises, exerciseWhere, exerciseOrder);
  std::vector<std::string> exerciseIds;
  // Exercise id to day position and position within that day: the second exercise of the first day
  // is {0, 1}.
  std::map<std::string, std::pair<std::size_t, std::size_t>> exerciseIndex;
  for (const auto& row : exerciseRows) {
    ExerciseView exercise = exerciseViewOf(row);
    auto day = dayIndex.find(exercise.routine_day_id);
    if (day == dayIndex.end())
      continue;
    auto& list = detail.routine_days[day->second].exercises;
    exerciseIds.push_back(exercise.id);
    // The size before the push is the position the exercise is about to take. The id is also read
    // here, before the move below empties the view.
    exerciseIndex.emplace(exercise.id, std::make_pair(day->second, list.size()));
    list.push_back(std::move(exercise));
  }
  if (exerciseIds.empty())
    co_return detail;

  const auto& sets = db::exerciseSets();
  const db::Condition setWhere =
      db::allOf({db::inList(sets.exerciseId, exerciseIds), db::isNull(sets.deletedAt)});
  const std::vector<db::OrderBy> setOrder{db::ascending(sets.setNumber)};
  const auto setRows = co_await db::selectRows(database, sets, setWhere, setOrder);
  for (const auto& row : setRows) {
    ExerciseSetView set = exerciseSetViewOf(row);
    auto exercise = exerciseIndex.find(set.exercise_id);
    if (exercise == exerciseIndex.end())
      continue;
    const auto [day, position] = exercise->second;
    detail.routine_days[day].exercises[position].exercise_sets.push_back(std::move(set));
  }
  co_return detail;
}

// Names are compared exactly. With "Push (copy)" and "Push (copy 2)" taken, the loop tries both
// and returns "Push (copy 3)". It ends because the taken names are finite. The client case returns
// early and ignores them.
std::string copyName(const std::string& name, bool forClient,
                     const std::vector<std::string>& takenNames) {
  if (forClient)
    return name;
  const std::unordered_set<std::string> taken(takenNames.begin(), takenNames.end());
  std::string candidate = name + " (copy)";
  for (int number = 2; taken.contains(candidate); ++number)
    candidate = name + " (copy " + std::to_string(number) + ")";
  return candidate;
}

// Ids are made from the top down, because a row's new id must exist before its children can point
// to it. `newId` has to give a different value on each call. The creation and update times stay
// empty.
RoutineDetail planRoutineCopy(const RoutineDetail& source, const std::string& trainerId,
                              const std::optional<std::string>& clientId, const std::string& name,
                              const std::function<std::string()>& newId) {
  RoutineDetail copy;
  copy.id = newId();
  copy.trainer_id = trainerId;
  copy.client_id = clientId;
  copy.name = name;
  copy.is_active = false;
  copy.progression_type = source.progression_type;
  for (const auto& sourceDay : source.routine_days) {
    // Copying the day brings its whole subtree with names, orders and targets; the loops below
    // then replace just the ids and parent ids.
    RoutineDayView day = sourceDay;
    day.id = newId();
    day.routine_id = copy.id;
    for (auto& exercise : day.exercises) {
      exercise.id = newId();
      exercise.routine_day_id = day.id;
      for (auto& set : exercise.exercise_sets) {
        set.id = newId();
        set.exercise_id = exercise.id;
      }
    }
    copy.routine_days.push_back(std::move(day));
  }
  return copy;
}

}  // namespace kovra::ui::stores
