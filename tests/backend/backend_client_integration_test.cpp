// The backend client against the local backend instance of this test run.

#include <gtest/gtest.h>

#include <chrono>

#include "backend/api/invites_api.h"
#include "backend/api/profiles_api.h"
#include "backend/api/routine_structure.h"
#include "backend/api/sync_api.h"
#include "backend/backend_client.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/glib_scheduler.h"
#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "src/lib/db/generate_id.h"

namespace kovra::backend {
namespace {

using localbackend::testing::adminSql;
using localbackend::testing::TestInstance;
namespace lb = localbackend::testing;
using async::testing::runUntil;
using namespace std::chrono_literals;

// Each test drives the real client on a GLib loop of its own. The helpers return clients that
// share one session slot, stored_, so signing in through one client is visible to the next one
// built by mainClient().
class BackendIntegrationTest : public ::testing::Test {
 protected:
  BackendSettings settings() const {
    return BackendSettings{TestInstance::get().url, TestInstance::get().anonKey};
  }
  std::unique_ptr<BackendClient> mainClient() {
    // A new storage object each time, but around the same shared slot. Building a second client
    // therefore acts like restarting the program with its saved session.
    return BackendClient::createMain(settings(), std::make_unique<MemorySessionStorage>(stored_));
  }
  template <class T>
  T run(async::Task<T> task) {
    // Waits for one task to finish before the test goes on. Calls that must overlap use
    // async::share with runUntil instead.
    return async::blockOn(std::move(task));
  }
  std::unique_ptr<BackendClient> signedInTrainer() {
    auto client = mainClient();
    const auto signedIn =
        run(client->auth().signInWithPassword(lb::kTrainerEmail, TestInstance::get().demoPassword));
    // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return, which does
    // not compile in one that returns a value.
    EXPECT_TRUE(signedIn.ok()) << (signedIn.error ? signedIn.error->message.value_or("") : "");
    return client;
  }
  // A brand-new trainer account of this test, signed in.
  std::unique_ptr<BackendClient> freshTrainer(std::string* userId = nullptr) {
    auto client = mainClient();
    const std::string email = lb::uniqueEmail("backend");
    nlohmann::json metadata;
    metadata["full_name"] = "Test Trainer";
    metadata["role"] = "trainer";
    EXPECT_FALSE(run(client->auth().signUp(email, "long-enough-pw", metadata)).has_value());
    const auto signedIn = run(client->auth().signInWithPassword(email, "long-enough-pw"));
    EXPECT_TRUE(signedIn.ok());
    // The id is written only after a successful sign-in. On failure the caller's string stays
    // empty and the test goes on with the failure already noted.
    if (userId && signedIn.ok())
      *userId = signedIn.data->user.id;
    return client;
  }

  // Must come before use_, which refers to it: members are built in this order and destroyed in
  // reverse.
  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  // The outer pointer lets the slot outlive each client; an empty optional inside means that no
  // session is stored.
  std::shared_ptr<std::optional<std::string>> stored_ =
      std::make_shared<std::optional<std::string>>();
};

TEST_F(BackendIntegrationTest, ASignedInSessionSurvivesARestartAndSignOutEndsIt) {
  {
    // The inner scope destroys this client before the next is made, so the session can only come
    // from stored_.
    auto client = signedInTrainer();
    const auto user = run(client->auth().getUser());
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user.data->id, lb::kTrainerId);
  }
  auto restarted = mainClient();
  ASSERT_TRUE(run(restarted->auth().getSession()).has_value());
  const auto profile = run(fetchProfile(*restarted, lb::kTrainerId));
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ((*profile.data)["role"], "trainer");

