/*
 * Describes each mirrored table as a struct whose members are its columns. Constructing a struct
 * first builds the TableObject base with the table's name; each Column member then adds its name
 * and default to the base's list through *this. Declaration order therefore becomes the order of
 * columns(), and moving a member changes it. The column type sets how a value is read and written,
 * while the optional third argument sets what an insert stores when no value is given.
 */
#pragma once

// The eight mirrored tables. Members are named after the camel-case form of
// the column (`fullName` for `full_name`); `ExerciseSetsTable::weight` is the
// one exception and stores `target_weight`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "src/lib/db/table_object.h"

namespace kovra::db {

using Text = std::string;
using OptionalText = std::optional<std::string>;
using Integer = std::int64_t;
using OptionalInteger = std::optional<std::int64_t>;
using Time = TimeMs;
using OptionalTime = std::optional<TimeMs>;

struct ProfilesTable : TableObject {
  // The base is complete before the member initialisers run, so the columns can register with it
  // during construction.
  ProfilesTable() : TableObject("profiles") {}
  Column<Text> id{*this, "id"};
  Column<Text> email{*this, "email"};
  Column<OptionalText> fullName{*this, "full_name"};
  Column<Text> role{*this, "role"};
  Column<OptionalText> avatarUrl{*this, "avatar_url"};
  // The explicit std::string makes ColumnDefault::of deduce a string type; a bare literal would be
  // deduced as a character array.
  Column<Text> language{*this, "language", ColumnDefault::of(std::string("en"))};
  // Records a kind instead of a timestamp. The table object is built once per process, so a time
  // taken here would be the same for every later insert.
  Column<Time> createdAt{*this, "created_at", ColumnDefault::currentTime()};
  // Nullable text here, unlike RoutinesTable::updatedAt, which is a Time.
  Column<OptionalText> updatedAt{*this, "updated_at"};
  // Null until a sync stamps it. clearPushedRows leaves this column and pendingSync out of its
  // comparison.
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  // An insert that gives no value leaves the row unflagged, so getPendingSync does not list it; a
  // local change has to set the flag or call markPendingSync.
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
};

// Has no deleted_at column, unlike the routine, day, exercise and set tables below.
struct ProfessionalClientsTable : TableObject {
  ProfessionalClientsTable() : TableObject("professional_clients") {}
  Column<Text> id{*this, "id"};
  Column<Text> professionalId{*this, "professional_id"};
  Column<Text> clientId{*this, "client_id"};
  Column<OptionalText> gymId{*this, "gym_id"};
  // This default is the state of the relation and has nothing to do with pending_sync.
  Column<Text> status{*this, "status", ColumnDefault::of(std::string("pending"))};
  Column<Text> serviceType{*this, "service_type", ColumnDefault::of(std::string("training"))};
  // The one boolean column here that defaults to true, so an insert that must not share has to say
  // so.
  Column<bool> shareCrossData{*this, "share_cross_data", ColumnDefault::of(true)};
  Column<Time> invitedAt{*this, "invited_at", ColumnDefault::currentTime()};
  // Nullable with no default, while invitedAt is filled on insert, so a new row starts without an
  // acceptance time.
  Column<OptionalTime> acceptedAt{*this, "accepted_at"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
};

struct RoutinesTable : TableObject {
  RoutinesTable() : TableObject("routines") {}
  Column<Text> id{*this, "id"};
  Column<Text> trainerId{*this, "trainer_id"};
  // A routine can be stored without a client.
  Column<OptionalText> clientId{*this, "client_id"};
  Column<Text> name{*this, "name"};
  // A new routine is inactive unless the insert says otherwise.
  Column<bool> isActive{*this, "is_active", ColumnDefault::of(false)};
  Column<OptionalText> progressionType{*this, "progression_type"};
  Column<Time> createdAt{*this, "created_at", ColumnDefault::currentTime()};
  Column<Time> updatedAt{*this, "updated_at", ColumnDefault::currentTime()};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  // Lets a row carry a deletion time and still exist, whereas hardDeleteRow removes it. The
  // pending queries do not filter on it, so a flagged row with this set is still listed for
  // pushing.
  Column<OptionalTime> deletedAt{*this, "deleted_at"};
};

struct RoutineDaysTable : TableObject {
  RoutineDaysTable() : TableObject("routine_days") {}
  Column<Text> id{*this, "id"};
  Column<Text> routineId{*this, "routine_id"};
  Column<Text> dayName{*this, "day_name"};
  // The column name is an SQL keyword, so statement text must quote it, as clearStatement does
  // through quoteIdentifier.
  Column<Integer> order{*this, "order"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  Column<OptionalTime> deletedAt{*this, "deleted_at"};
  // Stands after the sync columns because members follow the schema's column order; it is not to
  // be grouped with dayName.
  Column<OptionalInteger> weekday{*this, "weekday"};
};

struct ExercisesTable : TableObject {
  ExercisesTable() : TableObject("exercises") {}
  Column<Text> id{*this, "id"};
  Column<Text> routineDayId{*this, "routine_day_id"};
  Column<Text> name{*this, "name"};
  Column<OptionalText> youtubeUrl{*this, "youtube_url"};
  Column<Integer> sets{*this, "sets"};
  // Text, unlike the integer sets, so it can hold a range such as 8-12.
  Column<Text> reps{*this, "reps"};
  Column<OptionalText> weight{*this, "weight"};
  Column<OptionalInteger> restSeconds{*this, "rest_seconds"};
  Column<OptionalText> notes{*this, "notes"};
  Column<Integer> order{*this, "order"};
  Column<OptionalInteger> targetRpe{*this, "target_rpe"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  Column<OptionalTime> deletedAt{*this, "deleted_at"};
};

struct ExerciseSetsTable : TableObject {
  ExerciseSetsTable() : TableObject("exercise_sets") {}
  Column<Text> id{*this, "id"};
  Column<Text> exerciseId{*this, "exercise_id"};
  Column<Integer> setNumber{*this, "set_number"};
  Column<Text> reps{*this, "reps"};
  // Code that looks up a row by column name must use target_weight for this table, but weight for
  // exercises.
  Column<OptionalText> weight{*this, "target_weight"};
  Column<OptionalInteger> targetRpe{*this, "target_rpe"};
  Column<OptionalInteger> restSeconds{*this, "rest_seconds"};
  // An insert that names no type stores working, and the column is never read as null.
  Column<Text> setType{*this, "set_type", ColumnDefault::of(std::string("working"))};
  Column<OptionalText> notes{*this, "notes"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  Column<OptionalTime> deletedAt{*this, "deleted_at"};
};

// Carries pendingSync but is not in SYNC_TABLES, so requireSyncTable refuses it and the
// bookkeeping operations cannot be used on it.
struct ExerciseSetLogsTable : TableObject {
  ExerciseSetLogsTable() : TableObject("exercise_set_logs") {}
  Column<Text> id{*this, "id"};
  // Nullable here though required in ExerciseSetsTable, so a log can exist without pointing to an
  // exercise.
  Column<OptionalText> exerciseId{*this, "exercise_id"};
  Column<Text> clientId{*this, "client_id"};
  Column<OptionalText> exerciseLogId{*this, "exercise_log_id"};
  Column<Integer> setNumber{*this, "set_number"};
  // One integer per set, while ExerciseLogsTable::actualReps is nullable text.
  Column<Integer> actualReps{*this, "actual_reps"};
  Column<OptionalText> actualWeight{*this, "actual_weight"};
  Column<OptionalInteger> actualRpe{*this, "actual_rpe"};
  Column<OptionalText> notes{*this, "notes"};
  // Has no default, unlike ExerciseLogsTable::completedAt, so the writer has to supply the time.
  Column<Time> loggedAt{*this, "logged_at"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  // Kept apart from loggedAt and nullable, so a row can exist before it has a server time.
  Column<OptionalTime> serverCreatedAt{*this, "server_created_at"};
};

// Also outside SYNC_TABLES, so its pendingSync flag is not reached by getPendingSync or
// countPendingSync.
struct ExerciseLogsTable : TableObject {
  ExerciseLogsTable() : TableObject("exercise_logs") {}
  Column<Text> id{*this, "id"};
  Column<OptionalText> exerciseId{*this, "exercise_id"};
  Column<Text> clientId{*this, "client_id"};
  Column<Time> completedAt{*this, "completed_at", ColumnDefault::currentTime()};
  Column<Text> difficultyLevel{*this, "difficulty_level"};
  Column<OptionalInteger> actualSets{*this, "actual_sets"};
  Column<OptionalText> actualReps{*this, "actual_reps"};
  Column<OptionalText> actualWeight{*this, "actual_weight"};
  Column<OptionalText> notes{*this, "notes"};
  Column<OptionalTime> syncedAt{*this, "synced_at"};
  Column<bool> pendingSync{*this, "pending_sync", ColumnDefault::of(false)};
  // Holds a name in the log row itself, so it can still be read when exerciseId is null.
  Column<OptionalText> exerciseNameSnapshot{*this, "exercise_name_snapshot"};
};

// The table objects, one instance each for the whole process.
const ProfilesTable& profiles();
const ProfessionalClientsTable& professionalClients();
const RoutinesTable& routines();
const RoutineDaysTable& routineDays();
const ExercisesTable& exercises();
const ExerciseSetsTable& exerciseSets();
const ExerciseSetLogsTable& exerciseSetLogs();
const ExerciseLogsTable& exerciseLogs();

// All eight, in the order the schema lists them.
std::array<const TableObject*, 8> mirroredTables();

}  // namespace kovra::db
