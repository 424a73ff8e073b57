/*
 * Exercises the path from a node tree through renderRegions to RegionMemory, which decides what
 * the page must receive. Small builders make a form region and a table body region, and the tests
 * render successive versions of them against one memory. Each changedSince call also records its
 * input as sent and clears the typed values, so the order of calls within a test matters. Long
 * lists are further checked for being sent as a reorder, and rows shared between trees for reusing
 * their written HTML.
 */
#include "ui/view/regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace kovra::ui {
namespace {

// The second input has no type, which counts as a text field just like type text. The hint stands
// outside both fields, so changing it alters the HTML that is compared once field values are cut
// out.
Node form(const std::string& name, const std::string& note, const std::string& hint = "") {
  Node root = h("div", {{"id", "root"}},
                {h("input", {{"id", "name"}, {"type", "text"}, {"value", name}}),
                 h("input", {{"id", "note"}, {"value", note}}), h("p", {}, {text(hint)})});
  root.asRegion();
  return root;
}

// Counts the regions that would be sent. Calling it is not a mere query: the memory then takes
// this render as what the page has.
std::size_t sent(RegionMemory& memory, const Node& root) {
  return memory.changedSince(renderRegions(root)).size();
}

TEST(RegionMemoryTest, WhatTheUserTypedIsNotSentBackButEveryOtherChangeIs) {
  RegionMemory memory;
  EXPECT_EQ(sent(memory, form("", "")), 1u) << "the first render";

  memory.fieldTyped("name", "Ann");
  EXPECT_EQ(sent(memory, form("Ann", "")), 0u) << "the page already shows it";

  // The memory compares the rendered "Ann" with the typed "Anna", not with the "Ann" it sent
  // before, so the field must go out again to correct the page.
  memory.fieldTyped("name", "Anna");
  EXPECT_EQ(sent(memory, form("Ann", "")), 1u) << "the view kept another value than typed";

  // The previous call dropped the typed "Anna", so the empty value is now compared with the "Ann"
  // last rendered.
  EXPECT_EQ(sent(memory, form("", "")), 1u) << "the view cleared the field";
  EXPECT_EQ(sent(memory, form("", "")), 0u);

  memory.fieldTyped("note", "x\"<y>");
  EXPECT_EQ(sent(memory, form("", "x\"<y>")), 0u) << "escaped values compare as typed";
  memory.fieldTyped("note", "x\"<y>z");
  // The field value matches what was typed, but the hint changed the surrounding HTML, and that
  // alone makes the region differ.
  EXPECT_EQ(sent(memory, form("", "x\"<y>z", "3 characters left")), 1u)
      << "typing that changes other output sends the region";
}

// A text area has no value attribute; its text content is cut out of the compared HTML and checked
// against the typed value instead.
TEST(RegionMemoryTest, ATextAreaIsComparedByWhatThePageShowsToo) {
  auto notes = [](const std::string& value) {
    Node root = h("div", {{"id", "root"}}, {h("textarea", {{"id", "notes"}}, {text(value)})});
    root.asRegion();
    return root;
  };
  RegionMemory memory;
  EXPECT_EQ(sent(memory, notes("")), 1u);
  memory.fieldTyped("notes", "a <b>\nc");
  EXPECT_EQ(sent(memory, notes("a <b>\nc")), 0u) << "the page already shows it";
  EXPECT_EQ(sent(memory, notes("reset")), 1u) << "the view changed it";
  const auto regions = memory.changedSince(renderRegions(notes("x&y")));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NE(regions[0].html.find(">x&amp;y</textarea>"), std::string::npos);
}

TEST(RegionMemoryTest, TheSentHtmlStillCarriesTheValues) {
  RegionMemory memory;
  const auto regions = memory.changedSince(renderRegions(form("a\"b", "")));
  ASSERT_EQ(regions.size(), 1u);
  // Values are left out only of the copy used for comparing. The HTML that is sent keeps them
  // escaped, while the field's noted value stays unescaped.
  EXPECT_NE(regions[0].html.find("value=\"a&quot;b\""), std::string::npos);
  ASSERT_EQ(regions[0].fields.size(), 2u);
  EXPECT_EQ(regions[0].fields[0].value, "a\"b");
}

// A list region of rows "<id>:<text>", as a table body renders them.
Node list(const std::vector<std::pair<std::string, std::string>>& rows,
          const std::string& listClass = "rows") {
  // Each row is an element with an id, which lets a list of 20 or more rows be keyed. A different
  // listClass changes only the region's own start tag.
  Node body = h("tbody", {{"id", "body"}, {"class", listClass}});
  for (const auto& [id, content] : rows)
    body.append(h("tr", {{"id", "row-" + id}}, {h("td", {}, {text(content)})}));
  body.asRegion();
  return body;
}

std::vector<std::pair<std::string, std::string>> rows(int count, int from = 0) {
  std::vector<std::pair<std::string, std::string>> made;
  for (int i = from; i < from + count; ++i)
    made.emplace_back(std::to_string(i), "Client " + std::to_string(i));
  return made;
}

// What the page makes of `update`: its children in the new order, each the one
// it had unless the update brings it anew.
std::string applyAsThePageDoes(const RegionHtml& before, const KeyedUpdate& update) {
  // Children are cut out of the earlier HTML by their noted offsets, so wrong offsets show up as a
  // mismatch in the final comparison.
  std::map<std::string, std::string> had;
  for (const auto& child : before.children)
    had[child.id] = before.html.substr(child.begin, child.end - child.begin);
  std::map<std::string, std::string> brought(update.changed.begin(), update.changed.end());
  // The region's own tags are taken from the old HTML, because a keyed update is made only when
  // the text before the first child and after the last is unchanged.
  std::string html = before.html.substr(0, before.children.front().begin);
  for (const auto& key : update.order) {
    const std::string id = update.prefix + key;
    // An id that the page neither had nor was brought makes at() throw, which fails the test.
    html += brought.count(id) ? brought.at(id) : had.at(id);
  }
  return html + before.html.substr(before.children.back().end);
}

// The count in changed is compared only for cases expected to be keyed; the others stop before
// that check.
struct KeyedCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> after;
  bool keyed;           // sent as an update rather than whole
  std::size_t changed;  // children sent with it
};