  EXPECT_FALSE(run(restarted->auth().signOut()).has_value());
  // Signing out must empty the shared slot too, or the next client built on it would find the old
  // session.
  EXPECT_FALSE(stored_->has_value());
  EXPECT_FALSE(run(restarted->auth().getUser()).ok());
}

TEST_F(BackendIntegrationTest, WrongCredentialsComeBackInTheServersWords) {
  auto client = mainClient();
  const auto answer = run(client->auth().signInWithPassword(lb::kTrainerEmail, "not the password"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->name, "AuthApiError");
  EXPECT_EQ(answer.error->status, 400);
  EXPECT_EQ(answer.error->message, "Invalid login credentials");
}

TEST_F(BackendIntegrationTest, ARefreshWhileARequestWaitsLeavesBothWorking) {
  auto client = signedInTrainer();
  // Neither call is awaited on its own, so the read and the refresh can be under way together.
  // runUntil turns the loop until both have settled, or gives up after ten seconds.
  auto reading = async::share(fetchRelationships(*client, lb::kTrainerId));
  auto refreshed = async::share(client->auth().refreshSession());
  ASSERT_TRUE(runUntil([&] { return reading.settled() && refreshed.settled(); }, 10s));
  EXPECT_TRUE(reading.result().ok());
  ASSERT_TRUE(refreshed.result().ok());
  // The next request goes out with the new token and is accepted.
  EXPECT_EQ(run(client->auth().bearerToken()), refreshed.result().data->accessToken);
  EXPECT_TRUE(run(fetchRelationships(*client, lb::kTrainerId)).ok());
}

TEST_F(BackendIntegrationTest, TableCallsReadWriteAndRefuseAsTheServerDecides) {
  std::string me;
  auto client = freshTrainer(&me);
  const std::string routineId = db::generateId();
  nlohmann::json routine = {{"id", routineId},
                            {"trainer_id", me},
                            {"client_id", nullptr},
                            {"name", "Upper body"},
                            {"is_active", false},
                            {"progression_type", nullptr},
                            {"created_at", "2024-01-01T00:00:00.000Z"},
                            {"updated_at", "2024-01-01T00:00:00.000Z"}};
  // upsertRows answers with an optional error, so an empty result means success. The single row is
  // wrapped in an array because the call takes a list.
  EXPECT_FALSE(run(upsertRows(*client, "routines", nlohmann::json::array({routine}))).has_value());

  nlohmann::json broken = routine;
  broken["name"] = nullptr;
  const auto refused = run(upsertRows(*client, "routines", nlohmann::json::array({broken})));
  ASSERT_TRUE(refused.has_value());
  // PostgreSQL's code for a null in a NOT NULL column, here the name.
  EXPECT_EQ(refused->code, "23502");

  nlohmann::json foreign = routine;
  // A new id makes this an insert of its own and not an update of the routine saved above, so the
  // other trainer's id is what gets it refused.
  foreign["id"] = db::generateId();
  foreign["trainer_id"] = lb::kTrainerId;
  const auto denied = run(upsertRows(*client, "routines", nlohmann::json::array({foreign})));
  ASSERT_TRUE(denied.has_value());
  // PostgreSQL's code for insufficient privilege, which a row-level security refusal also carries.
  EXPECT_EQ(denied->code, "42501");

  const auto trees = run(fetchRoutineTrees(*client, me));
  ASSERT_TRUE(trees.ok());
  // Exactly one tree: the accepted routine, with nothing left behind by the two refused writes.
  ASSERT_EQ(trees.data->size(), 1u);
  // No days were saved for this routine, yet the key must hold an array, so that callers can loop
  // over it without a null check.
  EXPECT_TRUE((*trees.data)[0]["routine_days"].is_array());

  EXPECT_FALSE(run(deleteRowById(*client, "routines", routineId)).has_value());
  EXPECT_TRUE(run(fetchRoutineTrees(*client, me)).data->empty());

  const auto missing = run(fetchProfile(*client, db::generateId()));
  ASSERT_FALSE(missing.ok());
  // PostgREST's code when a request for a single object does not match exactly one row.
  // fetchProfile passes it on as an error, while fetchProfileIfAny turns the same absence into a
  // successful JSON null.
  EXPECT_EQ(missing.error->code, "PGRST116");
  EXPECT_TRUE(run(fetchProfileIfAny(*client, db::generateId())).data->is_null());
}

TEST_F(BackendIntegrationTest, ThePullsReadsSeeTheDemoTrainersData) {
  auto client = signedInTrainer();
  const auto relationships = run(fetchRelationships(*client, lb::kTrainerId));
  ASSERT_TRUE(relationships.ok());
  std::vector<std::string> clients;
  for (const auto& row : *relationships.data)
    clients.push_back(row["client_id"]);
  ASSERT_GE(clients.size(), 10u);

  const auto profiles = run(fetchProfilesByIds(*client, clients));
  ASSERT_TRUE(profiles.ok());
  EXPECT_FALSE(profiles.data->empty());

  const auto trees = run(fetchRoutineTrees(*client, lb::kTrainerId));
  ASSERT_TRUE(trees.ok());
  // One exercise with sets is enough. It shows that the tree arrives nested through days and
  // exercises down to the sets, without tying the test to particular demo routines.
  bool sawSets = false;
  for (const auto& routine : *trees.data) {
    for (const auto& day : routine["routine_days"]) {
      for (const auto& exercise : day["exercises"]) {
        sawSets = sawSets || !exercise["exercise_sets"].empty();
      }
    }
  }
  EXPECT_TRUE(sawSets);

  const auto logs = run(fetchExerciseLogs(*client, clients));
  ASSERT_TRUE(logs.ok());
  EXPECT_FALSE(logs.data->empty());

  // Asks for a first page of five rows, with no starting id yet.
  SetLogPageRequest page{std::vector<std::string>(clients.begin(), clients.end()), std::nullopt,
                         std::nullopt, 5};
  const auto first = run(fetchSetLogPage(*client, page));
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first.data->size(), 5u);
  // The last id of a page is the cursor for the next one. The second page must begin strictly
  // above it, in text order, or the row at the boundary would be read twice.
  page.afterId = (*first.data)[4]["id"].get<std::string>();
  const auto second = run(fetchSetLogPage(*client, page));
  ASSERT_TRUE(second.ok());
  EXPECT_GT((*second.data)[0]["id"].get<std::string>(), *page.afterId);
}

TEST_F(BackendIntegrationTest, ProceduresAnswerOrRefuseWithTheirCodes) {
  auto client = signedInTrainer();
  EXPECT_FALSE(run(touchLastSeen(*client)).has_value());

  nlohmann::json changed;
  // Sends a single preference; the answer is the merged object, which must carry the new value.
  changed["email_weekly_summary"] = false;
  const auto merged = run(mergeNotificationPrefs(*client, changed));
  ASSERT_TRUE(merged.ok());
  ASSERT_TRUE(merged.data->is_object());
  EXPECT_EQ((*merged.data)["email_weekly_summary"], false);

  const auto unknown = run(inviteClient(*client, lb::uniqueEmail("nobody")));
  ASSERT_FALSE(unknown.ok());
  // Searches within the message because the code may stand inside longer text. This address has no
  // account, while the one below belongs to a client who already has an invitation or a link.
  EXPECT_NE(unknown.error->message->find("CLIENT_NOT_FOUND"), std::string::npos);

  const auto again = run(inviteClient(*client, lb::kClientEmail));
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error->message->find("CLIENT_ALREADY_INVITED"), std::string::npos);

