/*
 * Works out from stored timestamps, send counts and the caller's clock which actions a client
 * invite row offers, and which hint explains a blocked one. inviteStatus reduces an invite to one
 * stage, rowActions turns that stage into a block reason per button, and rowHint reads both to
 * choose a message. Reminders take a shorter path through the same time helpers. Nothing here
 * keeps state or reads a clock, so callers pass now in epoch milliseconds.
 */
#include "ui/screens/clients/invite_rules.h"

#include <algorithm>

#include "backend/errors/wait_text.h"
#include "base/time/iso8601.h"

namespace kovra::ui::screens::clients {

namespace {

std::optional<std::int64_t> epochMs(const std::optional<std::string>& iso) {
  if (!iso)
    return std::nullopt;
  const auto parsed = timefmt::parseIso8601(*iso);
  if (!parsed)
    return std::nullopt;
  return parsed->time_since_epoch().count();
}

// An absent time sets no limit, so the other one wins; the result is empty only when both are.
std::optional<std::int64_t> later(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  if (!a)
    return b;
  if (!b)
    return a;
  return std::max(*a, *b);
}

}  // namespace

std::int64_t secondsLeft(std::optional<std::int64_t> until, std::int64_t now) {
  if (!until || *until <= now)
    return 0;
  // Rounds up so that a pending wait never shows as 0: 1500 ms left gives 2499 / 1000 = 2 seconds.
  return (*until - now + 999) / 1000;
}

std::optional<std::int64_t> sendAvailableAt(const stores::OpenInvite& invite,
                                            std::optional<std::int64_t> cooldownUntil) {
  // A missing or unparsable sentAt leaves only the caller's cooldown in force.
  auto fromLastSend = epochMs(invite.sentAt);
  if (fromLastSend)
    *fromLastSend += stores::kInviteSendCooldownSeconds * 1000;
  return later(cooldownUntil, fromLastSend);
}

InviteStatus inviteStatus(const stores::OpenInvite& invite,
                          std::optional<std::int64_t> cooldownUntil, std::int64_t now) {
  // The order of checks sets priority: expiry hides the limit, and the limit hides a running
  // cooldown, so no countdown appears for a send that would stay blocked.
  if (const auto expires = epochMs(invite.expiresAt); expires && *expires <= now)
    return {InviteStage::Expired, 0};
  if (invite.sendCount >= stores::kInviteSendLimit)
    return {InviteStage::AtLimit, 0};
  const auto left = secondsLeft(sendAvailableAt(invite, cooldownUntil), now);
  if (left > 0)
    return {InviteStage::CoolingDown, left};
  return {InviteStage::Ready, 0};
}

RowActions rowActions(const InviteStatus& status, bool busy, bool online, bool hasLink) {
  RowActions actions;
  // Renewal ignores the stage, so an expired or used-up invite can still be renewed.
  actions.renew = busy ? Blocked::Busy : online ? Blocked::No : Blocked::Offline;
  if (busy) {
    actions.copy = actions.send = Blocked::Busy;
  } else if (status.stage == InviteStage::Expired) {
    actions.copy = actions.send = Blocked::Expired;
  } else {
    // A link already at hand can be copied offline.
    actions.copy = !online && !hasLink ? Blocked::Offline : Blocked::No;
    if (!online)
      actions.send = Blocked::Offline;
    else if (status.stage == InviteStage::CoolingDown)
      actions.send = Blocked::Cooldown;
    else if (status.stage == InviteStage::AtLimit)
      actions.send = Blocked::Limit;
  }
  return actions;
}

std::optional<i18n::Message> rowHint(const InviteStatus& status, const RowActions& actions,
                                     bool busy) {
  if (busy)
    return std::nullopt;
  if (status.stage == InviteStage::Expired)
    return i18n::Message{"invites.expiredHint", {}};
  // Tested before cooldown and limit, matching the precedence in rowActions.
  if (actions.send == Blocked::Offline)
    return i18n::Message{"invites.offlineHint", {}};
  if (status.stage == InviteStage::CoolingDown) {
    return i18n::Message{"invites.availableIn",
                         {{"time", backend::waitText(static_cast<double>(status.secondsLeft))}}};
  }
  if (status.stage == InviteStage::AtLimit)
    return i18n::Message{"invites.limitReached", {}};
  return std::nullopt;
}

ReminderStatus reminderStatus(const std::string& invitedAt,
                              std::optional<std::int64_t> cooldownUntil, bool online,
                              std::int64_t now) {
  auto dayAfter = epochMs(invitedAt);
  if (dayAfter)
    *dayAfter += stores::kReminderIntervalSeconds * 1000;
  const auto left = secondsLeft(later(cooldownUntil, dayAfter), now);
  // The remaining wait is returned even when offline.
  if (!online)
    return {Blocked::Offline, left};
  return {left > 0 ? Blocked::Cooldown : Blocked::No, left};
}

bool isWebLink(std::string_view url) {
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  std::string scheme;
  for (const char c : url.substr(0, 8))
    scheme += lower(c);
  return (scheme.starts_with("https://") && url.size() > 8) ||
         (scheme.starts_with("http://") && url.size() > 7);
}

}  // namespace kovra::ui::screens::clients
