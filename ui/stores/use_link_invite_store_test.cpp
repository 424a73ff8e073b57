/*
 * Drives the invite store through a fake HTTP transport and a clock the tests move by hand. Canned
 * answers, some with a delay, let a test hold one call in flight while it makes others, and then
 * check the returned result and the state separately. The cases cover row checking, cooldowns, the
 * busy rule, removal of entries, and the merging of a list answer with changes made while it was
 * under way.
 */
#include "ui/stores/use_link_invite_store.h"

#include <gtest/gtest.h>

#include "base/async/detached.h"
#include "base/time/iso8601.h"
#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using backend::InviteErrorCode;
using backend::testing::FakeTransport;
using nlohmann::json;

// A complete, valid row. Tests for bad input take one and spoil a single field, so a rejected row
// has one cause.
json inviteRow(const std::string& id, const std::string& email, int sendCount = 0,
               json sentAt = nullptr) {
  return {{"id", id},
          {"email", email},
          {"service_type", "training"},
          {"created_at", "2026-01-01T00:00:00Z"},
          {"expires_at", "2099-01-15T00:00:00Z"},
          {"sent_at", sentAt},
          {"send_count", sendCount}};
}

// The expiry differs from the one in inviteRow, so a test can tell which of the two answers an
// entry took it from.
json linkAnswer(const std::string& id) {
  return json::array({{{"invite_id", id},
                       {"token", "tok-" + id},
                       {"url", "https://kovra.test/invite/tok-" + id},
                       {"expires_at", "2099-02-01T00:00:00Z"}}});
}

class LinkInviteStoreTest : public testing::StoreTest {
 protected:
  useLinkInviteStore& store() { return stores_->linkInvites; }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& invite : stores_->linkInvites.state().openInvites)
      out.push_back(invite.id);
    return out;
  }
  // Matches by part of the URL, so query strings do not matter.
  std::size_t requestsTo(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : http_->requests)
      count += request.url.find(path) != std::string::npos ? 1 : 0;
    return count;
  }
  // Runs the loop until the shared promise settles. Tests with a delayed answer advance the clock
  // past the delay first.
  template <class T>
  T finish(const async::Promise<T>& promise) {
    while (!promise.settled())
      clock_.runOnce(true);
    return promise.result();
  }
  // Reads the test clock. The exact cooldown comparisons rely on it standing still between the
  // action and the check.
  std::int64_t nowMs() const { return clock_.wallNow().time_since_epoch().count(); }
};

TEST_F(LinkInviteStoreTest, ListRowsOfTheWrongShapeAreLeftOut) {
  // Two good rows, the second already sent twice, followed by four bad ones: an unlisted service
  // type, a count given as text, a numeric sent_at and a missing expiry.
  json rows = json::array(
      {inviteRow("i-1", "a@x.test"), inviteRow("i-2", "b@x.test", 2, "2026-01-02T00:00:00Z")});
  auto bad = inviteRow("i-3", "c@x.test");
  bad["service_type"] = "yoga";
  rows.push_back(bad);
  bad = inviteRow("i-4", "d@x.test");
  bad["send_count"] = "1";
  rows.push_back(bad);
  bad = inviteRow("i-5", "e@x.test");
  bad["sent_at"] = 5;
  rows.push_back(bad);
  bad = inviteRow("i-6", "f@x.test");
  bad.erase("expires_at");
  rows.push_back(bad);
  const auto invites = openInvitesOf(rows);
  ASSERT_EQ(invites.size(), 2u);
  EXPECT_EQ(invites[1].sentAt, "2026-01-02T00:00:00Z");
  EXPECT_EQ(invites[1].sendCount, 2);
}

TEST_F(LinkInviteStoreTest, CreatingSendsTheAddressLowerCasedAndPutsTheInviteFirst) {
  http_->on("GET", "/rest/v1/professional_invites",
            FakeTransport::json(200, json::array({inviteRow("i-1", "old@x.test")}).dump()));
  http_->on("POST", "/rest/v1/rpc/create_professional_invite",
            FakeTransport::json(200, linkAnswer("i-9").dump()));
  run(store().loadOpenInvites());
  // Spaces and capitals in the input show that both the request and the new entry use the
  // normalised address.
  const auto result = run(store().createInvite("  New.Person@X.Test "));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(json::parse(*http_->requests.back().body)["p_email"], "new.person@x.test");
  EXPECT_EQ(ids(), (std::vector<std::string>{"i-9", "i-1"}));
  EXPECT_EQ(store().state().openInvites[0].email, "new.person@x.test");
  EXPECT_EQ(store().state().openInvites[0].sendCount, 0);
  EXPECT_EQ(store().state().links.at("i-9"), "https://kovra.test/invite/tok-i-9");
  // Creating a link sends no e-mail, so no waiting time starts.
  EXPECT_FALSE(result.cooldownUntil);
}

