/*
 * Runs the invitation calls against a scripted transport and checks the typed results they build
 * from raw HTTP answers. A case first registers an answer for a method and path on http_, then
 * runs one call to completion through client_, then inspects its data or its error. Some cases
 * also read the last recorded request to check what was sent. The answer has to be registered
 * before the call, and requests.back() means the most recent call, so the order of steps inside a
 * case matters.
 */
#include "backend/api/invites_api.h"

#include <gtest/gtest.h>

#include "backend/api/fake_backend_test.h"

namespace kovra::backend {
namespace {

using testing::FakeTransport;

using InvitesApiTest = testing::FakeBackendTest;

TEST_F(InvitesApiTest, ALinkAnswerMayBeARowOrAnObjectButNeedsEveryField) {
  const std::string row =
      R"({"invite_id":"i1","token":"t","url":"https://x/i/t","expires_at":"2025-01-01T00:00:00Z"})";
  // The same row is served once inside an array and once bare, and both must give the same link.
  for (const std::string& body : {"[" + row + "]", row}) {
    http_->on("POST", "/rest/v1/rpc/create_professional_invite", FakeTransport::json(200, body));
    const auto link = run(createProfessionalInvite(*client_, "ana@example.com", "training"));
    ASSERT_TRUE(link.ok()) << body;
    EXPECT_EQ(link.data->expiresAt, "2025-01-01T00:00:00Z");
  }
  // These bodies arrive with status 200, so the failure has to come from their shape: a missing
  // expires_at, a numeric one, no row, plain text and null.
  for (const char* body :
       {R"([{"invite_id":"i1","token":"t","url":"u"}])",
        R"([{"invite_id":"i1","token":"t","url":"u","expires_at":7}])", "[]", "\"text\"", "null"}) {
    http_->on("POST", "/rest/v1/rpc/create_professional_invite", FakeTransport::json(200, body));
    const auto link = run(createProfessionalInvite(*client_, "ana@example.com", "training"));
    ASSERT_FALSE(link.ok()) << body;
    EXPECT_EQ(link.error->code, InviteErrorCode::Unknown) << body;
  }
  // The last request belongs to the "null" body. The arguments don't vary between rounds, so
  // checking one request is enough.
  const auto args = nlohmann::json::parse(*http_->requests.back().body);
  EXPECT_EQ(args, (nlohmann::json{{"p_email", "ana@example.com"}, {"p_service_type", "training"}}));
}

TEST_F(InvitesApiTest, ProcedureRefusalsAreClassified) {
  // The status is a plain 400, so the refusal has to be recognised from the body. The wait of 120
  // appears there only as part of the hint's sentence.
  http_->on(
      "POST", "/rest/v1/rpc/resend_invitation",
      FakeTransport::json(
          400, R"({"code":"PT429","message":"RESEND_TOO_SOON","hint":"Retry after 120 seconds"})"));
  const auto resent = run(resendInvitation(*client_, "rel-1"));
  ASSERT_FALSE(resent.ok());
  EXPECT_EQ(resent.error->code, InviteErrorCode::ResendTooSoon);
  EXPECT_EQ(resent.error->retryAfterSeconds, 120);

  // No HTTP answer arrives at all here, which must be told apart from a refusal by the server.
  http_->failWithoutAnswer("POST", "/rest/v1/rpc/delete_professional_invite");
  const auto deleted = run(deleteProfessionalInvite(*client_, "i1"));
  EXPECT_EQ(deleted.error->code, InviteErrorCode::Network);
}

TEST_F(InvitesApiTest, SendAnswersMapToCodesAndWaits) {
  struct Case {
    int status;
    std::string body;
    HttpHeaders headers;
    InviteErrorCode code;
    // Empty when the error should carry no waiting time.
    std::optional<double> wait;
  };
  // Waits are whole seconds rounded up: a header of 12.2 gives 13 and a body value of 7.5 gives 8,
  // which also shows that the body wins over the header's 60. A header of 0 or "soon" gives no
  // wait. INVITE_SEND_LIMIT has none either, although body and header both say 30. The two rows
  // with status 200 fail because the delivery is unknown or the answer is no object.
  const std::vector<Case> cases = {
      {429, "", {{"Retry-After", "12.2"}}, InviteErrorCode::SendThrottled, 13},
      {429, "", {{"Retry-After", "0"}}, InviteErrorCode::SendThrottled, std::nullopt},
      {429, "not json", {{"Retry-After", "soon"}}, InviteErrorCode::SendThrottled, std::nullopt},
      {429,
       R"({"retryAfterSeconds":7.5})",
       {{"Retry-After", "60"}},
       InviteErrorCode::SendThrottled,
       8},
      {429,
       R"({"reason":"INVITE_SEND_LIMIT","retryAfterSeconds":30})",
       {{"Retry-After", "30"}},
       InviteErrorCode::InviteSendLimit,
       std::nullopt},
      {401, "{}", {}, InviteErrorCode::NotAuthenticated, std::nullopt},
      {404, "{}", {}, InviteErrorCode::InviteNotFound, std::nullopt},
      {409, "{}", {}, InviteErrorCode::InviteAlreadyUsed, std::nullopt},
      {410, "{}", {}, InviteErrorCode::InviteExpired, std::nullopt},
      {500, "{}", {}, InviteErrorCode::Unknown, std::nullopt},
      {200, R"({"delivery":"carrier-pigeon"})", {}, InviteErrorCode::Unknown, std::nullopt},
      {200, "[1]", {}, InviteErrorCode::Unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    // The same route is registered again in each round, so the newest answer has to replace the
    // one before.
    http_->on("POST", "/functions/v1/send-professional-invite",
              FakeTransport::json(c.status, c.body, c.headers));
    const auto sent = run(sendProfessionalInvite(*client_, "i1", "es-AR"));
    ASSERT_FALSE(sent.ok()) << c.status << " " << c.body;
    EXPECT_EQ(sent.error->code, c.code) << c.status << " " << c.body;
    EXPECT_EQ(sent.error->retryAfterSeconds, c.wait) << c.status << " " << c.body;
  }
  // The locale given was "es-AR", and the request carries it reduced to "es".
  EXPECT_EQ(nlohmann::json::parse(*http_->requests.back().body),
            (nlohmann::json{{"inviteId", "i1"}, {"locale", "es"}}));

  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(200, R"({"delivery":"dry-run","url":"https://x/i/t"})"));
  const auto dryRun = run(sendProfessionalInvite(*client_, "i1", "fr"));
  ASSERT_TRUE(dryRun.ok());
  EXPECT_EQ(dryRun.data->delivery, InviteDelivery::DryRun);
  EXPECT_EQ(dryRun.data->url, "https://x/i/t");
  // "fr" has no supported form, so the key is left out altogether instead of being sent as null or
  // as given.
  EXPECT_FALSE(nlohmann::json::parse(*http_->requests.back().body).contains("locale"));
}

TEST_F(InvitesApiTest, InviteLocaleKeepsOnlyTheThreeLanguages) {
  // The region is dropped after a hyphen or an underscore, and case is ignored: "IT_it" becomes
  // "it".
  EXPECT_EQ(inviteLocale("es-AR"), "es");
  EXPECT_EQ(inviteLocale("IT_it"), "it");
  EXPECT_EQ(inviteLocale("en"), "en");
  EXPECT_EQ(inviteLocale("fr"), std::nullopt);
  EXPECT_EQ(inviteLocale(""), std::nullopt);
}

TEST_F(InvitesApiTest, CancellingAnAcceptedInvitationReportsItNoLongerPending) {
  // An empty list means the delete matched no row. The call still succeeds, with false as its
  // data.
  http_->on("DELETE", "/rest/v1/professional_clients", FakeTransport::json(200, "[]"));
  const auto cancelled = run(cancelInvitation(*client_, "rel-1", "trainer-1"));
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(*cancelled.data);
  // The status filter is part of the delete itself, so an invitation accepted in the meantime is
  // not removed. Selecting the id makes the answer list the deleted rows, which is how an empty
  // result can be noticed.
  EXPECT_EQ(http_->requests.back().url,
            "http://backend/rest/v1/professional_clients?select=id&id=eq.rel-1&status=eq.pending&"
            "professional_id=eq.trainer-1");
}

TEST_F(InvitesApiTest, DirectInvitationWithoutARowIsAnError) {
  http_->on("POST", "/rest/v1/rpc/invite_client", FakeTransport::json(200, "[]"));
  const auto invited = run(inviteClient(*client_, "ana@example.com"));
  ASSERT_FALSE(invited.ok());
  EXPECT_EQ(invited.error->message, "invite_client returned no row");
}

TEST_F(InvitesApiTest, DirectInvitationNeedsEveryIdOfItsRow) {
  // In turn: relation_id missing, relation_id empty, client_id a number, and a bare object without
  // client_email. An empty string counts as missing, and the message differs from the one for no
  // row at all.
  for (const char* body :
       {R"([{"client_id":"c1","client_email":"ana@example.com"}])",
        R"([{"relation_id":"","client_id":"c1","client_email":"ana@example.com"}])",
        R"([{"relation_id":"r1","client_id":7,"client_email":"ana@example.com"}])",
        R"({"relation_id":"r1","client_id":"c1"})"}) {
    http_->on("POST", "/rest/v1/rpc/invite_client", FakeTransport::json(200, body));
    const auto invited = run(inviteClient(*client_, "ana@example.com"));
    ASSERT_FALSE(invited.ok()) << body;
    EXPECT_EQ(invited.error->message, "invite_client returned an incomplete row") << body;
  }
  http_->on(
      "POST", "/rest/v1/rpc/invite_client",
      FakeTransport::json(
          200, R"([{"relation_id":"r1","client_id":"c1","client_email":"ana@example.com"}])"));
  const auto invited = run(inviteClient(*client_, "ana@example.com"));
  ASSERT_TRUE(invited.ok());
  EXPECT_EQ(invited.data->relationId, "r1");
  EXPECT_EQ(invited.data->clientId, "c1");
}

}  // namespace
}  // namespace kovra::backend
