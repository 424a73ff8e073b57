/*
 * Checks that a throwing render ends in the retry panel and in one sent report, from which the
 * quoted personal details are gone. The boundary is wired to a real reporter with a fake sender,
 * which keeps what would be sent.
 */
#include "ui/app/error_boundary.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "backend/error_reporting/error_reporter.h"
#include "backend/error_reporting/fake_error_report_sender.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "i18n/catalogs.h"
#include "i18n/translator.h"

namespace kovra::ui {
namespace {

TEST(ErrorBoundary, AScreenThatFailsToRenderIsReportedWithWhatItQuotedRedacted) {
  async::VirtualClock clock;
  async::ScopedScheduler use(clock);
  // Swallows the error line guard() logs on a failure.
  log::ScopedSink quiet([](log::Level, std::string_view) {});
  const auto sender = std::make_shared<backend::FakeErrorReportSender>();
  backend::ErrorReporter reporter("https://key@errors.test/1", sender);
  const i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");

  ErrorBoundary boundary("boundary");
  boundary.reportFailuresTo(
      [&reporter](const std::exception_ptr& failure) { reporter.captureException(failure); });
  const Node shown = boundary.guard(
      []() -> Node {
        throw std::runtime_error(
            "render failed for ann@example.com: Failing row contains (c-1, Ann, knee hurts)");
      },
      texts);
  // Moves no time, but lets work that is already due run before the sender is checked.
  clock.advance(async::Milliseconds(0));

  EXPECT_TRUE(boundary.failed());
  EXPECT_NE(shown.findById("boundary-retry"), nullptr);
  ASSERT_EQ(sender->sent.size(), 1u);
  const std::string event = sender->sent[0].event.dump();
  // The phrase survives and only the values in its brackets are replaced.
  EXPECT_NE(event.find("Failing row contains ([redacted])"), std::string::npos) << event;
  EXPECT_EQ(event.find("ann@example.com"), std::string::npos) << event;
  EXPECT_EQ(event.find("knee hurts"), std::string::npos) << event;
}

}  // namespace
}  // namespace kovra::ui
