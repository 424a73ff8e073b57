#pragma once

// The address rules of invitations.

#include <string>
#include <string_view>

namespace kovra::ui::stores {

// Longer than any address a mail server accepts; refused before the rule is tried.
inline constexpr std::size_t kMaxEmailLength = 254;

// One or more characters other than blanks and "@", an "@", more such
// characters, a ".", and more such characters; nothing else.
bool isEmailAddress(std::string_view text);

// The address as link invites send it: trimmed and lower-cased.
std::string normalisedInviteEmail(std::string_view text);

}  // namespace kovra::ui::stores
