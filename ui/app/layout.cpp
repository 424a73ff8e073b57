/*
 * Builds the frame around the current screen: sidebar, content area, search palette,
 * notifications, sync indicator and update prompt. show() swaps the screen when the route changes,
 * render() draws the tree from the present state, and handleEvent() routes what the page sends
 * back, to the frame's parts first and to the screen last. Store changes ask for a new render
 * through invalidate, and a finished sync reloads the lists the palette searches. A replaced
 * screen is kept until the next render, because it may still be running the code that asked for
 * the move.
 */
#include "ui/app/layout.h"

#include "base/async/detached.h"
#include "kovra_settings.h"
#include "native/identity.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {

namespace c = components;
namespace p = protocol;

namespace {

// These names are written into nodes while rendering and compared in handleEvent(), so both sides
// must use the same constant.
constexpr const char* kGoAction = "nav:go";
constexpr const char* kLayoutKeyAction = "layout:key";
constexpr const char* kScreenKeyAction = "screen:key";
constexpr const char* kThemeAction = "layout:toggle-theme";

// Matches whole path segments: for "/clients" it accepts "/clients" and "/clients/c-1" but not
// "/clients-old", where the character after the section is '-'. The length is checked before that
// character is read.
bool startsWithSection(const std::string& path, std::string_view section) {
  return path == section ||
         (path.starts_with(section) && path.size() > section.size() && path[section.size()] == '/');
}

// The path goes in twice: as the href, and as a JSON string in the click arguments, which
// handleEvent() passes to navigate. An active link gets both the class and aria-current.
Node navLink(const std::string& label, const std::string& path, c::Icon icon, bool active,
             std::string_view id) {
  Node link = h("a",
                {{"id", std::string(id)},
                 {"href", path},
                 {"class", active ? "nav-link is-active" : "nav-link"},
                 {std::string(p::kOnClick), kGoAction},
                 {std::string(p::kArgs), native::bridge::Json(path).dump()}},
                {c::icon(icon, "nav-link__icon"), h("span", {}, {text(label)})});
  if (active)
    link.set("aria-current", "page");
  return link;
}

// A hidden element through which the page forwards the key-downs a
// registration could take.
Node keyListener(std::string_view id, std::string_view action,
                 const std::vector<c::ShortcutBinding>& bindings, c::ShortcutPlatform platform) {
  return h("div", {{"id", std::string(id)},
                   {"hidden", ""},
                   {std::string(p::kOnWindowKeydown), std::string(action)},
                   {std::string(p::kKeys), c::shortcutFilter(bindings, platform).dump()}});
}

}  // namespace

