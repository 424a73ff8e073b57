/*
 * Drives the backend's stored procedures over HTTP and checks their status codes, error codes and
 * messages, and the rows they leave behind. Tests go through call(), which posts JSON arguments to
 * the rpc path under a chosen session's token, so the same procedure can be tried as different
 * users. pendingClient() builds the invited-but-not-accepted state that the invitation tests need.
 * Effects are confirmed by reading tables back or by repeating a call. Accounts and routines
 * created along the way get fresh addresses and ids, because the demo data is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

// GoogleTest constructs a new fixture object for each test, so the client and the trainer session
// are fresh every time. Rows written to the database are not rolled back by the fixture.
class LocalBackendProcedures : public ::testing::Test {
 protected:
  // The procedure name goes into the path unencoded, so pass a plain name. The arguments travel as
  // the JSON body, keyed by parameter name.
  Reply call(const std::string& procedure, const nlohmann::json& arguments, const Session& as) {
    return client.post("/rest/v1/rpc/" + procedure, arguments, as.accessToken);
  }

  // A fresh client account with a pending invitation from the demo trainer.
  Session pendingClient(std::string& relationId) {
    // A new address for each call keeps the signup from colliding with an account that an earlier
    // test created.
    const std::string email = uniqueEmail("client");
    // Signup has to come before the invitation, since invite_client answers CLIENT_NOT_FOUND for
    // an address without an account. The checks use EXPECT because the ASSERT macros return void
    // and cannot be used in a function that returns a Session.
    EXPECT_EQ(
        client
            .post("/auth/v1/signup", {{"email", email},
                                      {"password", "client-password"},
                                      {"data", {{"role", "client"}, {"full_name", "Pat Pending"}}}})
            .status,
        200);
    const Reply invited = call("invite_client", {{"p_client_email", email}}, trainer);
    EXPECT_EQ(invited.status, 200) << invited.body;
    // The procedure answers with an array of rows, so the id is taken from the first one and
    // handed back through the out parameter.
    relationId = invited.json()[0]["relation_id"];
    return client.signIn(email, "client-password");
  }

  // Must stay declared before trainer: members are initialised in declaration order, and the
  // trainer session is obtained through this client.
  BackendClient client;
  Session trainer = client.signIn(kTrainerEmail);
};

TEST_F(LocalBackendProcedures, UpdateRoutineWithDaysOnAnUnknownIdAnswersP0002) {
  // The id is newly made, so no routine carries it, while the caller is a normal trainer. That
  // leaves the missing row as the reason for the failure.
  const Reply reply = call("update_routine_with_days",
                           {{"p_routine_id", newId()},
                            {"p_patch", {{"name", "x"}}},
                            {"p_days", nlohmann::json::array()}},
                           trainer);
  EXPECT_EQ(reply.status, 500);
  // P0002 is PL/pgSQL's no_data_found. The status is a general 500, so the code and message are
  // what identify the case.
  EXPECT_EQ(reply.json()["code"], "P0002");
  EXPECT_NE(reply.json()["message"].get<std::string>().find("not found"), std::string::npos);
}

TEST_F(LocalBackendProcedures, UpdateRoutineWithDaysReplacesTheStructureAndKeepsIds) {
  // The caller chooses the ids for the routine, days, exercise and sets, which lets the test check
  // later that saving again kept them.
  const std::string routine = newId();
  ASSERT_EQ(client
                .post("/rest/v1/routines",
                      {{"id", routine}, {"trainer_id", kTrainerId}, {"name", "Draft"}},
                      trainer.accessToken)
                .status,
            201);
  const std::string keptDay = newId();
  const std::string droppedDay = newId();
  const std::string exercise = newId();
  const std::string firstSet = newId();
  const std::string secondSet = newId();
  // Builds one set as the procedure expects it. It carries no set number, so a set's position in
  // the array is the only thing that can decide its number.
  auto set = [](const std::string& id, const char* reps, const char* type) {
    return nlohmann::json{{"id", id},        {"reps", reps},      {"weight", "40 kg"},
                          {"targetRpe", 7},  {"restSeconds", 90}, {"setType", type},
                          {"notes", nullptr}};
  };
  // One day has an exercise with two sets. The other has a null weekday and an empty exercise
  // list, so the first save also covers those two edge values.
  const nlohmann::json days = nlohmann::json::array(
      {{{"id", keptDay},
        {"dayName", "day-0"},
        {"weekday", 1},
        {"order", 0},
        {"exercises",
         {{{"id", exercise},
           {"name", "Squat"},
           {"youtubeUrl", nullptr},
           {"notes", nullptr},
           {"order", 0},
           {"sets", 2},
           {"reps", "8-10"},
           {"weight", "40 kg"},
           {"restSeconds", 90},
           {"targetRpe", 7},
           {"exerciseSets", {set(firstSet, "12", "warmup"), set(secondSet, "8-10", "working")}}}}}},
       {{"id", droppedDay},
        {"dayName", "Legs"},
        {"weekday", nullptr},
        {"order", 1},
        {"exercises", nlohmann::json::array()}}});
  // The patch combines an empty clientId, a false flag and a null progressionType; all must be
  // accepted. Success is 204, an answer without a body.
  const Reply saved = call(
      "update_routine_with_days",
      {{"p_routine_id", routine},
       {"p_patch",
        {{"name", "Saved"}, {"clientId", ""}, {"isActive", false}, {"progressionType", nullptr}}},
       {"p_days", days}},
      trainer);
  ASSERT_EQ(saved.status, 204) << saved.body;

  // One embedded read returns the routine with its days, exercises and sets, so both saves can be
  // checked against the same query.
  const std::string read =
      "/rest/v1/"
      "routines?select=name,routine_days(id,exercises(id,exercise_sets(id,set_number,target_reps,"
      "set_type)))&id=eq." +
      routine;
  // A copy, not a reference: the reply and its parsed JSON are temporaries that are gone after
  // this statement. The variable is reused after the second save.
  auto tree = client.get(read, trainer.accessToken).json()[0];
  EXPECT_EQ(tree["name"], "Saved");
  EXPECT_EQ(tree["routine_days"].size(), 2u);

  // Save again: one day less, the sets in the other order.
  nlohmann::json shorter = nlohmann::json::array({days[0]});
  // A reference into shorter, so the swap below changes the payload that is sent.
  auto& sets = shorter[0]["exercises"][0]["exerciseSets"];
  std::swap(sets[0], sets[1]);
  ASSERT_EQ(call("update_routine_with_days",
                 {{"p_routine_id", routine}, {"p_patch", {{"name", "Saved"}}}, {"p_days", shorter}},
                 trainer)
                .status,
            204);
  // The day left out of the payload must be gone, while the remaining day and its exercise must
  // still have their original ids, which shows they were updated and not recreated under new ones.
  tree = client.get(read, trainer.accessToken).json()[0];
  ASSERT_EQ(tree["routine_days"].size(), 1u);
  EXPECT_EQ(tree["routine_days"][0]["id"], keptDay);
  const auto& exerciseRow = tree["routine_days"][0]["exercises"][0];
  EXPECT_EQ(exerciseRow["id"], exercise);
  // The read asks for no ordering of the sets, so they are looked up by id and not by position.
  std::map<std::string, nlohmann::json> byId;
  for (const auto& row : exerciseRow["exercise_sets"])
    byId[row["id"]] = row;
  // After the swap the second set comes first in the payload and gets number 1, and the first set
  // gets 2. The reps text "8-10" is stored as the number 8, the lower end of the range.
  EXPECT_EQ(byId[secondSet]["set_number"], 1);
  EXPECT_EQ(byId[secondSet]["target_reps"], 8);
  EXPECT_EQ(byId[firstSet]["set_number"], 2);
  EXPECT_EQ(byId[firstSet]["set_type"], "warmup");
}

TEST_F(LocalBackendProcedures, InviteClientNamesUnknownAndAlreadyInvitedAddresses) {
  // Both refusals in this test share status 400, so the marker inside the message is what tells
  // them apart.
  const Reply unknown = call("invite_client", {{"p_client_email", "nobody@nowhere.test"}}, trainer);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_NE(unknown.json()["message"].get<std::string>().find("CLIENT_NOT_FOUND"),
            std::string::npos);

  const Reply existing =
      call("invite_client", {{"p_client_email", "Emma.Clarke@demo.kovra.test"}}, trainer);
  EXPECT_EQ(existing.status, 400);
  EXPECT_NE(existing.json()["message"].get<std::string>().find("CLIENT_ALREADY_INVITED"),
            std::string::npos);

  // The accepted case: the relation starts as pending but already points at the invited account's
  // user id.
  std::string relation;
  const Session invited = pendingClient(relation);
  const Reply row =
      client.get("/rest/v1/professional_clients?select=status,client_id&id=eq." + relation,
                 trainer.accessToken);
  EXPECT_EQ(row.json()[0]["status"], "pending");
  EXPECT_EQ(row.json()[0]["client_id"], invited.userId);
}

TEST_F(LocalBackendProcedures, ResendingWithinADayAnswersPT429WithTheWait) {
  std::string relation;
  // Only the relation id is needed, so the returned session is dropped. The invitation has just
  // been made, which puts the resend below inside the waiting period.
  pendingClient(relation);
  const Reply reply = call("resend_invitation", {{"p_relation_id", relation}}, trainer);
  EXPECT_EQ(reply.status, 429);
  EXPECT_EQ(reply.json()["code"], "PT429");
  EXPECT_NE(reply.json()["message"].get<std::string>().find("RESEND_TOO_SOON"), std::string::npos);
  const std::string hint = reply.json()["hint"];
  // rfind with position 0 matches only at the start of the hint. The prefix is 12 characters long,
  // so substr(12) begins at the digits. The assertion stops the test before stoi could throw on
  // other text.
  ASSERT_EQ(hint.rfind("Retry after ", 0), 0u) << hint;
  const int seconds = std::stoi(hint.substr(12));
  // A full day is 86400 seconds. A resend 2 seconds after the invitation should give 86398; the
  // lower bound leaves room for nearly 400 seconds of slow running.
  EXPECT_GT(seconds, 86000);
  EXPECT_LE(seconds, 86400);

  // Moves the invitation 25 hours into the past directly in the database, just beyond the 24-hour
  // wait, so the same call must now succeed.
  adminSql(
      "UPDATE public.professional_clients SET invited_at = now() - interval '25 hours' WHERE id = "
      "$1",
      {relation});
  const Reply resent = call("resend_invitation", {{"p_relation_id", relation}}, trainer);
  ASSERT_EQ(resent.status, 200) << resent.body;
  EXPECT_EQ(resent.json()[0]["relation_id"], relation);
  EXPECT_TRUE(resent.json()[0]["invited_at"].is_string());
}

TEST_F(LocalBackendProcedures, LinkInvitesAreCreatedOnceRenamedAndDeleted) {
  const std::string email = uniqueEmail("link");
  std::string upper = email;
  // The cast to unsigned char is required because toupper is undefined for negative char values.
  for (auto& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Reply created = call("create_professional_invite",
                             {{"p_email", upper}, {"p_service_type", "training"}}, trainer);
  ASSERT_EQ(created.status, 200) << created.body;
  // Kept as its own copy, since the id and token are compared with the answers of later calls.
  const auto link = created.json()[0];
  for (const char* field : {"invite_id", "token", "url", "expires_at"})
    EXPECT_TRUE(link[field].is_string()) << field;
  // Asking again with the lower-case spelling must return the same invite id, so letter case is
  // ignored and a repeat creates no second invite.
  EXPECT_EQ(call("create_professional_invite", {{"p_email", email}, {"p_service_type", "training"}},
                 trainer)
                .json()[0]["invite_id"],
            link["invite_id"]);
  // Link invites are refused for an address that already has an account. This mirrors
  // invite_client, which needs an account to exist.
  EXPECT_NE(call("create_professional_invite",
                 {{"p_email", kClientEmail}, {"p_service_type", "training"}}, trainer)
                .json()["message"]
                .get<std::string>()
                .find("ACCOUNT_EXISTS"),
            std::string::npos);

  const std::string renamed = uniqueEmail("renamed");
  const Reply moved = call("update_professional_invite_email",
                           {{"p_invite_id", link["invite_id"]}, {"p_email", renamed}}, trainer);
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Changing the address must issue a different token, while the row is still found under the same
  // invite id in the read below.
  EXPECT_NE(moved.json()[0]["token"], link["token"]);
  const Reply listed = client.get(
      "/rest/v1/professional_invites?select=email&id=eq." + link["invite_id"].get<std::string>(),
      trainer.accessToken);
  EXPECT_EQ(listed.json()[0]["email"], renamed);

  EXPECT_EQ(call("delete_professional_invite", {{"p_invite_id", link["invite_id"]}}, trainer)
                .json()[0]["invite_id"],
            link["invite_id"]);
  // Deleting twice is reported as an error and not silently accepted.
  EXPECT_NE(call("delete_professional_invite", {{"p_invite_id", link["invite_id"]}}, trainer)
                .json()["message"]
                .get<std::string>()
                .find("INVITE_NOT_FOUND"),
            std::string::npos);
}

TEST_F(LocalBackendProcedures, MergeNotificationPrefsAnswersTheWholeObject) {
  // Uses the other demo trainer, so the main trainer's preferences are left as they are.
  const Session owner = client.signIn(kOtherTrainerEmail);
  const Reply first =
      call("merge_notification_prefs", {{"p_patch", {{"client_inactive", false}}}}, owner);
  ASSERT_EQ(first.status, 200) << first.body;
  // This patch names only email_marketing. The answer must still hold client_inactive as false
  // from the first call, which proves that patches are merged and do not replace the object.
  const Reply second =
      call("merge_notification_prefs", {{"p_patch", {{"email_marketing", true}}}}, owner);
  EXPECT_EQ(second.json()["client_inactive"], false);
  EXPECT_EQ(second.json()["email_marketing"], true);
  // A string where a boolean belongs is rejected with 22023, PostgreSQL's invalid_parameter_value.
  const Reply wrong =
      call("merge_notification_prefs", {{"p_patch", {{"client_inactive", "no"}}}}, owner);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json()["code"], "22023");
}

TEST_F(LocalBackendProcedures, ASoleGymOwnerCannotDeleteTheAccount) {
  const Session owner = client.signIn(kGymOwnerEmail);
  // The refusal also keeps this test repeatable, because a deletion would remove the shared demo
  // owner. 23503 is the foreign key violation code, answered here with 409.
  const Reply reply = call("delete_account", nlohmann::json::object(), owner);
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.json()["code"], "23503");
  EXPECT_NE(reply.json()["message"].get<std::string>().find("transfer or close"),
            std::string::npos);
}

TEST_F(LocalBackendProcedures, DeleteAccountRemovesTheUser) {
  // Deletion is permanent, so the test signs up an account of its own to remove.
  const std::string email = uniqueEmail("leaving");
  ASSERT_EQ(client.post("/auth/v1/signup", {{"email", email}, {"password", "leaving-1"}}).status,
            200);
  const Session leaving = client.signIn(email, "leaving-1");
  EXPECT_EQ(call("delete_account", nlohmann::json::object(), leaving).status, 204);
  // Signing in again with the same password must fail, which shows the account is gone and not
  // merely signed out. The token endpoint is called directly so that its status can be checked.
  EXPECT_EQ(
      client
          .post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "leaving-1"}})
          .status,
      400);
}

TEST_F(LocalBackendProcedures, CrossProfessionalNameNamesTheNutritionistOfASharingClient) {
  const Reply name = call("cross_professional_name",
                          {{"p_professional_id", "33333333-3333-4333-8333-333333333333"},
                           {"p_client_id", "c0000000-0000-4000-8000-000000000001"}},
                          trainer);
  ASSERT_EQ(name.status, 200) << name.body;
  // The function returns a single value, so the body is a bare JSON string and not an array of
  // rows.
  EXPECT_EQ(name.json(), "Nadia Petrova");
  const Reply plans = client.get(
      "/rest/v1/"
      "meal_plans?select=id,name,is_active,target_calories,target_protein,target_carbs,target_fat"
      "&client_id=eq.c0000000-0000-4000-8000-000000000001&order=is_active.desc",
      trainer.accessToken);
  // PostgreSQL sorts true after false, so the descending order puts the active plan at index 0.
  ASSERT_EQ(plans.json().size(), 2u);
  EXPECT_EQ(plans.json()[0]["is_active"], true);

  // The same arguments from a trainer who does not share this client give null, not an error and
  // not the name.
  const Session other = client.signIn(kOtherTrainerEmail);
  EXPECT_TRUE(call("cross_professional_name",
                   {{"p_professional_id", "33333333-3333-4333-8333-333333333333"},
                    {"p_client_id", "c0000000-0000-4000-8000-000000000001"}},
                   other)
                  .json()
                  .is_null());
}

TEST_F(LocalBackendProcedures, TouchLastSeenRecordsTheTime) {
  EXPECT_EQ(call("touch_last_seen", nlohmann::json::object(), trainer).status, 204);
  const Reply profile =
      client.get("/rest/v1/profiles?select=last_seen_at&id=eq." + std::string(kTrainerId),
                 trainer.accessToken);
  // An unset time would arrive as JSON null, so checking for a string tells a recorded time from a
  // missing one.
  EXPECT_TRUE(profile.json()[0]["last_seen_at"].is_string());
}

}  // namespace
}  // namespace kovra::localbackend::testing
