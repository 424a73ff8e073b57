/*
 * Drives the password field through a small stateful view. The first function rebuilds the field
 * from two local variables, and the second feeds typed text and toggle clicks back into them, so
 * the checks read the field as redrawn after the events.
 */
#include "ui/screens/auth/auth_layout.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::screens {
namespace {

TEST(PasswordField, AShownPasswordKeepsItsToggleAndGetsNoClearButtonOverIt) {
  const i18n::Translator texts{i18n::loadEmbeddedCatalogs(), "en"};
  std::string password;
  bool shown = false;
  ui::testing::FunctionView view(
      [&] {
        return h("div", {},
                 {passwordField({.id = "password",
                                 .label = "Password",
                                 .value = password,
                                 .placeholder = "",
                                 .inputAction = "password",
                                 .toggleAction = "toggle",
                                 .shown = shown},
                                texts)});
      },
      [&](const UiEvent& event) {
        if (event.action == "password")
          password = event.value.value_or("");
        if (event.action == "toggle")
          shown = !shown;
      });
  ui::testing::Screen screen(view);
  // Text goes in first, so that the missing clear button checked below cannot be put down to an
  // empty field.
  screen.type(screen.getByLabel("Password"), "hunter22");
  screen.click(screen.getByRole("button", "Show password"));

  // If the click never reached the handler, the checks below would describe the hidden state.
  ASSERT_TRUE(shown);
  EXPECT_EQ(*screen.getByLabel("Password").attribute("type"), "text");
  EXPECT_EQ(screen.queryByRole("button", "Clear text"), nullptr);
  EXPECT_NE(screen.queryByRole("button", "Hide password"), nullptr);
}

}  // namespace
}  // namespace kovra::ui::screens
