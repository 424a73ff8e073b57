// A long sortable table in a real window: the page keeps only the rows near
// the viewport in the document, yet sorting, scrolling, Tab, the focus (the
// page's or the core's) and copying behave as if every row were there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/async/testing/run_until.h"
#include "native/bridge/json.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "tests/support/x_keyboard.h"
#include "ui/components/sortable_table.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
using namespace ui::components;
using native::bridge::Json;

// 2000 is 2^4 * 5^3 and shares no factor with the 7919 in numberAt(), so each number from 0 to
// 1999 turns up exactly once. Another row count has to keep that property, or row ids would
// repeat.
constexpr int kRows = 2000;

// Padding to four digits makes the order of the names as text equal the order of the numbers: "Row
// 0099" sorts before "Row 0100". The buffer has room for kRows itself, the number change() adds.
std::string rowName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "Row %04d", number);
  return name;
}

// Row i holds a number shuffled over 0..kRows-1, so a sort moves most rows.
int numberAt(int position) {
  // Positions 0, 1, 2 and 1999 hold 0, 1919, 1838 and 81. The largest product, 1999 * 7919, is
  // about 15.8 million and fits an int.
  return (position * 7919) % kRows;
}

// Has to match the ids the table gives its rows: the table's id "long", then "-row-", then the key
// from rowKey.
std::string rowId(int number) {
  return "long-row-" + std::to_string(number);
}

class LongTablePage final : public ui::View {
 public:
  LongTablePage() {
    for (int i = 0; i < kRows; ++i)
      numbers_.push_back(numberAt(i));
  }

  ui::Node render() override {
    ui::Node page = ui::h("main", {{"id", "page"}});
    page.append(ui::h("h1", {}, {ui::text("Training log")}));
    page.append(table_.render(
        numbers_, {.rowKey = [](const int& n) { return std::to_string(n); },
                   .rowAction = [](const int&) { return std::optional<Action>(Action{"open"}); },
                   .label = "Long"}));
    // The way back from the page to the test: an input event on this field reaches handleEvent()
    // with the action "probe" and the answer as its value.
    page.append(
        ui::h("input", {{"id", "probe"}, {"data-on-input", "probe"}, {"aria-hidden", "true"}}));
    return page;
  }

  // The table sees each event first, and one it accepts counts as a sort press. The render count
  // is noted at that moment so a test can tell whether a render has followed the press.
  void handleEvent(const ui::UiEvent& event) override {
    if (table_.handleEvent(event)) {
      ++sortPresses;
      rendersBeforeLastPress = window->renderCount();
      return;
    }
    // Parsing does not throw. Malformed text gives a discarded value, which is neither null nor an
    // object, so ask() returns it and tableUntil() asks again; an event without a value leaves the
    // report null, and ask() goes on waiting.
    if (event.action == "probe")
      report = Json::parse(event.value.value_or("null"), nullptr, false);
  }

  // Renames the rows at `renamed` positions, drops the row at `dropped` and
  // adds a new row at the end.
  void change(const std::vector<int>& renamed, int dropped) {
    // Positions refer to the order before the drop, so the numbers are looked up before anything
    // is erased. Remembering numbers keeps a rename with its row when the row shifts.
    for (const int position : renamed)
      renamed_.insert(numbers_[position]);
    numbers_.erase(numbers_.begin() + dropped);
    // kRows is one above the highest number so far, so its key is new. A second call would add the
    // same key again.
    numbers_.push_back(kRows);
    window->invalidate();
  }

  // Null stands for "no answer yet"; ask() resets it before each question.
  Json report;
  ui::Interface* window = nullptr;
  int sortPresses = 0;
  std::size_t rendersBeforeLastPress = 0;