// Members are built in the order the class declares them, not in the order of this list, so
// services_ has to be declared ahead of the members initialised from it. Several callbacks capture
// `this`, so the object must stay at one address while they can be called.
Layout::Layout(LayoutServices services)
    : services_(std::move(services)),
      windows_(services_.window.native(),
               [window = &services_.window](const std::string& url) { window->openBlank(url); }),
      palette_([this](const std::string& path) { services_.common.navigate(path); },
               [this](const std::string& id) { services_.window.scrollIntoView(id); }),
      syncStore_(sync_status::SyncStoreServices{
          services_.database, services_.sync.failures(),
          [this](sync::SyncEngine::Listener listener) {
            return services_.sync.engine().subscribe(std::move(listener));
          },
          [this]() -> async::Task<void> { co_await services_.sync.sync(); },
          [this] { return sync_status::reloadTrainerLists(services_.stores, loadedFor_); }}),
      syncIndicator_(sync_status::SyncIndicatorServices{
          syncStore_, services_.connectivity, services_.common.texts, services_.common.invalidate}),
      notifications_(notifications::NotificationCenterServices{
          services_.database, services_.common.backend, services_.window, services_.common.texts,
          services_.common.navigate, services_.common.invalidate}),
      updateSource_(services_.window.native()),
      updatePrompt_(updateSource_, services_.common.texts, services_.common.invalidate) {
  updatePrompt_.mount();
  const auto& texts = services_.common.texts;
  shortcuts_ = {
      {.key = "n",
       .meta = true,
       .description = texts.translate("settings.shortcutNewRoutine"),
       .action = [this] { services_.common.navigate("/routines/new"); }},
      {.key = "k",
       .meta = true,
       .description = texts.translate("settings.shortcutSearch"),
       .action =
           [this] {
             // Open already: the search field takes the focus, its query stays.
             if (palette_.isOpen())
               services_.window.focus(std::string(SearchPalette::kFieldId));
             else
               palette_.open();
           }},
  };
  // The store listeners hold their own copy of the callback and do not touch the layout; a change
  // in clients or routines just asks for a new render.
  auto invalidate = services_.common.invalidate;
  storeSubscriptions_.push_back(services_.stores.clients.subscribe([invalidate] { invalidate(); }));
  storeSubscriptions_.push_back(
      services_.stores.routines.subscribe([invalidate] { invalidate(); }));
  // Each finished cycle may have brought clients or routines the palette searches.
  lastSyncAt_ = services_.sync.engine().getState().lastSyncAt;
  storeSubscriptions_.push_back(
      services_.sync.engine().subscribe([this](const sync::SyncState& state) {
        // The engine's listener can be called for state changes that finish no cycle; only a new
        // lastSyncAt reloads the lists. The value is read once before subscribing, so a sync
        // finished earlier is not taken for a new one.
        if (state.lastSyncAt == lastSyncAt_)
          return;
        lastSyncAt_ = state.lastSyncAt;
        loadStores();
      }));
}

Layout::~Layout() {
  *alive_ = false;
  // The screens' own work ends before the stores they read are unsubscribed.
  screen_.reset();
  // Screens replaced since the last render are still waiting here, and they end at the same point
  // as the current one.
  retired_.clear();
}

// Makes the screen for a route, or keeps the one there is. Showing an equal route again returns
// early, so the screen keeps its state and an open palette stays open. If no screen exists, one is
// built even for an equal route.
void Layout::show(const RouteMatch& route) {
  if (shown_ && *shown_ == route && screen_)
    return;
  // A new routine, once saved, goes on in the builder that made it.
  const bool sameBuilder = shown_ && shown_->screen == Screen::RoutineNew &&
                           route.screen == Screen::RoutineEdit && screen_ &&
                           screen_->continuesAt(route.params);
  // sameBuilder reads the previous route through shown_, so it must be worked out before this
  // assignment. The new route is recorded even when the builder stays, so showing the edit route
  // again then counts as unchanged.
  shown_ = route;
  palette_.close();  // whatever moved the window, nothing of the old place floats over the new
  if (sameBuilder)
    return;
  // The screen may be the one asking for the move, still inside its own
  // handler or task: it goes when the next render comes, never under it.
  if (screen_)
    retired_.push_back(std::move(screen_));
  screen_ = makeScreen(route);
}

// Gathers what a screen may use from the frame and passes the route's parameters and query along.
// Every screen but Settings comes from the makeScreen service; Settings is built here because it
// needs syncStore_, which belongs to the layout.
std::unique_ptr<screens::RoutedScreen> Layout::makeScreen(const RouteMatch& route) {
  screens::RoutedScreenContext context{
      services_.common,       services_.window, services_.stores, services_.sync,
      services_.connectivity, windows_,         route.params,     route.query};
  if (route.screen != Screen::Settings)
    return services_.makeScreen(route.screen, std::move(context));
  // Settings shows the frame's own parts: the preferences, the sync status, the shortcuts.
  return screens::makeSettingsScreen(
      std::move(context), {.preferences = services_.preferences,
                           .syncStatus = syncStore_,
                           .hasSchemaDrift = services_.hasSchemaDrift,
                           .signOut = services_.signOutDeletedAccount,
                           .platform = services_.platform,
                           .companionSite = std::string(native::settings::kCompanionSiteAddress),
                           .version = std::string(native::version())});
}

