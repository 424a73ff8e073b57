/*
 * Turns version text into numbers and pre-release identifiers, and orders two such values. Parsing
 * works from the end inwards: it cuts off the build part, then the pre-release, and requires three
 * numbers in what is left. Malformed text gives nullopt, never a partly filled version.
 */
#include "native/services/updater/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace kovra::native::updater {
namespace {

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned long> number(std::string_view text) {
  // Leading zeros are refused, so "0" passes and "01" does not, and each number has a single
  // spelling.
  if (!allDigits(text) || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits too large for unsigned long end here as nullopt instead of wrapping round.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Empty pieces are kept, so "rc..1" gives "rc", "" and "1", and the callers can refuse the empty
// one.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return parts;
    text.remove_prefix(at + 1);
  }
}

bool identifierCharacters(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  if (text.starts_with('v'))
    text.remove_prefix(1);
  // The build part must go before the search for a dash, because it may hold one itself: 1.2.0+a-b
  // has no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!identifierCharacters(part))
        return std::nullopt;
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // An identifier made only of digits must also be a valid number, so "rc.01" is refused while
      // "rc.1" and "rc.0a" pass.
      if (!identifierCharacters(part) || (allDigits(part) && !number(part)))
        return std::nullopt;
      version.preRelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3)
    return std::nullopt;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compareVersions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major)
    return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor)
    return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch)
    return a.patch < b.patch ? -1 : 1;
  // A release ranks above its pre-releases.
  if (a.preRelease.empty() || b.preRelease.empty())
    return a.preRelease.empty() == b.preRelease.empty() ? 0 : (a.preRelease.empty() ? 1 : -1);
  const std::size_t common = std::min(a.preRelease.size(), b.preRelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto& x = a.preRelease[i];
    const auto& y = b.preRelease[i];
    if (x == y)
      continue;
    // For beta.2 and beta.11 the first identifiers match, then 2 ranks below 11 as a number,
    // although "11" sorts before "2" as text.
    const auto xn = number(x);
    const auto yn = number(y);
    // The texts differ and leading zeros are refused, so the two values cannot be equal here.
    if (xn && yn)
      return *xn < *yn ? -1 : 1;
    if (xn || yn)
      return xn ? -1 : 1;  // numeric identifiers rank lower
    return x < y ? -1 : 1;
  }
  if (a.preRelease.size() == b.preRelease.size())
    return 0;
  // All shared identifiers match, so the longer list is newer: alpha ranks below alpha.1.
  return a.preRelease.size() < b.preRelease.size() ? -1 : 1;
}

}  // namespace kovra::native::updater
