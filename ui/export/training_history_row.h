#pragma once

// One logged exercise of a client's training history as the exports write it:
// the client detail builds these from its filtered logs.

#include <cstdint>
#include <optional>
#include <string>

namespace kovra::ui::exports {

struct TrainingHistoryRow {
  std::string completedAt;  // ISO 8601 text, written as it stands
  std::string exerciseName;
  std::optional<std::int64_t> setsProgrammed;
  std::optional<std::string> repsProgrammed;
  std::optional<std::string> weightProgrammed;
  std::optional<std::int64_t> actualSets;
  std::optional<std::string> actualReps;
  std::optional<std::string> actualWeight;
  std::string difficultyLevel;  // "easy", "medium" or "hard"
  std::optional<std::string> setsDetail;

  bool operator==(const TrainingHistoryRow&) const = default;
};

}  // namespace kovra::ui::exports
