/*
 * Renders one button through a scripted screen, first idle and then loading, and checks its markup
 * and whether clicks reach the event handler. Both states share one click counter, so a click that
 * slips through while loading would show up as a second save.
 */
#include "ui/components/button.h"

#include <gtest/gtest.h>

#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::components {
namespace {

TEST(Button, LoadingShowsASpinnerInPlaceOfTheIconAndTakesNoClicks) {
  bool loading = false;
  int saves = 0;
  // The render lambda captures loading by reference, so flipping the variable below changes what
  // the next lookup finds.
  testing::FunctionView view(
      [&] {
        return button({.label = "Save",
                       .action = Action{"save"},
                       .variant = ButtonVariant::DangerGhost,
                       .size = ButtonSize::Small,
                       .icon = Icon::Check,
                       .loading = loading,
                       .id = "save"});
      },
      [&](const UiEvent& event) { saves += event.action == "save"; });
  testing::Screen screen(view);

  const Node& idle = screen.getByRole("button", "Save");
  EXPECT_EQ(*idle.attribute("class"), "button button--danger-ghost button--sm");
  // The icon comes before the label, hence the first child.
  EXPECT_EQ(idle.children().front().tag(), "svg");
  screen.click(idle);
  EXPECT_EQ(saves, 1);

  loading = true;
  const Node& busy = screen.getByRole("button", "Save");
  EXPECT_TRUE(busy.attribute("disabled"));
  EXPECT_EQ(*busy.attribute("aria-busy"), "true");
  EXPECT_EQ(*busy.children().front().attribute("class"), "spinner");
  EXPECT_EQ(busy.findAll([](const Node& n) { return n.tag() == "svg"; }).size(), 0u);
  screen.click(busy);
  EXPECT_THROW(screen.focus(busy), testing::QueryError) << "nor can it take the focus";
  // Still one: the click on the busy button sent nothing.
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace kovra::ui::components
