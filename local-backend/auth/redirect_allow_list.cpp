/*
 * Compares addresses by their parsed parts, leaving the query out.
 */
#include "local-backend/auth/redirect_allow_list.h"

#include <optional>

#include "base/glib/glib_ptr.h"

namespace kovra::localbackend {
namespace {

struct RedirectParts {
  std::string scheme;
  std::string host;
  // GLib reports -1 when no port is written, so an address with an explicit :443 differs from one
  // without.
  int port = -1;
  std::string path;
  bool operator==(const RedirectParts&) const = default;
};

std::optional<RedirectParts> partsOf(std::string_view address) {
  const std::string text(address);
  glib::GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri || g_uri_get_userinfo(uri.get()) || !g_uri_get_host(uri.get()) ||
      g_uri_get_fragment(uri.get()))
    return std::nullopt;
  return RedirectParts{.scheme = g_uri_get_scheme(uri.get()),
                       .host = g_uri_get_host(uri.get()),
                       .port = g_uri_get_port(uri.get()),
                       .path = g_uri_get_path(uri.get())};
}

}  // namespace

bool redirectAllowed(std::string_view requested, const std::vector<std::string>& allowed) {
  const auto parts = partsOf(requested);
  // This return is needed: an unparsable entry also yields nullopt, and two empty optionals
  // compare equal, which would let a malformed request pass.
  if (!parts)
    return false;
  for (const auto& entry : allowed) {
    if (partsOf(entry) == parts)
      return true;
  }
  return false;
}

}  // namespace kovra::localbackend
