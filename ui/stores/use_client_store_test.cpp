/*
 * Runs the client store against a real mirror and checks which relations reach the list and with
 * what profile, what is left after a failed read, and when listeners are told. Rows are written
 * straight into the tables, loadClients is run to its end, and the state is then read.
 */
#include "ui/stores/use_client_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using testing::null;
using SqlValue = native::sql::SqlValue;

class ClientStoreTest : public testing::StoreTest {
 protected:
  // Only a pending relation gets no accepted_at; others are accepted 100 seconds after the
  // invitation. share_cross_data is written as 0 because the view's default is true, so a value
  // that was not read would show.
  void addRelation(const std::string& id, const std::string& professional,
                   const std::string& client, const std::string& status,
                   const std::string& serviceType = "training") {
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
        "share_cross_data, invited_at, accepted_at) VALUES (?, ?, ?, ?, ?, 0, 1700000000, ?)",
        {id, professional, client, status, serviceType,
         status == "pending" ? null() : SqlValue(std::int64_t{1700000100})});
  }
  void addProfile(const std::string& id, const std::string& email, SqlValue fullName) {
    exec(
        "INSERT INTO profiles (id, email, full_name, role, created_at) VALUES (?, ?, ?, 'client', "
        "1690000000)",
        {id, email, fullName});
  }
};

TEST_F(ClientStoreTest, LoadsTheTrainersTrainingRelationsWithTheProfilesInTheMirror) {
  addRelation("rel-1", "t1", "c1", "active");
  addRelation("rel-2", "t1", "c2", "pending");
  addRelation("rel-3", "t1", "c3", "inactive");
  // Same trainer and client as rel-1, but another service; rel-5 has another trainer. Both have to
  // stay out, which leaves three.
  addRelation("rel-4", "t1", "c1", "active", "nutrition");
  addRelation("rel-5", "t2", "c4", "active");
  addProfile("c1", "c1@example.test", SqlValue(std::string("Ana <b>Díaz</b>")));
  // c3 has a profile without a name, c2 has no profile at all: two cases the view keeps apart.
  addProfile("c3", "c3@example.test", null());
  run(clients().loadClients("t1"));

  const auto& list = clients().state().clients;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "rel-1");
  EXPECT_EQ(list[0].service_type, "training");
  EXPECT_FALSE(list[0].share_cross_data);
  // The stored 1700000000 seconds since the epoch; accepted_at is 100 seconds later, so 22:13:20
  // becomes 22:15:00.
  EXPECT_EQ(list[0].invited_at, "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(list[0].accepted_at, "2023-11-14T22:15:00.000Z");
  ASSERT_TRUE(list[0].profile);
  EXPECT_EQ(list[0].profile->full_name, "Ana <b>Díaz</b>");
  EXPECT_EQ(list[1].status, "pending");
  EXPECT_EQ(list[1].accepted_at, std::nullopt);
  EXPECT_FALSE(list[1].profile);  // not in the mirror
  ASSERT_TRUE(list[2].profile);
  EXPECT_EQ(list[2].profile->full_name, std::nullopt);
  EXPECT_FALSE(clients().state().isLoadingClients);
  EXPECT_FALSE(clients().state().error);
}

TEST_F(ClientStoreTest, AFailedReloadKeepsTheEarlierListBesideTheError) {
  addRelation("rel-1", "t1", "c1", "active");
  run(clients().loadClients("t1"));
  ASSERT_EQ(clients().state().clients.size(), 1u);

  // With the table renamed the select fails, while its rows survive for the later reload.
  exec("ALTER TABLE professional_clients RENAME TO professional_clients_away");
  EXPECT_NE(failureOf(clients().loadClients("t1")), "no failure");
  EXPECT_EQ(clients().state().clients.size(), 1u);
  EXPECT_EQ(clients().state().error, "Something went wrong. Please try again.");
  EXPECT_FALSE(clients().state().isLoadingClients);
  EXPECT_TRUE(logged("[errors] original error:"));

  exec("ALTER TABLE professional_clients_away RENAME TO professional_clients");
  // A good load clears the error of the one before.
  run(clients().loadClients("t1"));
  EXPECT_FALSE(clients().state().error);
}

TEST_F(ClientStoreTest, AReloadOfAHeldListRefreshesInPlaceUntilTheStoreIsReset) {
  addRelation("rel-1", "t1", "c1", "active");
  std::vector<bool> loadingSeen;
  auto subscription =
      clients().subscribe([&] { loadingSeen.push_back(clients().state().isLoadingClients); });
  run(clients().loadClients("t1"));
  EXPECT_EQ(loadingSeen, (std::vector<bool>{true, false})) << "the first read shows loading";

  loadingSeen.clear();
  addRelation("rel-2", "t1", "c2", "active");
  run(clients().loadClients("t1"));
  EXPECT_EQ(clients().state().clients.size(), 2u);
  // Counts only true values, so the number of changes a quiet reload announces is left open.
  EXPECT_EQ(std::count(loadingSeen.begin(), loadingSeen.end(), true), 0)
      << "a held list never drops to its placeholder";

  stores_->reset();
  loadingSeen.clear();
  run(clients().loadClients("t1"));
  // front() on an empty vector is undefined, so the test stops here if no change was heard.
  ASSERT_FALSE(loadingSeen.empty());
  EXPECT_TRUE(loadingSeen.front()) << "after a reset the list is not held";
}

TEST_F(ClientStoreTest, ATrainerWithoutRelationsReadsNoProfilesAndListenersHearEachChange) {
  int changes = 0;
  auto subscription = clients().subscribe([&] { ++changes; });
  // Drops what the set-up ran, so that the count below covers this load alone.
  sql_.statements.clear();
  run(clients().loadClients("t1"));
  EXPECT_TRUE(clients().state().clients.empty());
  // The single statement is the select of relations; with no client ids no profile read is sent.
  EXPECT_EQ(sql_.statements.size(), 1u);
  EXPECT_EQ(changes, 2);  // loading, then loaded
  stores_->reset();
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace kovra::ui::stores
