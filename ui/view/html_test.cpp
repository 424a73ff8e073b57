/*
 * Checks how node trees become HTML, mostly by comparing the whole output, so that a stray
 * attribute or a lost end tag shows up. Two outcomes are kept apart: a name that views may not
 * render throws, while a refused address or style value is left out and its element stays. Further
 * tests cover the queries and copying of nodes. The last ones split a tree into regions and then
 * pick the regions that have to be sent again.
 */
#include "ui/view/html.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ui/view/regions.h"

namespace kovra::ui {
namespace {

TEST(Html, EscapesEveryTextAndAttribute) {
  // Written raw, the title would close its attribute and its tag and start a script element.
  // Inside attributes the double quote is escaped along with the angle brackets and the ampersand.
  const Node node = h("p", {{"title", "\"><script>x</script>"}, {"data-args", R"({"a":"b&c"})"}},
                      {text("<img src=x onerror=alert(1)> & more")});
  EXPECT_EQ(renderHtml(node),
            "<p title=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\" "
            "data-args=\"{&quot;a&quot;:&quot;b&amp;c&quot;}\">"
            "&lt;img src=x onerror=alert(1)&gt; &amp; more</p>");
}

TEST(Html, VoidElementsHaveNoEndTag) {
  // An attribute with an empty value is still written, as disabled="", since its presence is what
  // counts.
  EXPECT_EQ(renderHtml(h("input", {{"id", "name"}, {"disabled", ""}})),
            "<input id=\"name\" disabled=\"\">");
}

TEST(Html, RefusesNamesAndElementsAViewMustNotRender) {
  EXPECT_THROW(renderHtml(h("script", {}, {text("alert(1)")})), HtmlError);
  // Element names are compared without regard to case, so capitals do not get a style element
  // through.
  EXPECT_THROW(renderHtml(h("STYLE")), HtmlError);
  EXPECT_THROW(renderHtml(h("div", {{"onclick", "steal()"}})), HtmlError);
  // A blank is not allowed in a name, as it would split one attribute into two.
  EXPECT_THROW(renderHtml(h("div", {{"a b", "x"}})), HtmlError);
  EXPECT_THROW(renderHtml(h("div><script")), HtmlError);
}

// Each address is tested directly and then under four attribute names, one of them in capitals.
// The text before the first colon, slash, question mark or hash is a scheme only if a colon ends
// it. So "//cdn.example/ann.png" and the empty string are relative, while "java\tscript:alert(1)"
// loses its tab, reads as javascript and is refused.
TEST(Html, AddressesKeepOnlySchemesAViewMayLinkTo) {
  const std::pair<std::string, bool> cases[] = {
      {"https://cdn.example/ann.png", true},
      {"http://example.com/terms", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:coach@example.com", true},
      {"tel:+39 055 123", true},
      {"kovra://app/icon.svg", true},
      {"/icon.svg", true},
      {"clients/42", true},
      {"../routines?sort=name#top", true},
      {"#section", true},
      {"//cdn.example/ann.png", true},
      {"", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"  javascript:alert(1)", false},
      {"\x01\x1fjavascript:alert(1)", false},
      {"java\tscript:alert(1)", false},
      {"java\nscr\ript:alert(1)", false},
      {"javascript\n:alert(1)", false},
      {"data:text/html;base64,PHNjcmlwdD4=", false},
      {"DATA:image/svg+xml,<svg onload=alert(1)>", false},
      {"vbscript:msgbox(1)", false},
      {"VbScRiPt:msgbox(1)", false},
      {"file:///etc/passwd", false},
      {"com.brindlework.tervala.kovra.desktop://auth/callback", false},
  };
  for (const auto& [address, allowed] : cases) {
    EXPECT_EQ(isAllowedAddress(address), allowed) << address;
    for (const char* attribute : {"href", "src", "HREF", "formaction"}) {
      const std::string html =
          renderHtml(h("a", {{"id", "link"}, {attribute, address}}, {text("Open")}));
      // A refused address takes just its own attribute with it; the id and the link's text stay.
      const std::string kept =
          "<a id=\"link\" " + std::string(attribute) + "=\"" + escapeAttribute(address) + "\">";
      if (allowed)
        EXPECT_EQ(html, kept + "Open</a>") << address;
      else
        EXPECT_EQ(html, "<a id=\"link\">Open</a>") << attribute << " " << address;
    }
  }
  // Other attributes carry text, not addresses.
  EXPECT_EQ(renderHtml(h("p", {{"title", "javascript:alert(1)"}})),
            "<p title=\"javascript:alert(1)\"></p>");
}

// One refused address drops the whole list. In the third srcset the value is cut at blanks and
// commas, and the piece "data:image/svg+xml" fails although the https address before it passes.
// Styles are searched in lower case, which finds "URL(", and a backslash alone is enough to drop
// one, as in "u\72l(".
TEST(Html, DropsAddressListsAndStylesThatWouldLoadWhatTheyShouldNot) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"srcset", "a.png 1x, /b.png 2x", true},
      {"srcset", "a.png 1x,javascript:alert(1) 2x", false},
      {"srcset", "https://x.test/a.png 640w, data:image/svg+xml,<svg> 2x", false},
      {"ping", "/seen https://x.test/seen", true},
      {"ping", "/seen  javascript:alert(1)", false},
      {"data", "javascript:alert(1)", false},
      {"DATA", "/sheet.pdf", true},
      {"xlink:href", "javascript:alert(1)", false},
      {"poster", "data:image/png;base64,AAAA", false},
      {"style", "width: 40%; color: var(--primary)", true},
      {"style", "background: URL(https://tracker.test/p.gif)", false},
      {"style", "background: u\\72l(https://tracker.test/p.gif)", false},
      {"style", "background-image: image-set('x.png' 1x)", false},
  };
  for (const auto& [attribute, value, kept] : cases) {
    // An img serves for every case because the attribute rules do not depend on the element.
    // Neither its tag nor its id contains a tested attribute name, so the search below cannot
    // match by accident.
    const std::string html = renderHtml(h("img", {{"id", "i"}, {attribute, value}}));
    EXPECT_EQ(html.find(attribute) != std::string::npos, kept) << attribute << "=" << value;
  }
}