 private:
  std::vector<int> numbers_;
  std::set<int> renamed_;
  // Cells read renamed_ through `this` each time they are drawn, so a rename shows at the next
  // render. The sort value leaves out " (renamed)", so a rename never changes a row's place.
  SortableTable<int> table_{
      "long",
      {{.key = "name",
        .header = "Name",
        .cell =
            [this](const int& n) {
              return ui::text(rowName(n) + (renamed_.count(n) ? " (renamed)" : ""));
            },
        .sortValue = [](const int& n) -> SortValue { return rowName(n); }},
       {.key = "double", .header = "Double", .cell = [](const int& n) {
          return ui::text(std::to_string(2 * n));
        }}}};
};

class WindowedTable : public ::testing::Test {
 protected:
  // page_ is declared after app_ and so is initialised after it: a value stored while app_ was
  // still being constructed would be overwritten with null. Tests touch page_ only after
  // waitForFirstPaint().
  WindowedTable()
      : app_([this](ui::Interface& window) {
          auto view = std::make_unique<LongTablePage>();
          view->window = &window;
          page_ = view.get();
          return view;
        }) {}

  // The old report is cleared first so that it can't pass for the new answer. After 5 s without
  // one the result is null, which callers have to allow for.
  Json ask(const std::string& probe) {
    page_->report = nullptr;
    app_.evaluate(probe);
    runUntil([&] { return !page_->report.is_null(); }, 5s);
    return page_->report;
  }

  // Asks what the table holds until `done` accepts it.
  Json tableUntil(const std::function<bool(const Json&)>& done) {
    Json table;
    // A timeout is not reported: the last answer comes back even if `done` refused it, so tests
    // check the returned table again.
    runUntil(
        [&] {
          table = ask(testing::probeCall("report_table.js", "long"));
          // The comma expression lets the application run for 50 ms after a refused answer and
          // then yields false, which spaces the questions out.
          return (table.is_object() && done(table)) || (runFor(50ms), false);
        },
        20s);
    return table;
  }

  // A table object without a "drawn" list counts as having no rows.
  static std::vector<std::string> drawn(const Json& table) {
    return table.value("drawn", std::vector<std::string>());
  }

  // The ids of rows `first`..`last` of the ascending order.
  static std::vector<std::string> ascending(int first, int last) {
    // Both ends are included: ascending(0, 9) gives ten ids.
    std::vector<std::string> ids;
    for (int n = first; n <= last; ++n)
      ids.push_back(rowId(n));
    return ids;
  }

  testing::RealWindowApp app_;
  LongTablePage* page_ = nullptr;
};

TEST_F(WindowedTable, OnlyRowsNearTheViewportAreInTheDocumentYetTheTableHasTheHeightOfAll) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  const Json table = tableUntil([](const Json& t) { return !drawn(t).empty(); });
  const auto rows = drawn(table);
  EXPECT_GT(rows.size(), 10u);
  EXPECT_LT(rows.size(), 200u);
  EXPECT_EQ(rows.front(), rowId(numberAt(0)));
  EXPECT_EQ(table["spacers"], 1);  // below the drawn rows only
  const double rowHeight = table["rowHeight"].get<double>();
  ASSERT_GT(rowHeight, 0);
  // The extra row is the header. The tolerance is 2% of 2000 rows, or 40 row heights, far less
  // than would be missing if only the drawn rows counted.
  EXPECT_NEAR(table["height"].get<double>(), rowHeight * (kRows + 1), rowHeight * kRows * 0.02);
  EXPECT_EQ(table["rowCount"], std::to_string(kRows + 1));
  // Indexes start at 1 and the header takes the first, so the first data row has 2.
  EXPECT_EQ(table["firstIndex"], "2");
}

