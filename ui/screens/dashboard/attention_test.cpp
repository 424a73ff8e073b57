/*
 * Checks the attention rules on hand-built inputs, without stores or a clock. One table compares
 * the exact reasons for a single client; the list tests look at the order of names and at who is
 * left out.
 */
#include "ui/screens/dashboard/attention.h"

#include <gtest/gtest.h>

namespace kovra::ui::screens::dashboard {
namespace {

using R = AttentionReason;
using K = ReasonKind;

TEST(AttentionReasonsTest, EachClientGetsAtMostOneRoutineOrTrainingReasonThenItsHardRatings) {
  // Inputs read as id, name, active routine, days since the last workout and unseen hard ratings.
  // The quiet threshold is pinned from both sides: 7 days gives Quiet with value 7, while 6 days
  // gives no reason.
  const struct {
    const char* what;
    AttentionInput input;
    std::vector<AttentionReason> reasons;
  } cases[] = {
      {"no routine, trained yesterday", {"a", "A", false, 1, 0}, {R{K::NoRoutine}}},
      {"no routine, never logged", {"a", "A", false, std::nullopt, 0}, {R{K::NoRoutine}}},
      {"no routine and two hard", {"a", "A", false, 3, 2}, {R{K::NoRoutine}, R{K::Hard, 2}}},
      {"routine, never logged", {"a", "A", true, std::nullopt, 0}, {R{K::NeverLogged}}},
      {"routine, quiet for 9 days", {"a", "A", true, 9, 0}, {R{K::Quiet, 9}}},
      {"routine, exactly 7 days", {"a", "A", true, 7, 0}, {R{K::Quiet, 7}}},
      {"routine, 6 days: on track", {"a", "A", true, 6, 0}, {}},
      {"routine, today, one hard", {"a", "A", true, 0, 1}, {R{K::Hard, 1}}},
      {"quiet and hard", {"a", "A", true, 8, 3}, {R{K::Quiet, 8}, R{K::Hard, 3}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(attentionReasons(test.input), test.reasons);
  }
}

TEST(AttentionListTest, MoreReasonsComeFirstAndTiesGoByNameIgnoringCaseAndAccents) {
  const std::vector<AttentionInput> inputs = {
      {"1", "zoe", true, 9, 0},                // one reason
      {"2", "Ángela", true, std::nullopt, 0},  // one reason
      {"3", "Bruno", false, 2, 2},             // two reasons
      {"4", "adam", true, 1, 0},               // on track: left out
      {"5", "Client 10", false, 1, 0},         // one reason
      {"6", "Client 9", false, 1, 0},          // one reason
      {"7", "", false, std::nullopt, 0},       // no name: first among equals
  };
  std::vector<std::string> order;
  for (const auto& entry : attentionList(inputs))
    order.push_back(entry.name);
  // Bruno leads with two reasons, no routine and hard ratings. The other five have one each and go
  // by name: the empty name, then Ángela sorted as a plain A, then 9 before 10 because digits
  // compare by value, then zoe.
  EXPECT_EQ(order,
            (std::vector<std::string>{"Bruno", "", "Ángela", "Client 9", "Client 10", "zoe"}));
}

TEST(AttentionListTest, NobodyWithReasonsGivesAnEmptyList) {
  EXPECT_TRUE(attentionList({}).empty());
  // Both clients have a routine and trained 0 and 6 days ago, so neither reaches the threshold.
  EXPECT_TRUE(attentionList({{"1", "A", true, 0, 0}, {"2", "B", true, 6, 0}}).empty());
}

}  // namespace
}  // namespace kovra::ui::screens::dashboard
