/*
 * Runs one table of inputs through both the function that returns a new string and the one that
 * appends.
 */
#include "base/text/markup_escape.h"

#include <gtest/gtest.h>

namespace kovra::text {
namespace {

TEST(MarkupEscape, WritesOnlyTheCharactersThatMarkupWouldReadAsEntities) {
  struct Case {
    std::string_view text;
    EscapedQuotes quotes;
    std::string_view escaped;
  };
  // The "&amp;" row shows that text already escaped is escaped again, so callers must pass raw
  // text.
  const Case cases[] = {
      {"", EscapedQuotes::None, ""},
      {"Bench & <Squat>", EscapedQuotes::None, "Bench &amp; &lt;Squat&gt;"},
      {"&amp;", EscapedQuotes::None, "&amp;amp;"},
      {R"(say "hi" it's)", EscapedQuotes::None, R"(say "hi" it's)"},
      {R"(say "hi" it's)", EscapedQuotes::Double, "say &quot;hi&quot; it's"},
      {R"(say "hi" it's)", EscapedQuotes::DoubleAndSingle, "say &quot;hi&quot; it&apos;s"},
      {"ñandú 🏋️", EscapedQuotes::DoubleAndSingle, "ñandú 🏋️"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapedMarkup(c.text, c.quotes), c.escaped) << c.text;
    // Starting from a tag shows that appending neither clears nor escapes what the output already
    // holds.
    std::string appended = "<b>";
    appendEscapedMarkup(appended, c.text, c.quotes);
    EXPECT_EQ(appended, "<b>" + std::string(c.escaped)) << c.text;
  }
}

}  // namespace
}  // namespace kovra::text