TEST_F(LinkInviteStoreTest, OfflineNothingIsSentAndEveryActionFailsWithTheNetworkCode) {
  // Offline the transport must stay untouched. The ids used below were never loaded, which does
  // not matter because the actions do not look for an entry before calling.
  connectivity_.setOnline(false);
  const auto created = run(store().createInvite("a@x.test"));
  const auto sent = run(store().sendEmail("i-1"));
  const auto resent = run(store().resendRelation("r-1"));
  run(store().loadOpenInvites());
  for (const auto& result : {created, sent, resent}) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, InviteErrorCode::Network);
    EXPECT_EQ(result.message.key, "invites.errors.network");
  }
  EXPECT_TRUE(store().state().loadFailed);
  EXPECT_TRUE(http_->requests.empty());
}

TEST_F(LinkInviteStoreTest, ASentEmailCountsAndCoolsDownADryRunDoesNeither) {
  // The count starts at 1, so an unchanged 1 after the dry run and a 2 after the real send can be
  // told apart.
  http_->on("GET", "/rest/v1/professional_invites",
            FakeTransport::json(200, json::array({inviteRow("i-1", "a@x.test", 1)}).dump()));
  run(store().loadOpenInvites());

  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(200, R"({"delivery":"dry-run","url":"https://kovra.test/i/1"})"));
  auto result = run(store().sendEmail("i-1"));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.message.key, "invites.sentDryRun");
  EXPECT_EQ(store().state().links.at("i-1"), "https://kovra.test/i/1");
  EXPECT_EQ(store().state().openInvites[0].sendCount, 1);
  // The link was stored, yet no cooldown began, so a real send may follow at once.
  EXPECT_FALSE(store().state().cooldownUntil.contains("i-1"));

  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(200, R"({"delivery":"resend","recipientMasked":"a***@x.test"})"));
  result = run(store().sendEmail("i-1"));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.message, (i18n::Message{"invites.sent", {{"recipient", "a***@x.test"}}}));
  EXPECT_EQ(store().state().openInvites[0].sendCount, 2);
  EXPECT_TRUE(store().state().openInvites[0].sentAt);
  // 300 seconds in milliseconds, counted from the time of the answer.
  EXPECT_EQ(store().state().cooldownUntil.at("i-1"), nowMs() + 300'000);
  EXPECT_EQ(json::parse(*http_->requests.back().body)["locale"], "en");
}

TEST_F(LinkInviteStoreTest, AThrottledSendStartsTheServersCooldownThoughItFailed) {
  // No list was loaded, so i-1 has no entry; the cooldown is still kept under its id.
  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(429, R"({"reason":"SEND_THROTTLED"})", {{"Retry-After", "90"}}));
  const auto result = run(store().sendEmail("i-1"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.code, InviteErrorCode::SendThrottled);
  // The message gives 90 seconds as whole minutes, rounded up to 2, while the state below keeps
  // the exact 90000 ms.
  EXPECT_EQ(result.message, (i18n::Message{"invites.errors.sendCooldownIn", {{"time", "2 min"}}}));
  EXPECT_EQ(store().state().cooldownUntil.at("i-1"), nowMs() + 90'000);
  EXPECT_TRUE(store().state().busy.empty());

  // The same Retry-After comes with the send-limit reason, and this time it must not start a
  // cooldown.
  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(429, R"({"reason":"INVITE_SEND_LIMIT"})", {{"Retry-After", "90"}}));
  const auto limit = run(store().sendEmail("i-2"));
  EXPECT_EQ(limit.code, InviteErrorCode::InviteSendLimit);
  EXPECT_EQ(limit.message.key, "invites.errors.sendLimit");
  EXPECT_FALSE(store().state().cooldownUntil.contains("i-2"));
}

