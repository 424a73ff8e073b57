/*
 * Tests Screen over a form built by a fixture and over an Interface taken from a registry. The
 * fixture's view renders from the fixture's members and records the events it receives, so a test
 * acts through screen_, then inspects events_ or the next render. Elements are looked up again as
 * a test goes on, because a changed member shows only in a later render.
 */
#include "ui/testing/screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "native/shell/headless_app_test_fixture.h"
#include "ui/testing/function_view.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::testing {
namespace {

using native::bridge::Json;

// A sign-in-like form, with what its events carried.
class FormScreen : public ::testing::Test {
 protected:
  FormScreen()
      : view_([this] { return render(); },
              [this](const UiEvent& event) {
                events_.push_back(event);
                // Writing the value back makes the field follow its input: typing "a" sets email_
                // to "a", which the next render puts in the value attribute.
                if (event.action == "email")
                  email_ = event.value.value_or("");
              }),
        screen_(view_) {}

  Node render() {
    std::vector<Attribute> attributes{
        {"id", "sign-in"}, {"data-on-submit", "signIn"}, {"aria-label", "Sign in"}};
    if (novalidate_)
      attributes.emplace_back("novalidate", "");
    // The controls get their names in different ways: label for, wrapping label, aria-label and
    // aria-labelledby. Password, checkbox and select have no input handler, so changing them
    // records no event, yet a submit still collects their values. The last button has no type,
    // which in HTML makes it a submit button.
    return h(
        "form", std::move(attributes),
        {
            h("h1", {}, {text("Welcome back")}),
            h("label", {{"for", "email"}}, {text("Email")}),
            h("input", {{"id", "email"},
                        {"name", "email"},
                        {"type", "email"},
                        {"value", email_},
                        {"data-on-input", "email"}}),
            h("label", {},
              {text("Password"),
               h("input", {{"id", "password"}, {"name", "password"}, {"type", "password"}})}),
            h("input", {{"type", "checkbox"},
                        {"name", "remember"},
                        {"id", "remember"},
                        {"aria-label", "Remember me"}}),
            h("input", {{"name", "legacy"}, {"value", "x"}, {"disabled", ""}}),
            h("select", {{"name", "lang"}, {"aria-labelledby", "lang-label"}},
              {h("option", {{"value", ""}, {"disabled", ""}, {"selected", ""}}, {text("Choose")}),
               h("option", {{"value", "es"}}, {text("Español")})}),
            h("span", {{"id", "lang-label"}}, {text("Language")}),
            h("button", {{"type", "button"}, {"data-testid", "wait"}, {"disabled", ""}},
              {text("Wait")}),
            h("button", {}, {h("span", {{"aria-hidden", "true"}}, {text("→")}), text("Sign In")}),
            h("a",
              {{"href", "/register"},
               {"data-on-click", "navigate"},
               {"data-args", R"({"path":"/register"})"}},
              {text("Create account")}),
        });
  }

