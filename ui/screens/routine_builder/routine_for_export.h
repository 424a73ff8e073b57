#pragma once

// The working copy as the exports and the printed sheet take it: the name as
// typed, each day under the name it would be stored with, each exercise with
// its set rows as they would be saved and the summary of those rows. Pure.

#include <string>
#include <string_view>

#include "ui/export/routine_export.h"
#include "ui/screens/routine_builder/working_copy.h"

namespace kovra::ui::screens::routine_builder {

exports::RoutineExport routineForExport(const WorkingCopy& copy);

// The name as typed, or "routine", with `extension`.
std::string exportFileName(const WorkingCopy& copy, std::string_view extension);

}  // namespace kovra::ui::screens::routine_builder
