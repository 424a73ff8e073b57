/*
 * Drives a sortable table in two ways. The ClientTable tests put a small table in a view and act
 * on it through a simulated screen, so a click runs the whole path from header button to event,
 * sort state and next render. The LongTable test calls the table directly and compares its HTML
 * with that of a newly made table, because a long table keeps rows between renders and must not
 * show old ones.
 */
#include "ui/components/sortable_table.h"

#include <gtest/gtest.h>

#include "ui/testing/event.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/page_protocol.h"
#include "ui/view/regions.h"

namespace kovra::ui::components {
namespace {

using native::bridge::Json;
using testing::event;
using testing::FunctionView;
using testing::Screen;

// Has no operator==, so SortableTable<Client> builds its rows anew on each render, however many
// there are; keeping rows needs a comparable row type.
struct Client {
  std::string id;
  std::string name;
  std::optional<double> sessions;
};

// A client list as a screen would build it: name and sessions sort, notes do not.
class ClientTable : public ::testing::Test {
 protected:
  ClientTable()
      : table_("clients",
               {
                   {.key = "name",
                    .header = "Name",
                    .cell = [](const Client& c) { return text(c.name); },
                    .sortValue = [](const Client& c) -> SortValue { return c.name; }},
                   {.key = "sessions",
                    .header = "Sessions",
                    .cell =
                        [](const Client& c) {
                          return text(c.sessions ? std::to_string(int(*c.sessions)) : "-");
                        },
                    .sortValue = [](const Client& c) -> SortValue {
                      // The number goes out as a double, so it sorts by value; the cell's text
                      // plays no part in the order.
                      if (c.sessions)
                        return *c.sessions;
                      return std::monostate{};
                    }},
                   {.key = "notes",
                    .header = "Notes",
                    .cell = [](const Client&) { return text(""); },
                    .sortValue = [](const Client& c) -> SortValue { return c.name; },
                    .unsortable = true},
               }),
        view_([this] { return table_.render(clients_, options()); },
              [this](const UiEvent& event) {
                // The table gets the event first and claims its own header presses; what it
                // declines may be a row's openClient action, whose id is recorded.
                if (!table_.handleEvent(event) && event.action == "openClient")
                  opened_.push_back(event.args["id"].get<std::string>());
              }),
        screen_(view_) {}

  // Made anew for each render, so a change to loading_ shows in the next one. The row key gives
  // element ids such as clients-row-c4, which the tests look up.
  TableOptions<Client> options() {
    return {.isLoading = loading_,
            .emptyMessage = "No clients yet",
            .rowKey = [](const Client& c) { return c.id; },
            .rowAction = [](const Client& c) -> std::optional<Action> {
              return Action{"openClient", Json{{"id", c.id}}};
            },
            .label = "Clients"};
  }

  // Reads the display order from the rendered body rather than from the table object. The first
  // cell of a row is its name, as that column comes first.
  std::vector<std::string> names() {
    std::vector<std::string> shown;
    const auto rows = screen_.within(screen_.getById("clients-body")).queryAllByRole("row");
    for (const Node* row : rows)
      shown.push_back(row->children().front().textContent());
    return shown;
  }

  // Members are initialized in declaration order, so the clients, the flag and the table exist
  // before view_ and screen_, whose lambdas read them. New members used by those lambdas belong
  // above view_.
  std::vector<Client> clients_{{"c1", "Day 10", 4},
                               {"c2", "élodie", std::nullopt},
                               {"c3", "Day 2", 12},
                               {"c4", "Bruno", 9},
                               {"c5", "Émile", std::nullopt}};
  bool loading_ = false;
  std::vector<std::string> opened_;
  SortableTable<Client> table_;
  FunctionView view_;
  Screen screen_;
};

TEST_F(ClientTable, AHeaderCyclesAscendingDescendingUnsortedWithAnArrow) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Day 10", "élodie", "Day 2", "Bruno", "Émile"}));

  screen_.click(screen_.getByRole("button", "Name"));
  // Folded, the names are bruno, day 2, day 10, elodie and emile: 2 comes before 10 by value, and
  // l before m decides the last two.
  EXPECT_EQ(names(), (std::vector<std::string>{"Bruno", "Day 2", "Day 10", "élodie", "Émile"}));
  const Node& header = screen_.getByRole("columnheader", "Name");
  EXPECT_EQ(*header.attribute("aria-sort"), "ascending");
  EXPECT_EQ(screen_.within(header).queryAllByRole("button").size(), 1u);
  EXPECT_NE(header.find([](const Node& n) { return n.tag() == "svg"; }), nullptr) << "arrow";

