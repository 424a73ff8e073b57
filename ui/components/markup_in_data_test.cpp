// Names, notes and messages come from users and the backend: whatever they
// hold, every component shows them as text and never as markup.

#include <gtest/gtest.h>

#include "base/async/virtual_clock.h"
#include "i18n/catalogs.h"
#include "ui/components/avatar.h"
#include "ui/components/badge.h"
#include "ui/components/card.h"
#include "ui/components/confirm_dialog.h"
#include "ui/components/empty_state.h"
#include "ui/components/modal.h"
#include "ui/components/select_field.h"
#include "ui/components/sortable_table.h"
#include "ui/components/text_input.h"
#include "ui/components/toaster.h"
#include "ui/view/html.h"
#include "ui/view/regions.h"

namespace kovra::ui::components {
namespace {

// Holds the characters that matter in markup: angle brackets, an ampersand and both kinds of
// quote. It carries one element with a quoted attribute and one with unquoted ones.
const std::string kMarkup = "<b onclick=\"steal()\">Ann</b> & 'Bo' <img src=x onerror=alert(1)>";
const std::string kRightToLeft = "\u05D3\u05E0\u05D4 \u05DB\u05D4\u05DF";  // a Hebrew name

// Every element in `node`'s tree that a component did not create on purpose.
std::vector<std::string> injectedTags(const Node& node) {
  std::vector<std::string> tags;
  // Only b and img are looked for, the two tags kMarkup would create. An avatar's own picture is
  // an img as well, so it is counted too.
  for (const Node* element : node.findAll(
           [](const Node& n) { return !n.isText() && (n.tag() == "b" || n.tag() == "img"); }))
    tags.push_back(element->tag());
  return tags;
}

// Puts the same string into the texts and labels of the components, then checks the page twice: as
// the rendered HTML string and as the node tree.
TEST(MarkupInData, EveryComponentRendersItAsText) {
  async::VirtualClock clock;
  async::ScopedScheduler useClock(clock);
  i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");
  const std::string name = kMarkup + " " + kRightToLeft;

  Toaster toaster(nullptr);
  toaster.show(ToastKind::Info, name, {.action = ToastAction{name, [] {}}});
  ConfirmDialog confirm("confirm");
  confirm.ask({.title = name, .description = name, .confirmText = name}, [] {});
  SortableTable<std::string> table(
      "rows",
      {{.key = "name", .header = name, .cell = [](const std::string& s) { return text(s); }}});

  Node page =
      h("main", {{"id", "page"}},
        {
            toaster.render(texts),
            confirm.render(texts),
            modalDialog("details", "close", {.title = name, .body = {text(name)}}, texts),
            table.render({name}, {.emptyMessage = name, .label = name}),
            avatar({.name = name}),
            avatar({.name = name, .pictureUrl = "https://cdn.example/a\"b.png"}),
            badge(name),
            card({.body = {text(name)}, .action = Action{"open"}, .ariaLabel = name}),
            emptyState({.icon = Icon::Users, .title = name, .description = name}),
            textInput(
                {.id = "name", .label = name, .value = name, .placeholder = name, .error = name},
                texts),
            selectField(
                {.id = "pick", .label = name, .options = {{name, name}}, .placeholder = name}),
        });
  page.asRegion();

  const std::string html = renderHtml(page);
  EXPECT_EQ(html.find("<b "), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<img src=x"), std::string::npos);
  // In escaped text the closing bracket is an entity, so finding a real one here would mean an
  // unescaped copy.
  EXPECT_EQ(html.find("onerror=alert(1)>"), std::string::npos);
  // This is the form inside attribute values, where a plain double quote would end the value
  // early; apostrophes need no change there because the values stand in double quotes.
  EXPECT_NE(html.find("&lt;b onclick=&quot;steal()&quot;&gt;Ann&lt;/b&gt; &amp; 'Bo'"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;b onclick=\"steal()\"&gt;Ann&lt;/b&gt; &amp; 'Bo'"), std::string::npos)
      << "text content keeps its quotes";
  EXPECT_NE(html.find(kRightToLeft), std::string::npos) << "right-to-left text passes unchanged";
  EXPECT_NE(html.find("src=\"https://cdn.example/a&quot;b.png\""), std::string::npos);
  // Two avatars are on the page but one has no picture, so exactly one img and no b is right.
  EXPECT_TRUE(injectedTags(page).size() == 1 && injectedTags(page)[0] == "img")
      << "only the avatar's own picture is an image";
  EXPECT_NO_THROW(renderRegions(page));
}

TEST(Avatar, ShowsThePictureOrTheFirstCharacterUpperCased) {
  // The first character lies outside ASCII and takes more than one byte in UTF-8, so neither
  // taking the first byte nor upper-casing ASCII alone would pass.
  EXPECT_EQ(avatar({.name = "émile"}).textContent(), "É");
  EXPECT_EQ(avatar({.name = "zoë", .size = AvatarSize::Large}).textContent(), "Z");
  // Hebrew letters have no case, so the first one comes back unchanged.
  EXPECT_EQ(initialOf(kRightToLeft), "\u05D3");
  EXPECT_EQ(initialOf(""), "");
  const Node picture = avatar({.name = "Ann", .pictureUrl = "https://cdn.example/ann.png"});
  EXPECT_EQ(picture.tag(), "img");
  EXPECT_EQ(*picture.attribute("alt"), "Ann");
}

}  // namespace
}  // namespace kovra::ui::components
