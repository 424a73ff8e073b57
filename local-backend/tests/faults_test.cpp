/*
 * Checks the control endpoints that make the backend fail, delay its answers or run its scheduled
 * jobs on demand. Faults live in the server and not in the client that set them, so each test uses
 * up or clears what it sets before it ends.
 */
#include <gtest/gtest.h>

#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

TEST(LocalBackendFaults, TheNextRequestsToAPathFailWithTheGivenStatusAndCode) {
  BackendClient client;
  const Session trainer = client.signIn(kTrainerEmail);
  ASSERT_EQ(client
                .control("POST", "/_kovra/faults/fail",
                         {{"path", "/rest/v1/exercise_sets"},
                          {"count", 2},
                          {"status", 503},
                          {"code", "57P01"}})
                .status,
            200);
  // The fault has a count of 2, so the two attempts here use it up and the third request gets a
  // normal 200.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Reply failed =
        client.get("/rest/v1/exercise_sets?select=id&limit=1", trainer.accessToken);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.json()["code"], "57P01");
  }
  EXPECT_EQ(client.get("/rest/v1/exercise_sets?select=id&limit=1", trainer.accessToken).status,
            200);
}

TEST(LocalBackendFaults, ADelayHoldsBackAnswersToItsPathOnly) {
  BackendClient client;
  ASSERT_EQ(
      client.control("POST", "/_kovra/faults/delay", {{"path", "/auth/v1/settings"}, {"ms", 60000}})
          .status,
      200);
  // The delay far outlasts this client's patience, so it gives up and reports status 0, meaning
  // that no answer arrived.
  BackendClient impatient(1);
  EXPECT_EQ(impatient.get("/auth/v1/settings").status, 0);
  EXPECT_EQ(impatient.get("/auth/v1/health").status, 200);
  // Clearing the faults lets the same client succeed and keeps the delay from reaching later
  // tests.
  ASSERT_EQ(client.control("DELETE", "/_kovra/faults").status, 200);
  EXPECT_EQ(impatient.get("/auth/v1/settings").status, 200);
}

TEST(LocalBackendFaults, ControlsNeedTheSecret) {
  BackendClient client;
  const Reply refused = client.request("POST", "/_kovra/faults/fail",
                                       R"({"path": "/rest/v1/", "count": 100, "status": 500})",
                                       {{"x-kovra-control", "guess"}});
  EXPECT_EQ(refused.status, 401);
  // Had the refused fault been stored, its path prefix and count of 100 would make this request
  // fail with 500.
  EXPECT_EQ(
      client.get("/rest/v1/routines?select=id&limit=1", client.signIn(kTrainerEmail).accessToken)
          .status,
      200);
}

TEST(LocalBackendFaults, ScheduledJobsReportQuietClientsOnce) {
  BackendClient client;
  const Session trainer = client.signIn(kTrainerEmail);
  // A date this far ahead makes clients count as quiet whatever activity other tests left behind.
  // Running the job again with the same time must create nothing.
  const std::string later = "2100-01-01T00:00:00Z";
  const Reply first = client.control("POST", "/_kovra/jobs/run", {{"now", later}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_GT(first.json()["created"].get<int>(), 0);
  EXPECT_EQ(client.control("POST", "/_kovra/jobs/run", {{"now", later}}).json()["created"], 0);
  const Reply quiet = client.get(
      "/rest/v1/notifications?select=type,data&type=eq.client_inactive&order=created_at.desc",
      trainer.accessToken);
  ASSERT_FALSE(quiet.json().empty());
  EXPECT_TRUE(quiet.json()[0]["data"]["days"].is_number());
}

}  // namespace
}  // namespace kovra::localbackend::testing
