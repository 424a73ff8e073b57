#pragma once

// When an invitation action may run: the state of an open invite at a moment,
// which of its actions are blocked and why, the hint under its row, and the
// reminder of a direct invitation. Pure; times in epoch milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/message.h"
#include "ui/stores/use_link_invite_store.h"

namespace kovra::ui::screens::clients {

// Whole seconds until `until`, rounded up; 0 without a time or once it passed.
std::int64_t secondsLeft(std::optional<std::int64_t> until, std::int64_t now);

enum class InviteStage { Expired, AtLimit, CoolingDown, Ready };

struct InviteStatus {
  InviteStage stage = InviteStage::Ready;
  std::int64_t secondsLeft = 0;  // while cooling down
};

// The later of the store's cooldown and the last e-mail plus the send cooldown.
std::optional<std::int64_t> sendAvailableAt(const stores::OpenInvite& invite,
                                            std::optional<std::int64_t> cooldownUntil);

InviteStatus inviteStatus(const stores::OpenInvite& invite,
                          std::optional<std::int64_t> cooldownUntil, std::int64_t now);

enum class Blocked { No, Busy, Expired, Offline, Cooldown, Limit };

struct RowActions {
  Blocked copy = Blocked::No;
  Blocked send = Blocked::No;
  Blocked renew = Blocked::No;
};

RowActions rowActions(const InviteStatus& status, bool busy, bool online, bool hasLink);

// The line under a row, if any.
std::optional<i18n::Message> rowHint(const InviteStatus& status, const RowActions& actions,
                                     bool busy);

struct ReminderStatus {
  Blocked blocked = Blocked::No;  // No, Offline or Cooldown
  std::int64_t secondsLeft = 0;
};

// A direct invitation may be re-sent a day after it went out, or after the
// server's own cooldown when that ends later.
ReminderStatus reminderStatus(const std::string& invitedAt,
                              std::optional<std::int64_t> cooldownUntil, bool online,
                              std::int64_t now);

// Only web addresses are copied or shown as links.
bool isWebLink(std::string_view url);

}  // namespace kovra::ui::screens::clients
