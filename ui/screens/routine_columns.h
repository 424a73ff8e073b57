#pragma once

// The columns that every table of routines shows the same way.

#include "i18n/translator.h"
#include "ui/components/sortable_table.h"
#include "ui/stores/routine_views.h"

namespace kovra::ui::screens {

// The routine's name, sorted alphabetically.
components::Column<stores::RoutineView> routineNameColumn(const i18n::Translator& texts);
// Active or inactive as a badge, active ones first. `texts` must outlive the column.
components::Column<stores::RoutineView> routineStatusColumn(const i18n::Translator& texts);

}  // namespace kovra::ui::screens