// May be called repeatedly for one trainer. The notifications are told each time the loaded
// profile has this id, but the stores are loaded only when the id differs from the last one.
// loadedFor_ is set before loadStores(), which reads it and does nothing while it is empty.
void Layout::profileKnown(const std::string& trainerId) {
  if (const auto& profile = services_.common.auth.profile(); profile && profile->id == trainerId)
    notifications_.profileKnown(trainerId, profile->role);
  if (loadedFor_ == trainerId)
    return;
  loadedFor_ = trainerId;
  loadStores();
}

// Also called after each finished sync. The two reads run detached, so neither waits for the other
// and the caller does not wait for them; their results arrive through the store subscriptions.
void Layout::loadStores() {
  if (!loadedFor_)
    return;
  // The palette searches what the stores hold; a read fills them even
  // before the trainer opens a screen that reads them.
  async::spawnDetached(services_.stores.clients.loadClients(*loadedFor_), "[layout] load clients");
  async::spawnDetached(services_.stores.routines.loadRoutines(*loadedFor_),
                       "[layout] load routines");
}

// Built afresh from the stores on each call, so drawing the palette and handling its events both
// work on the lists as they are at that moment.
std::vector<SearchEntry> Layout::searchEntries() const {
  return buildSearchEntries(services_.stores.clients.state().clients,
                            services_.stores.routines.state().routines, services_.common.texts);
}

// Returns true once someone has taken the event. The frame's own actions count as taken even when
// they lead to nothing, such as a key that matches no shortcut, so the screen does not see them.
bool Layout::handleEvent(const UiEvent& event) {
  if (notifications_.panel().handleEvent(event) || syncIndicator_.handleEvent(event) ||
      updatePrompt_.handleEvent(event))
    return true;
  if (event.action.starts_with("palette:")) {
    palette_.handleEvent(event, searchEntries());
    return true;
  }
  if (event.action == kGoAction) {
    // navLink() sends the path as a JSON string; arguments of another type are dropped without
    // navigating.
    if (event.args.is_string())
      services_.common.navigate(event.args.get<std::string>());
    return true;
  }
  if (event.action == kThemeAction) {
    services_.preferences.toggleDarkMode();
    return true;
  }
  if (event.action == "app:logout") {
    services_.signOut();
    return true;
  }
  // Shortcuts act with the palette open too; each key's own filter keeps
  // what belongs to a text field there.
  if (event.action == kLayoutKeyAction) {
    c::dispatchShortcut(shortcuts_, event, services_.platform);
    return true;
  }
  if (event.action == kScreenKeyAction) {
    // The bindings are asked of the current screen, so a key sent from an earlier screen's
    // listener is matched against the new screen's shortcuts.
    if (screen_)
      c::dispatchShortcut(screen_->shortcuts(), event, services_.platform);
    return true;
  }
  return screen_ && screen_->handleEvent(event);
}

// Retired screens are destroyed first, so this must not be called from inside a handler or task of
// a screen that show() has just replaced. Open overlays are appended after the sidebar and
// content, with the update dialog last.
Node Layout::render(bool signingOut) {
  retired_.clear();
  Node layout = h("div", {{"class", "app-layout"}}, {renderSidebar(signingOut), renderContent()});
  if (palette_.isOpen())
    layout.append(palette_.render(searchEntries(), services_.common.texts));
  if (notifications_.panel().isOpen())
    layout.append(notifications_.panel().renderPanel());
  if (auto updateDialog = updatePrompt_.render())
    layout.append(std::move(*updateDialog));
  return layout;
}

