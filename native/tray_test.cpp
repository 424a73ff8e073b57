/*
 * Drives the tray through the two callbacks that create_tray stored in the headless shell, the way
 * a desktop would, and reads the outcome from that shell: scripts evaluated per window, focus,
 * visibility and quit status. The fixture's HeadlessApp already has a tray and a main window when
 * a test begins. Many tests open a second window, so that they can tell an action on the main
 * window from one on whichever window has the focus.
 */
#include "native/tray.h"

#include <gtest/gtest.h>

#include "native/shell/headless_app_test_fixture.h"

namespace kovra::native {
namespace {

using platform::ButtonState;
using platform::MouseButton;
using platform::TrayIconEvent;

class TrayTest : public ::testing::Test {
 protected:
  // Dereferences the main window without a check, so it must not be called once that window is
  // closed.
  const std::vector<std::string>& mainScripts() {
    return app_.shell.window("main")->evaluatedScripts;
  }
  void openClientWindow() { app_.openWindow("client-1", "/clients/1"); }
  testing::HeadlessApp app_;
};

TEST_F(TrayTest, ShowsThreeItemsAndTheDefaultIcon) {
  const auto& tray = app_.shell.tray();
  ASSERT_TRUE(tray.has_value());
  ASSERT_EQ(tray->menu.size(), 3u);
  EXPECT_EQ(tray->menu[0].id, "new_routine");
  EXPECT_EQ(tray->menu[0].label, "New Routine");
  EXPECT_EQ(tray->menu[1].id, "clients");
  EXPECT_EQ(tray->menu[1].label, "Clients");
  EXPECT_EQ(tray->menu[2].id, "quit");
  EXPECT_EQ(tray->menu[2].label, "Quit");
  EXPECT_EQ(tray->icon.width, 32);
  // 4096 is 32 * 32 * 4, which fits a square of 32 pixels with four values for each.
  EXPECT_EQ(tray->icon.pixels.size(), 4096u);
}

TEST_F(TrayTest, NavigationItemsCallTheHookInTheMainWindowAndFocusIt) {
  openClientWindow();
  app_.shell.tray()->onMenuItem("clients");
  app_.shell.tray()->onMenuItem("new_routine");
  EXPECT_EQ(mainScripts(), (std::vector<std::string>{
                               "window.__SHELL_NAVIGATE__('/clients')",
                               "window.__SHELL_NAVIGATE__('/routines/new')",
                           }));
  EXPECT_EQ(app_.shell.focusedWindow(), "main");
  EXPECT_TRUE(app_.shell.window("client-1")->evaluatedScripts.empty());
}

TEST_F(TrayTest, AMinimizedMainWindowChangesRouteButIsNotRestored) {
  openClientWindow();
  app_.shell.minimizeWindow("main", true);
  app_.shell.tray()->onMenuItem("clients");
  EXPECT_EQ(mainScripts().size(), 1u);
  EXPECT_TRUE(app_.shell.window("main")->minimized);
  // The handler does ask for focus on the main window, but a minimized one does not take it, so
  // the focus stays where it was.
  EXPECT_EQ(app_.shell.focusedWindow(), "client-1");
}

TEST_F(TrayTest, WithoutAMainWindowOnlyQuitDoesAnything) {
  openClientWindow();
  app_.shell.closeWindow("main");
  app_.shell.tray()->onMenuItem("clients");
  app_.shell.tray()->onMenuItem("new_routine");
  // The contents of the default event do not matter here: with no main window the handler returns
  // for every kind of event.
  app_.shell.tray()->onIconEvent(TrayIconEvent{});
  EXPECT_TRUE(app_.shell.window("client-1")->evaluatedScripts.empty());
  // Checked before "quit" is chosen, so that the status seen afterwards can only come from that
  // item.
  EXPECT_FALSE(app_.shell.quitStatus().has_value());
  app_.shell.tray()->onMenuItem("quit");
  EXPECT_EQ(app_.shell.quitStatus(), 0);
}

TEST_F(TrayTest, UnknownItemsDoNothing) {
  app_.shell.tray()->onMenuItem("settings");
  EXPECT_TRUE(mainScripts().empty());
  EXPECT_FALSE(app_.shell.quitStatus().has_value());
}

TEST_F(TrayTest, OnlyAReleasedLeftClickShowsAndFocusesTheMainWindow) {
  using Kind = TrayIconEvent::Kind;
  // Each entry differs from a released left click in exactly one field, so each one tests a single
  // part of the handler's condition.
  const TrayIconEvent ignored[] = {
      {Kind::Click, MouseButton::Right, ButtonState::Released},
      {Kind::Click, MouseButton::Middle, ButtonState::Released},
      {Kind::Click, MouseButton::Left, ButtonState::Pressed},
      {Kind::DoubleClick, MouseButton::Left, ButtonState::Released},
      {Kind::Enter, MouseButton::Left, ButtonState::Released},
      {Kind::Move, MouseButton::Left, ButtonState::Released},
      {Kind::Leave, MouseButton::Left, ButtonState::Released},
  };
  openClientWindow();
  // Hidden first, with the other window focused, so that both showing and focusing would be
  // noticed if an ignored event caused them.
  app_.shell.hideWindow("main");
  for (const auto& event : ignored) {
    app_.shell.tray()->onIconEvent(event);
    EXPECT_FALSE(app_.shell.window("main")->visible);
    EXPECT_EQ(app_.shell.focusedWindow(), "client-1");
  }
  app_.shell.tray()->onIconEvent({Kind::Click, MouseButton::Left, ButtonState::Released});
  EXPECT_TRUE(app_.shell.window("main")->visible);
  EXPECT_EQ(app_.shell.focusedWindow(), "main");
}

}  // namespace
}  // namespace kovra::native
