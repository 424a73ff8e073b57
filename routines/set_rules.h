#pragma once

// Per-set programming: ordering, the exercise summary derived from the sets, the expansion of an
// exercise stored without sets, and the sets as the structure save sends them. Pure functions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/random/random_uuid.h"
#include "routines/exercise_set.h"

namespace kovra::routines {

// Most sets an expansion creates, whatever the stored count says.
inline constexpr std::int64_t kMaxExpandedSets = 100;
// Longest target reps text, in characters after trimming.
inline constexpr std::size_t kMaxTargetRepsLength = 20;

using IdGenerator = std::function<std::string()>;

// Target reps must hold 1 to 20 characters once trimmed.
bool isValidTargetReps(std::string_view reps);

// Sorted by set number; sets with equal numbers keep their order.
std::vector<ExerciseSet> setsInOrder(std::vector<ExerciseSet> sets);

// The set whose targets stand for the exercise: the first working set by set number, else the
// first set; none for no sets.
std::optional<ExerciseSet> representativeSet(const std::vector<ExerciseSet>& sets);

// The exercise-level values kept beside the sets: their count and the representative set's reps
// (trimmed; empty for no sets), weight (blank as none), rest and RPE.
ExerciseSummary summarizeSets(const std::vector<ExerciseSet>& sets);

// Working sets standing in for an exercise stored without any: as many as its set count (clamped
// to 0..100), numbered from 1, each with a fresh id and the exercise's targets.
std::vector<ExerciseSet> expandSetlessExercise(const ExerciseSummary& exercise,
                                               const IdGenerator& newId = random::randomUuid);

// The sets to edit: the stored ones in order, or the expansion when none is stored.
std::vector<ExerciseSet> editableSets(std::vector<ExerciseSet> storedSets,
                                      const ExerciseSummary& exercise,
                                      const IdGenerator& newId = random::randomUuid);

// The sets of one exercise in the structure save's form: a JSON array in set-number order of
// {id, reps (trimmed), weight (blank as null), targetRpe, restSeconds, setType, notes (blank as
// null)}. The order carries the set number.
nlohmann::json setsForBackend(const std::vector<ExerciseSet>& sets);

}  // namespace kovra::routines
