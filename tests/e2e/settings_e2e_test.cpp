// Settings in a real window against the local backend: the demo trainer's
// preferences load from the server, a switch saves through the page, and a
// language chosen here redraws the frame in it. Screenshots of the screen in
// both themes go under screens/ in the working directory.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/async/testing/run_until.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;

class SettingsInARealWindow : public testing::AppInARealWindow {
 protected:
  bool showsText(const std::string& text) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    return window().lastTree()->textContent().find(text) != std::string::npos;
  }
  bool switchOn(const std::string& id) {
    const ui::Node* node = byId(id);
    return node && node->attribute("checked") != nullptr;
  }
};

TEST_F(SettingsInARealWindow, PreferencesSaveThroughThePageAndALanguageRedrawsTheFrame) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
  waitForTheFirstSync();

  window().navigate("/settings");
  ASSERT_TRUE(runUntil([&] { return byId("settings-profile") != nullptr; }, 20s));
  // The preferences come with the server's profile row.
  ASSERT_TRUE(runUntil([&] { return byId("settings-notify-email_marketing") != nullptr; }, 30s));
  EXPECT_TRUE(showsText(localbackend::testing::kTrainerEmail));
  runFor(500ms);
  screenshotsInBothThemes("settings");
  app_.evaluate("document.getElementById('settings-danger').scrollIntoView({block: 'end'})");
  runFor(300ms);
  screenshotsInBothThemes("settings-lower");
  app_.evaluate("window.scrollTo(0, 0)");

  const bool before = switchOn("settings-notify-client_inactive");
  click("settings-notify-client_inactive");
  ASSERT_TRUE(runUntil([&] { return showsText("Preferences saved."); }, 30s));
  EXPECT_NE(switchOn("settings-notify-client_inactive"), before);
  ASSERT_TRUE(view_->auth().profile()->notification_prefs.has_value());
  EXPECT_EQ((*view_->auth().profile()->notification_prefs)["client_inactive"], !before);
  // Back as it was, for the other tests that sign the demo trainer in.
  runFor(300ms);
  click("settings-notify-client_inactive");
  ASSERT_TRUE(runUntil([&] { return switchOn("settings-notify-client_inactive") == before; }, 30s));

  click("settings-language-it");
  ASSERT_TRUE(runUntil([&] { return showsText("Impostazioni"); }, 20s));
  EXPECT_EQ(attributeOf("settings-language-it", "aria-pressed"), "true");
  click("settings-language-en");
  ASSERT_TRUE(runUntil([&] { return showsText("Keyboard Shortcuts"); }, 20s));
}

}  // namespace
}  // namespace kovra
