/*
 * Turns a failed invitation into a code with an optional wait, then into a message and a time
 * until which sending again is blocked. classifyInviteError reads the failure's message, code and
 * hint; inviteErrorMessage and inviteErrorCooldownUntil work from the resulting InviteError alone.
 * The kCodes table ties each code to its name and message keys, and the same names serve to
 * recognise codes inside backend messages.
 */
#include "backend/errors/invite_error.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "backend/errors/text_matching.h"
#include "backend/errors/wait_text.h"

namespace kovra::backend {
namespace {

struct CodeEntry {
  InviteErrorCode code;
  std::string_view name;
  std::string_view messageKey;
  std::string_view messageKeyWithWait;  // empty when the code never carries a wait
};

// Every code that is looked up needs a row here, because entryOf does not check for a missing one.
// A new code also means raising the array size.
constexpr std::array<CodeEntry, 15> kCodes = {{
    {InviteErrorCode::AccountExists, "ACCOUNT_EXISTS", "invites.errors.accountExists", ""},
    {InviteErrorCode::InvalidEmail, "INVALID_EMAIL", "invites.errors.invalidEmail", ""},
    {InviteErrorCode::InvalidServiceType, "INVALID_SERVICE_TYPE", "invites.errors.generic", ""},
    {InviteErrorCode::ResendTooSoon, "RESEND_TOO_SOON", "invites.errors.resendTooSoon",
     "invites.errors.resendTooSoonIn"},
    {InviteErrorCode::InvitationNotFound, "INVITATION_NOT_FOUND",
     "invites.errors.invitationNotFound", ""},
    {InviteErrorCode::InviteNotFound, "INVITE_NOT_FOUND", "invites.errors.inviteNotFound", ""},
    {InviteErrorCode::InviteAlreadyExists, "INVITE_ALREADY_EXISTS",
     "invites.errors.inviteAlreadyExists", ""},
    {InviteErrorCode::InviteExpired, "INVITE_EXPIRED", "invites.errors.expired", ""},
    {InviteErrorCode::InviteAlreadyUsed, "INVITE_ALREADY_USED", "invites.errors.alreadyUsed", ""},
    {InviteErrorCode::NotAuthenticated, "NOT_AUTHENTICATED", "invites.errors.sessionExpired", ""},
    {InviteErrorCode::Forbidden, "FORBIDDEN", "invites.errors.generic", ""},
    {InviteErrorCode::SendThrottled, "SEND_THROTTLED", "invites.errors.sendCooldown",
     "invites.errors.sendCooldownIn"},
    {InviteErrorCode::InviteSendLimit, "INVITE_SEND_LIMIT", "invites.errors.sendLimit", ""},
    {InviteErrorCode::Network, "NETWORK", "invites.errors.network", ""},
    {InviteErrorCode::Unknown, "UNKNOWN", "invites.errors.generic", ""},
}};

// Codes the backend writes into its messages, in the order they are looked for: the first
// one named wins.
constexpr std::array<InviteErrorCode, 9> kCodesNamedInMessages = {
    InviteErrorCode::AccountExists,       InviteErrorCode::InvalidEmail,
    InviteErrorCode::InvalidServiceType,  InviteErrorCode::ResendTooSoon,
    InviteErrorCode::InvitationNotFound,  InviteErrorCode::InviteNotFound,
    InviteErrorCode::InviteAlreadyExists, InviteErrorCode::InviteExpired,
    InviteErrorCode::InviteAlreadyUsed,
};

// Written in lower case and compared ignoring case. Timeouts appear in four spellings, since
// "timeout" does not match "timed out".
constexpr std::array<std::string_view, 8> kNetworkFragments = {
    "failed to fetch", "network request failed",
    "networkerror",    "fetch failed",
    "timeout",         "time out",
    "timedout",        "timed out",
};

// Used when the failure gives no usable wait: five minutes after throttling, 24 hours for a
// repeated invitation.
constexpr double kThrottledWaitSeconds = 300;
constexpr double kResendWaitSeconds = 86400;

const CodeEntry& entryOf(InviteErrorCode code) {
  return *std::find_if(kCodes.begin(), kCodes.end(),
                       [code](const CodeEntry& entry) { return entry.code == code; });
}

// Unlike std::isdigit, this ignores the locale and is well defined for negative char values.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The seconds of the first "retry after <digits> seconds" in the hint, in any letter case.
std::optional<double> waitFromHint(const std::optional<std::string>& hint) {
  if (!hint)
    return std::nullopt;
  constexpr std::string_view kBefore = "retry after ";
  constexpr std::string_view kAfter = " seconds";
  std::string lower = asciiLowerCase(*hint);
  // A failed hit moves the search on by one character. In "retry after a while, retry after 30
  // seconds" the first hit has no digits, and the second gives 30.
  for (std::size_t at = lower.find(kBefore); at != std::string::npos;
       at = lower.find(kBefore, at + 1)) {
    std::size_t first = at + kBefore.size();
    std::size_t last = first;
    while (last < lower.size() && isDigit(lower[last]))
      ++last;
    // Skips a hit without digits or with another unit, such as "retry after 5 minutes". If the
    // digits end the hint, last equals its size, which compare accepts and reports as different.
    if (last == first || lower.compare(last, kAfter.size(), kAfter) != 0)
      continue;
    double seconds = 0;
    auto [end, error] = std::from_chars(lower.data() + first, lower.data() + last, seconds);
    // With digits only, out of range means too large. Infinity marks that, and
    // inviteErrorCooldownUntil then uses the default wait because it accepts finite ones only.
    if (error == std::errc::result_out_of_range)
      return std::numeric_limits<double>::infinity();
    return seconds;
  }
  return std::nullopt;
}

}  // namespace

std::string_view inviteErrorCodeName(InviteErrorCode code) {
  return entryOf(code).name;
}

// The order of the checks decides when several apply. A code named in the message beats the
// error's own code, and the network fragments come last, so a message with both INVITE_EXPIRED and
// "timeout" is InviteExpired. A failure that is no ErrorObject has an empty message and code and
// ends as Unknown.
InviteError classifyInviteError(const ThrownValue& failure) {
  const ErrorObject* error = std::get_if<ErrorObject>(&failure);
  const std::string message = error ? error->message.value_or("") : "";
  const std::string code = error ? error->code.value_or("") : "";

  for (InviteErrorCode named : kCodesNamedInMessages) {
    if (message.find(inviteErrorCodeName(named)) == std::string::npos)
      continue;
    // error cannot be null here: a name was found in the message, and without an ErrorObject that
    // message is empty. The PT429 branch relies on the same reasoning for the code.
    if (named == InviteErrorCode::ResendTooSoon)
      return {named, waitFromHint(error->hint)};
    return {named, std::nullopt};
  }
  if (code == "PT429")
    return {InviteErrorCode::ResendTooSoon, waitFromHint(error->hint)};
  // Tested before 42501, so a permission error with this message asks for a new sign-in instead of
  // showing the generic text.
  if (message.find("must be authenticated") != std::string::npos) {
    return {InviteErrorCode::NotAuthenticated, std::nullopt};
  }
  if (code == "42501")
    return {InviteErrorCode::Forbidden, std::nullopt};
  bool network = std::any_of(
      kNetworkFragments.begin(), kNetworkFragments.end(),
      [&message](std::string_view fragment) { return containsIgnoringCase(message, fragment); });
  return {network ? InviteErrorCode::Network : InviteErrorCode::Unknown, std::nullopt};
}

i18n::Message inviteErrorMessage(const InviteError& error) {
  const CodeEntry& entry = entryOf(error.code);
  // The wording with a time needs both a key for it and a positive wait. Zero, negative or absent
  // waits use the plain key.
  if (!entry.messageKeyWithWait.empty() && error.retryAfterSeconds &&
      *error.retryAfterSeconds > 0) {
    return {std::string(entry.messageKeyWithWait), {{"time", waitText(*error.retryAfterSeconds)}}};
  }
  return {std::string(entry.messageKey), {}};
}

std::optional<std::int64_t> inviteErrorCooldownUntil(const InviteError& error,
                                                     std::int64_t nowMilliseconds) {
  double defaultWait = 0;
  if (error.code == InviteErrorCode::SendThrottled) {
    defaultWait = kThrottledWaitSeconds;
  } else if (error.code == InviteErrorCode::ResendTooSoon) {
    defaultWait = kResendWaitSeconds;
  } else {
    // Other codes impose no cooldown, even if the error carries a wait.
    return std::nullopt;
  }
  const std::optional<double>& given = error.retryAfterSeconds;
  // Throttling without a wait at time 1,000,000 gives 1,000,000 + 300 * 1000 = 1,300,000.
  // Fractions of a millisecond round up, so the cooldown does not end early.
  double wait = given && std::isfinite(*given) && *given > 0 ? *given : defaultWait;
  // A wait too long to count in milliseconds waits as long as can be counted.
  double until = static_cast<double>(nowMilliseconds) + std::ceil(wait * 1000);
  constexpr auto kLatest = std::numeric_limits<std::int64_t>::max();
  // As a double the largest int64 rounds up to 2^63, which no int64 can hold, so >= also keeps
  // that value away from the cast below.
  if (until >= static_cast<double>(kLatest))
    return kLatest;
  return static_cast<std::int64_t>(until);
}

}  // namespace kovra::backend
