// The page client's side of the shared components, in a real window: focus
// moving into dialogs and back out, Escape for the topmost dialog only, the
// page behind held still, the clear button of text fields and keyboard
// activation of clickable cards.

#include <gtest/gtest.h>

#include <chrono>

#include "base/async/testing/run_until.h"
#include "i18n/catalogs.h"
#include "native/bridge/json.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/components/button.h"
#include "ui/components/card.h"
#include "ui/components/confirm_dialog.h"
#include "ui/components/modal.h"
#include "ui/components/sortable_table.h"
#include "ui/components/text_input.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
using namespace ui::components;
using native::bridge::Json;

// A page with one of each component under test. Rendering attaches action names, handleEvent turns
// them back into changes of the public members, and the tests read those members. Answers from
// page scripts take the same route, through the probe input into report.
class ComponentPage final : public ui::View {
 public:
  ui::Node render() override {
    ui::Node page = ui::h("main", {{"id", "page"}});
    page.append(button({.label = "Edit client", .action = Action{"open"}, .id = "open"}));
    page.append(button(
        {.label = "Saved " + std::to_string(saves), .action = Action{"save"}, .id = "save"}));
    page.append(textInput({.id = "search",
                           .label = "Search",
                           .value = query,
                           .type = InputType::Search,
                           .onInput = Action{"search"}},
                          texts_));
    // The heading shows the title as the interface last heard it; the page
    // echoes each keystroke there before that.
    page.append(
        ui::h("h2", {{"id", "shown-title"}}, {ui::text(title.empty() ? "Untitled" : title)}));
    // The echo target must be the heading's id, and the text for an empty field must match the
    // "Untitled" rendered above. Otherwise the heading would change again when the interface's own
    // rendering arrives.
    page.append(textInput({.id = "title",
                           .label = "Title",
                           .value = title,
                           .onInput = Action{"title"},
                           .echoedIn = "shown-title",
                           .echoWhenEmpty = "Untitled"},
                          texts_));
    page.append(card({.body = {ui::text("Ann")}, .action = Action{"openCard"}, .id = "card"}));
    page.append(table_.render(
        names_, {.rowKey = [](const std::string& n) { return n; },
                 .rowAction =
                     [](const std::string&) { return std::optional<Action>(Action{"openRow"}); }}));
    // The way back from page scripts to the test: what is entered here arrives as a "probe" event
    // whose value is parsed as JSON.
    page.append(
        ui::h("input", {{"id", "probe"}, {"data-on-input", "probe"}, {"aria-hidden", "true"}}));
    // Both dialogs can be open at once, since asking to remove does not close the details. The
    // question is then appended after the dialog it was asked from.
    if (details_.isOpen()) {
      std::vector<ui::Node> body;
      body.push_back(button({.label = "Remove client", .action = Action{"ask"}, .id = "remove"}));
      page.append(details_.render({.title = "Client details", .body = std::move(body)}, texts_));
    }
    if (confirm_.isOpen())
      page.append(confirm_.render(texts_));
    return page;
  }

  void handleEvent(const ui::UiEvent& event) override {
    // The components get each event first, and the chain stops at the first one that handles it.
    // The page's own actions below are reached only when all three decline.
    if (details_.handleEvent(event) || confirm_.handleEvent(event) || table_.handleEvent(event))
      return;
    if (event.action == "open")
      details_.open();
    else if (event.action == "ask")
      confirm_.ask({.title = "Remove this client?"}, [] {});
    else if (event.action == "search")
      query = event.value.value_or("");
    else if (event.action == "title")
      title = event.value.value_or("");
    else if (event.action == "save")
      ++saves;
    else if (event.action == "openCard")
      ++cardsOpened;
    else if (event.action == "probe")
      report = Json::parse(event.value.value_or("null"), nullptr, false);
  }

  std::string query;
  std::string title;
  int cardsOpened = 0;
  int saves = 0;
  // Null means that no answer has arrived, so tests reset it before each probe and wait for it to
  // change.
  Json report;

