/*
 * Judges an address by its parsed scheme and host, not by a text prefix. UpdateFetcher applies it
 * to the first address and again to every redirect target.
 */
#include "native/services/updater/update_address.h"

#include <glib.h>

#include "base/glib/glib_ptr.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {

void requireAllowedAddress(std::string_view address, const AddressPolicy& policy) {
  const std::string text(address);
  glib::GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get()))
    throw UpdateError("not an update address: " + text);
  // Schemes ignore case, so "HTTPS" must pass like "https".
  const std::string scheme = glib::GCharPtr(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1)).get();
  if (scheme == "https")
    return;
  const std::string host = g_uri_get_host(uri.get());
  // Hosts are compared as text, without a name lookup. GLib returns IPv6 hosts without brackets,
  // so [::1] matches "::1".
  const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1";
  if (scheme == "http" && loopback && policy.allowLoopbackHttp)
    return;
  throw UpdateError("updates are only fetched over https: " + text);
}

}  // namespace kovra::native::updater
