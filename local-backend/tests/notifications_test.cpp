/*
 * Checks which notifications a trainer receives when a client accepts an invitation, logs
 * exercises or rates one as hard. SetUp() builds a connected trainer and athlete, assignDay()
 * gives the athlete a routine, log() records work as the athlete, and notifications() reads the
 * result back as the trainer. Since both accounts are new for each test, exact row counts can be
 * expected.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

// A trainer of its own (so that notification counts are the test's alone)
// with a client who accepted the invitation.
class LocalBackendNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    trainer = signUp("coach", "trainer", "Casey Coach");
    athlete = signUp("athlete", "client", "Avery Athlete");
    // Needs athleteEmail, which signUp() stores when the role is "client", so the athlete has to
    // be signed up before this call.
    const Reply invited = client.post("/rest/v1/rpc/invite_client",
                                      {{"p_client_email", athleteEmail}}, trainer.accessToken);
    ASSERT_EQ(invited.status, 200) << invited.body;
    // The invitation is accepted with the athlete's own token, using the relation id that the
    // trainer's call returned.
    const Reply accepted =
        client.post("/rest/v1/rpc/accept_invitation",
                    {{"p_relation_id", invited.json()[0]["relation_id"]}}, athlete.accessToken);
    ASSERT_EQ(accepted.status, 200) << accepted.body;
  }

  // Creates the account and then signs in separately, returning the session of that sign-in. For a
  // client it also records the address in athleteEmail.
  Session signUp(const std::string& tag, const std::string& role, const std::string& name) {
    const std::string email = uniqueEmail(tag);
    if (role == "client")
      athleteEmail = email;
    const Reply reply =
        client.post("/auth/v1/signup", {{"email", email},
                                        {"password", "notify-me-1"},
                                        {"data", {{"role", role}, {"full_name", name}}}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return client.signIn(email, "notify-me-1");
  }

  nlohmann::json notifications(const std::string& type) {
    return client
        .get("/rest/v1/notifications?select=id,type,data,created_at&type=eq." + type,
             trainer.accessToken)
        .json();
  }

  // A one-day routine for the athlete with `exercises` exercises; their ids.
  std::vector<std::string> assignDay(int exercises) {
    // Ids are chosen here and sent along, so the test knows them without reading the rows back.
    const std::string routine = newId();
    EXPECT_EQ(client
                  .post("/rest/v1/routines",
                        {{"id", routine},
                         {"trainer_id", trainer.userId},
                         {"client_id", athlete.userId},
                         {"name", "Block"}},
                        trainer.accessToken)
                  .status,
              201);
    std::vector<std::string> ids;
    // Starting from an explicit array keeps the value an array even when `exercises` is 0, where a
    // default json value would be null.
    nlohmann::json list = nlohmann::json::array();
    for (int index = 0; index < exercises; ++index) {
      ids.push_back(newId());
      list.push_back({{"id", ids.back()},
                      {"name", "Move " + std::to_string(index)},
                      {"order", index},
                      {"sets", 0},
                      {"reps", ""},
                      {"exerciseSets", nlohmann::json::array()}});
    }
    // The routine row has to exist already; this call then adds its single day and exercises and
    // makes it active.
    const Reply saved = client.post(
        "/rest/v1/rpc/update_routine_with_days",
        {{"p_routine_id", routine},
         {"p_patch", {{"name", "Block"}, {"clientId", athlete.userId}, {"isActive", true}}},
         {"p_days",
          {{{"id", newId()},
            {"dayName", "Leg day"},
            {"weekday", 3},
            {"order", 0},
            {"exercises", list}}}}},
        trainer.accessToken);
    EXPECT_EQ(saved.status, 204) << saved.body;
    return ids;
  }

  // Logs one exercise as the athlete. A difficulty of "hard" is what leads to a client_hard_rating
  // notification.
  void log(const std::string& exercise, const char* difficulty) {
    const Reply reply = client.post("/rest/v1/exercise_logs",
                                    {{"client_id", athlete.userId},
                                     {"exercise_id", exercise},
                                     {"difficulty_level", difficulty}},
                                    athlete.accessToken);
    EXPECT_EQ(reply.status, 201) << reply.body;
  }

  BackendClient client;
  Session trainer;
  Session athlete;
  std::string athleteEmail;
};

TEST_F(LocalBackendNotifications, AnAcceptedInvitationNotifiesTheTrainer) {
  const auto rows = notifications("client_accepted_invite");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["clientId"], athlete.userId);
  EXPECT_EQ(rows[0]["data"]["clientName"], "Avery Athlete");
}

TEST_F(LocalBackendNotifications, LoggingEveryExerciseOfADayCompletesTheWorkoutOnce) {
  const auto exercises = assignDay(2);
  log(exercises[0], "easy");
  // One of the two exercises is still open, so the day does not count as complete.
  EXPECT_TRUE(notifications("client_completed_workout").empty());
  log(exercises[1], "medium");
  // The repeated log finds the day already complete and must not add a second notification, so
  // three logs leave one row.
  log(exercises[1], "medium");
  const auto rows = notifications("client_completed_workout");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["routineName"], "Block");
  EXPECT_EQ(rows[0]["data"]["dayName"], "Leg day");
  EXPECT_EQ(rows[0]["data"]["weekday"], 3);
  // Neither "easy" nor "medium" may count as a hard rating.
  EXPECT_TRUE(notifications("client_hard_rating").empty());
}

TEST_F(LocalBackendNotifications, ATypeSwitchedOffInThePreferencesIsNotWritten) {
  // With three exercises and two logs the day stays unfinished, so no completion notification
  // comes into play.
  const auto exercises = assignDay(3);
  log(exercises[0], "hard");
  ASSERT_EQ(notifications("client_hard_rating").size(), 1u);
  ASSERT_EQ(client
                .post("/rest/v1/rpc/merge_notification_prefs",
                      {{"p_patch", {{"client_hard_rating", false}}}}, trainer.accessToken)
                .status,
            200);
  log(exercises[1], "hard");
  // Still 1: the row written before the preference changed remains, and the second hard rating
  // adds none.
  EXPECT_EQ(notifications("client_hard_rating").size(), 1u);
}

}  // namespace
}  // namespace kovra::localbackend::testing
