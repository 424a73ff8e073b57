/*
 * Drives the invitation store with scripted server answers and compares what was sent, what the
 * mirror holds and what the state lists. An answer has to be registered with http_->on before the
 * store is called. Rows are inserted straight into the mirror, so a test that needs a filled list
 * loads it first.
 */
#include "ui/stores/use_direct_invitation_store.h"

#include <gtest/gtest.h>

#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;
using testing::null;
using SqlValue = native::sql::SqlValue;

class DirectInvitationStoreTest : public testing::StoreTest {
 protected:
  useDirectInvitationStore& store() { return stores_->invitations; }
  // The trainer is fixed as t1, and pending_sync is 0, as for a row that came from the server.
  void addRelation(const std::string& id, const std::string& client, const std::string& status,
                   std::int64_t invitedAt, const std::string& serviceType = "training") {
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
        "invited_at, synced_at, pending_sync) VALUES (?, 't1', ?, ?, ?, ?, ?, 0)",
        {id, client, status, serviceType, invitedAt, invitedAt});
  }
  void addProfile(const std::string& id, const std::string& email, SqlValue fullName) {
    exec(
        "INSERT INTO profiles (id, email, full_name, role, created_at) VALUES (?, ?, ?, 'client', "
        "1690000000)",
        {id, email, fullName});
  }
  // Keeps the order of the state's list, so a comparison covers order as well as content.
  std::vector<std::string> pendingIds() const {
    std::vector<std::string> out;
    for (const auto& invitation : stores_->invitations.state().pendingInvitations)
      out.push_back(invitation.id);
    return out;
  }
};

TEST_F(DirectInvitationStoreTest, PendingInvitationsAreTheNewestFirstWithTheClientsProfile) {
  addRelation("rel-1", "c1", "pending", 1700000000);
  addRelation("rel-2", "c2", "pending", 1700000500);
  // This row and the next are the latest ones and have to be left out, one by status and one by
  // service; a missing filter would put them first.
  addRelation("rel-3", "c3", "active", 1700000900);
  addRelation("rel-4", "c4", "pending", 1700000900, "nutrition");
  addProfile("c1", "c1@x.test", SqlValue(std::string("Cleo")));
  run(store().loadPendingInvitations("t1"));
  EXPECT_EQ(pendingIds(), (std::vector<std::string>{"rel-2", "rel-1"}));
  const auto& second = store().state().pendingInvitations[1];
  EXPECT_EQ(second.client_email, "c1@x.test");
  EXPECT_EQ(second.client_name, "Cleo");
  EXPECT_FALSE(store().state().pendingInvitations[0].client_email);
}

TEST_F(DirectInvitationStoreTest, InvitingSendsTheAddressAsTypedAndMirrorsTheRelation) {
  // The answer is a list with one row; the re-invite test answers with a bare object, and both
  // forms are accepted.
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(
                200, R"([{"relation_id":"rel-9","client_id":"c9","client_email":"nia@x.test"}])"));
  const auto invited = run(store().inviteClient("t1", " Nia@X.test"));
  EXPECT_EQ(invited.relationId, "rel-9");
  // The leading blank and the capitals go out unchanged, while the profile below takes the address
  // from the server's answer.
  EXPECT_EQ(json::parse(*http_->requests.back().body)["p_client_email"], " Nia@X.test");
  // id is the first column, so these six characters are the first row's id and its bar.
  EXPECT_EQ(dump("professional_clients").substr(0, 6), "rel-9|");
  EXPECT_EQ(count("SELECT COUNT(*) FROM professional_clients WHERE id = 'rel-9' AND status = "
                  "'pending' AND pending_sync = 0 AND synced_at IS NOT NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE id = 'c9' AND email = 'nia@x.test' AND "
                  "role = 'client' AND full_name IS NULL"),
            1);
  EXPECT_EQ(pendingIds(), (std::vector<std::string>{"rel-9"}));
  EXPECT_FALSE(store().state().isLoading);
}