TEST(Html, RefusesAnEmbeddedDocument) {
  // Here the attribute's name is refused whatever its value, so rendering throws instead of
  // leaving it out.
  EXPECT_THROW(renderHtml(h("iframe", {{"srcdoc", "<script>alert(1)</script>"}})), HtmlError);
}

TEST(Node, TestsQueryTheTreeDirectly) {
  const Node tree = h("main", {{"id", "screen"}},
                      {h("h1", {}, {text("Clients")}),
                       h("button", {{"id", "add"}, {"aria-label", "Add client"}}, {text("+")})});
  // Texts are joined without a separator, and the aria-label is not part of them.
  EXPECT_EQ(tree.textContent(), "Clients+");
  ASSERT_NE(tree.findById("add"), nullptr);
  EXPECT_EQ(*tree.findById("add")->attribute("aria-label"), "Add client");
  // The text check comes first, so that tag() is asked of elements alone.
  EXPECT_EQ(tree.findAll([](const Node& n) { return !n.isText() && n.tag() == "button"; }).size(),
            1u);
}

// Copies share their content until one of them is changed; the change then gives that copy its
// own.
TEST(Node, ACopyChangesWithoutTouchingWhatItWasCopiedFrom) {
  const Node row = h("tr", {{"id", "row-1"}}, {h("td", {}, {text("Ann")})});
  Node edited = row;
  Node grown = row;
  EXPECT_TRUE(row.isShared());
  // Setting an existing attribute replaces its value in place, so id stays ahead of the newly
  // added class.
  edited.set("class", "selected").set("id", "row-2");
  grown.append(h("td", {}, {text("Active")}));
  EXPECT_EQ(renderHtml(row), "<tr id=\"row-1\"><td>Ann</td></tr>");
  EXPECT_EQ(renderHtml(edited), "<tr id=\"row-2\" class=\"selected\"><td>Ann</td></tr>");
  EXPECT_EQ(renderHtml(grown), "<tr id=\"row-1\"><td>Ann</td><td>Active</td></tr>");
  EXPECT_FALSE(edited.isShared());

  Node moved = std::move(edited);
  EXPECT_EQ(renderHtml(moved), "<tr id=\"row-2\" class=\"selected\"><td>Ann</td></tr>");
}

TEST(Regions, EachRegionIsSentOnItsOwnWithNestedOnesAsSlots) {
  Node list = h("ul", {{"id", "rows"}}, {h("li", {}, {text("Ann")})});
  // Marked before it is copied into the root, so the copy inside the tree is a region too.
  list.asRegion();
  Node root = h("div", {{"id", "root"}}, {h("h1", {}, {text("Clients")}), list});
  root.asRegion();
  const auto regions = renderRegions(root);
  // The outer region comes first and holds an empty slot where the list belongs; the list's rows
  // travel in the second entry.
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].id, "root");
  EXPECT_EQ(regions[0].html,
            "<div id=\"root\" data-region=\"region\"><h1>Clients</h1>"
            "<ul id=\"rows\" data-region=\"slot\"></ul></div>");
  EXPECT_EQ(regions[1].html, "<ul id=\"rows\" data-region=\"region\"><li>Ann</li></ul>");
}

// Regions are told apart by id, so both a repeated id and a missing one throw.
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
  // Each call also records what it was given, so the order of the calls below matters.
  EXPECT_EQ(memory.changedSince(first), first);
  EXPECT_TRUE(memory.changedSince(first).empty());
  const std::vector<RegionHtml> rowsChanged = {{"root", "<a>"}, {"rows", "<c>"}};
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"rows", "<c>"}}));
  // The rows are missing from this list, which makes the memory drop them. When they come back
  // with the same HTML they count as new and are sent again.
  memory.changedSince({{"root", "<a>"}});
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"rows", "<c>"}}));
  // Forgetting an id has it sent again although its HTML did not change.
  memory.forget({"root"});
  EXPECT_EQ(memory.changedSince(rowsChanged), (std::vector<RegionHtml>{{"root", "<a>"}}));
}

}  // namespace
}  // namespace kovra::ui