  std::string email_;
  bool novalidate_ = true;
  std::vector<UiEvent> events_;
  // Declared before screen_, which is constructed from it and must be destroyed first.
  FunctionView view_;
  Screen screen_;
};

TEST_F(FormScreen, FindsElementsByRoleLabelTextTestIdAndId) {
  EXPECT_EQ(screen_.getByRole("heading", "Welcome back").tag(), "h1");
  EXPECT_EQ(*screen_.getByLabel("Email").attribute("id"), "email");
  EXPECT_EQ(*screen_.getByLabel("Password").attribute("id"), "password");
  EXPECT_EQ(screen_.getByRole("combobox", "Language").tag(), "select");
  EXPECT_EQ(screen_.getByRole("checkbox", "Remember me").tag(), "input");
  EXPECT_EQ(screen_.getByRole("button", "Sign In").tag(), "button") << "hidden arrow not in name";
  EXPECT_EQ(screen_.getByRole("link", "Create account").tag(), "a");
  EXPECT_EQ(screen_.getByRole("form", "Sign in").tag(), "form");
  EXPECT_EQ(screen_.getByText("Wait").tag(), "button");
  EXPECT_EQ(screen_.getByTestId("wait").tag(), "button");
  EXPECT_EQ(screen_.getById("remember").tag(), "input");
  EXPECT_THROW(screen_.getByRole("button"), QueryError) << "two buttons";
  EXPECT_THROW(screen_.getByRole("button", "Sign in now"), QueryError);
  // A query function answers a missing element with null, where getByRole throws.
  EXPECT_EQ(screen_.queryByRole("textbox", "Password"), nullptr) << "passwords have no role";
}

TEST_F(FormScreen, EventsCarryWhatThePageSends) {
  screen_.click(screen_.getByRole("link", "Create account"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].action, "navigate");
  EXPECT_EQ(events_[0].args, (Json{{"path", "/register"}}));
  // The link has no id and is not a form control, so both optional parts stay empty.
  EXPECT_EQ(events_[0].targetId, std::nullopt);
  EXPECT_EQ(events_[0].value, std::nullopt);

  screen_.click(screen_.getByTestId("wait"));
  EXPECT_EQ(events_.size(), 1u) << "a disabled button is not clicked";

  // The field handles input events, so the unchanged count also shows that the chord sent none.
  screen_.press(screen_.getByLabel("Email"), "k", {.ctrl = true});
  EXPECT_EQ(events_.size(), 1u) << "no key handler";
}

TEST_F(FormScreen, SubmittingSendsTheFieldsTheWayThePageCollectsThem) {
  // Typing sends one input event per character, 15 here, so the submit event is read from the end
  // of events_.
  screen_.type(screen_.getByLabel("Email"), "ann@example.com");
  screen_.fill(screen_.getByLabel("Password"), "hunter22");
  screen_.press("Enter");  // implicit submission through the default button
  // This reference points into the vector and may dangle once another event is recorded, so its
  // checks come before the next action.
  const UiEvent& submitted = events_.back();
  EXPECT_EQ(submitted.action, "signIn");
  EXPECT_EQ(submitted.targetId, "sign-in");
  EXPECT_EQ(submitted.value, std::nullopt);
  EXPECT_EQ(submitted.fields, (std::map<std::string, std::string>{{"email", "ann@example.com"},
                                                                  {"password", "hunter22"}}))
      << "no disabled field, unchecked box or disabled placeholder";

  screen_.setChecked(screen_.getByRole("checkbox", "Remember me"), true);
  screen_.selectOption(screen_.getByRole("combobox", "Language"), "es");
  screen_.click(screen_.getByRole("button", "Sign In"));
  // The checkbox has no value attribute, so it submits HTML's default, "on".
  EXPECT_EQ(events_.back().fields.at("remember"), "on");
  EXPECT_EQ(events_.back().fields.at("lang"), "es");
}

TEST_F(FormScreen, AFormTheEngineWouldCheckItselfCannotBeSubmitted) {
  novalidate_ = false;
  screen_.type(screen_.getByLabel("Email"), "ann@example.com");
  EXPECT_THROW(screen_.press("Enter"), QueryError) << "the e-mail field has the engine's grammar";
  EXPECT_THROW(screen_.click(screen_.getByRole("button", "Sign In")), QueryError);
  // Typing has already recorded "email" events, so the check is that "signIn" is absent, not that
  // the list is empty.
  EXPECT_TRUE(std::none_of(events_.begin(), events_.end(),
                           [](const UiEvent& event) { return event.action == "signIn"; }));
}

TEST_F(FormScreen, TheFocusedFieldKeepsWhatWasTypedWhileOthersShowWhatIsRendered) {
  screen_.fill(screen_.getByLabel("Password"), "hunter22");
  // Typing here last leaves the focus on the e-mail field, as the next checks need. Its handler
  // also set email_ to "a", so the assignment below is what makes the typed and rendered values
  // differ.
  screen_.type(screen_.getByLabel("Email"), "a");
  email_ = "server@example.com";  // the view changes the e-mail it renders
  EXPECT_EQ(screen_.valueOf(screen_.getByLabel("Email")), "a") << "focused: kept";
  EXPECT_EQ(screen_.valueOf(screen_.getByLabel("Password")), "hunter22")
      << "rendered without a value: keeps what was typed";
  screen_.focus(screen_.getByLabel("Password"));
  email_ = "other@example.com";
  EXPECT_EQ(screen_.valueOf(screen_.getByLabel("Email")), "other@example.com")
      << "morphed: rendered value";
}

TEST(ScreenOverAnInterface, EventsGoThroughThePageMessageHandler) {
  native::testing::HeadlessApp app;
  // Declared before the registry, whose views hold it by reference.
  int clicks = 0;
  InterfaceRegistry registry(*app.app, [&](Interface&) {
    return std::make_unique<FunctionView>(
        [&] {
          // The count is part of the button's name, so finding "Clicked 1" proves that the click
          // reached the view and that a new render followed.
          return h("button", {{"id", "count"}, {"data-on-click", "add"}},
                   {text("Clicked " + std::to_string(clicks))});
        },
        [&](const UiEvent& event) { clicks += event.action == "add"; });
  });
  // Connecting comes first because the next line dereferences the interface found for "main".
  app.call("main", "interface|connect", {{"path", "/"}});
  Screen screen(*registry.find("main"));
  screen.click(screen.getByRole("button", "Clicked 0"));
  screen.press(screen.getByRole("button", "Clicked 1"), " ");
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(screen.getByRole("button", "Clicked 2").attribute("id"));
}

}  // namespace
}  // namespace kovra::ui::testing
