/*
 * Checks how a routine's structure is turned into procedure arguments and how saving it behaves
 * offline, when refused and when accepted. The argument test calls the conversion directly and
 * needs no backend. The others go through the fixture's save(), which blocks until the coroutine
 * ends, with answers scripted on http_ beforehand. Failures surface as exceptions, and the
 * recorded requests show what was sent.
 */
#include "backend/api/routine_structure.h"

#include <gtest/gtest.h>

#include "backend/api/fake_backend_test.h"

namespace kovra::backend {
namespace {

using nlohmann::json;
using routines::ExerciseSet;
using routines::SetType;
using testing::FakeTransport;

// Builds a set with a deliberately wrong number and a fixed rest of 90 seconds, which the summary
// assertions rely on.
ExerciseSet set(std::string id, std::string reps, SetType type,
                std::optional<std::string> weight = std::nullopt) {
  ExerciseSet s;
  s.id = std::move(id);
  s.setNumber = 99;  // renumbered by position
  s.reps = std::move(reps);
  s.setType = type;
  s.weight = std::move(weight);
  s.restSeconds = 90;
  return s;
}

class StructureSaveTest : public testing::FakeBackendTest {
 protected:
  // Blocks until the save finishes and lets its exceptions through. The routine id is "r1" in all
  // these tests.
  std::vector<RoutineActivation> save(StructurePatch patch, std::vector<StructureDay> days) {
    return async::blockOn(
        saveRoutineStructure(*client_, connectivity_, "r1", std::move(patch), std::move(days)));
  }
  // Returns the text of whatever standard exception the save throws, or "no failure" if it returns
  // normally, so a test can compare a single string.
  std::string failureOf(StructurePatch patch) {
    try {
      save(std::move(patch), {});
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }
};

TEST(StructureSaveArguments, DaysExercisesAndSetsGoInBuilderOrderWithTheirSummaries) {
  // The warm-up differs from the working sets in reps and weight, which shows where the summary
  // takes its values from. The padded and blank strings exercise trimming.
  StructureExercise squat{"e1",
                          "Squat",
                          std::nullopt,
                          std::string("Deep"),
                          {set("s-warm", " 12 ", SetType::Warmup, std::string("40")),
                           set("s-1", "8", SetType::Working, std::string(" 80 kg ")),
                           set("s-2", "8", SetType::Working, std::string(" "))}};
  StructureExercise bare{"e2", "Plank", std::nullopt, std::nullopt, {}};
  const json args = structureSaveArguments(
      "r1", StructurePatch{"Legs", std::nullopt, true, std::string("strength")},
      {StructureDay{"d1", "", 1, {squat, bare}}, StructureDay{"d2", "Recovery", std::nullopt, {}}});

  EXPECT_EQ(args["p_routine_id"], "r1");
  // The template has no client, and that must arrive as an empty string.
  EXPECT_EQ(args["p_patch"], (json{{"name", "Legs"},
                                   {"clientId", ""},
                                   {"isActive", true},
                                   {"progressionType", "strength"}}));
  const json& day = args["p_days"][0];
  EXPECT_EQ(day["order"], 0);
  EXPECT_EQ(day["weekday"], 1);
  EXPECT_TRUE(args["p_days"][1]["weekday"].is_null());

  const json& first = day["exercises"][0];
  // The warm-up counts towards the total of 3, but reps and weight come from the working sets: "8"
  // and not "12", "80 kg" and not "40". The blank weight of the last set does not displace "80
  // kg".
  EXPECT_EQ(first["sets"], 3);
  EXPECT_EQ(first["reps"], "8");
  EXPECT_EQ(first["weight"], "80 kg");
  EXPECT_EQ(first["restSeconds"], 90);
  EXPECT_EQ(first["exerciseSets"].size(), 3u);
  EXPECT_EQ(first["exerciseSets"][0]["id"], "s-warm");
  // Trimming applies to the single sets as well: " 12 " is sent as "12", and a weight of one space
  // becomes null.
  EXPECT_EQ(first["exerciseSets"][0]["reps"], "12");
  EXPECT_TRUE(first["exerciseSets"][2]["weight"].is_null());
  EXPECT_FALSE(first["exerciseSets"][0].contains("setNumber"));

  // An exercise without sets is still sent. Its reps are an empty string while weight, rest and
  // target are null, and its set list is an empty array, not null.
  const json& empty = day["exercises"][1];
  EXPECT_EQ(empty["order"], 1);
  EXPECT_EQ(empty["sets"], 0);
  EXPECT_EQ(empty["reps"], "");
  EXPECT_TRUE(empty["weight"].is_null());
  EXPECT_TRUE(empty["restSeconds"].is_null());
  EXPECT_TRUE(empty["targetRpe"].is_null());
  EXPECT_EQ(empty["exerciseSets"], json::array());
}

TEST_F(StructureSaveTest, OfflineFailsAtOnceAndSendsNothing) {
  connectivity_.setOnline(false);
  EXPECT_EQ(failureOf(StructurePatch{"Legs"}), "OFFLINE");
  // No recorded request proves that the connectivity check comes before any network use.
  EXPECT_TRUE(http_->requests.empty());
}

TEST_F(StructureSaveTest, AnUnknownRoutineMeansItIsNotSyncedYet) {
  // The first body is recognised by its code alone, as its text says nothing about finding. The
  // second has another code and matches by its wording, whatever the case.
  for (const char* body : {R"({"code":"P0002","message":"routine r1"})",
                           R"({"code":"XX000","message":"Routine NOT FOUND"})"}) {
    http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(400, body));
    EXPECT_EQ(failureOf(StructurePatch{"Legs"}), "ROUTINE_NOT_SYNCED") << body;
  }
  // Neither the code nor the wording fits an unknown routine here, so the original error must come
  // through with its code intact.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
            FakeTransport::json(403, R"({"code":"42501","message":"permission denied"})"));
  try {
    save(StructurePatch{"Legs"}, {});
    // Reached when save() returns without throwing, which would otherwise pass unnoticed.
    FAIL();
  } catch (const BackendError& e) {
    EXPECT_EQ(e.error().code, "42501");
  }
}

TEST_F(StructureSaveTest, ASavedClientRoutineReadsBackTheClientsActivationFlags) {
  // A 204 with an empty body must count as a successful save, or the read-back would not happen.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(204, ""));
  http_->on(
      "GET", "/rest/v1/routines",
      FakeTransport::json(200, R"([{"id":"r1","is_active":true},{"id":"r0","is_active":false}])"));
  const auto flags = save(StructurePatch{"Legs", std::string("c1"), true, std::nullopt}, {});
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_TRUE(flags[0].isActive);
  EXPECT_FALSE(flags[1].isActive);
  // The comma and space of the select list "id, is_active" are percent-encoded in the address.
  EXPECT_EQ(http_->requests.back().url,
            "http://backend/rest/v1/routines?select=id%2C%20is_active&client_id=eq.c1");

  // Clears the requests of the first save, so the count below covers the template's save alone.
  http_->requests.clear();
  EXPECT_TRUE(save(StructurePatch{"Template"}, {}).empty());
  ASSERT_EQ(http_->requests.size(), 1u);  // no read-back without a client
}

// A flag of another type used to throw out of the save; it reads as not active.
TEST_F(StructureSaveTest, AnActivationFlagThatIsNoBooleanReadsAsInactive) {
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(204, ""));
  http_->on("GET", "/rest/v1/routines",
            FakeTransport::json(
                200, R"([{"id":"r1","is_active":"yes"},{"id":"r2","is_active":1},{"id":"r3"}])"));
  const auto flags = save(StructurePatch{"Legs", std::string("c1"), true, std::nullopt}, {});
  // The rows are kept, not dropped: text, a number and a missing flag all give an entry that is
  // inactive.
  ASSERT_EQ(flags.size(), 3u);
  for (const auto& flag : flags)
    EXPECT_FALSE(flag.isActive) << flag.id;
}

// Found by fuzzing: a row with an empty id named no routine, yet became a flag.
TEST_F(StructureSaveTest, ARowWithoutARoutineIdIsNoActivation) {
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(204, ""));
  http_->on("GET", "/rest/v1/routines",
            FakeTransport::json(200, R"([{"id":"","is_active":true},{"id":"r0"}])"));
  const auto flags = save(StructurePatch{"Legs", std::string("c1"), true, std::nullopt}, {});
  // The row "r0" has no flag and still gives an entry, because the id alone decides whether a row
  // is kept.
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].id, "r0");
}

}  // namespace
}  // namespace kovra::backend
