/*
 * Tests building, filtering and driving the palette on a small fixture of four clients and two
 * routines. PaletteView plays the part of the window: it draws the palette while it is open,
 * forwards events to it and records where it wanted to go or scroll. A testing::Screen over that
 * view types, presses, hovers and clicks, and the tests then read the palette's state or the drawn
 * nodes.
 */
#include "ui/app/search_palette.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "ui/testing/screen.h"

namespace kovra::ui {
namespace {

// The e-mail decides whether there is a profile; a name passed without one is dropped. The client
// id is "c-" plus the relation id, so a path built from the wrong one of the two shows up.
stores::ClientRelationView relation(std::string id, std::optional<std::string> name,
                                    std::optional<std::string> email,
                                    std::string status = "active") {
  stores::ClientRelationView view;
  view.id = id;
  view.client_id = "c-" + id;
  view.status = std::move(status);
  if (email)
    view.profile = stores::ClientProfileView{"c-" + id, *email, std::move(name), "client"};
  return view;
}

stores::RoutineView routine(std::string id, std::string name, bool active) {
  stores::RoutineView view;
  view.id = std::move(id);
  view.name = std::move(name);
  view.is_active = active;
  return view;
}

// Reduces the result to ids, so a comparison covers both which entries passed and their order.
std::vector<std::string> ids(const std::vector<const SearchEntry*>& entries) {
  std::vector<std::string> out;
  for (const auto* entry : entries)
    out.push_back(entry->id);
  return out;
}

class SearchEntriesTest : public ::testing::Test {
 protected:
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  // Each relation stands for one label case: a full name, an empty name, no profile, and letters
  // outside ASCII. The statuses differ since none of them may keep a relation out.
  std::vector<stores::ClientRelationView> clients_ = {
      relation("r1", "Ann Smith", "ann@example.com"),
      relation("r2", "", "joanna@example.com", "pending"),
      relation("r3", std::nullopt, std::nullopt, "inactive"),
      relation("r4", "Zoë Ångström", "zoe@example.com"),
  };
  std::vector<stores::RoutineView> routines_ = {routine("t1", "Annual plan", true),
                                                routine("t2", "Leg day", false)};
};

TEST_F(SearchEntriesTest, EveryRelationAndRoutineThenTheFourActionsInOrder) {
  const auto entries = buildSearchEntries(clients_, routines_, texts_);
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries[0].label, "Ann Smith");
  EXPECT_EQ(entries[0].description, "ann@example.com");
  EXPECT_EQ(entries[0].path, "/clients/c-r1");
  EXPECT_EQ(entries[1].label, "joanna@example.com") << "an empty name falls back to the e-mail";
  EXPECT_EQ(entries[2].label, "") << "no profile in the mirror: no label";
  EXPECT_EQ(entries[4].id, "routine-t1");
  EXPECT_EQ(entries[4].description, "Active");
  EXPECT_EQ(entries[5].description, "Inactive");
  std::vector<std::pair<std::string, std::string>> actions;
  // Index 6 is the first action, after 0 to 3 for clients and 4 and 5 for routines.
  for (std::size_t i = 6; i < entries.size(); ++i)
    actions.emplace_back(entries[i].label, entries[i].path);
  EXPECT_EQ(actions,
            (std::vector<std::pair<std::string, std::string>>{{"New Routine", "/routines/new"},
                                                              {"Clients", "/clients"},
                                                              {"Routines", "/routines"},
                                                              {"Settings", "/settings"}}));
}

TEST_F(SearchEntriesTest, FilteringByQuery) {
  const auto entries = buildSearchEntries(clients_, routines_, texts_);
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  // "ann" finds r2 through "joanna" and t1 through "Annual"; "n s" spans the blank in "Ann Smith";
  // "routine" finds no routine, since neither name nor status text holds the word.
  const std::vector<Case> cases = {
      // Clients first, then routines, then actions, whatever the store order.
      {"ann", {"client-r1", "client-r2", "routine-t1"}},
      {"ANN", {"client-r1", "client-r2", "routine-t1"}},
      // Surrounding blanks count once the query has something else.
      {" ann", {}},
      {"n s", {"client-r1"}},
      {"   ",
       {"client-r1", "client-r2", "client-r3", "client-r4", "routine-t1", "routine-t2",
        "action-new-routine", "action-clients", "action-routines", "action-settings"}},
      // Descriptions match too: "Inactive" of the second routine.
      {"inact", {"routine-t2"}},
      {"ÅNGSTR", {"client-r4"}},
      {"routine", {"action-new-routine", "action-routines"}},
      {"nothing like it", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(filterSearchEntries(entries, c.query)), c.expected)
        << "query '" << c.query << "'";
}

// Opens the palette at once, so a test starts with it drawn. The entries are fixed at
// construction, so render and handleEvent see the same list and their indexes agree.
class PaletteView final : public View {
 public:
  explicit PaletteView(std::vector<SearchEntry> entries)
      : entries_(std::move(entries)),
        palette_([this](const std::string& path) { went.push_back(path); },
                 [this](const std::string& id) { scrolled.push_back(id); }) {
    palette_.open();
  }
  Node render() override {
    Node root = h("div", {{"id", "root"}});
    if (palette_.isOpen())
      root.append(palette_.render(entries_, texts_));
    return root;
  }
  void handleEvent(const UiEvent& event) override { palette_.handleEvent(event, entries_); }

  SearchPalette& palette() { return palette_; }
  std::vector<std::string> went;
  std::vector<std::string> scrolled;

 private:
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  std::vector<SearchEntry> entries_;
  SearchPalette palette_;
};

TEST_F(SearchEntriesTest, KeyboardMovesTheSelectionWithinTheListAndEnterRunsIt) {
  PaletteView view(buildSearchEntries(clients_, routines_, texts_));
  testing::Screen screen(view);
  const Node& field = screen.getByRole("searchbox", "Search");
  // "ann" leaves three entries, so the last index is 2 and three of the five Arrow Down presses
  // below change nothing.
  screen.type(field, "ann");
  EXPECT_EQ(view.palette().selected(), 0u);
  screen.press(field, "ArrowUp");
  EXPECT_EQ(view.palette().selected(), 0u) << "Arrow Up on the first entry stays";
  for (int i = 0; i < 5; ++i)
    screen.press("ArrowDown");
  EXPECT_EQ(view.palette().selected(), 2u) << "Arrow Down stops at the last of three";
  EXPECT_EQ(view.scrolled.back(), "search-option-2");
  // No client has a "u" in its name or e-mail, so the first match is the routine "Annual plan".
  screen.type(screen.getByRole("searchbox", "Search"), "u");
  EXPECT_EQ(view.palette().selected(), 0u) << "a changed query selects the first entry again";
  screen.press("Enter");
  EXPECT_EQ(view.went, std::vector<std::string>{"/routines/t1"});
  EXPECT_FALSE(view.palette().isOpen()) << "running an entry closes the palette";
}

TEST_F(SearchEntriesTest, GroupsShowTheirHeadingsOnlyWhenTheyHoldSomething) {
  PaletteView view(buildSearchEntries(clients_, routines_, texts_));
  testing::Screen screen(view);
  // "settings" matches one action. "Clients" and "Routines" are also action labels, so their
  // absence covers the headings and those options alike.
  screen.type(screen.getByRole("searchbox", "Search"), "settings");
  EXPECT_EQ(screen.queryByText("Clients"), nullptr);
  EXPECT_EQ(screen.queryByText("Routines"), nullptr);
  EXPECT_NE(screen.queryByText("Actions"), nullptr);

  screen.fill(screen.getByRole("searchbox", "Search"), "zzz");
  EXPECT_NE(screen.queryByText("No results found"), nullptr);
  // The selection is 0 and the list is empty, so Enter fails its bound check.
  screen.press("Enter");
  EXPECT_TRUE(view.went.empty()) << "Enter with no result does nothing";
  EXPECT_TRUE(view.palette().isOpen());
}

TEST_F(SearchEntriesTest, ThePointerSelectsAndAClickRuns) {
  PaletteView view(buildSearchEntries(clients_, routines_, texts_));
  testing::Screen screen(view);
  const auto options = screen.queryAllByRole("option");
  ASSERT_EQ(options.size(), 10u);
  // Index 3 is the last client; 7 below is the action for clients, right after "New Routine" at 6.
  screen.hover(*options[3]);
  EXPECT_EQ(view.palette().selected(), 3u);
  // The options are fetched again, as the earlier pointers date from before the hover.
  screen.click(*screen.queryAllByRole("option")[7]);
  EXPECT_EQ(view.went, std::vector<std::string>{"/clients"});
  EXPECT_FALSE(view.palette().isOpen());
}

TEST_F(SearchEntriesTest, EscapeClosesAndReopeningStartsEmpty) {
  PaletteView view(buildSearchEntries(clients_, routines_, texts_));
  testing::Screen screen(view);
  screen.type(screen.getByRole("searchbox", "Search"), "leg");
  screen.press("ArrowDown");
  screen.press("Escape");
  EXPECT_FALSE(view.palette().isOpen());
  view.palette().open();
  EXPECT_EQ(view.palette().query(), "");
  EXPECT_EQ(view.palette().selected(), 0u);
  // Ten options, fewer than the first drawing step of 20, show that the query no longer filters.
  EXPECT_EQ(screen.queryAllByRole("option").size(), 10u);
}

TEST_F(SearchEntriesTest, NamesWithMarkupAndRightToLeftTextStayText) {
  // The markup and quotes are to come out as the label's own characters; the second name is
  // written right to left.
  clients_ = {relation("x", "<img src=x onerror=alert(1)> \"Bob\" 'O'Neil'", "bob@example.com"),
              relation("y", "\u05E9\u05DC\u05D5\u05DD", "rtl@example.com")};
  PaletteView view(buildSearchEntries(clients_, {}, texts_));
  testing::Screen screen(view);
  EXPECT_NE(screen.queryByText("<img src=x onerror=alert(1)> \"Bob\" 'O'Neil'"), nullptr);
  EXPECT_NE(screen.queryByText("\u05E9\u05DC\u05D5\u05DD"), nullptr);
  // The typed markup is matched as plain text and fits the first label alone.
  screen.type(screen.getByRole("searchbox", "Search"), "<img");
  EXPECT_EQ(screen.queryAllByRole("option").size(), 1u);
}

TEST_F(SearchEntriesTest, ALongListIsDrawnInStepsAsTheSelectionOrTheScrollNearsItsEnd) {
  std::vector<stores::RoutineView> many;
  // 130 routines and four actions make 134 entries, well past one step.
  for (int i = 0; i < 130; ++i)
    many.push_back(routine("m" + std::to_string(i), "Routine " + std::to_string(i), true));
  PaletteView view(buildSearchEntries({}, many, texts_));
  testing::Screen screen(view);
  constexpr std::size_t step = SearchPalette::kDrawnStep;
  EXPECT_EQ(screen.queryAllByRole("option").size(), step);
  // Fifteen presses take the selection to index 15, where 15 + 5 reaches the limit of 20 and
  // raises it to 40.
  for (std::size_t i = 0; i < step - 5; ++i)
    screen.press(screen.getByRole("searchbox", "Search"), "ArrowDown");
  EXPECT_EQ(screen.queryAllByRole("option").size(), 2 * step) << "the selection neared the end";
  UiEvent more;
  more.action = "palette:more";
  // Runs for 40, 60, 80, 100 and 120: five events raise the limit to 140, past the 134 entries.
  for (std::size_t drawn = 2 * step; drawn < 134; drawn += step)
    view.handleEvent(more);
  EXPECT_EQ(screen.queryAllByRole("option").size(), 134u) << "scrolled to the end: all of them";
  view.handleEvent(more);
  EXPECT_EQ(screen.queryAllByRole("option").size(), 134u) << "nothing more to draw";
  // The letter occurs in each routine name, so the 20 options come from the reset limit and not
  // from a short result.
  screen.type(screen.getByRole("searchbox", "Search"), "r");
  EXPECT_EQ(screen.queryAllByRole("option").size(), step) << "a new query starts over";
}

}  // namespace
}  // namespace kovra::ui
