#pragma once

// A screen of the signed-in routes. The layout shows it in its content area
// for as long as its route is shown and makes a new one when the route's
// screen or parameters change, so a screen reads its parameters once.
// Loop thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/connectivity/connectivity_source.h"
#include "src/lib/syncService/sync_service.h"
#include "ui/components/shortcuts.h"
#include "ui/screens/screen_context.h"
#include "ui/stores/window_stores.h"
#include "ui/view/interface.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"
#include "ui/windows/window_functions.h"

namespace kovra::ui::screens {

struct RoutedScreenContext {
  ScreenContext common;
  Interface& window;
  stores::WindowStores& stores;
  sync_service::SyncService& sync;
  const backend::ConnectivitySource& connectivity;
  windows::WindowFunctions& windows;
  // Path parameters ("clientId", "routineId") and query parameters.
  std::map<std::string, std::string> params;
  std::map<std::string, std::string> query;
};

class RoutedScreen {
 public:
  virtual ~RoutedScreen() = default;
  // The content area.
  virtual Node render() = 0;
  // Returns whether the event was one of this screen's.
  virtual bool handleEvent(const UiEvent& event) = 0;
  // The screen's own shortcut registration while it is shown (the builder's
  // save); the layout's registration is independent of it.
  virtual std::vector<components::ShortcutBinding> shortcuts() { return {}; }
  // Whether the screen holds back leaving it (unsaved work to ask about); it
  // calls `proceed` if the trainer still wants to go.
  virtual bool holdsLeaving(std::function<void()> proceed) {
    (void)proceed;
    return false;
  }
  // Whether the screen goes on showing the route with these parameters, as
  // a new routine's builder does at the routine's address once it is saved.
  virtual bool continuesAt(const std::map<std::string, std::string>& params) const {
    (void)params;
    return false;
  }
};

}  // namespace kovra::ui::screens