  EXPECT_FALSE(*run(ownsActiveGym(*client, lb::kTrainerId)).data);
}

TEST_F(BackendIntegrationTest, LinkInvitesAreCreatedSentAndThrottled) {
  // Deliveries are a setting of the whole server, which another test may have changed.
  ASSERT_EQ(
      lb::BackendClient().control("POST", "/_kovra/invite-delivery", {{"mode", "dry-run"}}).status,
      200);
  auto client = freshTrainer();
  const auto link = run(createProfessionalInvite(*client, lb::uniqueEmail("invitee"), "training"));
  ASSERT_TRUE(link.ok());
  EXPECT_FALSE(link.data->token.empty());
  EXPECT_FALSE(link.data->expiresAt.empty());

  const auto sent = run(sendProfessionalInvite(*client, link.data->inviteId, "it-IT"));
  ASSERT_TRUE(sent.ok());
  // Follows from the mode set at the start of the test: the send succeeds but reports a dry run.
  EXPECT_EQ(sent.data->delivery, InviteDelivery::DryRun);

  // Sending is off on this server, so the last send is arranged.
  adminSql("UPDATE professional_invites SET sent_at = now(), send_count = 1 WHERE id = $1",
           {link.data->inviteId});
  const auto throttled = run(sendProfessionalInvite(*client, link.data->inviteId, "it"));
  ASSERT_FALSE(throttled.ok());
  EXPECT_EQ(throttled.error->code, InviteErrorCode::SendThrottled);
  // The last send was just stamped with now(), so some of the wait must remain, and never more
  // than the full 300 seconds.
  ASSERT_TRUE(throttled.error->retryAfterSeconds.has_value());
  EXPECT_GT(*throttled.error->retryAfterSeconds, 0);
  EXPECT_LE(*throttled.error->retryAfterSeconds, 300);

  const auto open = run(fetchOpenInvites(*client));
  ASSERT_TRUE(open.ok());
  // The account is new to this test, so the one link made above is the only invite; the refused
  // send added none.
  EXPECT_EQ(open.data->size(), 1u);
  const auto deleted = run(deleteProfessionalInvite(*client, link.data->inviteId));
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(*deleted.data, link.data->inviteId);
  const auto gone = run(sendProfessionalInvite(*client, link.data->inviteId, "it"));
  // With the invite deleted, the answer changes from throttled to not found, although the last
  // send is still recent.
  EXPECT_EQ(gone.error->code, InviteErrorCode::InviteNotFound);
}

