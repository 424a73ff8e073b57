/*
 * Builds the shared name and status columns for routine tables. Headers are translated once, when
 * the column is built, while the badge is translated whenever a cell is drawn, through the
 * captured translator.
 */
#include "ui/screens/routine_columns.h"

#include "ui/components/badge.h"

namespace kovra::ui::screens {

namespace c = components;
using stores::RoutineView;

c::Column<RoutineView> routineNameColumn(const i18n::Translator& texts) {
  return {.key = "name",
          .header = texts.translate("routine.name"),
          .cell = [](const RoutineView& routine) { return text(routine.name); },
          .sortValue = [](const RoutineView& routine) -> c::SortValue { return routine.name; }};
}

c::Column<RoutineView> routineStatusColumn(const i18n::Translator& texts) {
  return {.key = "status",
          .header = texts.translate("status.label"),
          .cell =
              [&texts](const RoutineView& routine) {
                return routine.is_active
                           ? c::badge(texts.translate("status.active"), c::BadgeTone::Success)
                           : c::badge(texts.translate("status.inactive"), c::BadgeTone::Neutral);
              },
          .sortValue = [](const RoutineView& routine) -> c::SortValue {
            // Active gives 0 and inactive 1, so the order does not depend on the translated badge
            // text.
            return routine.is_active ? 0.0 : 1.0;
          }};
}

}  // namespace kovra::ui::screens
