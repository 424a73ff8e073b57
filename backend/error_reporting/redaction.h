#pragma once

// What an error report may not carry off the machine. Tokens, credentials and e-mail addresses
// become "[redacted]"; addresses lose their query and fragment (where OAuth codes, tokens and
// keys travel) and any user name or password before their host; a user object keeps only its id.
// Pure functions, thread-safe.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kovra::backend {

inline constexpr std::string_view kRedacted = "[redacted]";

// Replaces, wherever they appear in free text: "Bearer"/"Basic" credentials, JSON web tokens,
// values of credential-named fields ("password": "...", access_token=..., apikey: ...), and
// e-mail addresses; strips the query and fragment of every "scheme://" address. When the text
// cannot be searched, all of it is replaced.
std::string redactText(std::string_view text);

// Whether a field of this name holds a credential or an e-mail address: names ending in token,
// password, passwd, secret, apikey, authorization, cookie, credential(s), codeverifier or email,
// ignoring letter case, "_" and "-" ("access_token", "refreshToken", "x-api-key", "new_email").
bool isSensitiveFieldName(std::string_view name);

// `value` with every sensitive field's value replaced at any depth, every object under "user"
// reduced to its id, and every text redacted.
nlohmann::json redactJson(const nlohmann::json& value);

// A user as reports carry it: {"id": ...} when `user` is an object with a text or numeric id,
// else null.
nlohmann::json reducedUser(const nlohmann::json& user);

// `address` without its query and fragment, and without credentials before its host.
std::string redactAddress(std::string_view address);

}  // namespace kovra::backend
