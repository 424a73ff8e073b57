#include "native/tray.h"

#include <string>

namespace kovra::native {
namespace {

constexpr std::string_view kMainWindow = "main";

// The script calls the hook only when the page has installed it; without it
// the call fails inside the page and nothing visible happens.
void navigateMainWindow(App& app, std::string_view script) {
  if (!app.hasWindow(kMainWindow))
    return;
  // Not shown first: a hidden window stays hidden, a minimized one is not restored.
  app.evaluateScript(kMainWindow, std::string(script));
  app.focusWindow(kMainWindow);
}

}  // namespace

void create_tray(App& app) {
  platform::TrayOptions options{
      .icon = app.context().defaultWindowIcon,
      .menu =
          {
              {"new_routine", "New Routine"},
              {"clients", "Clients"},
              {"quit", "Quit"},
          },
      .onMenuItem = [&app](const std::string& id) { handleTrayMenuEvent(app, id); },
      .onIconEvent =
          [&app](const platform::TrayIconEvent& event) { handleTrayIconEvent(app, event); },
  };
  app.shell().createTray(std::move(options));
}

void handleTrayMenuEvent(App& app, std::string_view itemId) {
  if (itemId == "new_routine") {
    navigateMainWindow(app, "window.__SHELL_NAVIGATE__('/routines/new')");
  } else if (itemId == "clients") {
    navigateMainWindow(app, "window.__SHELL_NAVIGATE__('/clients')");
  } else if (itemId == "quit") {
    app.exit(0);
  }
}

void handleTrayIconEvent(App& app, const platform::TrayIconEvent& event) {
  using Kind = platform::TrayIconEvent::Kind;
  if (event.kind != Kind::Click || event.button != platform::MouseButton::Left ||
      event.state != platform::ButtonState::Released) {
    return;
  }
  if (!app.hasWindow(kMainWindow))
    return;
  app.showWindow(kMainWindow);
  app.focusWindow(kMainWindow);
}

}  // namespace kovra::native
