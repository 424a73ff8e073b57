/*
 * Turns a routine edited in the builder into the arguments of one procedure call, sends it, and
 * reads back which of the client's routines are active. structureSaveArguments does the conversion
 * without any I/O, and saveRoutineStructure checks connectivity before using it. Failures up to
 * and including the save are thrown, while a failed read-back is just logged, because the
 * structure has been stored by then.
 */
#include "backend/api/routine_structure.h"

#include <algorithm>
#include <cctype>

#include "base/log/log.h"
#include "routines/set_rules.h"

namespace kovra::backend {
namespace {

// An absent value becomes an explicit JSON null, so the key is still present in what is sent.
nlohmann::json orNull(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

nlohmann::json orNull(const std::optional<std::int64_t>& number) {
  return number ? nlohmann::json(*number) : nlohmann::json();
}

bool mentionsNotFound(const std::optional<std::string>& message) {
  if (!message)
    return false;
  std::string lower = *message;
  // Lowercasing makes "Routine NOT FOUND" match. The unsigned char parameter matters because
  // std::tolower is undefined for negative values, which a plain char can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("not found") != std::string::npos;
}

}  // namespace

nlohmann::json structureSaveArguments(const std::string& routineId, const StructurePatch& patch,
                                      const std::vector<StructureDay>& days) {
  nlohmann::json jsonDays = nlohmann::json::array();
  for (std::size_t dayIndex = 0; dayIndex < days.size(); ++dayIndex) {
    const auto& day = days[dayIndex];
    nlohmann::json exercises = nlohmann::json::array();
    for (std::size_t exerciseIndex = 0; exerciseIndex < day.exercises.size(); ++exerciseIndex) {
      const auto& exercise = day.exercises[exerciseIndex];
      // Works on a copy, so the caller's sets keep their own numbers.
      std::vector<routines::ExerciseSet> sets = exercise.sets;
      for (std::size_t i = 0; i < sets.size(); ++i) {
        // Position decides the number, whatever the set held before: three sets all marked 99
        // become 1, 2 and 3. This runs before the summary and the export, so both see the new
        // numbers.
        sets[i].setNumber = static_cast<std::int64_t>(i + 1);
      }
      const routines::ExerciseSummary summary = routines::summarizeSets(sets);
      nlohmann::json entry;
      entry["id"] = exercise.id;
      entry["name"] = exercise.name;
      entry["youtubeUrl"] = orNull(exercise.youtubeUrl);
      entry["notes"] = orNull(exercise.notes);
      // Exercises and days count from 0, unlike set numbers, which count from 1.
      entry["order"] = exerciseIndex;
      entry["sets"] = summary.sets;
      entry["reps"] = summary.reps;
      entry["weight"] = orNull(summary.weight);
      entry["restSeconds"] = orNull(summary.restSeconds);
      entry["targetRpe"] = orNull(summary.targetRpe);
      entry["exerciseSets"] = routines::setsForBackend(sets);
      exercises.push_back(std::move(entry));
    }
    nlohmann::json entry;
    entry["id"] = day.id;
    entry["dayName"] = day.dayName;
    entry["weekday"] = orNull(day.weekday);
    entry["order"] = dayIndex;
    entry["exercises"] = std::move(exercises);
    jsonDays.push_back(std::move(entry));
  }
  nlohmann::json jsonPatch;
  jsonPatch["name"] = patch.name;
  // A template's missing client is sent as an empty string, not as null like the other optional
  // fields.
  jsonPatch["clientId"] = patch.clientId.value_or("");
  jsonPatch["isActive"] = patch.isActive;
  jsonPatch["progressionType"] = orNull(patch.progressionType);

  nlohmann::json args;
  args["p_routine_id"] = routineId;
  args["p_patch"] = std::move(jsonPatch);
  args["p_days"] = std::move(jsonDays);
  return args;
}

async::Task<std::vector<RoutineActivation>> saveRoutineStructure(
    BackendClient& client, const ConnectivitySource& connectivity, std::string routineId,
    StructurePatch patch, std::vector<StructureDay> days) {
  if (!connectivity.isOnline())
    throw StructureSaveError("OFFLINE");
  // The patch is passed by reference and not moved, because its clientId is needed again after the
  // save.
  nlohmann::json args = structureSaveArguments(routineId, patch, days);
  const auto answer = co_await client.rest().rpc("update_routine_with_days", std::move(args));
  if (!answer.ok()) {
    // Either the code or the wording is enough to recognise an unknown routine.
    if (answer.error->code == "P0002" || mentionsNotFound(answer.error->message)) {
      throw StructureSaveError("ROUTINE_NOT_SYNCED");
    }
    throw BackendError(*answer.error);
  }

  std::vector<RoutineActivation> activations;
  // Without a client there are no sibling routines to compare, so the second request is skipped.
  if (!patch.clientId || patch.clientId->empty())
    co_return activations;
  const auto flags = co_await client.rest().execute(
      RestQuery("routines").select("id, is_active").eq("client_id", *patch.clientId));
  if (!flags.ok() || !flags.data->is_array()) {
    // The structure is saved; the flags come with the next pull.
    log::warn("[routineStore] could not read back the client's active routines: " +
              (flags.error ? flags.error->message.value_or("") : std::string("not a list")));
    co_return activations;
  }
  // The checks on a row run from the outside in: object, key, string, then content. Each makes the
  // next access valid, since get_ref throws on a wrong type. A flag that is missing or not a
  // boolean true gives an inactive entry.
  for (const auto& row : *flags.data) {
    // A row without a routine id names nothing to activate locally.
    if (!row.is_object() || !row.contains("id") || !row["id"].is_string() ||
        row["id"].get_ref<const std::string&>().empty())
      continue;
    activations.push_back(
        {row["id"].get<std::string>(), row.value("is_active", nlohmann::json()) == true});
  }
  co_return activations;
}

}  // namespace kovra::backend
