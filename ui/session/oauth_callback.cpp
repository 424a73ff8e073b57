/*
 * Turns an address returned by the browser into a code, a provider error or nothing. Both the
 * returned address and the expected one go through the same splitting and normalising before they
 * are compared, so differences in scheme case or trailing slashes do not matter. Only after a
 * match are the query and the fragment read, each into its own list, so that the query can take
 * precedence. Text stays percent-encoded until names and values have been separated.
 */
#include "ui/session/oauth_callback.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace kovra::ui::session {
namespace {

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct GFreeChars {
  void operator()(char* text) const { g_free(text); }
};

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
  std::string query;
  std::string fragment;
};

std::string asciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The encoded flag keeps escapes as they are: a value holding "%26" must not turn into a "&"
// before the parameters are split. Gives nothing when GLib cannot parse the address.
std::optional<UrlParts> splitUrl(std::string_view url) {
  const std::string text(url);
  std::unique_ptr<GUri, GUriUnref> uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri)
    return std::nullopt;
  // GLib returns null for a part the address lacks; here that becomes an empty string.
  auto textOf = [](const char* part) { return std::string(part ? part : ""); };
  UrlParts parts{asciiLower(textOf(g_uri_get_scheme(uri.get()))), textOf(g_uri_get_host(uri.get())),
                 textOf(g_uri_get_path(uri.get())), textOf(g_uri_get_query(uri.get())),
                 textOf(g_uri_get_fragment(uri.get()))};
  while (!parts.path.empty() && parts.path.back() == '/')
    parts.path.pop_back();
  return parts;
}

// Form decoding: "+" is a blank, then percent escapes. Nothing for a bad escape.
std::optional<std::string> decodeFormComponent(std::string text) {
  // Must come before the unescaping: "a%2Bb+c" becomes "a%2Bb c" and then "a+b c". The other way
  // round, the escaped plus would end up as a blank too.
  std::replace(text.begin(), text.end(), '+', ' ');
  std::unique_ptr<char, GFreeChars> decoded(g_uri_unescape_string(text.c_str(), nullptr));
  if (!decoded)
    return std::nullopt;
  return std::string(decoded.get());
}

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Keeps order and duplicates. A name without "=" gets an empty value, "a=b=c" gives "b=c" for "a",
// and a pair with a bad escape is dropped while the others stay.
Parameters parseParameters(std::string_view text) {
  Parameters parameters;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    // The last pair needs its own case: npos + 1 wraps round to 0, and the loop would read the
    // same text for ever.
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (pair.empty())
      continue;
    const auto equals = pair.find('=');
    auto name = decodeFormComponent(std::string(pair.substr(0, equals)));
    auto value = decodeFormComponent(
        equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
    if (name && value)
      parameters.emplace_back(std::move(*name), std::move(*value));
  }
  return parameters;
}

// The first value of `name`, the query's before the fragment's.
std::optional<std::string> lookUp(const Parameters& query, const Parameters& fragment,
                                  std::string_view name) {
  for (const auto* list : {&query, &fragment}) {
    for (const auto& [key, value] : *list) {
      if (key == name)
        return value;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string oauthRedirectAddress(std::string_view appIdentifier) {
  return std::string(appIdentifier) + "://" + std::string(kOAuthCallbackPath);
}

OAuthCallback parseOAuthCallback(std::string_view url, std::string_view redirect) {
  const auto returned = splitUrl(url);
  const auto expected = splitUrl(redirect);
  if (!returned || !expected)
    return std::monostate{};
  if (returned->scheme != expected->scheme || returned->host != expected->host ||
      returned->path != expected->path) {
    return std::monostate{};
  }
  const Parameters query = parseParameters(returned->query);
  const Parameters fragment = parseParameters(returned->fragment);
  // Presence decides, not content: "error=" gives a provider error with an empty code, and
  // error_code is not consulted. An error also hides any code in the same address.
  auto error = lookUp(query, fragment, "error");
  if (!error)
    error = lookUp(query, fragment, "error_code");
  if (error)
    return OAuthProviderError{*error, lookUp(query, fragment, "error_description")};
  if (auto code = lookUp(query, fragment, "code"); code && !code->empty())
    return OAuthCode{*code};
  return std::monostate{};
}

}  // namespace kovra::ui::session
