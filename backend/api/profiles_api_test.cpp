#include "backend/api/profiles_api.h"

#include <gtest/gtest.h>

#include "backend/api/fake_backend_test.h"

namespace kovra::backend {
namespace {

using testing::FakeTransport;

using ProfilesApiTest = testing::FakeBackendTest;

// Only a true flag confirms; any other value, of any type, does not (one that
// was no boolean used to throw out of the call).
TEST_F(ProfilesApiTest, TheRoleIsConfirmedOnlyByATrueFlag) {
  struct Case {
    const char* body;
    bool confirmed;
  };
  const Case cases[] = {
      {R"({"role_confirmed":true})", true},
      {R"({"role_confirmed":false})", false},
      {R"({"role_confirmed":null})", false},
      {R"({"role_confirmed":"true"})", false},
      {R"({"role_confirmed":1})", false},
      {R"({"role_confirmed":{}})", false},
      {R"({})", false},
      {R"([true])", false},
  };
  for (const auto& c : cases) {
    http_->on("GET", "/rest/v1/profiles", FakeTransport::json(200, c.body));
    const auto confirmed = run(fetchRoleConfirmed(*client_, "u1"));
    ASSERT_TRUE(confirmed.ok()) << c.body;
    EXPECT_EQ(*confirmed.data, c.confirmed) << c.body;
  }
  http_->on("GET", "/rest/v1/profiles",
            FakeTransport::json(406, R"({"code":"PGRST116","message":"no rows"})"));
  const auto missing = run(fetchRoleConfirmed(*client_, "u1"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->code, "PGRST116");
}

}  // namespace
}  // namespace kovra::backend
