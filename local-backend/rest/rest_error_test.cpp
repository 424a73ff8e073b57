/*
 * Checks the status rules code by code, then the JSON body built from a database error.
 */
#include "local-backend/rest/rest_error.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

TEST(RestError, SqlstatesMapToTheStatusesOfTheHostedRestLayer) {
  struct Case {
    const char* code;
    bool authenticated;
    int status;
  };
  // The rows cover each stage of the lookup: 42501 depends on whether the caller is authenticated,
  // P0001 overrides its class while P0002 falls to it, and PTabc has no digits to use as a status,
  // so it ends at the default.
  const Case cases[] = {
      {"23502", true, 400},  {"23503", true, 409}, {"23505", true, 409}, {"42501", true, 403},
      {"42501", false, 401}, {"P0001", true, 400}, {"P0002", true, 500}, {"PT429", true, 429},
      {"PT404", true, 404},  {"42P01", true, 404}, {"08006", true, 503}, {"22P02", true, 400},
      {"57P01", true, 500},  {"XX000", true, 500}, {"PTabc", true, 400},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(httpStatusForSqlstate(testCase.code, testCase.authenticated), testCase.status)
        << testCase.code;
  }
}

TEST(RestError, TheBodyHasTheFourFields) {
  // The absent hint must come out as null, not as a missing key.
  const auto response =
      restErrorFromDb({"23502", "null value", std::string("Failing row"), std::nullopt}, true);
  EXPECT_EQ(response.status, 400);
  const auto body = nlohmann::json::parse(response.body);
  EXPECT_EQ(body, (nlohmann::json{{"code", "23502"},
                                  {"message", "null value"},
                                  {"details", "Failing row"},
                                  {"hint", nullptr}}));
}

}  // namespace
}  // namespace kovra::localbackend