TEST_F(DirectInvitationStoreTest, ReInvitingAFormerClientReusesTheRowAndKeepsTheProfile) {
  // A former relation under another id, with a profile that has a name; the server's answer brings
  // a new id and no name.
  addRelation("rel-old", "c1", "inactive", 1700000000);
  addProfile("c1", "c1@x.test", SqlValue(std::string("Cleo")));
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(
                200, R"({"relation_id":"rel-new","client_id":"c1","client_email":"c1@x.test"})"));
  run(store().inviteClient("t1", "c1@x.test"));
  // A single result shows that the old row took the new id and status and no second row was added.
  EXPECT_EQ(column("SELECT id || ':' || status FROM professional_clients"),
            (std::vector<std::string>{"rel-new:pending"}));
  EXPECT_EQ(column("SELECT full_name FROM profiles"), (std::vector<std::string>{"Cleo"}));
}

TEST_F(DirectInvitationStoreTest, ARefusalIsThrownOnWithTheUserMessageKept) {
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(400, R"({"code":"P0001","message":"CLIENT_NOT_FOUND"})"));
  EXPECT_EQ(failureOf(store().inviteClient("t1", "x@x.test")), "CLIENT_NOT_FOUND");
  EXPECT_EQ(store().state().error, "CLIENT_NOT_FOUND");
  // A success status with no row is a failure too. Neither failure writes to the mirror, which the
  // count of 0 confirms.
  http_->on("POST", "/rest/v1/rpc/invite_client", FakeTransport::json(200, "[]"));
  EXPECT_EQ(failureOf(store().inviteClient("t1", "x@x.test")), "invite_client returned no row");
  EXPECT_EQ(count("SELECT COUNT(*) FROM professional_clients"), 0);
  EXPECT_FALSE(store().state().isLoading);
}

TEST_F(DirectInvitationStoreTest, CancellingRemovesThePendingRelationHereAndOnTheServer) {
  addRelation("rel-1", "c1", "pending", 1700000000);
  addRelation("rel-2", "c2", "pending", 1700000500);
  run(store().loadPendingInvitations("t1"));
  // The deleted row comes back in the answer; that is how a cancelled invitation differs from the
  // empty list used in the next test.
  http_->on("DELETE", "/rest/v1/professional_clients",
            FakeTransport::json(200, R"([{"id":"rel-1"}])"));
  EXPECT_EQ(run(store().cancelInvitation("rel-1", "t1")), CancelInvitationOutcome::Cancelled);
  const auto& request = http_->requests.back();
  EXPECT_NE(request.url.find("id=eq.rel-1"), std::string::npos);
  // With the status in the filter, a relation accepted meanwhile is not matched and so not
  // deleted.
  EXPECT_NE(request.url.find("status=eq.pending"), std::string::npos);
  EXPECT_NE(request.url.find("professional_id=eq.t1"), std::string::npos);
  EXPECT_EQ(pendingIds(), (std::vector<std::string>{"rel-2"}));
  EXPECT_EQ(column("SELECT id FROM professional_clients"), (std::vector<std::string>{"rel-2"}));
}

TEST_F(DirectInvitationStoreTest, AnInvitationAcceptedMeanwhileIsLeftInPlace) {
  addRelation("rel-1", "c1", "pending", 1700000000);
  run(store().loadPendingInvitations("t1"));
  http_->on("DELETE", "/rest/v1/professional_clients", FakeTransport::json(200, "[]"));
  // The empty list means nothing was deleted, so neither the state nor the mirror loses rel-1.
  EXPECT_EQ(run(store().cancelInvitation("rel-1", "t1")), CancelInvitationOutcome::NotPending);
  EXPECT_EQ(pendingIds(), (std::vector<std::string>{"rel-1"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM professional_clients"), 1);
}

}  // namespace
}  // namespace kovra::ui::stores
