#pragma once

// The routine's printed sheet as a node tree for Interface::print: the name
// as title and heading, the client's name under it when given, then per day
// a heading and a table of its sets. The exercise name stands once per
// exercise, spanning its rows; missing values read "-". Pure.

#include <optional>
#include <string>

#include "routines/message_lookup.h"
#include "ui/export/routine_export.h"
#include "ui/view/node.h"

namespace kovra::ui::exports {

Node routinePrintSheet(const RoutineExport& routine, const std::optional<std::string>& subtitle,
                       const routines::MessageLookup& texts);

}  // namespace kovra::ui::exports
