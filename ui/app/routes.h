#pragma once

// The two route tables of the main window and their replacing redirects:
// one mounted while signed in, the other while signed out.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kovra::ui {

enum class Screen {
  Dashboard,
  Clients,
  ClientDetail,
  Routines,
  RoutineNew,
  RoutineEdit,
  Settings,
  Login,
  Register,
};

struct RouteMatch {
  Screen screen;
  // Path parameters: "clientId", "routineId".
  std::map<std::string, std::string> params;
  // Query parameters ("clientId" of the new-routine route).
  std::map<std::string, std::string> query;

  bool operator==(const RouteMatch&) const = default;
};

// Anything else is replaced in the history by this path.
struct Redirect {
  std::string to;
};

using Route = std::variant<RouteMatch, Redirect>;

Route resolveSignedInRoute(std::string_view path);
Route resolveSignedOutRoute(std::string_view path);

}  // namespace kovra::ui
