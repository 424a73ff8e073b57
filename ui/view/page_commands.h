#pragma once

// The page client's own commands besides events, read into what the
// interface acts on. Any script in the page can send them, so a member of the
// wrong type reads as absent rather than throwing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/bridge/json.h"

namespace kovra::ui {

struct NavigateCommand {
  std::string path;
  bool pop = false;  // the page went back or forward; the history has it already
};
// Nothing unless the path is an application path (starting with "/").
std::optional<NavigateCommand> readNavigate(const native::bridge::Json& args);

struct EnvironmentCommand {
  std::optional<bool> online;
  // The system's dark preference when the page named one; null means "no preference".
  std::optional<std::optional<bool>> dark;
  std::optional<bool> visible;
};
EnvironmentCommand readEnvironment(const native::bridge::Json& args);

// The page's answer to a request of the core (clipboard): which one, and
// whether it succeeded. Anything but true is a failure.
struct ResultCommand {
  std::int64_t request = 0;  // requests count from 1: 0 answers none
  bool ok = false;
};
ResultCommand readResult(const native::bridge::Json& args);

// The ids of the regions the page asks to be sent again in full.
std::vector<std::string> readResyncRegions(const native::bridge::Json& args);

}  // namespace kovra::ui
