/*
 * Checks the PostgREST-style table API: nested reads, filters, upserts, deletes, access per user,
 * and the answers to bad credentials and bad input. The fixture signs in the demo trainer; get and
 * post serve ordinary calls, while request is used where a test sets the method or headers itself.
 * Access tests compare what two sessions see of the same row, often reading it back as its owner.
 * The larger tests loop over a table of cases and print the label or query on failure. New
 * routines get fresh ids because the demo data is shared.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "local-backend/auth/jwt.h"
#include "local-backend/common/random_token.h"
#include "local-backend/http/http_types.h"
#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

// Turns a POST into an insert-or-update: a row whose key already exists is updated and not
// reported as a duplicate.
const std::map<std::string, std::string> kUpsert = {{"Prefer", "resolution=merge-duplicates"}};

class LocalBackendRest : public ::testing::Test {
 protected:
  // Declared before trainer, whose initialiser signs in through it.
  BackendClient client;
  Session trainer = client.signIn(kTrainerEmail);
};

TEST_F(LocalBackendRest, TheNestedRoutineReadReturnsDaysExercisesAndSets) {
  const Reply reply = client.get(
      "/rest/v1/routines?select=*,routine_days(*,exercises(*,exercise_sets(*)))&trainer_id=eq." +
          std::string(kTrainerId),
      trainer.accessToken);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto routines = reply.json();
  // A lower bound, since other tests add routines for the same trainer.
  ASSERT_GE(routines.size(), 10u);
  for (const auto& routine : routines)
    EXPECT_EQ(routine["trainer_id"], kTrainerId);

  // Follows one branch down and compares each child's foreign key with its parent's id, which
  // shows that rows were nested under the right parent. The emptiness assertions guard each access
  // to index 0.
  const auto& routine = routines[0];
  ASSERT_TRUE(routine["routine_days"].is_array());
  ASSERT_FALSE(routine["routine_days"].empty());
  const auto& day = routine["routine_days"][0];
  EXPECT_EQ(day["routine_id"], routine["id"]);
  ASSERT_FALSE(day["exercises"].empty());
  const auto& exercise = day["exercises"][0];
  EXPECT_EQ(exercise["routine_day_id"], day["id"]);
  ASSERT_FALSE(exercise["exercise_sets"].empty());
  EXPECT_EQ(exercise["exercise_sets"][0]["exercise_id"], exercise["id"]);
  EXPECT_TRUE(exercise["exercise_sets"][0].contains("target_reps"));
}

TEST_F(LocalBackendRest, AnUpsertWithNullInANotNullColumnAnswers23502) {
  // The array is built explicitly because nlohmann's brace lists can otherwise be taken for an
  // object. 23502 is PostgreSQL's not_null_violation.
  const Reply reply = client.post(
      "/rest/v1/routines",
      nlohmann::json::array({{{"id", newId()}, {"trainer_id", kTrainerId}, {"name", nullptr}}}),
      trainer.accessToken, kUpsert);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json()["code"], "23502");
  // contains() is also true for a null value, so the keys must be present even when there is
  // nothing to say in them.
  EXPECT_TRUE(reply.json().contains("details"));
  EXPECT_TRUE(reply.json().contains("hint"));
}

TEST_F(LocalBackendRest, ATrainersWriteToAnotherTrainersRoutineAnswers42501) {
  const Session other = client.signIn(kOtherTrainerEmail);
  // Read with the other trainer's own token, so the id is certain to belong to a row that exists
  // and is visible to them.
  const Reply theirs = client.get("/rest/v1/routines?select=id&limit=1", other.accessToken);
  ASSERT_EQ(theirs.json().size(), 1u);
  const std::string routineId = theirs.json()[0]["id"];

  // The upsert hits the other trainer's row by id and tries to put the caller's id in trainer_id.
  // It must fail outright with 42501, insufficient_privilege, and not turn into a takeover.
  const Reply upsert =
      client.post("/rest/v1/routines",
                  nlohmann::json::array(
                      {{{"id", routineId}, {"trainer_id", kTrainerId}, {"name", "Taken over"}}}),
                  trainer.accessToken, kUpsert);
  EXPECT_EQ(upsert.status, 403);
  EXPECT_EQ(upsert.json()["code"], "42501");

  // A plain update or delete of a row one cannot see changes nothing.
  const Reply update = client.request(
      "PATCH", "/rest/v1/routines?id=eq." + routineId, R"({"name":"Taken over"})",
      {{"Authorization", "Bearer " + trainer.accessToken}, {"Prefer", "return=representation"}});
  // Without a visible row the update matches nothing: status 200 and an empty array. Asking for
  // the changed rows back is what makes this visible.
  EXPECT_EQ(update.status, 200);
  EXPECT_TRUE(update.json().empty());
  // The owner reads the name back, which confirms that neither attempt got through.
  EXPECT_EQ(client.get("/rest/v1/routines?select=name&id=eq." + routineId, other.accessToken)
                .json()[0]["name"],
            "Strength Block");
}

// Row-level security lets a user write their own rows; these columns are
// still not theirs to set through the table.
TEST_F(LocalBackendRest, NoUserSetsTheirAddressTheirConfirmedRoleOrARelationsStatus) {
  // Sends a PATCH as the trainer. Each refused case and the permitted rename below share it, so
  // they differ only in path and body.
  const auto patch = [&](const std::string& path, const std::string& body) {
    return client.request(
        "PATCH", path, body,
        {{"Authorization", "Bearer " + trainer.accessToken}, {"Prefer", "return=representation"}});
  };
  const std::string mine = "/rest/v1/profiles?id=eq." + trainer.userId;
  // Each entry targets rows the trainer can reach, which leaves the column being changed as the
  // reason for the refusal.
  const struct {
    const char* label;
    std::string path;
    std::string body;
  } refused[] = {
      {"own e-mail", mine, R"({"email":"taken@elsewhere.test"})"},
      {"own confirmed role", mine, R"({"role":"client"})"},
      {"a relation's status", "/rest/v1/professional_clients?professional_id=eq." + trainer.userId,
       R"({"status":"inactive"})"},
  };
  for (const auto& [label, path, body] : refused) {
    const Reply reply = patch(path, body);
    EXPECT_EQ(reply.status, 403) << label << ": " << reply.body;
    // value() falls back to an empty string when the code is missing, so the check fails with its
    // label and does not throw.
    EXPECT_EQ(reply.json().value("code", ""), "42501") << label;
  }
  // Shows that the refused patches changed nothing. The full name is read too, before the rename
  // below, so that the final upsert can restore it.
  const Reply own = client.get(
      "/rest/v1/profiles?select=email,role,full_name&id=eq." + trainer.userId, trainer.accessToken);
  EXPECT_EQ(own.json()[0]["email"], kTrainerEmail);
  EXPECT_EQ(own.json()[0]["role"], "trainer");

  // Inserting a relation that is already active must be refused as well; guarding only updates
  // would leave another way to set the status.
  const Session other = client.signIn(kOtherTrainerEmail);
  const Reply activeAtOnce =
      client.post("/rest/v1/professional_clients",
                  nlohmann::json::array({{{"professional_id", trainer.userId},
                                          {"client_id", other.userId},
                                          {"service_type", "training"},
                                          {"status", "active"}}}),
                  trainer.accessToken);
  EXPECT_EQ(activeAtOnce.status, 403) << activeAtOnce.body;

  // What is theirs still changes, and an upsert that resends the same address
  // passes (and puts the shared demo trainer's name back).
  EXPECT_EQ(patch(mine, R"({"full_name":"Renamed Trainer"})").status, 200);
  // The row contains the guarded email and role columns with unchanged values, so their mere
  // presence must not cause a refusal. The answer is 201 although the row already exists.
  const Reply upsert =
      client.post("/rest/v1/profiles?on_conflict=id",
                  nlohmann::json::array({{{"id", trainer.userId},
                                          {"email", kTrainerEmail},
                                          {"role", "trainer"},
                                          {"full_name", own.json()[0]["full_name"]}}}),
                  trainer.accessToken, kUpsert);
  EXPECT_EQ(upsert.status, 201) << upsert.body;
}

TEST_F(LocalBackendRest, ClientsSeeOnlyTheirOwnRowsAndTrainersTheirClients) {
  const Session client_ = client.signIn(kClientEmail);
  const Reply ownLogs = client.get("/rest/v1/exercise_logs?select=client_id", client_.accessToken);
  // Without this check the loop below would pass on an empty answer and prove nothing.
  ASSERT_FALSE(ownLogs.json().empty());
  for (const auto& row : ownLogs.json())
    EXPECT_EQ(row["client_id"], client_.userId);

  const Reply clientRoutines =
      client.get("/rest/v1/routines?select=client_id", client_.accessToken);
  for (const auto& row : clientRoutines.json())
    EXPECT_EQ(row["client_id"], client_.userId);

  // The trainer must see as many of this client's logs as the client does, neither fewer nor more.
  const Reply trainerLogs = client.get(
      "/rest/v1/exercise_logs?select=id&client_id=eq." + client_.userId, trainer.accessToken);
  EXPECT_EQ(trainerLogs.json().size(), ownLogs.json().size());

  // For the other trainer the rows are filtered out, so the read yields an empty array and not an
  // error.
  const Session other = client.signIn(kOtherTrainerEmail);
  EXPECT_TRUE(
      client
          .get("/rest/v1/exercise_logs?select=id&client_id=eq." + client_.userId, other.accessToken)
          .json()
          .empty());
}

TEST_F(LocalBackendRest, FiltersOrderAndLimitSelectTheExpectedRows) {
  // The random part keeps rows from earlier runs out of the results, which are compared exactly.
  const std::string tag = "Filter " + randomHex(4);
  // Names and creation times rise together, so A, B, C is the expected order by either column.
  const std::vector<std::pair<std::string, const char*>> rows = {
      {tag + " A", "2020-01-01T00:00:00Z"},
      {tag + " B", "2020-01-02T00:00:00Z"},
      {tag + " C", "2020-01-03T00:00:00Z"}};
  nlohmann::json batch = nlohmann::json::array();
  // Only the row ending in B gets a progression type; the others get null. That gives the is.null
  // cases two matches and not.is.null one.
  for (const auto& [name, created] : rows) {
    batch.push_back(
        {{"id", newId()},
         {"trainer_id", kTrainerId},
         {"name", name},
         {"progression_type", name.back() == 'B' ? nlohmann::json("strength") : nlohmann::json()},
         {"created_at", created},
         {"updated_at", created}});
  }
  ASSERT_EQ(client.post("/rest/v1/routines", batch, trainer.accessToken, kUpsert).status, 201);

  // In a like filter the asterisk stands for SQL's percent sign. Each case appends to this base,
  // and the filters are combined with AND, so only the three tagged rows can match.
  const std::string base = "/rest/v1/routines?select=name&name=like." + percentEncode(tag + "*");
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  // Two examples: gte and lte on the same instant, January 2, keep only B, which shows that both
  // bounds are inclusive and that a column may be filtered twice. Ascending order with limit=1 and
  // offset=1 skips A and returns B.
  const std::vector<Case> cases = {
      {"&order=name.asc", {tag + " A", tag + " B", tag + " C"}},
      {"&name=eq." + percentEncode(tag + " B"), {tag + " B"}},
      {"&name=neq." + percentEncode(tag + " B") + "&order=name", {tag + " A", tag + " C"}},
      {"&name=in.(" + percentEncode("\"" + tag + " A\",\"" + tag + " C\"") + ")&order=name",
       {tag + " A", tag + " C"}},
      {"&progression_type=is.null&order=name", {tag + " A", tag + " C"}},
      {"&progression_type=not.is.null", {tag + " B"}},
      {"&created_at=gt.2020-01-01T00:00:00Z&order=name", {tag + " B", tag + " C"}},
      {"&created_at=gte.2020-01-02T00:00:00Z&created_at=lte.2020-01-02T00:00:00Z", {tag + " B"}},
      {"&created_at=lt.2020-01-02T00:00:00Z", {tag + " A"}},
      {"&order=created_at.desc&limit=1", {tag + " C"}},
      {"&order=created_at.asc&limit=1&offset=1", {tag + " B"}},
  };
  for (const auto& testCase : cases) {
    const Reply reply = client.get(base + testCase.query, trainer.accessToken);
    ASSERT_EQ(reply.status, 200) << testCase.query << ": " << reply.body;
    std::vector<std::string> names;
    for (const auto& row : reply.json())
      names.push_back(row["name"]);
    // A query without an order clause has no guaranteed sequence, so its names are sorted before
    // comparing. Queries with one are compared exactly as they arrived.
    if (testCase.query.find("order") == std::string::npos)
      std::sort(names.begin(), names.end());
    EXPECT_EQ(names, testCase.names) << testCase.query;
  }
}

TEST_F(LocalBackendRest, ASingleObjectReadFailsUnlessExactlyOneRowMatches) {
  // This media type asks for a bare object in place of an array, which is possible only when
  // exactly one row matches.
  const std::map<std::string, std::string> single = {
      {"Accept", "application/vnd.pgrst.object+json"}};
  const Reply one =
      client.get("/rest/v1/profiles?id=eq." + std::string(kTrainerId), trainer.accessToken, single);
  ASSERT_EQ(one.status, 200);
  EXPECT_TRUE(one.json().is_object());
  EXPECT_EQ(one.json()["email"], kTrainerEmail);

  // Zero rows and several rows fail alike with 406 and PGRST116. The unfiltered routines read
  // below supplies the second case.
  const Reply none = client.get("/rest/v1/profiles?id=eq." + newId(), trainer.accessToken, single);
  EXPECT_EQ(none.status, 406);
  EXPECT_EQ(none.json()["code"], "PGRST116");
  const Reply many = client.get("/rest/v1/routines", trainer.accessToken, single);
  EXPECT_EQ(many.status, 406);
  EXPECT_EQ(many.json()["code"], "PGRST116");
}

TEST_F(LocalBackendRest, DeleteAnswersWithTheRowsItRemoved) {
  // The test deletes a row of its own, so no shared demo routine is lost.
  const std::string id = newId();
  ASSERT_EQ(
      client
          .post("/rest/v1/routines", {{"id", id}, {"trainer_id", kTrainerId}, {"name", "Doomed"}},
                trainer.accessToken)
          .status,
      201);
  // request() is given the authorization header explicitly here, together with the wish to get the
  // removed rows back.
  const std::map<std::string, std::string> headers = {
      {"Authorization", "Bearer " + trainer.accessToken}, {"Prefer", "return=representation"}};
  const Reply first =
      client.request("DELETE", "/rest/v1/routines?select=id&id=eq." + id, "", headers);
  ASSERT_EQ(first.status, 200) << first.body;
  // select=id narrows the returned row to one column, so the whole body can be compared.
  EXPECT_EQ(first.json(), nlohmann::json::array({{{"id", id}}}));
  // Deleting the same id again is no error; it returns an empty array because nothing was left to
  // remove.
  const Reply second =
      client.request("DELETE", "/rest/v1/routines?select=id&id=eq." + id, "", headers);
  EXPECT_EQ(second.json(), nlohmann::json::array());
}

TEST_F(LocalBackendRest, UpsertOnAConflictTargetUpdatesTheExistingRow) {
  const std::string id = newId();
  const nlohmann::json row = {{"id", id}, {"trainer_id", kTrainerId}, {"name", "Before"}};
  ASSERT_EQ(client
                .post("/rest/v1/routines?on_conflict=id", nlohmann::json::array({row}),
                      trainer.accessToken, kUpsert)
                .status,
            201);
  // Same id, different name: the second POST must conflict on id and update the row.
  nlohmann::json changed = row;
  changed["name"] = "After";
  // Both preferences share one Prefer value, separated by a comma, because the header map holds
  // one entry per name.
  const Reply reply = client.post(
      "/rest/v1/routines?on_conflict=id&select=name", nlohmann::json::array({changed}),
      trainer.accessToken, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  // The status is 201 even though the row was updated and not inserted.
  ASSERT_EQ(reply.status, 201) << reply.body;
  EXPECT_EQ(reply.json(), nlohmann::json::array({{{"name", "After"}}}));
}

TEST_F(LocalBackendRest, MissingForgedAndExpiredCredentialsAreRefused) {
  const auto now = static_cast<long long>(std::time(nullptr));
  // The claims are in order and the expiry is an hour ahead, so only the signature made with a
  // different secret can cause the refusal.
  const std::string forgedKey =
      signJwt({{"role", "anon"}, {"exp", now + 3600}}, "some other secret");
  // Signed with the instance's real secret but expired a minute ago, so here only the expiry can
  // be the cause.
  const std::string expired =
      signJwt({{"sub", kTrainerId}, {"role", "authenticated"}, {"exp", now - 60}},
              TestInstance::get().jwtSecret);
  struct Case {
    const char* label;
    std::map<std::string, std::string> headers;
    int status;
    std::string code;  // REST error code, when the REST layer answers
  };
  // An expired token has its own code, PGRST303, so a caller can tell it from a broken one,
  // PGRST301. A correctly signed token without an expiry is refused too. The anonymous case adds
  // no headers and must get as far as the permission error 42501.
  const std::vector<Case> cases = {
      {"no API key", {{"apikey", ""}}, 401, ""},
      {"forged API key", {{"apikey", forgedKey}}, 401, ""},
      {"forged token",
       {{"Authorization",
         "Bearer " + signJwt({{"sub", kTrainerId}, {"role", "authenticated"}}, "x")}},
       401,
       "PGRST301"},
      {"garbage token", {{"Authorization", "Bearer not.a.jwt"}}, 401, "PGRST301"},
      {"expired token", {{"Authorization", "Bearer " + expired}}, 401, "PGRST303"},
      {"token that never expires",
       {{"Authorization", "Bearer " + signJwt({{"sub", kTrainerId}, {"role", "authenticated"}},
                                              TestInstance::get().jwtSecret)}},
       401,
       "PGRST301"},
      {"anonymous", {}, 401, "42501"},
  };
  for (const auto& testCase : cases) {
    const Reply reply = client.request("GET", "/rest/v1/routines", "", testCase.headers);
    EXPECT_EQ(reply.status, testCase.status) << testCase.label;
    // An empty code marks the API key cases, where only the status and the presence of a message
    // are checked.
    if (!testCase.code.empty()) {
      EXPECT_EQ(reply.json()["code"], testCase.code) << testCase.label;
    }
    EXPECT_TRUE(reply.json().contains("message")) << testCase.label;
  }
}

TEST_F(LocalBackendRest, BadInputGetsErrorAnswersAndTheServerKeepsServing) {
  const std::string bearer = "Bearer " + trainer.accessToken;
  struct Case {
    const char* label;
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string code;
  };
  // The PGRST codes come from the REST layer, while 42703 (undefined column) and 22P02 (invalid
  // text representation) are PostgreSQL's own. The quoted value must be treated as plain data,
  // hence 200. An unknown argument gets the same 404 as an unknown procedure, because functions
  // are looked up by name together with their argument names.
  const std::vector<Case> cases = {
      {"malformed select", "GET", "/rest/v1/routines?select=id,(name", "", 400, "PGRST100"},
      {"unknown operator", "GET", "/rest/v1/routines?name=like2.x", "", 400, "PGRST100"},
      {"bad list", "GET", "/rest/v1/routines?id=in.(a,b", "", 400, "PGRST100"},
      {"bad limit", "GET", "/rest/v1/routines?limit=-1", "", 400, "PGRST100"},
      {"unknown table", "GET", "/rest/v1/no_such_table", "", 404, "PGRST205"},
      {"unknown column", "GET", "/rest/v1/routines?select=id,nonsense", "", 400, "42703"},
      {"unknown filter column", "GET", "/rest/v1/routines?nonsense=eq.1", "", 400, "42703"},
      {"unknown embedding", "GET", "/rest/v1/routines?select=*,meal_plans(*)", "", 400, "PGRST200"},
      {"value of the wrong type", "GET", "/rest/v1/routines?id=eq.not-a-uuid", "", 400, "22P02"},
      {"bad JSON", "POST", "/rest/v1/routines", "{\"name\": ", 400, "PGRST102"},
      {"unknown column in body", "POST", "/rest/v1/routines", "{\"nonsense\": 1}", 400, "PGRST204"},
      {"quote in a value", "GET", "/rest/v1/routines?name=eq.x'%3B%20DROP%20TABLE%20routines%3B--",
       "", 200, ""},
      {"unknown procedure", "POST", "/rest/v1/rpc/drop_everything", "{}", 404, "PGRST202"},
      {"unknown argument", "POST", "/rest/v1/rpc/touch_last_seen", "{\"x\": 1}", 404, "PGRST202"},
  };
  // All cases use a valid token, so the failures come from the input and not from missing rights.
  for (const auto& testCase : cases) {
    const Reply reply =
        client.request(testCase.method, testCase.path, testCase.body, {{"Authorization", bearer}});
    EXPECT_EQ(reply.status, testCase.status) << testCase.label << ": " << reply.body;
    if (!testCase.code.empty()) {
      EXPECT_EQ(reply.json()["code"], testCase.code) << testCase.label;
    }
  }
  // Nine MiB of spaces, 9437184 bytes, must be turned away for its size with 413 and not answered
  // as bad JSON with 400.
  const Reply oversized = client.request(
      "POST", "/rest/v1/routines", std::string(9 * 1024 * 1024, ' '), {{"Authorization", bearer}});
  EXPECT_EQ(oversized.status, 413);

  // Still serving, and the table is still there.
  EXPECT_EQ(client.get("/rest/v1/routines?select=id&limit=1", trainer.accessToken).status, 200);
}

}  // namespace
}  // namespace kovra::localbackend::testing
