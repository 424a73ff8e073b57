/*
 * Runs placeholder filling over a table of well-formed and broken texts, then checks that inserted
 * values are left alone and how numbers are written.
 */
#include "i18n/placeholders.h"

#include <gtest/gtest.h>

namespace kovra::i18n {
namespace {

struct Case {
  const char* text;
  const char* expected;
};

TEST(FillPlaceholders, ReplacesNamedPlaceholdersAndLeavesEverythingElse) {
  // The count is an integer here, so the table also covers a parameter built from a number.
  const Params params = {{"name", "Ana"}, {"count", 3}, {"time", "2 min"}};
  const Case cases[] = {
      {"Hello {{name}}", "Hello Ana"},
      {"{{count}} of {{count}}", "3 of 3"},
      {"{{ name }}", "Ana"},
      {"in {{time}}.", "in 2 min."},
      {"{{missing}} stays", "{{missing}} stays"},
      {"no placeholders", "no placeholders"},
      {"", ""},
      {"{{", "{{"},
      {"}}", "}}"},
      {"{{name", "{{name"},
      {"name}} {{name}}", "name}} Ana"},
      {"{{}} and {{ }}", "{{}} and {{ }}"},
      {"{ {name} }", "{ {name} }"},
      {"{{a {{name}}", "{{a Ana"},
      {"{{{name}}}", "{{{name}}}"},
      {"{{name}}{{name}}", "AnaAna"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillPlaceholders(c.text, params), c.expected) << c.text;
  }
}

TEST(FillPlaceholders, InsertsParametersAsPlainTextWithoutExpandingThem) {
  // The first value contains the name of the second parameter; a repeated search would wrongly
  // turn it into "Legs".
  const Params params = {{"clientName", "{{routineName}} <b>&amp;"}, {"routineName", "Legs"}};

  EXPECT_EQ(fillPlaceholders("{{clientName}} completed {{routineName}}", params),
            "{{routineName}} <b>&amp; completed Legs");
}

TEST(FormatNumber, WritesTheShortestTextThatReadsBack) {
  EXPECT_EQ(formatNumber(3), "3");
  EXPECT_EQ(formatNumber(2.5), "2.5");
  EXPECT_EQ(formatNumber(-1), "-1");
  // Integers are written by std::to_string, while the double below goes through formatNumber(),
  // which avoids trailing zeros.
  EXPECT_EQ(Param("count", 7u).text(), "7");
  EXPECT_EQ(Param("count", 0.1).text(), "0.1");
}

}  // namespace
}  // namespace kovra::i18n
