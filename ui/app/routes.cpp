/*
 * Turns a path with optional query and fragment into a screen with its parameters, or into a
 * redirect when no pattern fits. Both resolvers first run split, which cuts the text into decoded
 * segments and query pairs, then compare the segment count and words. They keep no state between
 * calls.
 */
#include "ui/app/routes.h"

#include <vector>

namespace kovra::ui {
namespace {

// A percent sign not followed by two hex digits is kept as it stands, so "50%" stays "50%", and
// the hex check keeps std::stoi from throwing.
std::string decodeComponent(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (text[i] == '+') {
      decoded += ' ';
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

struct SplitPath {
  std::vector<std::string> segments;
  std::map<std::string, std::string> query;
};

// Segments are cut before they are decoded, so a "%2F" inside one becomes a slash in its text and
// does not start another segment.
SplitPath split(std::string_view path) {
  SplitPath split;
  // The fragment goes first; otherwise a question mark inside it would start a query.
  if (const auto hash = path.find('#'); hash != std::string_view::npos)
    path = path.substr(0, hash);
  std::string_view query;
  if (const auto mark = path.find('?'); mark != std::string_view::npos) {
    query = path.substr(mark + 1);
    path = path.substr(0, mark);
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    // Empty segments are dropped, so "/clients/" and "/clients" resolve alike and "/" gives none.
    if (end > start)
      split.segments.push_back(decodeComponent(path.substr(start, end - start)));
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (const auto equals = pair.find('='); equals != std::string_view::npos) {
      // emplace keeps the first value when a name is repeated.
      split.query.emplace(decodeComponent(pair.substr(0, equals)),
                          decodeComponent(pair.substr(equals + 1)));
    } else if (!pair.empty()) {
      split.query.emplace(decodeComponent(pair), "");
    }
    if (amp == std::string_view::npos)
      break;
    query = query.substr(amp + 1);
  }
  return split;
}

}  // namespace

Route resolveSignedInRoute(std::string_view path) {
  const SplitPath parts = split(path);
  const auto& s = parts.segments;
  if (s.empty())
    return RouteMatch{Screen::Dashboard, {}, {}};
  if (s.size() == 1 && s[0] == "clients")
    return RouteMatch{Screen::Clients, {}, {}};
  if (s.size() == 2 && s[0] == "clients")
    return RouteMatch{Screen::ClientDetail, {{"clientId", s[1]}}, {}};
  if (s.size() == 1 && s[0] == "routines")
    return RouteMatch{Screen::Routines, {}, {}};
  // Must come before the two-segment pattern below, which would take "new" for a routine id.
  if (s.size() == 2 && s[0] == "routines" && s[1] == "new") {
    RouteMatch match{Screen::RoutineNew, {}, {}};
    // Other query names are dropped, so they cannot make two matches unequal.
    if (auto client = parts.query.find("clientId"); client != parts.query.end()) {
      match.query.emplace("clientId", client->second);
    }
    return match;
  }
  if (s.size() == 2 && s[0] == "routines") {
    return RouteMatch{Screen::RoutineEdit, {{"routineId", s[1]}}, {}};
  }
  if (s.size() == 1 && s[0] == "settings")
    return RouteMatch{Screen::Settings, {}, {}};
  return Redirect{"/"};
}

Route resolveSignedOutRoute(std::string_view path) {
  const SplitPath parts = split(path);
  if (parts.segments.size() == 1 && parts.segments[0] == "login") {
    return RouteMatch{Screen::Login, {}, {}};
  }
  if (parts.segments.size() == 1 && parts.segments[0] == "register") {
    return RouteMatch{Screen::Register, {}, {}};
  }
  return Redirect{"/login"};
}

}  // namespace kovra::ui
