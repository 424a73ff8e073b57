/*
 * Pins down the HTML that nodes and regions produce and the input that is refused. The Html tests
 * render whole trees, the Regions tests split a tree into separately sent pieces, and the
 * RegionMemory test follows which pieces count as changed from call to call. Markup is compared as
 * complete strings, so a change in attribute order or quoting shows up here.
 */
#include "ui/html.h"

#include <gtest/gtest.h>

#include "ui/regions.h"

namespace kovra::ui {
namespace {

// The title tries to close its attribute and open a script element, and the text holds a complete
// img element. Both must come out as plain characters, as must the quotes of the JSON value.
TEST(Html, EscapesEveryTextAndAttribute) {
  const Node node = h("p", {{"title", "\"><script>x</script>"}, {"data-args", R"({"a":"b&c"})"}},
                      {text("<img src=x onerror=alert(1)> & more")});
  EXPECT_EQ(renderHtml(node),
            "<p title=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\" "
            "data-args=\"{&quot;a&quot;:&quot;b&amp;c&quot;}\">"
            "&lt;img src=x onerror=alert(1)&gt; &amp; more</p>");
}

TEST(Html, VoidElementsHaveNoEndTag) {
  EXPECT_EQ(renderHtml(h("input", {{"id", "name"}, {"disabled", ""}})),
            "<input id=\"name\" disabled=\"\">");
}

// "STYLE" shows that the element check ignores case. The last two names hold a space and an angle
// bracket, which would otherwise end the name early.
TEST(Html, RefusesNamesAndElementsAViewMustNotRender) {
  EXPECT_THROW(renderHtml(h("script", {}, {text("alert(1)")})), HtmlError);
  EXPECT_THROW(renderHtml(h("STYLE")), HtmlError);
  EXPECT_THROW(renderHtml(h("div", {{"onclick", "steal()"}})), HtmlError);
  EXPECT_THROW(renderHtml(h("div", {{"a b", "x"}})), HtmlError);
  EXPECT_THROW(renderHtml(h("div><script")), HtmlError);
}

TEST(Node, TestsQueryTheTreeDirectly) {
  const Node tree = h("main", {{"id", "screen"}},
                      {h("h1", {}, {text("Clients")}),
                       h("button", {{"id", "add"}, {"aria-label", "Add client"}}, {text("+")})});
  EXPECT_EQ(tree.textContent(), "Clients+");
  // An ASSERT, because the next line dereferences the result.
  ASSERT_NE(tree.findById("add"), nullptr);
  EXPECT_EQ(*tree.findById("add")->attribute("aria-label"), "Add client");
  EXPECT_EQ(tree.findAll([](const Node& n) { return !n.isText() && n.tag() == "button"; }).size(),
            1u);
}

TEST(Regions, EachRegionIsSentOnItsOwnWithNestedOnesAsSlots) {
  Node list = h("ul", {{"id", "rows"}}, {h("li", {}, {text("Ann")})});
  list.asRegion();
  Node root = h("div", {{"id", "root"}}, {h("h1", {}, {text("Clients")}), list});
  root.asRegion();
  const auto regions = renderRegions(root);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].id, "root");
  // The outer region holds the inner one as an empty slot, so a change in the rows leaves the
  // outer HTML the same.
  EXPECT_EQ(regions[0].html,
            "<div id=\"root\" data-region=\"region\"><h1>Clients</h1>"
            "<ul id=\"rows\" data-region=\"slot\"></ul></div>");
  EXPECT_EQ(regions[1].html, "<ul id=\"rows\" data-region=\"region\"><li>Ann</li></ul>");
}

// Two regions sharing an id are refused, and so is a region with no id.
TEST(Regions, RegionsNeedUniqueIds) {
  Node a = h("section", {{"id", "same"}});
  a.asRegion();
  Node b = h("section", {{"id", "same"}});
  b.asRegion();
  Node root = h("div", {{"id", "root"}}, {a, b});
  root.asRegion();
  EXPECT_THROW(renderRegions(root), HtmlError);
  Node anonymous = h("div");
  anonymous.asRegion();
  EXPECT_THROW(renderRegions(anonymous), HtmlError);
}

TEST(RegionMemory, SendsOnlyWhatChangedAndResendsWhatCameBack) {
  RegionMemory memory;
  const std::vector<RegionHtml> first = {{"root", "<a>"}, {"rows", "<b>"}};
  // Everything is new on the first call; the same list again yields nothing.
  EXPECT_EQ(memory.changedSince(first), first);
  EXPECT_TRUE(memory.changedSince(first).empty());
  const std::vector<RegionHtml> rowsChanged = {{"root", "<a>"}, {"rows", "<c>"}};
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"rows", "<c>"}}));
  // A list without "rows" drops it from the memory, so the next call returns it again although its
  // HTML is what was last seen.
  memory.changedSince({{"root", "<a>"}});
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"rows", "<c>"}}));
  // Forgetting "root" makes it count as new, while "rows" is still remembered and stays out of the
  // result.
  memory.forget({"root"});
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"root", "<a>"}}));
}

}  // namespace
}  // namespace kovra::ui
