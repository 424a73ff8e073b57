/*
 * Checks the path from single results to the message the trainer reads. Each table row runs
 * bulkAssignOutcome and feeds its outcome to bulkAssignMessage, so sorting, retry list and wording
 * are tested together. A second test looks at the warned clients on their own.
 */
#include "ui/screens/routines/bulk_assign_outcome.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"

namespace kovra::ui::screens::routines {
namespace {

using stores::AssignResult;
using Kind = BulkAssignOutcome::Kind;

AssignResult ok(std::string id) {
  return {std::move(id), true, std::nullopt, std::nullopt};
}
// A warning goes with ok = true: the client has the routine, only the activation failed.
AssignResult warned(std::string id) {
  return {std::move(id), true, "activation failed", std::nullopt};
}
AssignResult failed(std::string id) {
  return {std::move(id), false, std::nullopt, "disk full"};
}

// An id without a name comes back as itself, which is why c9 appears in a message.
std::string nameOf(const std::string& id) {
  return id == "c1" ? "Ana" : id == "c2" ? "Bea" : id == "c3" ? "Cy" : id;
}

TEST(BulkAssignOutcomeTest, TheOutcomeSortsClientsAndTheMessageNamesThoseLeftOut) {
  // The expected texts are those of the embedded English catalog, including its plural forms: "3
  // people" but "1 person". A change of wording there has to be repeated here.
  const i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");
  const struct {
    const char* what;
    std::vector<AssignResult> results;
    Kind kind;
    bool closeDialog;
    std::vector<std::string> retryIds;
    BulkAssignMessage message;
  } cases[] = {
      {"all of three",
       {ok("c1"), ok("c2"), ok("c3")},
       Kind::All,
       true,
       {},
       {false, "Assigned to 3 people."}},
      {"all of one", {ok("c1")}, Kind::All, true, {}, {false, "Assigned to 1 person."}},
      {"the second of three fails",
       {ok("c1"), failed("c2"), ok("c3")},
       Kind::Partial,
       true,
       {"c2"},
       {true, "Assigned to 2 of 3. Couldn't assign to: Bea."}},
      {"two fail, one not activated",
       {failed("c1"), warned("c2"), failed("c9")},
       Kind::Partial,
       true,
       {"c1", "c9"},
       {true,
        "Assigned to 1 of 3. Couldn't assign to: Ana, c9. Assigned, but couldn't make it the "
        "active routine for: Bea."}},
      {"one assigned but not activated",
       {warned("c1")},
       Kind::All,
       true,
       {},
       {true, "Assigned, but couldn't make it the active routine for: Ana."}},
      {"nobody",
       {failed("c1"), failed("c2")},
       Kind::None,
       false,
       {"c1", "c2"},
       {true, "Couldn't assign to anyone. Try again."}},
      {"no results", {}, Kind::None, false, {}, {true, "Couldn't assign to anyone. Try again."}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const auto outcome = bulkAssignOutcome(test.results, nameOf);
    EXPECT_EQ(outcome.kind, test.kind);
    EXPECT_EQ(outcome.closeDialog, test.closeDialog);
    EXPECT_EQ(outcome.retryIds, test.retryIds);
    // Each client is in exactly one of the two lists. Warned clients are not added, as they
    // already count as succeeded: in the mixed case, 1 + 2 = 3.
    EXPECT_EQ(outcome.succeeded.size() + outcome.failed.size(), test.results.size());
    EXPECT_EQ(bulkAssignMessage(outcome, test.results.size(), texts), test.message);
  }
}

TEST(BulkAssignOutcomeTest, WarnedClientsAreAmongTheSucceededAndNamedTogether) {
  const auto outcome = bulkAssignOutcome({warned("c1"), ok("c2"), warned("c3")}, nameOf);
  EXPECT_EQ(outcome.succeeded, (std::vector<std::string>{"c1", "c2", "c3"}));
  // Both lists keep the order of the results, and so do the joined names.
  EXPECT_EQ(outcome.warned, (std::vector<std::string>{"c1", "c3"}));
  EXPECT_EQ(outcome.warnedNames, "Ana, Cy");
  EXPECT_EQ(outcome.failedNames, "");
}

}  // namespace
}  // namespace kovra::ui::screens::routines
