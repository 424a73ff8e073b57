#pragma once

// Saving a routine's whole structure through update_routine_with_days: the
// days in builder order, their exercises with the summary fields derived from
// their sets, and the sets numbered by position. The local rewrite after a
// successful save belongs to the routine store.

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "routines/exercise_set.h"

namespace kovra::backend {

struct StructureExercise {
  std::string id{};
  std::string name{};
  std::optional<std::string> youtubeUrl{};
  std::optional<std::string> notes{};
  std::vector<routines::ExerciseSet> sets{};  // in builder order
};

struct StructureDay {
  std::string id{};
  std::string dayName{};
  std::optional<std::int64_t> weekday{};
  std::vector<StructureExercise> exercises{};
};

struct StructurePatch {
  std::string name{};
  std::optional<std::string> clientId{};  // none for a template
  bool isActive = false;
  std::optional<std::string> progressionType{};
};

struct RoutineActivation {
  std::string id;
  bool isActive = false;
};

// A save that could not be attempted or that the server refused because it
// does not know the routine: the message is "OFFLINE" or "ROUTINE_NOT_SYNCED".
class StructureSaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The procedure's named arguments, sets numbered 1, 2, 3 in list order.
nlohmann::json structureSaveArguments(const std::string& routineId, const StructurePatch& patch,
                                      const std::vector<StructureDay>& days);

// Saves the structure. Offline, fails at once with "OFFLINE" and sends
// nothing; an unknown routine fails with "ROUTINE_NOT_SYNCED"; any other
// refusal is thrown unchanged as BackendError. On success, for a routine with
// a client, returns the server's activation flag of each of that client's routines.
async::Task<std::vector<RoutineActivation>> saveRoutineStructure(
    BackendClient& client, const ConnectivitySource& connectivity, std::string routineId,
    StructurePatch patch, std::vector<StructureDay> days);

}  // namespace kovra::backend
