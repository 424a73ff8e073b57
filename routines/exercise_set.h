#pragma once

// The per-set targets of an exercise, and the exercise-level values older data keeps instead.

#include <cstdint>
#include <optional>
#include <string>

#include "routines/set_type.h"

namespace kovra::routines {

struct ExerciseSet {
  std::string id{};
  std::int64_t setNumber = 0;  // from 1
  std::string reps{};          // as written: "8", "8-10", "AMRAP"
  std::optional<std::string> weight{};
  std::optional<std::int64_t> targetRpe{};
  std::optional<std::int64_t> restSeconds{};
  SetType setType = SetType::Working;
  std::optional<std::string> notes{};

  bool operator==(const ExerciseSet&) const = default;
};

// The exercise-level targets, as the mirror keeps them on every exercise: the summary of its sets,
// and all an exercise from before per-set programming has.
struct ExerciseSummary {
  std::int64_t sets = 0;
  std::string reps{};
  std::optional<std::string> weight{};
  std::optional<std::int64_t> restSeconds{};
  std::optional<std::int64_t> targetRpe{};

  bool operator==(const ExerciseSummary&) const = default;
};

}  // namespace kovra::routines