 private:
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  Modal details_{"details"};
  ConfirmDialog confirm_{"confirm"};
  // Deliberately unsorted for the row test: sorting moves "Al" from last place to first.
  std::vector<std::string> names_{"Bo", "Cy", "Al"};
  SortableTable<std::string> table_{
      "names",
      {{.key = "name",
        .header = "Name",
        .cell = [](const std::string& name) { return ui::text(name); },
        .sortValue = [](const std::string& name) -> SortValue { return name; }}}};
};

class ComponentsInARealWindow : public ::testing::Test {
 protected:
  // The factory keeps a raw pointer to the page and hands ownership over with the return, so page_
  // is usable only after the view has been created and while it lives.
  ComponentsInARealWindow()
      : app_([this](ui::Interface&) {
          auto view = std::make_unique<ComponentPage>();
          page_ = view.get();
          return view;
        }) {}

  // Asks the page what has the focus and whether the page behind is held,
  // until `expected` comes back.
  bool pageReports(const Json& expected) {
    // Focus may settle some time after the action, so a wrong answer leads to a new question every
    // 50 ms until 20 s are up. One unanswered probe costs at most about 2 s.
    return runUntil(
        [&] {
          // Without the reset, the previous answer would end the inner wait at once and be
          // compared as if it were new.
          page_->report = nullptr;
          app_.evaluate(testing::probeCall("report_focus.js"));
          runUntil([&] { return !page_->report.is_null(); }, 2s);
          if (page_->report == expected)
            return true;
          runFor(50ms);
          return false;
        },
        20s);
  }
  // The key goes to whatever has the focus, so callers set or confirm the focus first.
  void pressOnFocused(const std::string& key) {
    app_.evaluate(testing::probeCall("press_key.js", key));
  }

  testing::RealWindowApp app_;
  ComponentPage* page_ = nullptr;
};

// The focus travels open, details-close, confirm-cancel, remove, open. Each dialog returns it to
// the button that opened it, and the page is released only when the last dialog has closed.
TEST_F(ComponentsInARealWindow, FocusMovesIntoDialogsAndBackOutOneAtATime) {
  ASSERT_TRUE(app_.waitForFirstPaint()) << "the main window never rendered";
  app_.evaluate(testing::probeCall("click.js", "open", true));
  ASSERT_TRUE(pageReports({{"focus", "details-close"}, {"held", true}})) << page_->report;

  app_.evaluate(testing::probeCall("click.js", "remove", true));
  ASSERT_TRUE(pageReports({{"focus", "confirm-cancel"}, {"held", true}})) << page_->report;

  // Escape closes the question only, and the focus goes back into the dialog under it.
  pressOnFocused("Escape");
  ASSERT_TRUE(pageReports({{"focus", "remove"}, {"held", true}})) << page_->report;

  pressOnFocused("Escape");
  ASSERT_TRUE(pageReports({{"focus", "open"}, {"held", false}})) << page_->report;
}

TEST_F(ComponentsInARealWindow, AFocusedButtonShowsItsNewLabel) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  for (int press = 1; press <= 2; ++press) {
    app_.evaluate(testing::probeCall("click.js", "save", true));
    // Waits for the press to reach the C++ side first; the loop below then gives the new label
    // time to appear in the page.
    ASSERT_TRUE(runUntil([&] { return page_->saves == press; }, 10s));
    const Json expected = {{"text", "Saved " + std::to_string(press)}, {"focused", true}};
    EXPECT_TRUE(runUntil(
        [&] {
          page_->report = nullptr;
          app_.evaluate(testing::probeCall("report_text.js", "save"));
          runUntil([&] { return !page_->report.is_null(); }, 2s);
          return page_->report == expected;
        },
        10s))
        << page_->report;
  }
}