TEST_F(WindowedTable, RapidSortsLeaveEveryRowInTheLastOrderDrawnOrNot) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  // Ascending, descending, unsorted, ascending.
  app_.evaluate(testing::probeCall("click_times.js", "long-sort-name", 4));
  // Ascending is also what the first press showed: look only once the core has
  // sent what follows the last press.
  ASSERT_TRUE(runUntil(
      [&] {
        // Four presses counted only show that the clicks arrived; the higher render count shows
        // that the core has also rendered after the last of them.
        return page_->sortPresses == 4 &&
               page_->window->renderCount() > page_->rendersBeforeLastPress;
      },
      20s));
  const auto top = ascending(0, 9);
  Json table = tableUntil([&](const Json& t) {
    const auto rows = drawn(t);
    return rows.size() >= top.size() && std::equal(top.begin(), top.end(), rows.begin());
  });
  // The wait checked ten rows; this compares all that are drawn, so a gap or a leftover from an
  // earlier order further down fails too.
  auto rows = drawn(table);
  ASSERT_GE(rows.size(), top.size()) << table;
  EXPECT_EQ(rows, ascending(0, static_cast<int>(rows.size()) - 1));

  app_.evaluate(testing::probeCall("scroll_to.js", nullptr));
  table = tableUntil([](const Json& t) {
    const auto r = drawn(t);
    return !r.empty() && r.back() == rowId(kRows - 1);
  });
  rows = drawn(table);
  ASSERT_FALSE(rows.empty()) << table;
  // The drawn rows have to be the tail of the order. With 40 of them, first is 1960, and its index
  // is 1962: one for the header and one for counting from 1.
  const int first = kRows - static_cast<int>(rows.size());
  EXPECT_EQ(rows, ascending(first, kRows - 1));
  EXPECT_EQ(table["firstIndex"], std::to_string(first + 2));
  EXPECT_EQ(table["spacers"], 1);  // above the drawn rows only
}

// Rows that stay drawn stay put: redrawing after a scroll only takes out the
// rows that left and adds those that came in, since moving a row costs the
// engine as much as building it.
TEST_F(WindowedTable, AScrollAddsAndRemovesRowsButMovesNone) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  tableUntil([](const Json& t) { return !drawn(t).empty(); });
  for (const double viewports : {2.0, 1.0}) {
    const Json moves = ask(testing::probeCall("count_row_moves.js", "long", viewports));
    ASSERT_TRUE(moves.is_object()) << viewports;
    // Rows must really have come and gone, or "none moved" would also hold for a scroll that
    // redrew nothing.
    EXPECT_GT(moves["added"].get<int>(), 0) << moves;
    EXPECT_GT(moves["removed"].get<int>(), 0) << moves;
    EXPECT_EQ(moves["moved"], 0) << moves;
  }
}

TEST_F(WindowedTable, AFocusedRowAndItsNeighboursStayWhenScrolledFarAway) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  tableUntil([](const Json& t) { return !drawn(t).empty(); });
  // Nothing is sorted here, so neighbours go by position: 1595 at position 5 stands between 1676
  // and 1514.
  const std::string focused = rowId(numberAt(5));
  app_.evaluate(testing::probeCall("focus.js", focused));
  app_.evaluate(testing::probeCall("scroll_to.js", nullptr));
  const Json table = tableUntil([](const Json& t) {
    const auto r = drawn(t);
    return !r.empty() && r.back() == rowId(numberAt(kRows - 1));
  });
  const auto rows = drawn(table);
  ASSERT_GE(rows.size(), 3u) << table;
  EXPECT_EQ(table["focus"], focused);
  // The focused row and one neighbour on each side come first in the document, ahead of the rows
  // at the end of the table.
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
            (std::vector<std::string>{rowId(numberAt(4)), focused, rowId(numberAt(6))}));
  EXPECT_EQ(table["spacers"], 2);  // above the focused row's group and between the groups
}

