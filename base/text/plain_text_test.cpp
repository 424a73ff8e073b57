/*
 * Pins down which characters trimming removes and that counting goes by code point rather than by
 * byte.
 */
#include "base/text/plain_text.h"

#include <gtest/gtest.h>

namespace kovra::text {
namespace {

TEST(PlainText, TrimsWhiteSpaceOfEveryKindAtBothEndsOnly) {
  EXPECT_EQ(trimmed(" \t\r\n Day 1 \f\v"), "Day 1");
  EXPECT_EQ(trimmed("a  b"), "a  b");
  EXPECT_EQ(trimmed(" \n\t "), "");
  EXPECT_EQ(trimmed(""), "");
}

TEST(PlainText, CountsCharactersNotBytes) {
  // Seven bytes here, since "ñ" and "ú" take two each.
  EXPECT_EQ(characterCount("ñandú"), 5u);
  EXPECT_EQ(characterCount("שלום"), 4u);
  EXPECT_EQ(characterCount("🏋️"), 2u);  // a symbol and its presentation selector
  EXPECT_EQ(characterCount(""), 0u);
}

}  // namespace
}  // namespace kovra::text
