#pragma once

// The signed-in frame: a sidebar (the product, the trainer, the inbox bell,
// the three sections, the sync indicator, the theme toggle, Settings and
// "Log Out") beside a scrolling content area that shows the routed screen.
// While it exists it holds the global shortcuts (Ctrl+N / ⌘N a new routine,
// Ctrl+K / ⌘K the search palette) and the palette's open state. The sidebar,
// the content area and the palette are regions of their own. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/routes.h"
#include "ui/app/search_palette.h"
#include "ui/components/shortcuts.h"
#include "ui/notifications/notification_center.h"
#include "ui/preferences/preference_store.h"
#include "ui/screens/routed_screen.h"
#include "ui/sync_status/sync_indicator.h"
#include "ui/sync_status/sync_store.h"
#include "ui/sync_status/trainer_lists.h"
#include "ui/update/update_prompt.h"

namespace kovra::ui {

// Makes the screen of a signed-in route.
using ScreenFactory = std::function<std::unique_ptr<screens::RoutedScreen>(
    Screen screen, screens::RoutedScreenContext context)>;

struct LayoutServices {
  screens::ScreenContext common;
  Interface& window;
  PreferenceStore& preferences;
  stores::WindowStores& stores;
  sync_service::SyncService& sync;
  const backend::ConnectivitySource& connectivity;
  db::Database& database;
  ScreenFactory makeScreen;
  // "Log Out" was pressed.
  std::function<void()> signOut;
  // Whether the local database's start-up check found missing schema.
  std::function<bool()> hasSchemaDrift = {};
  // The account was deleted: the session ends without asking about unsent changes.
  std::function<void()> signOutDeletedAccount = {};
  components::ShortcutPlatform platform = components::currentShortcutPlatform();
};

class Layout {
 public:
  explicit Layout(LayoutServices services);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Shows `route`'s screen; the same screen with the same parameters stays.
  void show(const RouteMatch& route);
  // Starts the first reads of the palette's stores once the trainer is known.
  void profileKnown(const std::string& trainerId);

  Node render(bool signingOut);
  // Returns whether the event was the frame's or its screen's.
  bool handleEvent(const UiEvent& event);
  // Whether the shown screen holds back leaving it; see RoutedScreen.
  bool holdsLeaving(std::function<void()> proceed) {
    return screen_ && screen_->holdsLeaving(std::move(proceed));
  }

  screens::RoutedScreen* screen() { return screen_.get(); }
  SearchPalette& palette() { return palette_; }
  notifications::NotificationCenter& notifications() { return notifications_; }
  // The layout's own registration, in order (the Settings screen lists them).
  const std::vector<components::ShortcutBinding>& shortcuts() const { return shortcuts_; }

 private:
  Node renderSidebar(bool signingOut);
  Node renderContent();
  std::vector<SearchEntry> searchEntries() const;
  std::unique_ptr<screens::RoutedScreen> makeScreen(const RouteMatch& route);
  void loadStores();

  LayoutServices services_;
  windows::WindowFunctions windows_;
  SearchPalette palette_;
  std::vector<components::ShortcutBinding> shortcuts_;
  std::optional<RouteMatch> shown_;
  std::unique_ptr<screens::RoutedScreen> screen_;
  // Screens replaced since the last render.
  std::vector<std::unique_ptr<screens::RoutedScreen>> retired_;
  std::optional<std::string> loadedFor_;
  std::vector<events::Subscription> storeSubscriptions_;
  std::optional<async::TimeMs> lastSyncAt_;
  sync_status::syncStore syncStore_;
  sync_status::SyncIndicator syncIndicator_;
  notifications::NotificationCenter notifications_;
  update::NativeUpdateSource updateSource_;
  update::UpdatePrompt updatePrompt_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui
