/*
 * Decides which routines a status filter lets through and converts filters to and from their
 * names. A routine without a client id counts as a template.
 */
#include "ui/screens/routines/routine_filter.h"

namespace kovra::ui::screens::routines {

bool passesFilter(RoutineFilter filter, const stores::RoutineView& routine) {
  switch (filter) {
    case RoutineFilter::Active:
      return routine.is_active;
    case RoutineFilter::Backlog:
      return !routine.client_id;
    case RoutineFilter::Inactive:
      // An inactive template is left out here; it shows under Backlog and All.
      return !routine.is_active && routine.client_id;
    case RoutineFilter::All:
      break;
  }
  return true;
}

std::string_view routineFilterName(RoutineFilter filter) {
  switch (filter) {
    case RoutineFilter::Active:
      return "active";
    case RoutineFilter::Backlog:
      return "backlog";
    case RoutineFilter::Inactive:
      return "inactive";
    case RoutineFilter::All:
      break;
  }
  return "all";
}

RoutineFilter routineFilterNamed(std::string_view name) {
  // Names are compared through routineFilterName, so each spelling exists once. "all" matches
  // nothing here and reaches the fallback.
  for (const auto filter :
       {RoutineFilter::Active, RoutineFilter::Backlog, RoutineFilter::Inactive}) {
    if (routineFilterName(filter) == name)
      return filter;
  }
  return RoutineFilter::All;
}

}  // namespace kovra::ui::screens::routines
