#include "backend/error_reporting/redaction.h"

#include <array>
#include <optional>

#include "backend/error_reporting/text_pattern.h"

namespace kovra::backend {

namespace {

using Groups = TextPattern::Groups;

std::string lowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Patterns that start with a run of word characters only start where such a run starts, so that
// a long word costs one scan rather than one per character.

// scheme://[userinfo@]rest[?query][#fragment]
const TextPattern& addressPattern() {
  static const TextPattern pattern(
      R"re((?<![a-z0-9+.\-])([a-z][a-z0-9+.\-]*://)([^\s/?#@"'<>]*@)?([^\s?#"'<>]*)([?#][^\s"'<>]*)?)re",
      true);
  return pattern;
}

// A path segment that reads as a secret: long, of token characters only, with
// letters and digits (signed links, one-time codes, keys).
bool looksLikeToken(std::string_view segment) {
  if (segment.size() < 20)
    return false;
  bool letter = false;
  bool digit = false;
  for (char c : segment) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      letter = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '-' && c != '_' && c != '.' && c != '~' && c != '=' && c != '%')
      return false;
  }
  return letter && digit;
}

std::string rewriteAddress(const Groups& groups) {
  std::string out(groups[1]);
  if (!groups[2].empty())
    out += std::string(kRedacted) + "@";
  // The host stays; path segments that look like tokens go.
  std::string_view rest = groups[3];
  const std::size_t hostEnd = rest.find('/');
  out += rest.substr(0, hostEnd);
  if (hostEnd == std::string_view::npos)
    return out;
  rest.remove_prefix(hostEnd);
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the '/'
    const std::size_t end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    out += '/';
    out += looksLikeToken(segment) ? kRedacted : segment;
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end);
  }
  return out;
}

// "Bearer <token>" anywhere; "Basic <credentials>" only where an Authorization value starts, as
// the word alone is common in sentences.
const TextPattern& authorizationSchemePattern() {
  static const TextPattern pattern(
      R"re(\b((?:authorization\\?["']?\s*[:=]\s*\\?["']?)?)(bearer|basic)\s+[A-Za-z0-9\-._~+/]+=*)re",
      true);
  return pattern;
}

std::string rewriteAuthorizationScheme(const Groups& groups) {
  if (groups[1].empty() && lowerCased(groups[2]) == "basic")
    return std::string(groups[0]);
  return std::string(groups[1]) + std::string(groups[2]) + " " + std::string(kRedacted);
}

// A JSON web token: base64url header (always starting "eyJ", for '{"'), payload, signature.
const TextPattern& webTokenPattern() {
  static const TextPattern pattern(
      R"re(\beyJ[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]*)?)re", false);
  return pattern;
}

// name: value, name=value, "name":"value" (also with escaped quotes), for credential names.
const TextPattern& credentialFieldPattern() {
  static const TextPattern pattern(
      R"re((?<![A-Za-z0-9_\-])([A-Za-z0-9_\-]*(?:token|password|passwd|secret|api[_\-]?key|anon[_\-]?key|)re"
      R"re(authorization|cookie|credentials?|code[_\-]?verifier))(\\?["']?\s*[:=]\s*))re"
      R"re((\\"(?:(?!\\").)*\\"|"(?:[^"\\]|\\.)*"|'[^']*'|[^\s"'&,;(){}\[\]\\]+))re",
      true);
  return pattern;
}

std::string rewriteCredentialField(const Groups& groups) {
  std::string_view value = groups[3];
  // "Authorization: Bearer [redacted]" already lost its token; the scheme's name may stay.
  const std::string lowerValue = lowerCased(value);
  if (lowerValue == "bearer" || lowerValue == "basic")
    return std::string(groups[0]);
  std::string_view quote;
  if (value.starts_with("\\\""))
    quote = "\\\"";
  else if (value.starts_with('"'))
    quote = "\"";
  else if (value.starts_with('\''))
    quote = "'";
  return std::string(groups[1]) + std::string(groups[2]) + std::string(quote) +
         std::string(kRedacted) + std::string(quote);
}

const TextPattern& emailPattern() {
  static const TextPattern pattern(
      R"re((?<![A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}\b)re",
      false);
  return pattern;
}

std::string redacted(const Groups&) {
  return std::string(kRedacted);
}

// PostgreSQL quotes a refused row's values in "Failing row contains (...)":
// the trainer's data, which stays on the machine.
const TextPattern& failingRowPattern() {
  static const TextPattern pattern(R"re((failing row contains \()[^\n]*\))re", true);
  return pattern;
}

std::string rewriteFailingRow(const Groups& groups) {
  return std::string(groups[1]) + std::string(kRedacted) + ")";
}

struct Step {
  const TextPattern& (*pattern)();
  std::string (*rewrite)(const Groups&);
};

// Addresses first, so that what their queries carry goes with them; schemes before fields, so
// that "Authorization: Bearer x" loses the token and not only the word "Bearer".
constexpr std::array<Step, 6> kSteps = {{
    {failingRowPattern, rewriteFailingRow},
    {addressPattern, rewriteAddress},
    {authorizationSchemePattern, rewriteAuthorizationScheme},
    {webTokenPattern, redacted},
    {credentialFieldPattern, rewriteCredentialField},
    {emailPattern, redacted},
}};

constexpr std::string_view kSensitiveNameEndings[] = {
    "token",      "password",    "passwd",       "secret",        "apikey",
    "anonkey",    "privatekey",  "secretkey",    "authorization", "cookie",
    "credential", "credentials", "codeverifier", "email",
};

}  // namespace

std::string redactText(std::string_view text) {
  std::string out(text);
  for (const Step& step : kSteps) {
    const TextPattern::Rewrite rewrite = step.rewrite;
    std::optional<std::string> next = step.pattern().replaceAll(out, rewrite);
    if (!next)
      return std::string(kRedacted);
    out = std::move(*next);
  }
  return out;
}

bool isSensitiveFieldName(std::string_view name) {
  std::string normalized;
  for (char c : lowerCased(name)) {
    if (c != '_' && c != '-')
      normalized += c;
  }
  for (std::string_view ending : kSensitiveNameEndings) {
    if (normalized.ends_with(ending))
      return true;
  }
  return false;
}

nlohmann::json reducedUser(const nlohmann::json& user) {
  if (!user.is_object())
    return nullptr;
  auto id = user.find("id");
  if (id == user.end() || !(id->is_string() || id->is_number()))
    return nullptr;
  return {{"id",
           id->is_string() ? nlohmann::json(redactText(id->get_ref<const std::string&>())) : *id}};
}

nlohmann::json redactJson(const nlohmann::json& value) {
  if (value.is_string())
    return redactText(value.get_ref<const std::string&>());
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& item : value)
      out.push_back(redactJson(item));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, field] : value.items()) {
      if (isSensitiveFieldName(name))
        out[name] = kRedacted;
      else if (lowerCased(name) == "user" && field.is_object())
        out[name] = reducedUser(field);
      else
        out[name] = redactJson(field);
    }
    return out;
  }
  return value;
}

std::string redactAddress(std::string_view address) {
  return redactText(address.substr(0, address.find_first_of("?#")));
}

}  // namespace kovra::backend
