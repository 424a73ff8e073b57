#pragma once

// Invitation failures reduced to a fixed set of codes, each with its own message and, for the
// throttling codes, a waiting time.

#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/errors/thrown_value.h"
#include "i18n/message.h"

namespace kovra::backend {

enum class InviteErrorCode {
  AccountExists,
  InvalidEmail,
  InvalidServiceType,
  ResendTooSoon,
  InvitationNotFound,
  InviteNotFound,
  InviteAlreadyExists,
  InviteExpired,
  InviteAlreadyUsed,
  NotAuthenticated,
  Forbidden,
  SendThrottled,
  InviteSendLimit,
  Network,
  Unknown,
};

// The code as the backend spells it ("INVITE_EXPIRED").
std::string_view inviteErrorCodeName(InviteErrorCode code);

struct InviteError {
  InviteErrorCode code = InviteErrorCode::Unknown;
  // Only for ResendTooSoon and SendThrottled, and only when the server said how long to wait.
  std::optional<double> retryAfterSeconds{};

  bool operator==(const InviteError&) const = default;
};

// The code of any failure of an invitation call, never throwing. The first rule that applies:
// a code named in the message (ACCOUNT_EXISTS, INVALID_EMAIL, ... in that order); the REST code
// "PT429" (resend too soon); "must be authenticated" in the message; SQLSTATE "42501"
// (forbidden); a network or time-out message; else Unknown. A resend-too-soon error takes its
// wait from a hint reading "retry after <digits> seconds". Only error objects are read: a thrown
// text or number is Unknown.
InviteError classifyInviteError(const ThrownValue& failure);

// The message key for the error, with the wait as `time` for the throttling codes when one is
// known ("invites.errors.resendTooSoonIn").
i18n::Message inviteErrorMessage(const InviteError& error);

// When the action may be tried again, in milliseconds since the epoch: now plus the server's
// wait, else plus 5 minutes (throttled) or 24 hours (resend too soon). None for other codes.
std::optional<std::int64_t> inviteErrorCooldownUntil(const InviteError& error,
                                                     std::int64_t nowMilliseconds);

}  // namespace kovra::backend
