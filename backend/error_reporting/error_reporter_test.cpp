/*
 * Runs the reporter against a fake sender on a virtual clock, then looks at what the sender
 * received and which lines were logged. Tests of report wait with blockOn; capture and
 * captureException return without waiting, so their tests advance the clock or run what is ready
 * before looking. Delays therefore cost no real time.
 */
#include "backend/error_reporting/error_reporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/error_reporting/fake_error_report_sender.h"
#include "backend/errors/thrown_value.h"
#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The part before the @ plays the service's key: it has to reach the sender intact but must not
// show up in the log.
constexpr const char* kAddress = "https://public-key@errors.example/api/7/store/";

// Member order matters: the scheduler scope refers to the clock and the sink to the log lines, so
// each is declared after what it uses and destroyed before it.
class ErrorReporterTest : public ::testing::Test {
 protected:
  async::VirtualClock clock_;
  async::ScopedScheduler useClock_{clock_};
  std::shared_ptr<FakeErrorReportSender> sender_ = std::make_shared<FakeErrorReportSender>();
  std::vector<std::string> logLines_;
  log::ScopedSink sink_{
      [this](log::Level, std::string_view line) { logLines_.emplace_back(line); }};
};

TEST_F(ErrorReporterTest, WithoutAnAddressNothingIsSentOrKept) {
  ErrorReporter reporter("", sender_);
  EXPECT_FALSE(reporter.enabled());
  reporter.setUser({{"id", "u-1"}});
  reporter.addBreadcrumb("navigation", "/clients");
  async::blockOn(reporter.report(ErrorReport{.message = "boom"}));
  reporter.capture(ErrorReport{.message = "boom"});
  reporter.captureException(std::make_exception_ptr(std::runtime_error("boom")));
  // An hour of virtual time lets a detached or postponed delivery come due, so the zero below does
  // not merely mean that it had not started yet.
  clock_.advance(1h);
  EXPECT_EQ(sender_->attempts, 0);
}

TEST_F(ErrorReporterTest, SendsTheRedactedEventWithTheSignedInUsersIdOnly) {
  ErrorReporter reporter(kAddress, sender_);
  reporter.setUser({{"id", "u-1"}, {"email", "ann@example.com"}, {"full_name", "Ann"}});
  reporter.addBreadcrumb("sync", "pushed 3 rows for ann@example.com");
  async::blockOn(reporter.report(ErrorReport{.message = "password=hunter2 rejected"}));

  ASSERT_EQ(sender_->sent.size(), 1u);
  // Redaction covers the event, not the destination, which would be useless without its key.
  EXPECT_EQ(sender_->sent[0].address, kAddress);
  const nlohmann::json& event = sender_->sent[0].event;
  EXPECT_EQ(event["user"], nlohmann::json({{"id", "u-1"}}));
  EXPECT_EQ(event["message"]["formatted"], "password=[redacted] rejected");
  EXPECT_EQ(event["environment"], "production");
  EXPECT_EQ(event["release"], "kovra-desktop@0.1.3");
  EXPECT_EQ(event["tags"], nlohmann::json({{"app", "kovra"}, {"platform", "desktop"}}));
  // Nothing has moved the virtual clock since the event was built, so the two times agree exactly.
  EXPECT_EQ(event["timestamp"], isoTimestamp(clock_.wallNow()));
  EXPECT_EQ(event["breadcrumbs"]["values"][0]["message"], "pushed 3 rows for [redacted]");
  EXPECT_THAT(event["event_id"].get<std::string>(), ::testing::MatchesRegex("[0-9a-f]{32}"));
  // Searching the whole event catches the email in fields the checks above do not look at.
  EXPECT_THAT(event.dump(), Not(HasSubstr("ann@example.com")));
}

