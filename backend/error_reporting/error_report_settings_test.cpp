#include "backend/error_reporting/error_report_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kovra::backend {
namespace {

TEST(ChooseErrorReportAddress, TheEnvironmentWinsWhenSetEvenToNothing) {
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", std::nullopt),
            "https://built.example/1");
  EXPECT_EQ(chooseErrorReportAddress("", std::nullopt), "");
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", " http://localhost:9000/2 "),
            "http://localhost:9000/2");
  EXPECT_EQ(chooseErrorReportAddress("https://built.example/1", ""), "");
  EXPECT_EQ(chooseErrorReportAddress(" \t", std::nullopt), "");
}

// Restores the variable as the test found it.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const char* name) : name_(name) {
    if (const char* value = std::getenv(name))
      saved_ = value;
  }
  ~ScopedEnvironment() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ErrorReportAddress, ReadsTheEnvironmentVariableOfTheBuildSettingsName) {
  ScopedEnvironment keep(kErrorReportAddressVariable);
  unsetenv(kErrorReportAddressVariable);
  EXPECT_EQ(errorReportAddress(), chooseErrorReportAddress(builtErrorReportAddress(), {}));
  setenv(kErrorReportAddressVariable, "http://127.0.0.1:8999/api/1/store/", 1);
  EXPECT_EQ(errorReportAddress(), "http://127.0.0.1:8999/api/1/store/");
  setenv(kErrorReportAddressVariable, "", 1);
  EXPECT_EQ(errorReportAddress(), "");
}

}  // namespace
}  // namespace kovra::backend
