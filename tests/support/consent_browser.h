#pragma once

// A browser on the local backend's consent page, for provider sign-ins in
// tests: it follows the authorise address the application opened, and allows
// the sign-in as a new person. Link kovra_local_backend_test_support.

#include <gtest/gtest.h>

#include <string>

#include "backend/http/url_encoding.h"
#include "local-backend/tests/test_backend.h"

namespace kovra::testing {

// The value of query parameter `name` in `url`, or "".
inline std::string parameterOf(const std::string& url, const std::string& name) {
  const auto start = url.find(name + "=");
  if (start == std::string::npos)
    return "";
  const auto valueStart = start + name.size() + 1;
  return url.substr(valueStart, url.find_first_of("&#", valueStart) - valueStart);
}

// The application's callback address the consent page sends the browser to
// once it allows the sign-in of `email`; "" (and a test failure) when a step
// answers otherwise than a browser expects.
inline std::string allowOnConsentPage(const std::string& authorizeUrl, const std::string& email,
                                      const std::string& fullName) {
  localbackend::testing::BackendClient browser;
  const auto authorize = browser.request("GET", authorizeUrl, "", {{"apikey", ""}});
  EXPECT_EQ(authorize.status, 302) << authorize.body;
  const std::string consent = authorize.header("location").value_or("");
  const auto page = browser.request("GET", consent, "", {{"apikey", ""}});
  EXPECT_EQ(page.status, 200) << page.body;
  const auto decision =
      browser.request("POST", "/auth/v1/local-consent",
                      "flow=" + parameterOf(consent, "flow") +
                          "&decision=allow&email=" + backend::percentEncode(email) +
                          "&full_name=" + backend::percentEncode(fullName),
                      {{"apikey", ""}, {"content-type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(decision.status, 303) << decision.body;
  if (authorize.status != 302 || page.status != 200 || decision.status != 303)
    return "";
  return decision.header("location").value_or("");
}

}  // namespace kovra::testing
