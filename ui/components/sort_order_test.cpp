/*
 * Checks the text comparison on pairs, then the positions that sortedOrder returns. The expected
 * vectors hold indexes into the input in display order, not the sorted values.
 */
#include "ui/components/sort_order.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovra::ui::components {
namespace {

struct TextCase {
  const char* before;
  const char* after;
};

class NaturalTextOrder : public ::testing::TestWithParam<TextCase> {};

TEST_P(NaturalTextOrder, SortsTheFirstBeforeTheSecond) {
  // Swapping the arguments must flip the sign, which a sort relies on.
  EXPECT_LT(compareNaturalText(GetParam().before, GetParam().after), 0);
  EXPECT_GT(compareNaturalText(GetParam().after, GetParam().before), 0);
}

// Among the rules covered are 2 before 10 by value, 007 before 10 despite its zeros, and a prefix
// before the longer text. The 21-digit number in the last pair does not fit a 64-bit integer, so
// digit runs must compare without conversion.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalTextOrder,
    ::testing::Values(TextCase{"Day 2", "Day 10"}, TextCase{"day 9", "Day 10"},
                      TextCase{"Week 3 Day 2", "Week 3 Day 11"}, TextCase{"file007", "file10"},
                      TextCase{"apple", "Banana"}, TextCase{"Émile", "Fabio"},
                      TextCase{"Zoe", "Zoey"},
                      TextCase{"12345678901234567890", "123456789012345678901"}));

TEST(NaturalTextOrder, CaseAndAccentsMakeNoDifference) {
  EXPECT_EQ(compareNaturalText("Émile Zola", "emile zola"), 0);
  EXPECT_EQ(compareNaturalText("JOSÉ", "jose"), 0);
  EXPECT_EQ(compareNaturalText("Ångström", "angstrom"), 0);
  EXPECT_EQ(compareNaturalText("Day 02", "day 2"), 0);
}

TEST(SortedOrder, NumbersCompareByValue) {
  const std::vector<SortValue> values{10.0, 9.0, -3.0, 2.5, 1000.0};
  // -3 is at index 2, 2.5 at 3, 9 at 1, 10 at 0 and 1000 at 4; as text, 10 would come before 9.
  EXPECT_EQ(sortedOrder(values, SortDirection::Ascending),
            (std::vector<std::size_t>{2, 3, 1, 0, 4}));
  EXPECT_EQ(sortedOrder(values, SortDirection::Descending),
            (std::vector<std::size_t>{4, 0, 1, 3, 2}));
}

TEST(SortedOrder, AbsentAndNotANumberSortLastInBothDirections) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<SortValue> values{std::monostate{}, 3.0, nan, 1.0, std::monostate{}, 2.0};
  // The absent values at 0 and 4 and the NaN at 2 count as equal, so they end as 0, 2, 4 both
  // times.
  EXPECT_EQ(sortedOrder(values, SortDirection::Ascending),
            (std::vector<std::size_t>{3, 5, 1, 0, 2, 4}));
  EXPECT_EQ(sortedOrder(values, SortDirection::Descending),
            (std::vector<std::size_t>{1, 5, 3, 0, 2, 4}));

  const std::vector<SortValue> texts{std::string("b"), std::monostate{}, std::string("a")};
  EXPECT_EQ(sortedOrder(texts, SortDirection::Ascending), (std::vector<std::size_t>{2, 0, 1}));
  EXPECT_EQ(sortedOrder(texts, SortDirection::Descending), (std::vector<std::size_t>{0, 2, 1}));
}

TEST(SortedOrder, TextsSortNaturallyAndEqualOnesKeepTheirOrder) {
  const std::vector<SortValue> values{std::string("Day 10"), std::string("day 2"),
                                      std::string("Day 1"), std::string("DAY 2")};
  // Entries 1 and 3 fold to the same text, so 1 stays ahead of 3 even when descending.
  EXPECT_EQ(sortedOrder(values, SortDirection::Ascending), (std::vector<std::size_t>{2, 1, 3, 0}));
  EXPECT_EQ(sortedOrder(values, SortDirection::Descending), (std::vector<std::size_t>{0, 1, 3, 2}));
}

}  // namespace
}  // namespace kovra::ui::components