TEST(RegionMemoryTest, ALongListThatMostlyMovedGoesAsItsNewOrderAndWhatIsNew) {
  const auto before = rows(40);
  auto reversed = before;
  std::reverse(reversed.begin(), reversed.end());
  auto oneEdited = reversed;
  oneEdited[3].second = "Renamed <b>";
  auto grown = before;
  grown.emplace_back("new", "Added");
  auto shrunk = before;
  shrunk.erase(shrunk.begin() + 5, shrunk.begin() + 10);
  // With 30 of 40 rows edited, the update is given up at the 21st: (20 + 1) * 2 = 42 exceeds 40.
  // Exactly 20 edited rows would still go as an update.
  auto mostEdited = before;
  for (std::size_t i = 0; i < 30; ++i)
    mostEdited[i].second += " (edited)";
  // Rows 0 and 1 now both have the id row-0, so an order of ids could not tell them apart and the
  // whole list is sent.
  auto sharingAnId = before;
  sharingAnId[1].first = sharingAnId[0].first;

  // A removed row needs no entry of its own: it is simply absent from the new order, hence 0
  // changed children. The five-row list falls below the minimum of 20, so its children are not
  // noted at all.
  const std::vector<KeyedCase> cases{
      {"reversed", reversed, true, 0},
      {"reversed with one row edited", oneEdited, true, 1},
      {"a row added", grown, true, 1},
      {"rows removed", shrunk, true, 0},
      {"most rows edited", mostEdited, false, 0},
      {"two rows sharing an id", sharingAnId, false, 0},
      {"too short to bother", rows(5), false, 0},
  };
  for (const auto& [name, after, keyed, changed] : cases) {
    RegionMemory memory;
    const RegionHtml first = memory.changedSince(renderRegions(list(before))).at(0);
    EXPECT_FALSE(first.keyed) << name << ": the page has nothing to reorder yet";
    const auto next = memory.changedSince(renderRegions(list(after)));
    ASSERT_EQ(next.size(), 1u) << name;
    ASSERT_EQ(next[0].keyed.has_value(), keyed) << name;
    if (!keyed)
      continue;
    EXPECT_EQ(next[0].keyed->changed.size(), changed) << name;
    EXPECT_EQ(next[0].keyed->prefix, "row-") << name;
    // Rebuilding from the first render plus the update must give exactly what a full render gives.
    EXPECT_EQ(applyAsThePageDoes(first, *next[0].keyed), renderRegions(list(after)).at(0).html)
        << name;
  }
}