TEST_F(ComponentsInARealWindow, TheClearButtonEmptiesTheFieldAsIfTypedAndKeepsTheFocus) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  app_.evaluate(testing::probeCall("fill_field.js", "search", "ann", true));
  // The text must have arrived before the clear button is pressed, because an empty query would
  // satisfy the next wait immediately.
  ASSERT_TRUE(runUntil([&] { return page_->query == "ann"; }, 20s));
  app_.evaluate(testing::probeCall("press_when_shown.js", "search-clear"));
  ASSERT_TRUE(runUntil([&] { return page_->query.empty(); }, 20s));
  EXPECT_TRUE(pageReports({{"focus", "search"}, {"held", false}})) << page_->report;
}

TEST_F(ComponentsInARealWindow, ATypedTitleShowsInItsHeadingInTheKeystrokesOwnTurn) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  // A lone space counts as typed text, an empty field falls back to the placeholder, and markup
  // must appear as literal characters. Each case checks the page's echo first and the rendered
  // heading second.
  for (const auto& [typed, shown] :
       {std::pair{"Push day", "Push day"}, std::pair{" ", " "}, std::pair{"", "Untitled"},
        std::pair{"<b>5</b>", "<b>5</b>"}}) {
    SCOPED_TRACE(typed);
    page_->report = nullptr;
    app_.evaluate(testing::probeCall("type_and_report_echo.js", "title", typed, "shown-title"));
    ASSERT_TRUE(runUntil([&] { return !page_->report.is_null(); }, 20s));
    EXPECT_EQ(page_->report, Json({{"shown", shown}}));
    // The interface's own rendering agrees once it has heard the keystroke.
    ASSERT_TRUE(runUntil([&] { return page_->title == typed; }, 20s));
    // The title is set before the new rendering reaches the page, so this leaves time for it to
    // replace the echo.
    runFor(200ms);
    page_->report = nullptr;
    app_.evaluate(testing::probeCall("report_text.js", "shown-title"));
    ASSERT_TRUE(runUntil([&] { return !page_->report.is_null(); }, 20s));
    // This probe is expected to answer a lone space with an empty string, unlike the echo probe.
    // The std::string is needed because comparing the two C strings directly would compare
    // pointers.
    EXPECT_EQ(page_->report["text"], std::string(shown) == " " ? "" : shown);
  }
}

TEST_F(ComponentsInARealWindow, EnterAndSpaceOnAClickableCardActLikeAClick) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  // The card needs the focus before the keys are sent; each key should then raise cardsOpened by
  // one.
  app_.evaluate(testing::probeCall("focus.js", "card"));
  pressOnFocused("Enter");
  pressOnFocused(" ");
  EXPECT_TRUE(runUntil([&] { return page_->cardsOpened == 2; }, 20s));
}

TEST_F(ComponentsInARealWindow, AFocusedRowKeepsTheFocusWhenTheTableIsResorted) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  app_.evaluate(testing::probeCall("focus.js", "names-row-Al"));
  ASSERT_TRUE(pageReports({{"focus", "names-row-Al"}, {"held", false}})) << page_->report;
  app_.evaluate(testing::probeCall("click.js", "names-sort-name"));
  // The focus was on that row before the click too: wait for the sorted rows
  // first, then ask where the focus is.
  const std::string sorted = "names-row-Al,names-row-Bo,names-row-Cy";
  runUntil(
      [&] {
        page_->report = nullptr;
        app_.evaluate(testing::probeCall("report_row_order.js", "names-body"));
        // Waits for the "order" key, not just for any answer, so that a late focus report is not
        // mistaken for the row order.
        runUntil([&] { return page_->report.contains("order"); }, 2s);
        // The comma expression pauses 50 ms and yields false, which makes the outer loop ask
        // again.
        return page_->report.value("order", std::string()) == sorted || (runFor(50ms), false);
      },
      20s);
  EXPECT_EQ(page_->report["order"], sorted);
  ASSERT_TRUE(pageReports({{"focus", "names-row-Al"}, {"held", false}})) << page_->report;
}

}  // namespace
}  // namespace kovra
