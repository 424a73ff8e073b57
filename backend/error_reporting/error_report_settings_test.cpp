/*
 * Checks which address wins in each kind of build, then that the process really reads its
 * environment. The first two tests pass the kind of build as an argument and touch no variable;
 * the last one changes the variable and has to branch on the build it was compiled in.
 */
#include "backend/error_reporting/error_report_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/settings/backend_settings.h"
#include "backend/settings/scoped_environment_variable.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

TEST(ChooseErrorReportAddress, InADevelopmentBuildTheEnvironmentWinsWhenSetEvenToNothing) {
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", std::nullopt, true),
            "https://built.example/1");
  EXPECT_EQ(chooseErrorReportAddress("", std::nullopt, true), "");
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", " http://localhost:9000/2 ", true),
            "http://localhost:9000/2");
  // Set but empty still counts as set, so reporting goes off although the build has an address.
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", "", true), "");
  EXPECT_EQ(chooseErrorReportAddress(" \t", std::nullopt, true), "");
}

TEST(ChooseErrorReportAddress, AReleaseBuildKeepsItsBuiltAddress) {
  EXPECT_EQ(
      chooseErrorReportAddress("https://built.example/1", "http://elsewhere.example/2", false),
      "https://built.example/1");
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", "", false),
            "https://built.example/1");
  // The environment cannot switch reporting on in a release build that was configured without an
  // address.
  EXPECT_EQ(chooseErrorReportAddress("", "http://elsewhere.example/2", false), "");
  EXPECT_EQ(chooseErrorReportAddress(" https://built.example/1 ", std::nullopt, false),
            "https://built.example/1");
}

TEST(ErrorReportAddress, ReadsTheEnvironmentVariableOfTheBuildSettingsNameInADevelopmentBuild) {
  ScopedEnvironmentVariable variable(kErrorReportAddressVariable);
  // The variable may already be set where the tests run, so it is cleared before the built address
  // is compared.
  variable.clear();
  // Passing false yields the trimmed built address in either kind of build.
  const std::string built = chooseErrorReportAddress(builtErrorReportAddress(), {}, false);
  EXPECT_EQ(errorReportAddress(), built);

  std::vector<std::string> lines;
  const log::ScopedSink sink(
      [&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
  variable.set("http://127.0.0.1:8999/api/1/store/");
  const std::string fromEnvironment = errorReportAddress();
  variable.set("");
  const std::string setToNothing = errorReportAddress();

  if (developmentBuild()) {
    EXPECT_EQ(fromEnvironment, "http://127.0.0.1:8999/api/1/store/");
    EXPECT_EQ(setToNothing, "");
    EXPECT_TRUE(lines.empty());
  } else {
    EXPECT_EQ(fromEnvironment, built);
    EXPECT_EQ(setToNothing, built);
    // One warning for each of the two calls made while the variable was set, the empty text
    // included.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[settings] KOVRA_ERROR_REPORT_URL is ignored")) << lines[0];
  }
}

}  // namespace
}  // namespace kovra::backend
