/*
 * Holds the rules for an exercise's sets: their order, the summary derived from them, and the form
 * sent to the backend. The summary and the sets convert both ways: summarizeSets reduces sets to
 * one set of targets, and expandSetlessExercise builds equal working sets from such targets when
 * an exercise has no sets of its own. Whatever depends on order goes through setsInOrder, so
 * callers may pass sets in any order.
 */
#include "routines/set_rules.h"

#include <algorithm>

#include "base/text/plain_text.h"
#include "routines/blank_text.h"

namespace kovra::routines {

namespace {

template <class T>
nlohmann::json orNull(const std::optional<T>& value) {
  // Both branches are spelled out as json because the conditional operator needs a common type.
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

bool isValidTargetReps(std::string_view reps) {
  // Trimmed before counting, so surrounding spaces neither use up the limit nor make a blank text
  // valid.
  const std::size_t length = text::characterCount(text::trimmed(reps));
  return length >= 1 && length <= kMaxTargetRepsLength;
}

std::vector<ExerciseSet> setsInOrder(std::vector<ExerciseSet> sets) {
  // The sort is stable, so sets that share a number keep the order they came in.
  std::stable_sort(sets.begin(), sets.end(), [](const ExerciseSet& a, const ExerciseSet& b) {
    return a.setNumber < b.setNumber;
  });
  return sets;
}

std::optional<ExerciseSet> representativeSet(const std::vector<ExerciseSet>& sets) {
  if (sets.empty())
    return std::nullopt;
  std::vector<ExerciseSet> ordered = setsInOrder(sets);
  // With a warm-up as set 1 and working sets 2 and 3, this picks set 2. Without a working set, the
  // lowest-numbered set stands in.
  auto working = std::find_if(ordered.begin(), ordered.end(), [](const ExerciseSet& set) {
    return set.setType == SetType::Working;
  });
  return working != ordered.end() ? *working : ordered.front();
}

ExerciseSummary summarizeSets(const std::vector<ExerciseSet>& sets) {
  ExerciseSummary summary;
  summary.sets = static_cast<std::int64_t>(sets.size());
  // With no sets there is no representative, and the summary keeps its defaults: a count of 0,
  // empty reps and no other targets.
  if (auto representative = representativeSet(sets)) {
    summary.reps = std::string(text::trimmed(representative->reps));
    summary.weight = blankToNull(representative->weight);
    summary.restSeconds = representative->restSeconds;
    summary.targetRpe = representative->targetRpe;
  }
  return summary;
}

std::vector<ExerciseSet> expandSetlessExercise(const ExerciseSummary& exercise,
                                               const IdGenerator& newId) {
  // The lower bound matters for the reserve below, where a negative count cast to size_t would
  // become enormous.
  const std::int64_t count = std::clamp<std::int64_t>(exercise.sets, 0, kMaxExpandedSets);
  std::vector<ExerciseSet> sets;
  sets.reserve(static_cast<std::size_t>(count));
  for (std::int64_t number = 1; number <= count; ++number) {
    sets.push_back(ExerciseSet{
        .id = newId(),
        .setNumber = number,
        .reps = exercise.reps,
        .weight = blankToNull(exercise.weight),
        .targetRpe = exercise.targetRpe,
        .restSeconds = exercise.restSeconds,
        .setType = SetType::Working,
        .notes = std::nullopt,
    });
  }
  return sets;
}

std::vector<ExerciseSet> editableSets(std::vector<ExerciseSet> storedSets,
                                      const ExerciseSummary& exercise, const IdGenerator& newId) {
  if (storedSets.empty())
    return expandSetlessExercise(exercise, newId);
  // Stored sets keep their ids and numbers, and newId is not called for them.
  return setsInOrder(std::move(storedSets));
}

nlohmann::json setsForBackend(const std::vector<ExerciseSet>& sets) {
  nlohmann::json out = nlohmann::json::array();
  // The set number is not written out, so the position in the array is what carries the order.
  for (const ExerciseSet& set : setsInOrder(sets)) {
    out.push_back({
        {"id", set.id},
        {"reps", std::string(text::trimmed(set.reps))},
        {"weight", orNull(blankToNull(set.weight))},
        {"targetRpe", orNull(set.targetRpe)},
        {"restSeconds", orNull(set.restSeconds)},
        {"setType", std::string(setTypeName(set.setType))},
        {"notes", orNull(blankToNull(set.notes))},
    });
  }
  return out;
}

}  // namespace kovra::routines
