/*
 * Pins the exact JSON of an event and the text of a timestamp. Time, event id, user and
 * breadcrumbs are all passed in, so the expected values are constants and neither a clock nor a
 * sender is needed. One event has every optional part filled and the other has none, which covers
 * both sides of those conditions in buildErrorEvent.
 */
#include "backend/error_reporting/error_event.h"

#include <gtest/gtest.h>

namespace kovra::backend {
namespace {

async::TimeMs at(std::int64_t milliseconds) {
  return async::TimeMs(async::Milliseconds(milliseconds));
}

TEST(IsoTimestamp, WritesUtcWithMilliseconds) {
  EXPECT_EQ(isoTimestamp(at(1'700'000'000'123)), "2023-11-14T22:13:20.123Z");
  // Zero shows the padding: three digits for milliseconds, two for hours, minutes and seconds.
  EXPECT_EQ(isoTimestamp(at(0)), "1970-01-01T00:00:00.000Z");
}

TEST(BuildErrorEvent, CarriesTheFixedFieldsAndOnlyRedactedVariableParts) {
  ErrorReport report{
      .message = "Refresh for ann@example.com failed with Bearer abc123",
      .errorType = "AuthApiError",
      .level = "error",
      .requestUrl = "https://x.supabase.co/auth/v1/token?grant_type=refresh_token#frag",
      .extra = {{"status", 400}, {"hint", "refresh_token=r-9"}, {"password", "p"}},
  };
  ErrorEventContext context{
      .eventId = "0123456789abcdef0123456789abcdef",
      .time = at(1'700'000'000'123),
      .user = {{"id", "u-1"}, {"email", "ann@example.com"}, {"full_name", "Ann Smith"}},
      .breadcrumbs = {{at(1'700'000'000'000), "navigation", "/clients?email=ann@example.com"}},
  };

  // Comparing the whole event makes a stray key fail as surely as a wrong value. The request loses
  // its query and fragment, the hint loses only the value after the equals sign, and the password
  // goes because of its field name, whatever it holds.
  EXPECT_EQ(buildErrorEvent(report, context), nlohmann::json::parse(R"({
    "event_id": "0123456789abcdef0123456789abcdef",
    "timestamp": "2023-11-14T22:13:20.123Z",
    "platform": "native",
    "level": "error",
    "environment": "production",
    "release": "kovra-desktop@0.1.3",
    "tags": {"app": "kovra", "platform": "desktop"},
    "user": {"id": "u-1"},
    "exception": {"values": [{"type": "AuthApiError",
                              "value": "Refresh for [redacted] failed with Bearer [redacted]"}]},
    "request": {"url": "https://x.supabase.co/auth/v1/token"},
    "breadcrumbs": {"values": [{"timestamp": "2023-11-14T22:13:20.000Z",
                                "category": "navigation",
                                "message": "/clients?email=[redacted]"}]},
    "extra": {"status": 400, "hint": "refresh_token=[redacted]", "password": "[redacted]"}
  })"));
}

TEST(BuildErrorEvent, APlainMessageWithoutUserOrDetailsSendsJustTheMessage) {
  nlohmann::json event = buildErrorEvent(ErrorReport{.message = "Sync stalled", .level = "warning"},
                                         ErrorEventContext{.eventId = "e", .time = at(0)});
  EXPECT_EQ(event["message"], nlohmann::json({{"formatted", "Sync stalled"}}));
  EXPECT_EQ(event["level"], "warning");
  // Asked with contains, since indexing a non-const JSON object with a missing key would insert it
  // as null.
  for (const char* absent : {"exception", "user", "request", "breadcrumbs", "extra"})
    EXPECT_FALSE(event.contains(absent)) << absent;
}

}  // namespace
}  // namespace kovra::backend
