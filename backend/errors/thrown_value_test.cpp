/*
 * Checks what survives when exceptions become thrown values and what the log line made from such a
 * value contains.
 */
#include "backend/errors/thrown_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace kovra::backend {
namespace {

using ::testing::HasSubstr;

TEST(ThrownValueOf, KeepsBackendFieldsAndReadsOtherExceptions) {
  ErrorObject backend{
      .name = "AuthApiError", .message = "Invalid login credentials", .status = 400};

  EXPECT_EQ(thrownValueOf(std::make_exception_ptr(BackendError(backend))), ThrownValue(backend));
  EXPECT_EQ(thrownValueOf(std::make_exception_ptr(std::runtime_error("disk full"))),
            ThrownValue(ErrorObject{.name = "Error", .message = "disk full"}));
  // An int is not a std::exception, so it ends as nothing usable, although ThrownValue itself
  // could hold a number. A null pointer gives the same result without a rethrow.
  EXPECT_EQ(thrownValueOf(std::make_exception_ptr(3)), ThrownValue(std::monostate{}));
  EXPECT_EQ(thrownValueOf(nullptr), ThrownValue(std::monostate{}));
}

TEST(Describe, NamesEveryFieldOfAnErrorAndPrintsOtherValuesAsTheyAre) {
  ThrownValue failure = ErrorObject{.name = "Error",
                                    .message = "refused",
                                    .code = "42501",
                                    .details = "row 7",
                                    .hint = "ask the owner",
                                    .status = 403};

  std::string line = describe(failure);

  // Only the presence of each field's value is required, so the order and labels of the log line
  // may change without failing here.
  for (const char* part : {"refused", "42501", "row 7", "ask the owner", "403"}) {
    EXPECT_THAT(line, HasSubstr(part));
  }
  EXPECT_EQ(describe(std::string("plain text")), "plain text");
  EXPECT_EQ(describe(2.5), "2.5");
}

}  // namespace
}  // namespace kovra::backend