TEST_F(LinkInviteStoreTest, ASecondPressOnABusyRowFailsAtOnceWithoutACall) {
  // The delay of 500 ms keeps the first call in flight while the second is made.
  http_->on(
      "POST", "/rest/v1/rpc/resend_invitation",
      FakeTransport::json(200, R"([{"relation_id":"r-1","invited_at":"2026-03-01T10:00:00Z"}])"),
      std::chrono::milliseconds(500));
  // Sharing the task starts it, so the id is already busy on the next line, before time has moved.
  auto first = async::share(store().resendRelation("r-1"));
  EXPECT_TRUE(store().state().busy.contains("r-1"));
  const auto second = run(store().resendRelation("r-1"));
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.code, InviteErrorCode::Unknown);
  EXPECT_EQ(second.message.key, "invites.errors.generic");
  EXPECT_FALSE(second.cooldownUntil);
  // One request in total proves that the refused press did not reach the transport.
  EXPECT_EQ(requestsTo("resend_invitation"), 1u);

  clock_.advance(std::chrono::milliseconds(500));
  const auto done = finish(first);
  ASSERT_TRUE(done.ok);
  EXPECT_EQ(done.message.key, "invites.resent");
  // The expected end is the server's invitation time plus a day, not the time of the test clock.
  const auto invitedAt = timefmt::parseIso8601("2026-03-01T10:00:00Z")->time_since_epoch().count();
  EXPECT_EQ(store().state().cooldownUntil.at("r-1"), invitedAt + 86'400'000);
  EXPECT_FALSE(store().state().busy.contains("r-1"));
}

TEST_F(LinkInviteStoreTest, ARelationResentTooSoonWaitsWhatTheServerSaysOrADay) {
  // The waiting time stands in the hint text of the body: 120 seconds give "2 min" in the message
  // and 120000 ms in the state.
  http_->on(
      "POST", "/rest/v1/rpc/resend_invitation",
      FakeTransport::json(
          429, R"({"code":"PT429","message":"RESEND_TOO_SOON","hint":"Retry after 120 seconds"})"));
  auto result = run(store().resendRelation("r-1"));
  EXPECT_EQ(result.message, (i18n::Message{"invites.errors.resendTooSoonIn", {{"time", "2 min"}}}));
  EXPECT_EQ(store().state().cooldownUntil.at("r-1"), nowMs() + 120'000);

  // Without a hint the message names no time, and the cooldown falls back to a full day from now.
  http_->on("POST", "/rest/v1/rpc/resend_invitation",
            FakeTransport::json(429, R"({"code":"PT429","message":"RESEND_TOO_SOON"})"));
  result = run(store().resendRelation("r-2"));
  EXPECT_EQ(result.message.key, "invites.errors.resendTooSoon");
  EXPECT_EQ(store().state().cooldownUntil.at("r-2"), nowMs() + 86'400'000);
}

TEST_F(LinkInviteStoreTest, AnExpiredInviteRenewedUnderANewIdMovesToTheTop) {
  // i-2 starts second in the list with three sends, so that both the move to the head and the
  // count going back to 0 show.
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(
          200,
          json::array({inviteRow("i-1", "a@x.test"), inviteRow("i-2", "b@x.test", 3)}).dump()));
  http_->on("POST", "/rest/v1/rpc/create_professional_invite",
            FakeTransport::json(200, linkAnswer("i-7").dump()));
  run(store().loadOpenInvites());
  const auto result = run(store().getLink("i-2", "b@x.test"));
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(ids(), (std::vector<std::string>{"i-7", "i-1"}));
  EXPECT_EQ(store().state().openInvites[0].email, "b@x.test");
  EXPECT_EQ(store().state().openInvites[0].sendCount, 0);
  EXPECT_EQ(store().state().openInvites[0].expiresAt, "2099-02-01T00:00:00Z");
}

TEST_F(LinkInviteStoreTest, GoneAnswersRemoveTheEntryOtherFailuresKeepIt) {
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(
          200, json::array({inviteRow("i-1", "a@x.test"), inviteRow("i-2", "b@x.test")}).dump()));
  run(store().loadOpenInvites());
  // A server error says nothing about whether the invite still exists, so the entry must stay.
  http_->on("POST", "/rest/v1/rpc/delete_professional_invite",
            FakeTransport::json(500, R"({"code":"XX000","message":"boom"})"));
  EXPECT_FALSE(run(store().deleteInvite("i-1")).ok);
  EXPECT_EQ(ids().size(), 2u);
  // This refusal means the invite is no longer open. The action still reports a failure, but the
  // entry goes.
  http_->on("POST", "/rest/v1/rpc/delete_professional_invite",
            FakeTransport::json(400, R"({"code":"P0001","message":"INVITE_ALREADY_USED"})"));
  const auto used = run(store().deleteInvite("i-1"));
  EXPECT_EQ(used.code, InviteErrorCode::InviteAlreadyUsed);
  EXPECT_EQ(ids(), (std::vector<std::string>{"i-2"}));

  // The answer keeps the id, so the entry is changed in place with the normalised address.
  http_->on("POST", "/rest/v1/rpc/update_professional_invite_email",
            FakeTransport::json(200, linkAnswer("i-2").dump()));
  const auto moved = run(store().updateInviteEmail("i-2", " B.New@X.test"));
  ASSERT_TRUE(moved.ok);
  EXPECT_EQ(json::parse(*http_->requests.back().body)["p_email"], "b.new@x.test");
  EXPECT_EQ(store().state().openInvites[0].email, "b.new@x.test");
}