TEST_F(ErrorReporterTest, SigningOutClearsTheUser) {
  ErrorReporter reporter(kAddress, sender_);
  reporter.setUser({{"id", "u-1"}});
  reporter.setUser(nullptr);
  async::blockOn(reporter.report(ErrorReport{.message = "after sign-out"}));
  ASSERT_EQ(sender_->sent.size(), 1u);
  // The key is missing altogether rather than present with null.
  EXPECT_FALSE(sender_->sent[0].event.contains("user"));
}

TEST_F(ErrorReporterTest, AFailedDeliveryIsLoggedWithoutTheAddressKeyAndNeverRetried) {
  // The fake throws this text, as a transport might that quotes the address it could not reach.
  sender_->failure = std::string("could not reach ") + kAddress;
  ErrorReporter reporter(kAddress, sender_);
  // The failure ends inside deliver, so whoever awaits the report sees it complete normally.
  EXPECT_NO_THROW(async::blockOn(reporter.report(ErrorReport{.message = "boom"})));
  // Time enough for a retry to show itself; the count of attempts has to stay at one.
  clock_.advance(1h);
  EXPECT_EQ(sender_->attempts, 1);
  EXPECT_THAT(logLines_, ElementsAre("[errors] error report not sent: could not reach "
                                     "https://[redacted]@errors.example/api/7/store/"));
}

TEST_F(ErrorReporterTest, CaptureDoesNotWaitAndItsDeliveryOutlivesTheReporter) {
  sender_->delay = 2s;
  {
    ErrorReporter reporter(kAddress, sender_);
    reporter.setUser({{"id", "u-1"}});
    reporter.capture(ErrorReport{.message = "first"});
    reporter.setUser({{"id", "u-2"}});
    // The fake is still in its two-second delay, and it records an event only after that.
    EXPECT_TRUE(sender_->sent.empty());
  }
  // The reporter no longer exists here; the delivery goes on with its own address, event and share
  // of the sender.
  clock_.advance(2s);
  ASSERT_EQ(sender_->sent.size(), 1u);
  // The user is the one signed in when the failure was captured.
  EXPECT_EQ(sender_->sent[0].event["user"]["id"], "u-1");
}

TEST_F(ErrorReporterTest, KeepsOnlyTheLatestBreadcrumbs) {
  ErrorReporter reporter(kAddress, sender_);
  // Of 60 breadcrumbs the first ten, 0 to 9, drop off the front, leaving 10 to 59 with the oldest
  // first.
  for (int i = 0; i < 60; ++i)
    reporter.addBreadcrumb("step", std::to_string(i));
  // eventFor shows the event without sending anything.
  nlohmann::json event = reporter.eventFor(ErrorReport{.message = "boom"});
  const nlohmann::json& values = event["breadcrumbs"]["values"];
  ASSERT_EQ(values.size(), ErrorReporter::kMaxBreadcrumbs);
  EXPECT_EQ(values.front()["message"], "10");
  EXPECT_EQ(values.back()["message"], "59");
}

TEST_F(ErrorReporterTest, ACaughtBackendErrorIsReportedWithItsNameAndDetails) {
  ErrorReporter reporter(kAddress, sender_);
  reporter.captureException(std::make_exception_ptr(BackendError(ErrorObject{
      .name = "AuthApiError",
      .message = "User ann@example.com not allowed",
      .code = "42501",
      .hint = "check apikey: abc",
      .status = 403,
  })));
  // captureException does not wait, so the pending work runs here; the fake has no delay set, and
  // the clock need not advance.
  clock_.runReady();
  ASSERT_EQ(sender_->sent.size(), 1u);
  const nlohmann::json& event = sender_->sent[0].event;
  EXPECT_EQ(event["exception"]["values"][0],
            nlohmann::json({{"type", "AuthApiError"}, {"value", "User [redacted] not allowed"}}));
  // No details were set, so that key is absent. The status stays a number, and the hint loses only
  // the value after apikey.
  EXPECT_EQ(
      event["extra"],
      nlohmann::json({{"code", "42501"}, {"status", 403}, {"hint", "check apikey: [redacted]"}}));
}

}  // namespace
}  // namespace kovra::backend
