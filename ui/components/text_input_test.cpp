/*
 * Drives a form with a text field and a select through a simulated screen. What the user does
 * arrives as events, which update the fixture's strings, and the form is rendered from those
 * strings again, so a test can check both the recorded events and the resulting page. Tests may
 * also set the strings directly to start from a given state.
 */
#include "ui/components/text_input.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "ui/components/select_field.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::components {
namespace {

using testing::FunctionView;
using testing::Screen;

class Fields : public ::testing::Test {
 protected:
  Fields()
      : view_(
            [this] {
              return h(
                  "form", {},
                  {textInput({.id = "client-search",
                              .label = "Find a client",
                              .value = query_,
                              .type = type_,
                              .onInput = Action{"search"},
                              .icon = Icon::Search,
                              .error = error_},
                             texts_),
                   selectField({.id = "goal",
                                .label = "Goal",
                                .options = {{"strength", "Strength"}, {"mobility", "Mobility"}},
                                .value = goal_,
                                .placeholder = "Choose a goal",
                                .onChange = Action{"goal"}})});
            },
            [this](const UiEvent& event) {
              if (event.action == "search")
                query_ = event.value.value_or("<none>");
              if (event.action == "goal")
                goal_ = event.value.value_or("<none>");
              events_.push_back(event.action + "=" + event.value.value_or("<none>"));
            }),
        screen_(view_) {}

  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  std::string query_;
  std::string goal_;
  std::string error_;
  InputType type_ = InputType::Search;
  std::vector<std::string> events_;
  // Declared after the state its callbacks read, so that state is built before the view and
  // destroyed after it.
  FunctionView view_;
  Screen screen_;
};

TEST_F(Fields, TheClearButtonAppearsWithTextAndClearsAsIfTypedKeepingTheFocus) {
  EXPECT_EQ(screen_.queryByRole("button", "Clear text"), nullptr);
  screen_.type(screen_.getByLabel("Find a client"), "ann");
  // One event per keystroke, each with the whole text so far rather than the added letter.
  EXPECT_EQ(events_, (std::vector<std::string>{"search=a", "search=an", "search=ann"}));

  screen_.click(screen_.getByRole("button", "Clear text"));
  EXPECT_EQ(events_.back(), "search=");
  EXPECT_EQ(query_, "");
  EXPECT_EQ(screen_.valueOf(screen_.getByLabel("Find a client")), "");
  EXPECT_EQ(*screen_.focused()->attribute("id"), "client-search");
  EXPECT_EQ(screen_.queryByRole("button", "Clear text"), nullptr);
}

TEST_F(Fields, TabGoesFromAFieldWithTextToTheNextFieldPastTheClearButton) {
  screen_.type(screen_.getByLabel("Find a client"), "ann");
  // Without this check the test would also pass when no button was there to skip.
  ASSERT_NE(screen_.queryByRole("button", "Clear text"), nullptr);
  screen_.press("Tab");
  EXPECT_EQ(*screen_.focused()->attribute("id"), "goal");
}

TEST_F(Fields, OnlyTextLikeFieldsGetTheClearButton) {
  // Text is present for both loops, so a missing button can only come from the type.
  query_ = "secret";
  for (InputType type :
       {InputType::Text, InputType::Search, InputType::Email, InputType::Tel, InputType::Url}) {
    type_ = type;
    EXPECT_NE(screen_.queryByRole("button", "Clear text"), nullptr);
  }
  for (InputType type : {InputType::Password, InputType::Number, InputType::Date}) {
    type_ = type;
    EXPECT_EQ(screen_.queryByRole("button", "Clear text"), nullptr);
  }
}

TEST_F(Fields, AnErrorIsShownUnderTheFieldWhichIsMarkedInvalid) {
  error_ = "Enter at least two letters";
  const Node& field = screen_.getByLabel("Find a client");
  EXPECT_EQ(*field.attribute("aria-invalid"), "true");
  // Follows the field's own reference, so the message must exist under the id that the field
  // names.
  const Node& message = screen_.getById(*field.attribute("aria-describedby"));
  EXPECT_EQ(message.textContent(), "Enter at least two letters");
}

TEST_F(Fields, TheSelectStartsOnItsDisabledPlaceholderAndReportsTheChoice) {
  const Node& goal = screen_.getByRole("combobox", "Goal");
  EXPECT_EQ(screen_.valueOf(goal), "");
  const Node& placeholder = screen_.within(goal).getByRole("option", "Choose a goal");
  EXPECT_TRUE(placeholder.attribute("disabled"));
  // The empty value belongs to the disabled placeholder, so the user can't choose it even though
  // it is the starting value.
  EXPECT_THROW(screen_.selectOption(goal, ""), testing::QueryError);
  screen_.selectOption(screen_.getByRole("combobox", "Goal"), "mobility");
  EXPECT_EQ(goal_, "mobility");
  EXPECT_EQ(screen_.valueOf(screen_.getByRole("combobox", "Goal")), "mobility");
}

}  // namespace
}  // namespace kovra::ui::components
