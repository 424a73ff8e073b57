#pragma once

// The routines list's status filter. An active template passes both
// "active" and "backlog" (the templates).

#include <string_view>

#include "ui/stores/routine_views.h"

namespace kovra::ui::screens::routines {

enum class RoutineFilter { All, Active, Backlog, Inactive };

bool passesFilter(RoutineFilter filter, const stores::RoutineView& routine);

std::string_view routineFilterName(RoutineFilter filter);
// Unknown names give All.
RoutineFilter routineFilterNamed(std::string_view name);

}  // namespace kovra::ui::screens::routines
