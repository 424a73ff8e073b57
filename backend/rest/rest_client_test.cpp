/*
 * Checks how RestClient turns answers into results, without a network. Each test gives the fake
 * transport an answer for a method and path, runs a query to completion through the fixture, then
 * looks at the result or at the request the transport recorded. The cases cover error bodies,
 * broken JSON, a request that gets no answer, and reads limited to one row.
 */
#include "backend/rest/rest_client.h"

#include <gtest/gtest.h>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"

namespace kovra::backend {
namespace {

using testing::FakeTransport;

class RestClientTest : public ::testing::Test {
 protected:
  Result<nlohmann::json> run(RestQuery query) {
    return async::blockOn(client_.execute(std::move(query)));
  }

  // Members are built in this order, so the scheduler is in place before the client and http_
  // exists when client_ takes it by reference.
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  FakeTransport http_{"http://backend"};
  RestClient client_{http_, BackendSettings{"http://backend", "anon-key"},
                     []() -> async::Task<std::string> { co_return "user-token"; }};
};

TEST_F(RestClientTest, ErrorAnswersBecomeErrorObjects) {
  http_.on(
      "POST", "/rest/v1/routines",
      FakeTransport::json(
          409,
          R"({"code":"23505","message":"duplicate key value violates unique constraint","details":"Key (id)=(r) already exists.","hint":null})"));
  const auto answer = run(RestQuery("routines").upsert(nlohmann::json::array()));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->code, "23505");
  EXPECT_EQ(answer.error->details, "Key (id)=(r) already exists.");
  // A JSON null in the body has to arrive as nullopt, not as the text "null".
  EXPECT_EQ(answer.error->hint, std::nullopt);
  EXPECT_EQ(answer.error->status, 409);
  const auto& sent = http_.requests.back();
  // The user token differs from the fixture's anonymous key, so this shows which of the two went
  // out as the bearer.
  EXPECT_EQ(FakeTransport::bearerOf(sent), "Bearer user-token");
}

TEST_F(RestClientTest, MalformedAnswersAreErrorsNotCrashes) {
  struct Case {
    int status;
    std::string body;
    std::string expectedMessage;
  };
  // An unparseable error body becomes the message itself, an empty one gets a message made from
  // the status, and JSON cut short fails even under status 200.
  const std::vector<Case> cases = {
      {502, "<html>Bad gateway</html>", "<html>Bad gateway</html>"},
      {500, "", "Request failed with status 500"},
      {200, R"([{"id":"r1","name":"Le)", "The server answered with something that is not JSON"},
  };
  for (const auto& c : cases) {
    http_.on("GET", "/rest/v1/routines", FakeTransport::json(c.status, c.body));
    const auto answer = run(RestQuery("routines"));
    ASSERT_FALSE(answer.ok()) << c.body;
    EXPECT_EQ(answer.error->message, c.expectedMessage);
  }
}

TEST_F(RestClientTest, ANetworkFailureCarriesNoCode) {
  http_.failWithoutAnswer("GET", "/rest/v1/routines");
  const auto answer = run(RestQuery("routines"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error->code, std::nullopt);
  EXPECT_NE(answer.error->message->find("fetch failed"), std::string::npos);
}

TEST_F(RestClientTest, ZeroOrOneRowReadsReduceTheList) {
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, "[]"));
  // No row is a success whose data holds a JSON null, which differs from data being absent.
  EXPECT_TRUE(run(RestQuery("profiles").maybeSingle()).data->is_null());
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, R"([{"id":"a"}])"));
  EXPECT_EQ((*run(RestQuery("profiles").maybeSingle()).data)["id"], "a");
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, R"([{"id":"a"},{"id":"b"}])"));
  EXPECT_EQ(run(RestQuery("profiles").maybeSingle()).error->code, "PGRST116");
}

// The result is dropped because the subject here is the request: the Accept header asks the server
// for a bare object instead of a list.
TEST_F(RestClientTest, SingleRowReadsAskForAnObject) {
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, R"({"id":"a"})"));
  (void)run(RestQuery("profiles").single());
  const auto& headers = http_.requests.back().headers;
  EXPECT_NE(
      std::find(headers.begin(), headers.end(),
                std::pair<std::string, std::string>("Accept", "application/vnd.pgrst.object+json")),
      headers.end());
}

}  // namespace
}  // namespace kovra::backend
