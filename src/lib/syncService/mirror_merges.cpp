#include "src/lib/syncService/mirror_merges.h"

#include <set>

#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "src/lib/syncService/server_rows.h"

namespace kovra::sync_service {

using db::assignments;
using db::columnNames;
using db::OnConflict;

std::string normalizedSetType(const std::optional<std::string>& setType) {
  static const std::set<std::string> kKnown = {"warmup", "working", "dropset", "backoff"};
  return setType && kKnown.contains(*setType) ? *setType : "working";
}

async::Task<void> mergeProfile(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::profiles();
  auto values = assignments(
      t.id(requireText(row, "id")), t.email(requireText(row, "email")),
      t.fullName(optionalText(row, "full_name")), t.role(requireText(row, "role")),
      t.avatarUrl(optionalText(row, "avatar_url")),
      t.language(optionalText(row, "language").value_or("en")),
      t.createdAt(requireTime(row, "created_at")), t.updatedAt(optionalText(row, "updated_at")),
      t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.email, t.fullName, t.avatarUrl, t.language, t.updatedAt, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeRelationship(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::professionalClients();
  auto values = assignments(
      t.id(requireText(row, "id")), t.professionalId(requireText(row, "professional_id")),
      t.clientId(requireText(row, "client_id")), t.gymId(optionalText(row, "gym_id")),
      t.status(optionalText(row, "status").value_or("pending")),
      t.serviceType(optionalText(row, "service_type").value_or("training")),
      t.shareCrossData(optionalBool(row, "share_cross_data").value_or(true)),
      t.invitedAt(requireTime(row, "invited_at")), t.acceptedAt(optionalTime(row, "accepted_at")),
      t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.professionalId, t.clientId, t.serviceType),
      columnNames(t.id, t.gymId, t.status, t.shareCrossData, t.acceptedAt, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeRoutine(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::routines();
  auto values = assignments(
      t.id(requireText(row, "id")), t.trainerId(requireText(row, "trainer_id")),
      t.clientId(optionalText(row, "client_id")), t.name(requireText(row, "name")),
      t.isActive(optionalBool(row, "is_active").value_or(false)),
      t.progressionType(optionalText(row, "progression_type")),
      t.createdAt(requireTime(row, "created_at")), t.updatedAt(requireTime(row, "updated_at")),
      t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.name, t.isActive, t.progressionType, t.clientId, t.updatedAt, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeRoutineDay(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::routineDays();
  auto values = assignments(
      t.id(requireText(row, "id")), t.routineId(requireText(row, "routine_id")),
      t.dayName(requireText(row, "day_name")), t.weekday(optionalInteger(row, "weekday")),
      t.order(requireInteger(row, "order")), t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id), columnNames(t.dayName, t.weekday, t.order, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeExercise(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::exercises();
  auto values = assignments(
      t.id(requireText(row, "id")), t.routineDayId(requireText(row, "routine_day_id")),
      t.name(requireText(row, "name")), t.youtubeUrl(optionalText(row, "youtube_url")),
      t.sets(requireInteger(row, "sets")), t.reps(requireText(row, "reps")),
      t.weight(optionalText(row, "weight")), t.restSeconds(optionalInteger(row, "rest_seconds")),
      t.notes(optionalText(row, "notes")), t.order(requireInteger(row, "order")),
      t.targetRpe(optionalInteger(row, "target_rpe")), t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id), columnNames(t.name, t.youtubeUrl, t.sets, t.reps, t.weight, t.restSeconds,
                                     t.notes, t.order, t.targetRpe, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeExerciseSets(db::Database& database, std::string exerciseId,
                                    nlohmann::json sets, async::TimeMs now) {
  const auto& t = db::exerciseSets();
  const auto local = co_await db::selectRows(database, t, db::eq(t.exerciseId, exerciseId));
  for (const auto& row : local) {
    // Local per-set work is never overwritten or removed by a pull.
    if (row[t.pendingSync] || row[t.deletedAt])
      co_return;
  }
  std::set<std::string> pulledIds;
  for (const auto& set : sets)
    pulledIds.insert(requireText(set, "id"));
  for (const auto& row : local) {
    const std::string id = row[t.id];
    if (!pulledIds.contains(id))
      co_await db::deleteRows(database, t, db::eq(t.id, id));
  }
  for (const auto& set : sets) {
    std::string reps = optionalText(set, "reps").value_or("");
    if (!set.contains("reps") || set["reps"].is_null()) {
      reps = optionalText(set, "target_reps").value_or("");
    }
    auto values =
        assignments(t.id(requireText(set, "id")), t.exerciseId(exerciseId),
                    t.setNumber(requireInteger(set, "set_number")), t.reps(reps),
                    t.weight(optionalText(set, "target_weight")),
                    t.targetRpe(optionalInteger(set, "target_rpe")),
                    t.restSeconds(optionalInteger(set, "rest_seconds")),
                    t.setType(normalizedSetType(optionalText(set, "set_type"))),
                    t.notes(optionalText(set, "notes")), t.syncedAt(now), t.pendingSync(false));
    const auto conflict = OnConflict::updateColumns(
        columnNames(t.id), columnNames(t.exerciseId, t.setNumber, t.reps, t.weight, t.targetRpe,
                                       t.restSeconds, t.setType, t.notes, t.syncedAt));
    co_await db::insertRow(database, t, std::move(values), conflict);
  }
}

async::Task<void> mergeExerciseLog(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::exerciseLogs();
  auto values = assignments(
      t.id(requireText(row, "id")), t.exerciseId(optionalText(row, "exercise_id")),
      t.exerciseNameSnapshot(optionalText(row, "exercise_name_snapshot")),
      t.clientId(requireText(row, "client_id")), t.completedAt(requireTime(row, "logged_at")),
      t.difficultyLevel(requireText(row, "difficulty_level")),
      t.actualSets(optionalInteger(row, "sets_completed")),
      t.actualReps(optionalText(row, "reps_completed")),
      t.actualWeight(optionalText(row, "weight_used")), t.notes(optionalText(row, "notes")),
      t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id), columnNames(t.exerciseNameSnapshot, t.difficultyLevel, t.actualSets,
                                     t.actualReps, t.actualWeight, t.notes, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

async::Task<void> mergeSetLog(db::Database& database, nlohmann::json row, async::TimeMs now) {
  const auto& t = db::exerciseSetLogs();
  auto values = assignments(
      t.id(requireText(row, "id")), t.exerciseId(optionalText(row, "exercise_id")),
      t.clientId(requireText(row, "client_id")),
      t.exerciseLogId(optionalText(row, "exercise_log_id")),
      t.setNumber(requireInteger(row, "set_number")),
      t.actualReps(requireInteger(row, "actual_reps")),
      t.actualWeight(optionalText(row, "actual_weight")),
      t.actualRpe(optionalInteger(row, "actual_rpe")), t.notes(optionalText(row, "notes")),
      t.loggedAt(requireTime(row, "logged_at")), t.serverCreatedAt(optionalTime(row, "created_at")),
      t.syncedAt(now), t.pendingSync(false));
  const auto conflict = OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.exerciseId, t.clientId, t.exerciseLogId, t.setNumber, t.actualReps,
                  t.actualWeight, t.actualRpe, t.notes, t.loggedAt, t.serverCreatedAt, t.syncedAt));
  co_await db::insertRow(database, t, std::move(values), conflict);
}

}  // namespace kovra::sync_service