TEST_F(BackendIntegrationTest, AvatarsUploadReadPubliclyAndGo) {
  std::string me;
  auto client = freshTrainer(&me);
  // The path starts with the account's own id, which keeps the file apart from those of other
  // users.
  const std::string path = me + "/avatar.png";
  const std::string bytes = "\x89PNG\r\n\x1a\nnot really a picture";
  ASSERT_TRUE(run(client->storage().upload("avatars", path, bytes, "image/png", true)).ok());
  // Same path again with the last argument true, so the second upload replaces the first. The
  // added "!" tells the two apart when the file is read back.
  ASSERT_TRUE(run(client->storage().upload("avatars", path, bytes + "!", "image/png", true)).ok());
  const std::string url = client->storage().publicUrl("avatars", path);
  // The test library's client, not the BackendClient under test, which the unqualified name would
  // mean in this namespace. It has not signed in, so a 200 shows that the address is readable
  // without a session.
  lb::BackendClient anonymous;
  const auto fetched = anonymous.request("GET", url);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, bytes + "!");
  // Only the .png was uploaded. Naming the other two as well shows that removing absent files is
  // not an error, so a caller need not know which format was stored.
  EXPECT_TRUE(run(client->storage().remove(
                      "avatars", {me + "/avatar.png", me + "/avatar.jpg", me + "/avatar.webp"}))
                  .ok());
  EXPECT_EQ(anonymous.request("GET", url).status, 404);
}

