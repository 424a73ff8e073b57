/*
 * Runs the client detail reads, the avatar calls and the connectivity-aware invitation actions
 * against a fake transport. A test registers a canned response for a method and path, runs the
 * coroutine to its end, then checks both the returned value and the recorded requests. Since the
 * responses are canned, filters and sorting are checked in the request URL and not by their effect
 * on the rows.
 */
#include "backend/api/client_detail_api.h"

#include <gtest/gtest.h>

#include "backend/api/avatar_storage.h"
#include "backend/api/fake_backend_test.h"
#include "backend/api/invite_actions.h"

namespace kovra::backend {
namespace {

using testing::FakeTransport;

using ClientDetailApiTest = testing::FakeBackendTest;

// The four rows are a full plan, a plan without targets, a plan with a null id and a bare number;
// only the first two survive. The null target_carbs of m1 arrives as nullopt, not as 0.
TEST_F(ClientDetailApiTest, MealPlansAreReadForTheClientActiveFirstAndBadRowsLeftOut) {
  http_->on("GET", "/rest/v1/meal_plans", FakeTransport::json(200, R"([
              {"id":"m1","name":"Cut","is_active":true,"target_calories":2100,"target_protein":160,
               "target_carbs":null,"target_fat":70},
              {"id":"m2","name":"Bulk","is_active":false},
              {"id":null,"name":"broken"}, 42])"));
  const auto plans = run(fetchMealPlans(*client_, "c1"));
  ASSERT_TRUE(plans.ok());
  ASSERT_EQ(plans.data->size(), 2u);
  EXPECT_EQ((*plans.data)[0], (MealPlan{"m1", "Cut", true, 2100.0, 160.0, std::nullopt, 70.0}));
  EXPECT_FALSE((*plans.data)[1].is_active);
  const std::string url = http_->requests.at(0).url;
  EXPECT_NE(url.find("client_id=eq.c1"), std::string::npos) << url;
  EXPECT_NE(url.find("order=is_active.desc"), std::string::npos) << url;
  EXPECT_NE(url.find("select=id"), std::string::npos) << url;
}

// The numeric id 7 is dropped rather than converted to a text, which leaves n1 alone.
TEST_F(ClientDetailApiTest, TheNutritionRelationIsTheActiveNutritionProfessionalsOfTheClient) {
  http_->on("GET", "/rest/v1/professional_clients",
            FakeTransport::json(200, R"([{"professional_id":"n1"},{"professional_id":7}])"));
  const auto ids = run(fetchNutritionProfessionalIds(*client_, "c1"));
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids.data, (std::vector<std::string>{"n1"}));
  const std::string url = http_->requests.at(0).url;
  for (const char* filter : {"client_id=eq.c1", "service_type=eq.nutrition", "status=eq.active"})
    EXPECT_NE(url.find(filter), std::string::npos) << filter;
}

TEST_F(ClientDetailApiTest, TheCrossProfessionalNameIsATextOrNoneAndAnErrorCountsAsNone) {
  const std::pair<FakeTransport::Responder, std::optional<std::string>> cases[] = {
      {FakeTransport::json(200, R"("Nadia Petrova")"), std::string("Nadia Petrova")},
      {FakeTransport::json(200, "null"), std::nullopt},
      {FakeTransport::json(403, R"({"code":"42501","message":"permission denied"})"), std::nullopt},
  };
  for (const auto& [respond, expected] : cases) {
    // Each pass registers the same route again, so the expectations rely on the newest responder
    // being the one that answers.
    http_->on("POST", "/rest/v1/rpc/cross_professional_name", respond);
    EXPECT_EQ(run(crossProfessionalName(*client_, "n1", "c1")), expected);
  }
  // All three passes send the same arguments, so checking the first recorded request is enough.
  const auto body = nlohmann::json::parse(*http_->requests.at(0).body);
  EXPECT_EQ(body, (nlohmann::json{{"p_professional_id", "n1"}, {"p_client_id", "c1"}}));
}

TEST_F(ClientDetailApiTest, AvatarsLiveAtOnePathPerProfileWithTheExtensionOfTheirType) {
  EXPECT_EQ(avatarObjectPath("u1", "image/png"), "u1/avatar.png");
  EXPECT_EQ(avatarObjectPath("u1", "image/webp"), "u1/avatar.webp");
  EXPECT_EQ(avatarObjectPath("u1", "image/jpeg"), "u1/avatar.jpg");
  // A type without a branch of its own, here GIF, falls back to the jpg extension.
  EXPECT_EQ(avatarObjectPath("u1", "image/gif"), "u1/avatar.jpg");

  http_->on("POST", "/storage/v1/object/avatars/u1/avatar.webp",
            FakeTransport::json(200, R"({"Key":"avatars/u1/avatar.webp"})"));
  const auto address = run(uploadAvatar(*client_, "u1", "bytes", "image/webp", 1700000000123));
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(*address.data,
            "http://backend/storage/v1/object/public/avatars/u1/avatar.webp?v=1700000000123");

  http_->on("DELETE", "/storage/v1/object/avatars", FakeTransport::json(200, "[]"));
  // removeAvatar answers an optional error, so a false value means success.
  EXPECT_FALSE(run(removeAvatar(*client_, "u1")));
  // One request belongs to the upload and one to the removal, which shows that the three paths
  // travel in a single DELETE.
  ASSERT_EQ(http_->requests.size(), 2u);
  const auto removed = nlohmann::json::parse(*http_->requests.back().body);
  EXPECT_EQ(removed["prefixes"],
            (nlohmann::json{"u1/avatar.png", "u1/avatar.jpg", "u1/avatar.webp"}));
}

// No route is registered for the offline half, and the empty request list shows that each action
// stopped before reaching the transport. Going online afterwards with the same client shows that
// the offline result is not remembered.
TEST_F(ClientDetailApiTest, InvitationActionsOfflineFailWithNetworkAndSendNothing) {
  connectivity_.setOnline(false);
  EXPECT_EQ(run(createProfessionalInvite(*client_, connectivity_, "a@b.test", "training")).error,
            offlineInviteError());
  EXPECT_EQ(run(updateProfessionalInviteEmail(*client_, connectivity_, "i1", "a@b.test")).error,
            offlineInviteError());
  EXPECT_EQ(run(deleteProfessionalInvite(*client_, connectivity_, "i1")).error,
            offlineInviteError());
  EXPECT_EQ(run(resendInvitation(*client_, connectivity_, "r1")).error, offlineInviteError());
  EXPECT_EQ(run(sendProfessionalInvite(*client_, connectivity_, "i1", "en")).error,
            offlineInviteError());
  EXPECT_EQ(run(fetchOpenInvites(*client_, connectivity_)).error, offlineInviteError());
  EXPECT_TRUE(http_->requests.empty());
  EXPECT_EQ(offlineInviteError().code, InviteErrorCode::Network);

  connectivity_.setOnline(true);
  http_->on("GET", "/rest/v1/professional_invites", FakeTransport::json(200, R"([{"id":"i1"}])"));
  const auto open = run(fetchOpenInvites(*client_, connectivity_));
  ASSERT_TRUE(open.ok());
  EXPECT_EQ((*open.data)[0]["id"], "i1");
}

}  // namespace
}  // namespace kovra::backend
