/*
 * Checks a working copy and converts it for the store, in two steps that do not call each other.
 * structureToSave converts whatever it is given, so a caller that wants refusals has to run
 * checkBeforeSave first. Trimming and the change from blank text to absent values happen here on
 * the way out, and the copy itself stays as typed.
 */
#include "ui/screens/routine_builder/routine_save.h"

#include <algorithm>
#include <charconv>

#include "base/text/plain_text.h"
#include "routines/blank_text.h"
#include "routines/day_naming.h"
#include "routines/set_rules.h"

namespace kovra::ui::screens::routine_builder {

namespace {

// Tests for no characters at all: text of spaces is kept, unlike in the set weight and notes,
// which go through blankToNull.
std::optional<std::string> emptyToNull(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::optional<SaveCheck> checkBeforeSave(const WorkingCopy& copy, bool hasProfile, bool online) {
  if (text::trimmed(copy.name).empty())
    return SaveCheck{SaveRefusal::NameRequired};
  if (!hasProfile)
    return SaveCheck{SaveRefusal::NoProfile};
  // Days get a loop of their own before the reps, so a nameless last day is reported ahead of bad
  // reps in the first day.
  for (const auto& day : copy.days) {
    if (!routines::isValidDay(day.day_name, day.weekday))
      return SaveCheck{SaveRefusal::DayNeedsName};
  }
  for (std::size_t d = 0; d < copy.days.size(); ++d) {
    for (const auto& exercise : copy.days[d].exercises) {
      const bool badReps = std::any_of(
          exercise.sets.begin(), exercise.sets.end(),
          [](const WorkingSet& set) { return !routines::isValidTargetReps(set.reps_text); });
      if (badReps)
        return SaveCheck{SaveRefusal::RepsInvalid, d, exercise.id};
    }
  }
  // Comes last so that problems in the copy itself are reported even without a connection.
  if (!online)
    return SaveCheck{SaveRefusal::Offline};
  return std::nullopt;
}

std::optional<std::int64_t> restSecondsOf(std::string_view text) {
  const std::string_view digits = text::trimmed(text);
  // all_of is true for an empty range, hence the separate empty test. The digit test also turns
  // away "-5", which from_chars would read into a signed value.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // With digits alone left, this catches numbers too large for 64 bits, such as one of 23 digits.
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

stores::StructureSave structureToSave(const WorkingCopy& copy, const std::string& routineId,
                                      const IdSource& freshId,
                                      std::map<std::string, std::string>* assigned) {
  // Stored ids pass through unchanged. Ids are drawn as the loops below reach the items: a day,
  // then its first exercise, then that exercise's sets. Nothing is remembered between calls, so a
  // repeated attempt draws new ids and needs its own `assigned` map.
  const auto idFor = [&](const std::string& id) {
    if (!isLocalId(id))
      return id;
    std::string fresh = freshId();
    if (assigned)
      (*assigned)[id] = fresh;
    return fresh;
  };
  stores::StructureSave save;
  save.routineId = routineId;
  save.patch = {.name = std::string(text::trimmed(copy.name)),
                .clientId = emptyToNull(copy.client),
                .isActive = copy.active,
                .progressionType = copy.progression_type};
  for (const auto& day : copy.days) {
    const auto weekday = routines::validWeekday(day.weekday);
    backend::StructureDay savedDay{
        .id = idFor(day.id),
        .dayName = routines::dayNameToStore(day.day_name, day.weekday),
        .weekday = weekday ? std::optional<std::int64_t>(*weekday) : std::nullopt};
    for (const auto& exercise : day.exercises) {
      backend::StructureExercise savedExercise{.id = idFor(exercise.id),
                                               .name = exercise.name,
                                               .youtubeUrl = emptyToNull(exercise.youtube_url),
                                               .notes = emptyToNull(exercise.notes)};
      // The position sets the number, so a stale set_number in the copy does not reach the store.
      for (std::size_t i = 0; i < exercise.sets.size(); ++i) {
        const WorkingSet& row = exercise.sets[i];
        savedExercise.sets.push_back(
            {.id = idFor(row.id),
             .setNumber = static_cast<std::int64_t>(i + 1),
             .reps = std::string(text::trimmed(row.reps_text)),
             .weight = routines::blankToNull(std::string_view(row.target_weight)),
             .targetRpe = row.target_rpe,
             .restSeconds = restSecondsOf(row.rest_seconds),
             .setType = row.set_type,
             .notes = routines::blankToNull(std::string_view(row.notes))});
      }
      savedDay.exercises.push_back(std::move(savedExercise));
    }
    save.days.push_back(std::move(savedDay));
  }
  return save;
}

// Compares the whole message, case included; other text, the empty string among it, gets the
// generic key.
std::string_view saveFailureMessageKey(std::string_view message) {
  if (message == "OFFLINE")
    return "errors.offlineSave";
  if (message == "ROUTINE_NOT_SYNCED")
    return "errors.saveFailedRetry";
  return "errors.generic";
}

}  // namespace kovra::ui::screens::routine_builder