TEST_F(BackendIntegrationTest, ABroadcastReachesTheTrainersChannel) {
  auto client = signedInTrainer();
  ASSERT_NE(client->realtime(), nullptr);
  auto channel = client->realtime()->channel(std::string("user:") + lb::kTrainerId);
  std::optional<ChannelStatus> status;
  std::vector<nlohmann::json> received;
  // The handler is attached before subscribing, so that no message can arrive without one.
  channel->onBroadcast("notification",
                       [&](const nlohmann::json& payload) { received.push_back(payload); });
  channel->subscribe([&](ChannelStatus s, const std::optional<std::string>&) { status = s; });
  // Waits for any status, not just Subscribed, so a refused subscription fails the next check at
  // once and does not use up the ten seconds.
  ASSERT_TRUE(runUntil([&] { return status.has_value(); }, 10s));
  ASSERT_EQ(status, ChannelStatus::Subscribed);

  // Runs only once the channel is subscribed, since an earlier broadcast could be missed. The test
  // sends no message itself: inserting the row must be enough to cause one.
  adminSql(
      "INSERT INTO notifications (profile_id, type, data) VALUES ($1, 'client_inactive', "
      "'{\"client_name\":\"Test\"}'::jsonb)",
      {lb::kTrainerId});
  ASSERT_TRUE(runUntil([&] { return !received.empty(); }, 10s));
  EXPECT_EQ(received[0]["type"], "client_inactive");
  EXPECT_EQ(received[0]["data"]["client_name"], "Test");
  // Both callbacks capture locals by reference, and those locals are destroyed before the client.
  // The channel is removed while they still exist.
  client->realtime()->removeChannel(channel);
}

TEST_F(BackendIntegrationTest, AStructureSaveReplacesTheRoutinesDaysOnTheServer) {
  std::string me;
  auto client = freshTrainer(&me);
  ConnectivitySource online;
  try {
    // The id is freshly generated and was never upserted, so the save must throw. If it returns,
    // FAIL ends the test here.
    run(saveRoutineStructure(*client, online, db::generateId(), StructurePatch{"Ghost"}, {}));
    FAIL() << "an unknown routine must not save";
  } catch (const StructureSaveError& e) {
    EXPECT_STREQ(e.what(), "ROUTINE_NOT_SYNCED");
  }

  const std::string routineId = db::generateId();
  nlohmann::json routine = {{"id", routineId},
                            {"trainer_id", me},
                            {"client_id", nullptr},
                            {"name", "Draft"},
                            {"is_active", false},
                            {"created_at", "2024-01-01T00:00:00.000Z"},
                            {"updated_at", "2024-01-01T00:00:00.000Z"}};
  // The routine row has to be on the server first; without it the save below would be refused like
  // the one above.
  ASSERT_FALSE(run(upsertRows(*client, "routines", nlohmann::json::array({routine}))).has_value());

  routines::ExerciseSet warmup;
  warmup.id = db::generateId();
  warmup.reps = "12";
  warmup.setType = routines::SetType::Warmup;
  // Starts as a copy of the warmup, so the id must be replaced as well, or both sets would claim
  // the same row.
  routines::ExerciseSet working = warmup;
  working.id = db::generateId();
  working.reps = "8-10";
  working.setType = routines::SetType::Working;
  working.weight = "60 kg";
  StructureDay day{db::generateId(),
                   "",
                   3,
                   {{db::generateId(), "Squat", std::nullopt, std::nullopt, {warmup, working}}}};
  const auto flags = run(saveRoutineStructure(
      *client, online, routineId,
      StructurePatch{"Legs", std::nullopt, false, std::string("strength")}, {day}));
  EXPECT_TRUE(flags.empty());

  const auto trees = run(fetchRoutineTrees(*client, me));
  ASSERT_TRUE(trees.ok());
  const auto& saved = (*trees.data)[0];
  // "Draft" was upserted, so "Legs" shows that the patch reached the routine row along with its
  // days.
  EXPECT_EQ(saved["name"], "Legs");
  EXPECT_EQ(saved["progression_type"], "strength");
  ASSERT_EQ(saved["routine_days"].size(), 1u);
  EXPECT_EQ(saved["routine_days"][0]["weekday"], 3);
  const auto& exercise = saved["routine_days"][0]["exercises"][0];
  // The saved exercise was given no set count or reps of its own. Both follow from its set list:
  // two sets, with the warmup counted, and the reps "8-10" of the working set, not the "12" of the
  // warmup that comes first.
  EXPECT_EQ(exercise["sets"], 2);
  EXPECT_EQ(exercise["reps"], "8-10");
  ASSERT_EQ(exercise["exercise_sets"].size(), 2u);
}

}  // namespace
}  // namespace kovra::backend