TEST_F(WindowedTable, ChangedNewAndDroppedRowsReachTheDocumentDrawnOrNot) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  tableUntil([](const Json& t) { return !drawn(t).empty(); });
  const int firstNumber = numberAt(0);
  const int lastNumber = numberAt(kRows - 1);
  // Renames the first and last rows and drops position 1, number 1919. Number 81 moves from
  // position 1999 to 1998, and the new row 2000 takes the end.
  page_->change({0, kRows - 1}, 1);
  const auto text = [&](const std::string& id) {
    return ask(testing::probeCall("report_text.js", id)).value("text", std::string());
  };
  EXPECT_TRUE(runUntil(
      [&] {
        // A row's text is its cells run together: number 0 reads "Row 0000 (renamed)0", and number
        // 81 further down "Row 0081 (renamed)162".
        return text(rowId(firstNumber)) ==
               rowName(firstNumber) + " (renamed)" + std::to_string(2 * firstNumber);
      },
      20s))
      << text(rowId(firstNumber));
  Json table = tableUntil([&](const Json& t) {
    const auto r = drawn(t);
    return r.size() > 2 && r[1] == rowId(numberAt(2));
  });
  EXPECT_EQ(drawn(table).at(1), rowId(numberAt(2)));  // the second row is gone

  app_.evaluate(testing::probeCall("scroll_to.js", nullptr));
  table = tableUntil([](const Json& t) {
    const auto r = drawn(t);
    return !r.empty() && r.back() == rowId(kRows);
  });
  const auto rows = drawn(table);
  ASSERT_GE(rows.size(), 2u) << table;
  EXPECT_EQ(rows[rows.size() - 2], rowId(lastNumber));
  EXPECT_EQ(text(rowId(lastNumber)),
            rowName(lastNumber) + " (renamed)" + std::to_string(2 * lastNumber));
}

TEST_F(WindowedTable, TheCoreCanFocusARowThatIsNotDrawn) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  tableUntil([](const Json& t) { return !drawn(t).empty(); });
  const std::string last = rowId(numberAt(kRows - 1));
  // The focus is asked for through the core's window, not by a script in the page, while the last
  // row is still outside the document.
  page_->window->focus(last);
  const Json table = tableUntil([&](const Json& t) { return t["focus"] == last; });
  EXPECT_EQ(table["focus"], last);
  const auto rows = drawn(table);
  // Focusing scrolled the page to the row, and the rows around it are drawn.
  EXPECT_NE(std::find(rows.begin(), rows.end(), rowId(numberAt(kRows - 2))), rows.end()) << table;
}

TEST_F(WindowedTable, TabWalksOnPastTheRowsFirstDrawn) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  const auto firstDrawn = drawn(tableUntil([](const Json& t) { return !drawn(t).empty(); }));
  // Twenty steps more than the rows drawn at first, so the walk can only finish if further rows
  // are drawn as the focus moves on.
  const int steps = static_cast<int>(firstDrawn.size()) + 20;
  testing::XKeyboard keys;
  keys.pointAt(600, 400);
  app_.evaluate(testing::probeCall("focus.js", rowId(numberAt(0))));
  // The focus has to be on the first row before any key is pressed, since every later step counts
  // from it.
  ASSERT_EQ(tableUntil([&](const Json& t) { return t["focus"] == rowId(numberAt(0)); })["focus"],
            rowId(numberAt(0)));
  for (int step = 1; step <= steps; ++step) {
    keys.press("Tab");
    const std::string expected = rowId(numberAt(step));
    // Waiting for each move before the next press checks that one Tab goes to exactly the next
    // row, and a failure names the step where the walk broke off.
    const Json table = tableUntil([&](const Json& t) { return t["focus"] == expected; });
    ASSERT_EQ(table["focus"], expected) << "after " << step << " presses of Tab";
  }
}

TEST_F(WindowedTable, CopyingTheWholeTableCopiesRowsThatAreNotDrawn) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  tableUntil([](const Json& t) { return !drawn(t).empty(); });
  const Json copied = ask(testing::probeCall("copy_contents.js", "long"));
  ASSERT_TRUE(copied.value("handled", false)) << copied;
  const std::string text = copied.value("text", std::string());
  std::vector<std::string> lines;
  // The `<=` keeps an empty last piece: "a\n" splits into "a" and "". A trailing line break in the
  // copied text would thus show up as one line too many in the count below.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRows + 1)) << text.substr(0, 200);
  EXPECT_NE(lines.front().find("Name"), std::string::npos);
  for (const int position : {0, 1, 999, kRows - 1}) {
    const int n = numberAt(position);
    EXPECT_EQ(lines[position + 1], rowName(n) + "\t" + std::to_string(2 * n));
  }
}

}  // namespace
}  // namespace kovra
