/*
 * Checks the soak's own bookkeeping without a backend: each test builds a small SoakModel,
 * describes by hand what the server and the mirror hold, and asserts what check() counts. The
 * first test starts from a tree and a picture that agree, lets each case spoil one or both, and
 * expects one counter to move or none. The others cover accounted refusals, orphans below deleted
 * parents, and how discard() changes fates. Each scenario builds a new model, so their order
 * doesn't matter.
 */
#include "tests/soak/soak_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kovra::soak {
namespace {

// A routine with one day, both live, on the server and in the mirror as the
// model expects; each case spoils the picture one way.
struct Case {
  std::string name;
  std::function<void(SoakModel&, Seen&)> spoil;
  // A pointer to member, so the loop below can compare it with each counter in turn. Null equals
  // none of them, which makes every expected count 0.
  std::int64_t CheckResult::*counter;  // what must count it; null: nothing may count
  std::int64_t times = 1;
};

// The entities leave out fate and changedHere, so both are Live and changed here. The ids are
// short so that a case can name its row directly: day "d" lies under routine "r", whose parent "t"
// stands for the trainer.
SoakModel tree() {
  SoakModel model;
  model.add({Level::Routine, "r", "t", "Push"});
  model.add({Level::Day, "d", "r", "Monday"});
  return model;
}

// Must mirror tree() value for value, since any difference would already count as an error before
// a case spoils anything. Pending and tombstoned stay false on both sides.
Seen agreeing() {
  Seen seen;
  for (auto* side : {&seen.server, &seen.mirror}) {
    (*side)[Level::Routine]["r"] = {"t", "Push"};
    (*side)[Level::Day]["d"] = {"r", "Monday"};
  }
  return seen;
}

TEST(SoakModel, CountsEachWayAnEditCanGoWrongAndNothingWhenAllIsWell) {
  const std::vector<Case> cases = {
      {"all well", [](SoakModel&, Seen&) {}, nullptr},
      {"server lacks an accepted edit",
       [](SoakModel&, Seen& seen) { seen.server[Level::Day].erase("d"); }, &CheckResult::lost},
      {"server holds an older value",
       [](SoakModel&, Seen& seen) { seen.server[Level::Routine]["r"].value = "Pull"; },
       &CheckResult::lost},
      {"mirror still pending",
       [](SoakModel&, Seen& seen) { seen.mirror[Level::Day]["d"].pending = true; },
       &CheckResult::lost},
      {"a second server row with the same value",
       [](SoakModel&, Seen& seen) {
         // The model knows no "d2". It shares parent and value with "d", which itself is still in
         // place, so the count is one duplicate and no loss.
         seen.server[Level::Day]["d2"] = {"r", "Monday"};
       },
       &CheckResult::duplicated},
      {"a deleted routine back on the server",
       [](SoakModel& model, Seen& seen) {
         // Settling "r" also marks its day as deleted. The server's day is therefore cleared too,
         // leaving the routine as the one row that came back and the count at 1.
         model.settleSubtree("r", Fate::Deleted);
         seen.mirror.clear();
         seen.server[Level::Day].clear();
       },
       &CheckResult::resurrected},
      {"a deleted routine back in the mirror",
       [](SoakModel& model, Seen& seen) {
         model.settleSubtree("r", Fate::Deleted);
         seen.server.clear();
         seen.mirror[Level::Day].clear();
       },
       &CheckResult::resurrected},
      {"a delete still waiting to be sent",
       [](SoakModel& model, Seen& seen) {
         model.settleSubtree("d", Fate::Deleted);
         seen.server[Level::Day].clear();
         // The server has already lost the day, but the mirror's row is still there as a
         // tombstone. That is work not finished, so it counts as lost and not as resurrected.
         seen.mirror[Level::Day]["d"].tombstoned = true;
       },
       &CheckResult::lost},
      {"a refused row nowhere listed",
       [](SoakModel& model, Seen& seen) {
         model.add({Level::Day, "bad", "r", "Never", Fate::Refused});
         seen.mirror[Level::Day]["bad"] = {"r", "Never", true};
       },
       &CheckResult::unaccountedRefusals},
      {"a discarded deletion that had reached the server unseen",
       [](SoakModel& model, Seen& seen) {
         // With neverSynced false the mirror may keep the day although the server no longer has
         // it. The sides differ here, yet no error counter may move.
         model.discard("d", false);
         seen.server[Level::Day].clear();
       },
       nullptr},
      {"a discarded change that left the sides apart",
       [](SoakModel& model, Seen& seen) {
         model.settleSubtree("d", Fate::Discarded);
         seen.mirror[Level::Day]["d"].value = "Tuesday";
       },
       &CheckResult::mismatched},
      {"a refused change kept as typed and listed",
       [](SoakModel& model, Seen& seen) {
         model.find("d")->value = "Refused name";
         model.find("d")->refusedSinceChange = true;
         seen.mirror[Level::Day]["d"] = {"r", "Refused name", true};
         seen.failures.emplace("routine_days", "d");
       },
       nullptr},
      {"a refused change sent again later",
       [](SoakModel& model, Seen& seen) {
         model.find("d")->value = "Refused name";
         model.find("d")->refusedSinceChange = true;
         seen.mirror[Level::Day]["d"].value = "Refused name";
         seen.server[Level::Day]["d"].value = "Refused name";
       },
       nullptr},
      {"a refused change that gave way to the server's values",
       [](SoakModel& model, Seen& seen) {
         model.find("d")->value = "Refused name";
         model.find("d")->refusedSinceChange = true;
         // The mirror is pending but still holds "Monday", not the typed "Refused name". Being in
         // the failure list doesn't excuse that: a refused change that still waits must be kept as
         // typed.
         seen.mirror[Level::Day]["d"].pending = true;
         seen.failures.emplace("routine_days", "d");
       },
       &CheckResult::lost},
      {"a refused change kept but nowhere listed",
       [](SoakModel& model, Seen& seen) {
         model.find("d")->value = "Refused name";
         model.find("d")->refusedSinceChange = true;
         seen.mirror[Level::Day]["d"] = {"r", "Refused name", true};
       },
       &CheckResult::unaccountedRefusals},
  };
  const std::vector<std::int64_t CheckResult::*> counters = {
      &CheckResult::lost, &CheckResult::duplicated, &CheckResult::resurrected,
      &CheckResult::unaccountedRefusals, &CheckResult::mismatched};
  for (const auto& c : cases) {
    SoakModel model = tree();
    Seen seen = agreeing();
    c.spoil(model, seen);
    const CheckResult result = model.check(seen);
    // Looks at all five counters for each case, so an error counted under the wrong heading fails
    // as surely as one that isn't counted.
    for (auto counter : counters)
      EXPECT_EQ(result.*counter, counter == c.counter ? c.times : 0) << c.name;
    EXPECT_EQ(result.clean(), c.counter == nullptr) << c.name;
  }
}

TEST(SoakModel, ARefusedRowListedOrARowSetAsideByInjectedRefusalsIsAccountedFor) {
  SoakModel model = tree();
  model.add({Level::Routine, "foreign", "other", "Theirs", Fate::Refused});
  Seen seen = agreeing();
  seen.mirror[Level::Routine]["foreign"] = {"other", "Theirs", true};
  seen.failures.emplace("routines", "foreign");
  // The day was refused often enough by injected faults to be set aside.
  seen.deadLetters.emplace("routine_days", "d");
  // On its own this would count as a lost edit, as in the older value case above. The dead letter
  // for "d" accounts for it instead.
  seen.server[Level::Day]["d"].value = "an older value";
  const CheckResult result = model.check(seen);
  EXPECT_TRUE(result.clean());
  // One for the foreign routine in the failure list and one for the day among the dead letters.
  EXPECT_EQ(result.refusalsAccounted, 2);
}

TEST(SoakModel, RowsBelowADeletedDayLeftInTheMirrorAreOrphansNotResurrections) {
  SoakModel model = tree();
  model.add({Level::Exercise, "e", "d", "Squat"});
  model.settleSubtree("d", Fate::Deleted);
  Seen seen = agreeing();
  seen.server[Level::Day].clear();
  seen.mirror[Level::Day].clear();
  seen.mirror[Level::Exercise]["e"] = {"d", "Squat"};
  const CheckResult result = model.check(seen);
  EXPECT_TRUE(result.clean());
  EXPECT_EQ(result.orphans, 1);

  // So does a set the server deleted before the day went.
  SoakModel earlier = tree();
  earlier.add({Level::Exercise, "e", "d", "Squat"});
  earlier.add({Level::Set, "s", "e", "8"});
  earlier.settleSubtree("s", Fate::Deleted);
  earlier.settleSubtree("d", Fate::Deleted);
  // The picture still holds exercise "e" from the first half, so adding the set makes two orphans.
  seen.mirror[Level::Set]["s"] = {"e", "8"};
  const CheckResult kept = earlier.check(seen);
  EXPECT_TRUE(kept.clean());
  EXPECT_EQ(kept.orphans, 2);
}

TEST(SoakModel, ADiscardUndoesOnlyWhatItsRowCarried) {
  SoakModel model = tree();
  model.add({Level::Exercise, "e", "d", "Squat"});
  model.add({Level::Set, "s", "e", "8"});
  // A deleted day that had reached the server comes back with its exercise,
  // but a set deleted on its own stays deleted.
  model.settleSubtree("s", Fate::Deleted);
  // The set was deleted first and on its own, so this second settling must not make its fate
  // depend on the day's. The discard below relies on that to bring back "e" but not "s".
  model.settleSubtree("d", Fate::Deleted);
  model.discard("d", false);
  EXPECT_EQ(model.find("d")->fate, Fate::Discarded);
  EXPECT_EQ(model.find("e")->fate, Fate::Discarded);
  EXPECT_EQ(model.find("s")->fate, Fate::Deleted);

  // A row left below a deleted parent stays deleted whatever is discarded.
  SoakModel orphaned = tree();
  orphaned.settleSubtree("r", Fate::Deleted);
  // Even neverSynced, which otherwise discards the row with everything below it, doesn't override
  // the deleted routine above.
  orphaned.discard("d", true);
  EXPECT_EQ(orphaned.find("d")->fate, Fate::Deleted);

  // A row that never reached the server goes with everything below it.
  SoakModel fresh = tree();
  fresh.discard("r", true);
  EXPECT_EQ(fresh.find("r")->fate, Fate::Discarded);
  EXPECT_EQ(fresh.find("d")->fate, Fate::Discarded);
}

}  // namespace
}  // namespace kovra::soak
