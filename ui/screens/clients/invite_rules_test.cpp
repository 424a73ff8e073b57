/*
 * Pins the invitation rules to one fixed moment, noon UTC on 10 May 2026, so no result depends on
 * the machine's clock. The main table sends each case through the same chain the panel uses:
 * inviteStatus gives the stage, rowActions turns it into blocked buttons, and rowHint picks the
 * line below them. The other tests cover rounding, an expiry that does not parse, reminders and
 * the link check. Both tables name the running case with SCOPED_TRACE, so a failure tells which
 * row broke.
 */
#include "ui/screens/clients/invite_rules.h"

#include <gtest/gtest.h>

#include "base/time/iso8601.h"

namespace kovra::ui::screens::clients {
namespace {

constexpr std::int64_t kSecond = 1000;

// Dereferences the parsed time unchecked, so pass only literals that parse. The count is used as
// epoch milliseconds, like the times the rules take.
std::int64_t at(const std::string& iso) {
  return timefmt::parseIso8601(iso)->time_since_epoch().count();
}

const std::int64_t kNow = at("2026-05-10T12:00:00Z");

// The default expiry lies nine and a half days after kNow, so a case stays unexpired unless it
// passes its own date.
stores::OpenInvite invite(std::optional<std::string> sentAt, std::int64_t sendCount,
                          std::string expiresAt = "2026-05-20T00:00:00Z") {
  return {"i-1",
          "a@x.test",
          "training",
          "2026-05-01T00:00:00Z",
          std::move(expiresAt),
          std::move(sentAt),
          sendCount};
}

// A started second counts as a whole one: 1 ms left gives 1, 1000 ms still gives 1, and 1001 ms
// gives 2. The exact end already counts as passed.
TEST(InviteRulesTest, SecondsLeftRoundUpAndNeverGoBelowZero) {
  EXPECT_EQ(secondsLeft(std::nullopt, kNow), 0);
  EXPECT_EQ(secondsLeft(kNow - 1, kNow), 0);
  EXPECT_EQ(secondsLeft(kNow, kNow), 0);
  EXPECT_EQ(secondsLeft(kNow + 1, kNow), 1);
  EXPECT_EQ(secondsLeft(kNow + 1000, kNow), 1);
  EXPECT_EQ(secondsLeft(kNow + 1001, kNow), 2);
}

// Each invite state with each circumstance: what is blocked and the hint shown.
TEST(InviteRulesTest, TheRowShowsWhatIsBlockedAndWhy) {
  struct Case {
    std::string name;
    stores::OpenInvite invite;
    std::optional<std::int64_t> cooldown;
    bool busy;
    bool online;
    bool hasLink;
    Blocked copy;
    Blocked send;
    Blocked renew;
    std::optional<i18n::Message> hint;
  };
  const i18n::Message offline{"invites.offlineHint", {}};
  // The hint is compared with its time already formatted, so these cases also fix the wording and
  // the rounding of the wait.
  const auto waiting = [](const char* time) {
    return i18n::Message{"invites.availableIn", {{"time", time}}};
  };
  // An e-mail blocks the next one for 300 s: sent 299 s ago it leaves 1 s, sent 300 s ago nothing.
  // When both cooldowns run, the later end counts: sent 60 s ago leaves 240 s, shown as 4 min,
  // though the server's ends after 90 s. A wait of 90 s reads 2 min, as minutes round up. Five
  // sends reach the limit, which hides a cooldown. Expiry starts at the exact moment, and busy
  // blocks all three actions without a hint.
  const std::vector<Case> cases = {
      {"ready", invite(std::nullopt, 0), std::nullopt, false, true, false, Blocked::No, Blocked::No,
       Blocked::No, std::nullopt},
      {"sent 299 s ago", invite("2026-05-10T11:55:01Z", 1), std::nullopt, false, true, true,
       Blocked::No, Blocked::Cooldown, Blocked::No, waiting("1 s")},
      {"sent 300 s ago", invite("2026-05-10T11:55:00Z", 1), std::nullopt, false, true, true,
       Blocked::No, Blocked::No, Blocked::No, std::nullopt},
      {"throttled 90 s", invite(std::nullopt, 1), kNow + 90 * kSecond, false, true, true,
       Blocked::No, Blocked::Cooldown, Blocked::No, waiting("2 min")},
      {"own cooldown ends later than the server's", invite("2026-05-10T11:59:00Z", 1),
       kNow + 90 * kSecond, false, true, true, Blocked::No, Blocked::Cooldown, Blocked::No,
       waiting("4 min")},
      {"at the limit", invite("2026-05-09T00:00:00Z", 5), std::nullopt, false, true, true,
       Blocked::No, Blocked::Limit, Blocked::No, i18n::Message{"invites.limitReached", {}}},
      {"limit beats a cooldown", invite("2026-05-10T11:59:00Z", 5), std::nullopt, false, true, true,
       Blocked::No, Blocked::Limit, Blocked::No, i18n::Message{"invites.limitReached", {}}},
      {"expired", invite(std::nullopt, 0, "2026-05-10T12:00:00Z"), std::nullopt, false, true, true,
       Blocked::Expired, Blocked::Expired, Blocked::No, i18n::Message{"invites.expiredHint", {}}},
      {"expired offline", invite(std::nullopt, 0, "2026-05-01T00:00:00Z"), std::nullopt, false,
       false, true, Blocked::Expired, Blocked::Expired, Blocked::Offline,
       i18n::Message{"invites.expiredHint", {}}},
      {"offline with a link", invite(std::nullopt, 0), std::nullopt, false, false, true,
       Blocked::No, Blocked::Offline, Blocked::Offline, offline},
      {"offline without a link", invite(std::nullopt, 0), std::nullopt, false, false, false,
       Blocked::Offline, Blocked::Offline, Blocked::Offline, offline},
      {"offline beats the cooldown hint", invite("2026-05-10T11:59:00Z", 1), std::nullopt, false,
       false, true, Blocked::No, Blocked::Offline, Blocked::Offline, offline},
      {"busy", invite(std::nullopt, 0, "2026-05-01T00:00:00Z"), std::nullopt, true, true, true,
       Blocked::Busy, Blocked::Busy, Blocked::Busy, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = inviteStatus(c.invite, c.cooldown, kNow);
    // The hint below needs both the status and these blocks, so the order is fixed.
    const auto actions = rowActions(status, c.busy, c.online, c.hasLink);
    EXPECT_EQ(actions.copy, c.copy);
    EXPECT_EQ(actions.send, c.send);
    EXPECT_EQ(actions.renew, c.renew);
    EXPECT_EQ(rowHint(status, actions, c.busy), c.hint);
  }
}

// An expiry of "soon" is no time, so the expiry rule does not apply. With no sends and no cooldown
// the stage falls through to Ready.
TEST(InviteRulesTest, AnExpiryThatDoesNotParseDoesNotExpireTheInvite) {
  EXPECT_EQ(inviteStatus(invite(std::nullopt, 0, "soon"), std::nullopt, kNow).stage,
            InviteStage::Ready);
}

// The day is counted from invitedAt to the second: sent 23:59:59 ago leaves 1 s, sent just now
// leaves 86400. In the server's case the day is long over, so the 120 s come from the cooldown
// alone. An unreadable time blocks nothing.
TEST(InviteRulesTest, AReminderWaitsADayFromTheInvitationOrTheServersLongerCooldown) {
  const struct {
    std::string name;
    std::string invitedAt;
    std::optional<std::int64_t> cooldown;
    bool online;
    Blocked blocked;
    std::int64_t secondsLeft;
  } cases[] = {
      {"two days ago", "2026-05-08T12:00:00Z", std::nullopt, true, Blocked::No, 0},
      {"exactly a day ago", "2026-05-09T12:00:00Z", std::nullopt, true, Blocked::No, 0},
      {"a second short of a day", "2026-05-09T12:00:01Z", std::nullopt, true, Blocked::Cooldown, 1},
      {"just resent", "2026-05-10T12:00:00Z", std::nullopt, true, Blocked::Cooldown, 86400},
      {"server says later", "2026-05-08T12:00:00Z", kNow + 120 * kSecond, true, Blocked::Cooldown,
       120},
      {"offline", "2026-05-08T12:00:00Z", std::nullopt, false, Blocked::Offline, 0},
      {"time unreadable", "yesterday", std::nullopt, true, Blocked::No, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = reminderStatus(c.invitedAt, c.cooldown, c.online, kNow);
    EXPECT_EQ(status.blocked, c.blocked);
    EXPECT_EQ(status.secondsLeft, c.secondsLeft);
  }
}

TEST(InviteRulesTest, OnlyWebAddressesCountAsLinks) {
  EXPECT_TRUE(isWebLink("https://kovra.test/invite/abc"));
  EXPECT_TRUE(isWebLink("HTTP://127.0.0.1:54321/invite/abc"));
  EXPECT_FALSE(isWebLink("https://"));
  EXPECT_FALSE(isWebLink("javascript:alert(1)"));
  EXPECT_FALSE(isWebLink("file:///etc/passwd"));
  EXPECT_FALSE(isWebLink("kovra://invite/abc"));
  EXPECT_FALSE(isWebLink(""));
}

}  // namespace
}  // namespace kovra::ui::screens::clients
