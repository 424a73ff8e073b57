/*
 * Looks up request fields, builds responses and converts URL text. Query strings are split first
 * and decoded afterwards, piece by piece, while JSON answers pass through jsonText, which sets
 * their content type.
 */
#include "local-backend/http/http_types.h"

#include <cctype>

namespace kovra::localbackend {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // Marks a character that is no hex digit; percentDecode then keeps the text as it stands.
  return -1;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  // The map's keys are in lower case, so the name asked for is lowered too and "Retry-After" finds
  // "retry-after".
  std::string key(name);
  for (auto& c : key)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto found = headers.find(key);
  if (found == headers.end())
    return std::nullopt;
  return found->second;
}

std::optional<std::string> HttpRequest::queryValue(std::string_view name) const {
  // The first match wins when a name is repeated.
  for (const auto& [key, value] : query) {
    if (key == name)
      return value;
  }
  return std::nullopt;
}

HttpResponse HttpResponse::json(int status, const nlohmann::json& body) {
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw while the
  // answer is being built.
  return jsonText(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

HttpResponse HttpResponse::jsonText(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.contentType = "application/json; charset=utf-8";
  response.body = std::move(body);
  return response;
}

HttpResponse HttpResponse::empty(int status) {
  HttpResponse response;
  response.status = status;
  return response;
}

HttpResponse& HttpResponse::withHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text. "%20" becomes a blank, while "50%" and "%zz" stay
    // unchanged.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(plusIsSpace && c == '+' ? ' ' : c);
  }
  return decoded;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // The unsigned byte keeps isalnum defined and the shift below non-negative: 0xC3 becomes
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // A last part ends at query.size(), which puts start one past it and ends the loop. Empty parts,
  // as in "a=1&&b=2", are skipped.
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos)
      end = query.size();
    const auto part = query.substr(start, end - start);
    if (!part.empty()) {
      // Only the first "=" separates, and decoding comes after the split, so "a=b%3Dc" yields "a"
      // and "b=c".
      const auto equals = part.find('=');
      if (equals == std::string_view::npos) {
        pairs.emplace_back(percentDecode(part, true), "");
      } else {
        pairs.emplace_back(percentDecode(part.substr(0, equals), true),
                           percentDecode(part.substr(equals + 1), true));
      }
    }
    start = end + 1;
  }
  return pairs;
}

}  // namespace kovra::localbackend
