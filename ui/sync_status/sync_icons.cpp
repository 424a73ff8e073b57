#include "ui/sync_status/sync_icons.h"

#include <string>

#include "ui/components/icon.h"

namespace kovra::ui::sync_status {
namespace {

Node strokedIcon(std::string path, std::string classes) {
  return h("svg",
           {{"class", "icon " + classes},
            {"viewBox", "0 0 24 24"},
            {"fill", "none"},
            {"stroke", "currentColor"},
            {"stroke-width", "2"},
            {"stroke-linecap", "round"},
            {"stroke-linejoin", "round"},
            {"aria-hidden", "true"},
            {"focusable", "false"}},
           {h("path", {{"d", std::move(path)}})});
}

}  // namespace

Node stateIcon(PillState state) {
  switch (state) {
    case PillState::Synced:
      return components::icon(components::Icon::Check, "sync-pill__icon");
    case PillState::Attention:
      return components::icon(components::Icon::AlertTriangle, "sync-pill__icon");
    case PillState::Syncing:
      return strokedIcon("M21 12a9 9 0 0 1-15.5 6.2M3 12a9 9 0 0 1 15.5-6.2M21 3v6h-6M3 21v-6h6",
                         "sync-pill__icon sync-pill__icon--spin");
    case PillState::Pending:
      return strokedIcon("M22 12a10 10 0 1 1-20 0 10 10 0 0 1 20 0ZM12 6v6l4 2", "sync-pill__icon");
    case PillState::Offline:
      return strokedIcon(
          "M2 2l20 20M5.8 8.1A5 5 0 0 0 7 18h10.5M21.5 15.7A4.5 4.5 0 0 0 18 9h-1.3"
          "A7 7 0 0 0 9.5 5.3",
          "sync-pill__icon");
  }
  return components::icon(components::Icon::Check, "sync-pill__icon");
}

}  // namespace kovra::ui::sync_status