TEST_F(LinkInviteStoreTest, ChangesMadeWhileTheListLoadsSurviveItsAnswer) {
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(
          200, json::array({inviteRow("i-1", "a@x.test"), inviteRow("i-2", "b@x.test")}).dump()));
  // The first load fills the list, so the later deletion and send have entries to work on.
  run(store().loadOpenInvites());
  // The server still lists i-1 and does not yet know of i-9.
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(
          200, json::array({inviteRow("i-1", "a@x.test"), inviteRow("i-2", "b@x.test")}).dump()),
      std::chrono::milliseconds(1000));
  http_->on("POST", "/rest/v1/rpc/delete_professional_invite",
            FakeTransport::json(200, R"([{"invite_id":"i-1"}])"));
  http_->on("POST", "/rest/v1/rpc/create_professional_invite",
            FakeTransport::json(200, linkAnswer("i-9").dump()));
  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(200, R"({"delivery":"resend"})"));
  // The load takes its start stamp here, before the three actions below, which makes their stamps
  // later than its own.
  auto loading = async::share(store().loadOpenInvites());
  ASSERT_TRUE(run(store().deleteInvite("i-1")).ok);
  ASSERT_TRUE(run(store().createInvite("c@x.test")).ok);
  ASSERT_TRUE(run(store().sendEmail("i-2")).ok);
  clock_.advance(std::chrono::milliseconds(1000));
  finish(loading);
  // i-1 is left out because of its removal stamp, i-9 is kept because it was touched, and i-2
  // follows in the server's order.
  EXPECT_EQ(ids(), (std::vector<std::string>{"i-9", "i-2"}));
  // The server's row still says 0; the 1 comes from the local copy, touched by the send.
  EXPECT_EQ(store().state().openInvites[1].sendCount, 1);
}

TEST_F(LinkInviteStoreTest, AnOlderListAnswerIsDroppedAndResetForgetsEverything) {
  int answered = 0;
  // Numbers the answers in the order the handler runs: the first is the old list, the later one
  // the new.
  http_->on(
      "GET", "/rest/v1/professional_invites",
      [&](const backend::HttpRequest&) {
        const auto id = ++answered == 1 ? "i-old" : "i-new";
        return backend::HttpResponse{200, {}, json::array({inviteRow(id, "a@x.test")}).dump()};
      },
      std::chrono::milliseconds(1000));
  // The first load is asked at 0 ms and due at 1000, the second is asked at 500 ms and due at
  // 1500.
  auto slow = async::share(store().loadOpenInvites());
  clock_.advance(std::chrono::milliseconds(500));
  auto fresh = async::share(store().loadOpenInvites());
  clock_.advance(std::chrono::milliseconds(500));
  finish(slow);
  // At 1000 ms the first answer is in but no longer belongs to the latest load, so the list stays
  // empty and the loading flag stays up.
  EXPECT_TRUE(ids().empty());
  EXPECT_TRUE(store().state().isLoading);
  clock_.advance(std::chrono::milliseconds(500));
  finish(fresh);
  EXPECT_EQ(ids(), (std::vector<std::string>{"i-new"}));
  EXPECT_FALSE(store().state().isLoading);

  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(200, R"({"delivery":"resend"})"), std::chrono::milliseconds(100));
  // The send is still waiting when the store is reset. Its caller gets the successful result,
  // while cooldown, list and busy set stay as the reset left them.
  auto sending = async::share(store().sendEmail("i-new"));
  store().reset();
  clock_.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(finish(sending).ok);
  EXPECT_TRUE(store().state().openInvites.empty());
  EXPECT_TRUE(store().state().cooldownUntil.empty());
  EXPECT_TRUE(store().state().busy.empty());
}

}  // namespace
}  // namespace kovra::ui::stores
