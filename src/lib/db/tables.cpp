/*
 * Holds each table object as a function-local static, built on first call, which C++ makes safe
 * between threads. Callers get references because TableObject cannot be copied.
 */
#include "src/lib/db/tables.h"

namespace kovra::db {

const ProfilesTable& profiles() {
  static const ProfilesTable table;
  return table;
}
const ProfessionalClientsTable& professionalClients() {
  static const ProfessionalClientsTable table;
  return table;
}
const RoutinesTable& routines() {
  static const RoutinesTable table;
  return table;
}
const RoutineDaysTable& routineDays() {
  static const RoutineDaysTable table;
  return table;
}
const ExercisesTable& exercises() {
  static const ExercisesTable table;
  return table;
}
const ExerciseSetsTable& exerciseSets() {
  static const ExerciseSetsTable table;
  return table;
}
const ExerciseSetLogsTable& exerciseSetLogs() {
  static const ExerciseSetLogsTable table;
  return table;
}
const ExerciseLogsTable& exerciseLogs() {
  static const ExerciseLogsTable table;
  return table;
}

// The array is returned by value, but its pointers refer to the statics and stay valid until they
// are destroyed at exit. A new table needs an entry here and a larger size in both declarations.
std::array<const TableObject*, 8> mirroredTables() {
  return {&profiles(),  &professionalClients(), &routines(),        &routineDays(),
          &exercises(), &exerciseSets(),        &exerciseSetLogs(), &exerciseLogs()};
}

}  // namespace kovra::db
