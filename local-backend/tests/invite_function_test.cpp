/*
 * Checks sending an invitation by its id: delivery, throttling, the send limit, refusals and dry
 * runs. The delivery mode is state of the server shared by all clients, so the fixture switches it
 * to "send" before each test and back to "dry-run" afterwards. Each test creates its own invites,
 * because sending, claiming or expiring one changes how the next send is answered.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

constexpr const char* kFunction = "/functions/v1/send-professional-invite";

class LocalBackendInviteFunction : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(client.control("POST", "/_kovra/invite-delivery", {{"mode", "send"}}).status, 200);
  }
  void TearDown() override {
    client.control("POST", "/_kovra/invite-delivery", {{"mode", "dry-run"}});
  }

  // Creates a training invite for a new address and returns its id. It uses EXPECT_ because
  // gtest's ASSERT_ macros return without a value, which a function returning a string cannot do.
  std::string newInvite() {
    const Reply created = client.post(
        "/rest/v1/rpc/create_professional_invite",
        {{"p_email", uniqueEmail("invitee")}, {"p_service_type", "training"}}, trainer.accessToken);
    EXPECT_EQ(created.status, 200) << created.body;
    return created.json()[0]["invite_id"];
  }

  Reply send(const std::string& inviteId, const std::string& token) {
    return client.post(kFunction, {{"inviteId", inviteId}, {"locale", "es"}}, token);
  }

  BackendClient client;
  // Must stay below `client`, which its initialiser calls.
  Session trainer = client.signIn(kTrainerEmail);
};

TEST_F(LocalBackendInviteFunction, SendingCountsTheSendAndMasksTheRecipient) {
  const std::string invite = newInvite();
  const Reply sent = send(invite, trainer.accessToken);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.json()["delivery"], "resend");
  const std::string masked = sent.json()["recipientMasked"];
  EXPECT_NE(masked.find("***@test.kovra.test"), std::string::npos) << masked;
  const Reply row =
      client.get("/rest/v1/professional_invites?select=send_count,sent_at&id=eq." + invite,
                 trainer.accessToken);
  EXPECT_EQ(row.json()[0]["send_count"], 1);
  EXPECT_TRUE(row.json()[0]["sent_at"].is_string());
}

TEST_F(LocalBackendInviteFunction, ThrottlingAnswersCarryRetryAfter) {
  const std::string invite = newInvite();
  ASSERT_EQ(send(invite, trainer.accessToken).status, 200);
  // Sent straight after a successful send, so it falls inside the waiting time, which may be at
  // most 300 seconds.
  const Reply throttled = send(invite, trainer.accessToken);
  EXPECT_EQ(throttled.status, 429);
  ASSERT_TRUE(throttled.header("retry-after")) << throttled.body;
  const int wait = std::stoi(*throttled.header("retry-after"));
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 300);
  // Tells this temporary refusal from the final limit, since both answer 429.
  EXPECT_NE(throttled.json()["reason"], "INVITE_SEND_LIMIT");
  EXPECT_EQ(throttled.json()["retryAfterSeconds"], wait);
}

TEST_F(LocalBackendInviteFunction, AnInviteSentFiveTimesAnswersTheSendLimit) {
  const std::string invite = newInvite();
  // Setting the last send a day back takes it well past the waiting time, so the count of 5 is
  // what remains to cause the 429.
  adminSql(
      "UPDATE public.professional_invites SET send_count = 5, sent_at = now() - interval '1 day' "
      "WHERE id = $1",
      {invite});
  const Reply reply = send(invite, trainer.accessToken);
  EXPECT_EQ(reply.status, 429);
  EXPECT_EQ(reply.json()["reason"], "INVITE_SEND_LIMIT");
}

TEST_F(LocalBackendInviteFunction, UnknownUsedAndExpiredInvitesAndMissingSessionsGetTheirStatus) {
  const std::string used = newInvite();
  adminSql("UPDATE public.professional_invites SET claimed_at = now() WHERE id = $1", {used});
  const std::string expired = newInvite();
  adminSql(
      "UPDATE public.professional_invites SET expires_at = now() - interval '1 minute' WHERE id = "
      "$1",
      {expired});
  const Session other = client.signIn(kOtherTrainerEmail);
  struct Case {
    const char* label;
    std::string invite;
    std::string token;
    int status;
  };
  // An invite of another trainer answers 404 and not 403, so the reply does not reveal that it
  // exists. The cases that are not about the invite's own state use fresh ones, so that no other
  // refusal applies.
  const std::vector<Case> cases = {
      {"another trainer's invite", newInvite(), other.accessToken, 404},
      {"used", used, trainer.accessToken, 409},
      {"expired", expired, trainer.accessToken, 410},
      {"no session", newInvite(), "", 401},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(send(testCase.invite, testCase.token).status, testCase.status) << testCase.label;
  }
  // The body has no inviteId, which is a malformed request and not an unknown invite.
  EXPECT_EQ(client.post(kFunction, {{"locale", "en"}}, trainer.accessToken).status, 400);
}

TEST_F(LocalBackendInviteFunction, DryRunAnswersWithTheLinkAndSendsNothing) {
  ASSERT_EQ(client.control("POST", "/_kovra/invite-delivery", {{"mode", "dry-run"}}).status, 200);
  const std::string invite = newInvite();
  const Reply reply = send(invite, trainer.accessToken);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["delivery"], "dry-run");
  EXPECT_NE(reply.json()["url"].get<std::string>().find("/invite/"), std::string::npos);
  // In "send" mode an immediate repeat is throttled; a 200 here shows that a dry run does not
  // start the waiting time.
  EXPECT_EQ(send(invite, trainer.accessToken).status, 200);
}

}  // namespace
}  // namespace kovra::localbackend::testing
