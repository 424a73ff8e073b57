/*
 * Checks which binding a key-down runs and what filter the page is given. A table of cases goes
 * through dispatchShortcut(), each naming the event, the platform and the bindings expected to
 * run. The platform is passed in, so the macOS and the other rules are both tested on any machine.
 */
#include "ui/components/shortcuts.h"

#include <gtest/gtest.h>

namespace kovra::ui::components {
namespace {

UiEvent keyDown(std::string key, Modifiers modifiers, bool editable = false) {
  UiEvent event;
  // The action name plays no part in matching, which reads the key, modifiers and editable flag.
  event.action = "keys";
  event.key = std::move(key);
  event.modifiers = modifiers;
  event.editable = editable;
  return event;
}

TEST(ShortcutsTest, DispatchFollowsModifierFocusAndOrder) {
  std::vector<std::string> ran;
  // The key k appears twice and the first binding must win, so k2 is never expected. The e binding
  // is the only one that asks for Shift.
  const std::vector<ShortcutBinding> bindings = {
      {.key = "n", .meta = true, .description = "New", .action = [&] { ran.push_back("new"); }},
      {.key = "k", .meta = true, .description = "Search", .action = [&] { ran.push_back("k"); }},
      {.key = "s", .meta = true, .description = "Save", .action = [&] { ran.push_back("save"); }},
      {.key = "k", .meta = true, .description = "Later", .action = [&] { ran.push_back("k2"); }},
      {.key = "e", .meta = true, .shift = true, .action = [&] { ran.push_back("shift-e"); }},
  };
  const Modifiers ctrl{.ctrl = true};
  const Modifiers meta{.meta = true};
  struct Case {
    const char* name;
    UiEvent event;
    ShortcutPlatform platform;
    std::vector<std::string> expected;
  };
  // An empty list at the end means that no binding may take the event.
  const std::vector<Case> cases = {
      {"Ctrl+N off macOS", keyDown("n", ctrl), ShortcutPlatform::Other, {"new"}},
      {"Command+N on macOS", keyDown("n", meta), ShortcutPlatform::Mac, {"new"}},
      {"Command+N off macOS is not the modifier", keyDown("n", meta), ShortcutPlatform::Other, {}},
      {"Ctrl+N on macOS is not the modifier", keyDown("n", ctrl), ShortcutPlatform::Mac, {}},
      {"N alone", keyDown("n", {}), ShortcutPlatform::Other, {}},
      {"Ctrl+N in a text field is left to the field",
       keyDown("n", ctrl, true),
       ShortcutPlatform::Other,
       {}},
      {"Ctrl+K in a text field opens", keyDown("k", ctrl, true), ShortcutPlatform::Other, {"k"}},
      {"Ctrl+S in a text field saves", keyDown("s", ctrl, true), ShortcutPlatform::Other, {"save"}},
      {"upper-case K is another key", keyDown("K", ctrl), ShortcutPlatform::Other, {}},
      {"Shift is not required to be released",
       keyDown("n", {.ctrl = true, .shift = true}),
       ShortcutPlatform::Other,
       {"new"}},
      {"a Shift binding needs Shift", keyDown("e", ctrl), ShortcutPlatform::Other, {}},
      {"a Shift binding with Shift",
       keyDown("e", {.ctrl = true, .shift = true}),
       ShortcutPlatform::Other,
       {"shift-e"}},
  };
  for (const auto& c : cases) {
    // The actions hold a reference to ran, so it is emptied for each case rather than replaced.
    ran.clear();
    const bool taken = dispatchShortcut(bindings, c.event, c.platform);
    EXPECT_EQ(ran, c.expected) << c.name;
    // The return value must agree with what ran, which holds here because each binding has an
    // action.
    EXPECT_EQ(taken, !c.expected.empty()) << c.name;
  }
}

TEST(ShortcutsTest, ThePagesFilterNamesThePlatformModifierAndTheTextFieldRule) {
  const std::vector<ShortcutBinding> bindings = {{.key = "n", .meta = true},
                                                 {.key = "s", .meta = true}};
  const auto other = shortcutFilter(bindings, ShortcutPlatform::Other);
  ASSERT_EQ(other.size(), 2u);
  EXPECT_EQ(other[0]["modifier"], "ctrl");
  EXPECT_EQ(other[0]["held"], true);
  // Of these two keys only s acts in a text field.
  EXPECT_EQ(other[0]["inTextFields"], false);
  EXPECT_EQ(other[1]["inTextFields"], true);
  // The binding is the same; only the platform changes the modifier's name.
  EXPECT_EQ(shortcutFilter(bindings, ShortcutPlatform::Mac)[0]["modifier"], "meta");
}

}  // namespace
}  // namespace kovra::ui::components