TEST(RegionsTest, RowsAViewKeepsAreWrittenOnceAndAChangedCopyIsWrittenAfresh) {
  Node first = list(rows(30));
  // The view keeps its rows for the next tree, as a long table does.
  const std::vector<Node> kept = first.children();
  // The copies must exist before this render, since a row's HTML is kept only if its content is
  // shared at that moment.
  const std::string before = renderRegions(first).at(0).html;
  for (const Node& row : kept)
    ASSERT_NE(row.keptHtml(), nullptr);
  EXPECT_EQ(*kept[4].keptHtml(), "<tr id=\"row-4\"><td>Client 4</td></tr>");

  // Reversed, with one row changed and one new.
  Node next = h("tbody", {{"id", "body"}, {"class", "rows"}});
  next.append(h("tr", {{"id", "row-new"}}, {h("td", {}, {text("Added <b>")})}));
  for (auto row = kept.rbegin(); row != kept.rend(); ++row) {
    // The copy shares its content with the kept row until append changes it. Only row 7 must then
    // be written again; the other rows can reuse their kept HTML.
    Node copy = *row;
    if (*copy.attribute("id") == "row-7")
      copy.append(h("td", {}, {text("edited")}));
    next.append(std::move(copy));
  }
  next.asRegion();
  const RegionHtml written = renderRegions(next).at(0);
  // The reference tree is built from new nodes with no kept HTML, so every row in it is really
  // written.
  Node fresh = h("tbody", {{"id", "body"}, {"class", "rows"}});
  fresh.append(h("tr", {{"id", "row-new"}}, {h("td", {}, {text("Added <b>")})}));
  for (int i = 29; i >= 0; --i) {
    Node row = h("tr", {{"id", "row-" + std::to_string(i)}},
                 {h("td", {}, {text("Client " + std::to_string(i))})});
    if (i == 7)
      row.append(h("td", {}, {text("edited")}));
    fresh.append(std::move(row));
  }
  fresh.asRegion();
  EXPECT_EQ(written.html, renderRegions(fresh).at(0).html) << "as if every row were written again";
  EXPECT_EQ(*kept[7].keptHtml(), "<tr id=\"row-7\"><td>Client 7</td></tr>")
      << "the original row is unchanged";
  // The 30 kept rows and the new one. Offsets and ids are noted for reused rows too, and row-new
  // comes first, so index 1 is the last original row.
  ASSERT_EQ(written.children.size(), 31u);
  EXPECT_EQ(written.children[1].id, "row-29");
  EXPECT_NE(before, written.html);
}

TEST(RegionsTest, ARowHoldingAFieldIsWrittenEveryTimeSoItsValueIsNoted) {
  Node body = h("ul", {{"id", "sets"}});
  for (int i = 0; i < 25; ++i) {
    const std::string id = std::to_string(i);
    body.append(h("li", {{"id", "set-" + id}},
                  {h("input", {{"id", "reps-" + id}, {"type", "text"}, {"value", id}})}));
  }
  body.asRegion();
  // These copies make the rows shared in a list long enough to be keyed, so the field is the only
  // reason left for not keeping their HTML. Reusing it would skip the step that notes the field,
  // and the second render would report none.
  const std::vector<Node> kept = body.children();
  const RegionHtml first = renderRegions(body).at(0);
  EXPECT_EQ(kept[0].keptHtml(), nullptr);
  const RegionHtml again = renderRegions(body).at(0);
  // Equality covers the offsets as well as ids and values.
  EXPECT_EQ(again.fields, first.fields);
  EXPECT_EQ(again.fields.size(), 25u);
}

TEST(RegionMemoryTest, AListWhoseOwnTagChangedIsSentWhole) {
  RegionMemory memory;
  memory.changedSince(renderRegions(list(rows(30))));
  // Swapping two rows would by itself go as a keyed update, so the changed class is what forces
  // the whole list.
  auto reordered = rows(30);
  std::swap(reordered[0], reordered[29]);
  const auto next = memory.changedSince(renderRegions(list(reordered, "rows rows--busy")));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_FALSE(next[0].keyed);
}

// One child that is a text or lacks an id is enough to drop the notes on all the others, as the
// page could not place it by id.
TEST(RegionMemoryTest, AListHoldingTextOrRowsWithoutIdsIsNeverKeyed) {
  Node mixed = list(rows(30));
  mixed.append(text("trailing"));
  Node anonymous = list(rows(30));
  anonymous.append(h("tr"));
  for (const Node* root : {&mixed, &anonymous})
    EXPECT_TRUE(renderRegions(*root).at(0).children.empty());
  // The same 30 rows without the extra child are noted, which shows that the extra child made the
  // difference.
  EXPECT_EQ(renderRegions(list(rows(30))).at(0).children.size(), 30u);
}

TEST(RegionMemoryTest, AForgottenListIsSentWholeAgain) {
  RegionMemory memory;
  memory.changedSince(renderRegions(list(rows(30))));
  // Forgetting removes the earlier HTML and child offsets, so the next render has nothing to be
  // compared with, even though a mere reversal would otherwise be keyed.
  memory.forget({"body"});
  auto reordered = rows(30);
  std::reverse(reordered.begin(), reordered.end());
  const auto next = memory.changedSince(renderRegions(list(reordered)));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_FALSE(next[0].keyed) << "the page asked for all of it";
}

}  // namespace
}  // namespace kovra::ui