  screen_.click(screen_.getByRole("button", "Name"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Émile", "élodie", "Day 10", "Day 2", "Bruno"}));
  EXPECT_EQ(*screen_.getByRole("columnheader", "Name").attribute("aria-sort"), "descending");

  screen_.click(screen_.getByRole("button", "Name"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Day 10", "élodie", "Day 2", "Bruno", "Émile"}));
  // Looked up again after the press, because each render returns new nodes.
  const Node& unsorted = screen_.getByRole("columnheader", "Name");
  EXPECT_EQ(unsorted.attribute("aria-sort"), nullptr);
  EXPECT_EQ(unsorted.find([](const Node& n) { return n.tag() == "svg"; }), nullptr);
}

TEST_F(ClientTable, NumbersSortByValueAndAbsentOnesStayLastBothWays) {
  screen_.click(screen_.getByRole("button", "Sessions"));
  // The counts are 4, 9 and 12 for Day 10, Bruno and Day 2. The two clients without a count follow
  // in their given order, and stay so when the rest is reversed below.
  EXPECT_EQ(names(), (std::vector<std::string>{"Day 10", "Bruno", "Day 2", "élodie", "Émile"}));
  screen_.click(screen_.getByRole("button", "Sessions"));
  EXPECT_EQ(names(), (std::vector<std::string>{"Day 2", "Bruno", "Day 10", "élodie", "Émile"}));
}

TEST_F(ClientTable, AnotherHeaderStartsAscendingAndUnsortableHeadersAreInert) {
  screen_.click(screen_.getByRole("button", "Name"));
  screen_.click(screen_.getByRole("button", "Name"));
  screen_.click(screen_.getByRole("button", "Sessions"));
  // Name had reached descending, but the direction does not carry over to another column.
  EXPECT_EQ(table_.sort(), (SortState{"sessions", SortDirection::Ascending}));
  // Notes has a sort value and is still not sortable, since its unsortable flag wins; its header
  // is plain text without a button.
  EXPECT_EQ(screen_.queryByRole("button", "Notes"), nullptr);
  // Even a forged press on it changes nothing.
  table_.handleEvent(event("clients:sort", Json{{"column", "notes"}}));
  // cycleSort checks that the column can sort before it touches the state, so the previous sort
  // survives.
  EXPECT_EQ(table_.sort(), (SortState{"sessions", SortDirection::Ascending}));
}

TEST_F(ClientTable, EnterAndSpaceOnAHeaderSortLikeAClick) {
  screen_.press(screen_.getByRole("button", "Name"), "Enter");
  EXPECT_EQ(table_.sort(), (SortState{"name", SortDirection::Ascending}));
  // The button is fetched again, as the first press has changed the sort and with it the header.
  screen_.press(screen_.getByRole("button", "Name"), " ");
  EXPECT_EQ(table_.sort(), (SortState{"name", SortDirection::Descending}));
  // The id carries no sort state, so the same id names the button before and after the re-sort.
  // The null check lets a focused node without an id fail the comparison instead of being
  // dereferenced.
  EXPECT_EQ(screen_.focused()->attribute("id") ? *screen_.focused()->attribute("id") : "",
            "clients-sort-name")
      << "the header keeps the focus across the re-sort";
}

TEST_F(ClientTable, RowsWithAnActionAreFocusableAndAnswerClicksEnterAndSpace) {
  const Node& row = screen_.getById("clients-row-c4");
  EXPECT_EQ(*row.attribute("tabindex"), "0");
  screen_.click(row);
  screen_.press(screen_.getById("clients-row-c3"), "Enter");
  screen_.press(screen_.getById("clients-row-c1"), " ");
  // Another key must do nothing, so c1 appears only once in the list below.
  screen_.press(screen_.getById("clients-row-c1"), "a");
  EXPECT_EQ(opened_, (std::vector<std::string>{"c4", "c3", "c1"}));
}

TEST_F(ClientTable, WhileLoadingFivePlaceholderRowsAndWhenEmptyOneMessageRow) {
  loading_ = true;
  // No event announces the change to loading_; the test relies on the lookup to show the current
  // state.
  const Node& body = screen_.getById("clients-body");
  // There are also five clients, so it is aria-busy below that tells the loading state from a
  // filled table.
  EXPECT_EQ(body.children().size(), 5u);
  EXPECT_EQ(*screen_.getByRole("table", "Clients").attribute("aria-busy"), "true");

  loading_ = false;
  clients_.clear();
  const Node& empty = screen_.getById("clients-body");
  ASSERT_EQ(empty.children().size(), 1u);
  EXPECT_EQ(empty.textContent(), "No clients yet");
  // The message cell spans all three columns, the unsortable one included.
  EXPECT_EQ(*screen_.getByText("No clients yet").attribute("colspan"), "3");
}

TEST_F(ClientTable, TheBodyIsItsOwnWindowedRegionAndTheTableCountsEveryRow) {
  const Node& body = screen_.getById("clients-body");
  EXPECT_TRUE(body.isRegion());
  EXPECT_NE(body.attribute(protocol::kWindowed), nullptr);
  // The page may leave rows out of the document; the count stays whole.
  EXPECT_EQ(*screen_.getByRole("table", "Clients").attribute("aria-rowcount"),
            std::to_string(clients_.size() + 1));
  // With no rows the count is left out altogether, rather than given as 1 for the header alone.
  clients_.clear();
  EXPECT_EQ(screen_.getByRole("table", "Clients").attribute("aria-rowcount"), nullptr);
}

// Comparable and default constructible, the two things SortableTable asks of a row type before it
// keeps built rows. The comparison must cover each field a cell shows, or a changed row would pass
// for the old one.
struct Member {
  std::string id;
  std::string name;
  int sessions = 0;
  bool operator==(const Member&) const = default;
};

// A long table keeps the rows it built so that a re-sort moves them; what it
// sends must still be what a table built from scratch sends.
TEST(LongTable, AResortShowsWhatAFreshTableShowsWithEveryRowsCurrentData) {
  // The note column captures this by reference, so changing it alters cells while the rows
  // themselves stay equal.
  std::string note = "morning";
  const auto makeTable = [&note] {
    return SortableTable<Member>(
        "members",
        {{.key = "name",
          .header = "Name",
          .cell = [](const Member& m) { return text(m.name); },
          .sortValue = [](const Member& m) -> SortValue { return m.name; }},
         {.key = "sessions",
          .header = "Sessions",
          .cell = [](const Member& m) { return text(std::to_string(m.sessions)); },
          .sortValue = [](const Member& m) -> SortValue { return double(m.sessions); }},
         // Depends on more than the row, as a translated or dated cell does.
         {.key = "note", .header = "Note", .cell = [&note](const Member&) { return text(note); }}});
  };
  std::vector<Member> members;
  // 200 + 50 = 250 rows. The edits below leave 250 and later 249, so the table stays long enough
  // to keep its rows throughout.
  const int count = static_cast<int>(detail::kRowsKeptFrom) + 50;
  // 7 and 250 share no factor, so the 250 names are all different and out of order: i = 1 gives
  // Member 7 and i = 36 gives 252 % 250 = 2.
  for (int i = 0; i < count; ++i)
    members.push_back({"m" + std::to_string(i), "Member " + std::to_string(i * 7 % count), i});
  TableOptions<Member> options{.rowKey = [](const Member& m) { return m.id; },
                               .rowAction = [](const Member& m) -> std::optional<Action> {
                                 return Action{"openMember", Json{{"id", m.id}}};
                               }};
  // Each call is a real render: it refreshes the kept rows and uses up a pending re-sort. The
  // members and options are captured by reference, so later edits reach both the long-lived table
  // and the fresh ones.
  const auto sent = [&](const SortableTable<Member>& table) {
    Node root = h("div", {{"id", "root"}});
    root.append(table.render(members, options));
    root.asRegion();
    std::string html;
    for (const auto& region : renderRegions(root))
      html += region.html;
    return html;
  };
  // Replays the presses on a table that has kept nothing, so its output comes from the current
  // data alone.
  const auto fresh = [&](const std::vector<std::string>& presses) {
    SortableTable<Member> table = makeTable();
    for (const auto& column : presses)
      table.cycleSort(column);
    return sent(table);
  };

  SortableTable<Member> table = makeTable();
  // Fills the store of built rows; without this render the re-sort would have nothing to reuse.
  sent(table);
  // The press allows the next render to reuse rows, so the two members edited next must be noticed
  // by comparing them with their kept copies.
  table.cycleSort("name");
  // Synced while the trainer pressed the header.
  members[10].name = "Zed";
  members[11].sessions = 999;
  EXPECT_EQ(sent(table), fresh({"name"}));
  EXPECT_NE(sent(table).find(">Zed<"), std::string::npos);

  table.cycleSort("name");
  EXPECT_EQ(sent(table), fresh({"name", "name"}));
  table.cycleSort("sessions");
  // One member leaves and one arrives, so the size stays 250 while the keys differ. The render
  // briefly holds 251 kept rows and then drops the one it did not show. Newcomer ties with m5 at 5
  // sessions and follows it, being later in the list.
  members.erase(members.begin() + 3);
  members.push_back({"new", "Newcomer", 5});
  EXPECT_EQ(sent(table), fresh({"sessions"}));

  // No press is pending, so rows are built again although no member changed; reusing them would
  // still show morning.
  note = "evening";
  EXPECT_EQ(sent(table), fresh({"sessions"})) << "anything but a sort builds the rows again";
  EXPECT_NE(sent(table).find(">evening<"), std::string::npos);

  // Cells that read only their row: rows are reused on any render, changes still show.
  options.cellsDependOnRowAlone = true;
  // The note column does not fit this promise, but the kept rows already show evening and note
  // stays unchanged from here on.
  sent(table);
  // Changed without a press: only this row differs from its kept copy and has to be built again.
  members[20].name = "Yara";
  // Removes Newcomer, leaving 249 rows, so its kept entry has to go as well.
  members.pop_back();
  EXPECT_EQ(sent(table), fresh({"sessions"}));
  EXPECT_NE(sent(table).find(">Yara<"), std::string::npos);
}

}  // namespace
}  // namespace kovra::ui::components
