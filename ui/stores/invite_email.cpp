/*
 * Decides whether a text has the shape of an email address and brings an address into the form
 * that link invites use. The two are separate: the check doesn't trim, and the normalising doesn't
 * check.
 */
#include "ui/stores/invite_email.h"

#include <glib.h>

#include "base/glib/glib_ptr.h"
#include "base/text/plain_text.h"

namespace kovra::ui::stores {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool isEmailAddress(std::string_view text) {
  // The length is counted in bytes, so a letter such as ñ counts as two in UTF-8.
  if (text.empty() || text.size() > kMaxEmailLength)
    return false;
  for (const char c : text) {
    if (isBlank(c))
      return false;
  }
  const auto at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
    return false;
  // The domain needs a dot with characters on both sides; any of its dots will do.
  const auto domain = text.substr(at + 1);
  // In "ann@.b.c" the first dot has nothing before it, but the second, at index 2 of 4, passes.
  for (std::size_t dot = domain.find('.'); dot != std::string_view::npos;
       dot = domain.find('.', dot + 1)) {
    if (dot > 0 && dot + 1 < domain.size())
      return true;
  }
  return false;
}

std::string normalisedInviteEmail(std::string_view text) {
  const auto trimmed = text::trimmed(text);
  // The view need not end in a null byte, so its length is passed along.
  const glib::GCharPtr lowered(g_utf8_strdown(trimmed.data(), static_cast<gssize>(trimmed.size())));
  return lowered ? std::string(lowered.get()) : std::string(trimmed);
}

}  // namespace kovra::ui::stores