Node Layout::renderSidebar(bool signingOut) {
  const auto& texts = services_.common.texts;
  const auto& auth = services_.common.auth;
  // The full name if it is set and not empty, otherwise the profile's email. Before a profile is
  // there the signed-in user's email stands in, and with neither the text stays empty.
  std::string who;
  if (const auto& profile = auth.profile()) {
    who = profile->full_name && !profile->full_name->empty() ? *profile->full_name : profile->email;
  } else if (const auto& user = auth.user()) {
    who = user->email;
  }
  const std::string& path = services_.window.route();
  // The icon shows the mode a click leads to, sun while dark and moon while light, whereas
  // aria-pressed states the present mode.
  const bool dark = services_.preferences.darkMode();

  Node header =
      h("div", {{"class", "sidebar__header"}},
        {h("img", {{"src", "/icon.svg"}, {"alt", ""}, {"width", "32"}, {"height", "32"}}),
         h("div", {{"class", "sidebar__identity"}},
           {h("span", {{"class", "sidebar__product"}}, {text("Tervala Kovra")}),
            h("span",
              {{"class", "sidebar__trainer"}, {"data-testid", "trainer-name"}, {"title", who}},
              {text(who)})}),
         // The inbox bell and its drawer mount here.
         h("div", {{"id", "inbox-bell-slot"}, {"class", "sidebar__bell"}},
           {notifications_.panel().renderBell()})});

  // The dashboard is active on "/" alone, while the other two stay active on the pages below them:
  // "/routines/new" marks the routines link.
  Node nav = h("nav", {{"class", "sidebar__nav"}, {"aria-label", "Tervala Kovra"}},
               {navLink(texts.translate("navigation.dashboard"), "/", c::Icon::Dashboard,
                        path == "/", "nav-dashboard"),
                navLink(texts.translate("trainer.clients"), "/clients", c::Icon::Users,
                        startsWithSection(path, "/clients"), "nav-clients"),
                navLink(texts.translate("trainer.routines"), "/routines", c::Icon::Dumbbell,
                        startsWithSection(path, "/routines"), "nav-routines")});

  Node footer = h("div", {{"class", "sidebar__footer"}},
                  {// The sync indicator and its popover mount here.
                   h("div", {{"id", "sync-indicator-slot"}, {"class", "sidebar__sync"}},
                     {syncIndicator_.render()}),
                   h("button",
                     {{"type", "button"},
                      {"id", "theme-toggle"},
                      {"class", "nav-link nav-link--button"},
                      {"aria-pressed", dark ? "true" : "false"},
                      {std::string(p::kOnClick), kThemeAction}},
                     {c::icon(dark ? c::Icon::Sun : c::Icon::Moon, "nav-link__icon"),
                      h("span", {}, {text(texts.translate("settings.darkMode"))})}),
                   navLink(texts.translate("settings.title"), "/settings", c::Icon::Settings,
                           path == "/settings", "nav-settings"),
                   c::button({.label = texts.translate("auth.logout"),
                              .action = c::Action{"app:logout"},
                              .variant = c::ButtonVariant::Ghost,
                              .icon = c::Icon::LogOut,
                              .loading = signingOut,
                              .id = "logout"}),
                   keyListener("layout-keys", kLayoutKeyAction, shortcuts_, services_.platform)});

  Node sidebar = h("aside", {{"id", "sidebar"}, {"class", "sidebar"}},
                   {std::move(header), std::move(nav), std::move(footer)});
  sidebar.asRegion();
  return sidebar;
}

// Without a screen the main element is still made, only empty. The screen's shortcuts are read
// again on each render, so the key filter follows its present bindings, and a screen with none
// gets no listener.
Node Layout::renderContent() {
  Node content = h("main", {{"id", "content"}, {"class", "app-content"}});
  if (screen_) {
    content.append(screen_->render());
    const auto screenKeys = screen_->shortcuts();
    if (!screenKeys.empty())
      content.append(keyListener("screen-keys", kScreenKeyAction, screenKeys, services_.platform));
  }
  content.asRegion();
  return content;
}

}  // namespace kovra::ui
