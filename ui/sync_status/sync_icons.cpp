/*
 * Maps each pill state to its icon, all sharing one base class for styling.
 */
#include "ui/sync_status/sync_icons.h"

#include "ui/components/icon.h"

namespace kovra::ui::sync_status {

Node stateIcon(PillState state) {
  using components::Icon;
  switch (state) {
    case PillState::Synced:
      return components::icon(Icon::Check, "sync-pill__icon");
    case PillState::Attention:
      return components::icon(Icon::AlertTriangle, "sync-pill__icon");
    case PillState::Syncing:
      // The extra class marks this icon as the spinning one.
      return components::icon(Icon::Syncing, "sync-pill__icon sync-pill__icon--spin");
    case PillState::Pending:
      return components::icon(Icon::Clock, "sync-pill__icon");
    case PillState::Offline:
      return components::icon(Icon::CloudOff, "sync-pill__icon");
  }
  // Reached just for a value outside the listed cases; without a default label, compilers can warn
  // when a new state is unhandled.
  return components::icon(Icon::Check, "sync-pill__icon");
}

}  // namespace kovra::ui::sync_status
