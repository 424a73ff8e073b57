#pragma once

// Checking a working copy before it is saved, and turning it into the
// structure the routine store saves. Pure functions.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/screens/routine_builder/working_copy.h"
#include "ui/stores/use_routine_store.h"

namespace kovra::ui::screens::routine_builder {

enum class SaveRefusal { NameRequired, NoProfile, DayNeedsName, RepsInvalid, Offline };

struct SaveCheck {
  SaveRefusal refusal;
  // For RepsInvalid: the day to select and the exercise to expand.
  std::size_t dayIndex = 0;
  std::string exerciseId = {};
};

// The first reason, in save order, why the copy cannot be saved now; none when it can.
std::optional<SaveCheck> checkBeforeSave(const WorkingCopy& copy, bool hasProfile, bool online);

// The rest as saved: a whole number when the trimmed text is digits only, else none.
std::optional<std::int64_t> restSecondsOf(std::string_view text);

// The structure to save for `routineId`; every local id gets an id from
// `freshId`, recorded in `assigned` (local id to saved id) when given.
stores::StructureSave structureToSave(const WorkingCopy& copy, const std::string& routineId,
                                      const IdSource& freshId,
                                      std::map<std::string, std::string>* assigned = nullptr);

// The catalog key of the toast for a failed save's message.
std::string_view saveFailureMessageKey(std::string_view message);

}  // namespace kovra::ui::screens::routine_builder
