/*
 * Turns the JSON arguments of page commands into plain structs and lists. Each reader looks
 * members up through one helper that gives null for a missing member or arguments that are no
 * object, then checks the type before converting. Wrong input therefore ends as an empty optional,
 * a default or a skipped entry.
 */
#include "ui/view/page_commands.h"

#include <limits>

namespace kovra::ui {
namespace {

using native::bridge::Json;

// The result points into args, so it is usable only while args lives unchanged.
const Json* member(const Json& args, const char* name) {
  if (!args.is_object())
    return nullptr;
  const auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

std::optional<bool> flagMember(const Json& args, const char* name) {
  const Json* value = member(args, name);
  if (!value || !value->is_boolean())
    return std::nullopt;
  return value->get<bool>();
}

}  // namespace

std::optional<NavigateCommand> readNavigate(const Json& args) {
  const Json* path = member(args, "path");
  if (!path || !path->is_string())
    return std::nullopt;
  NavigateCommand command{path->get<std::string>()};
  if (command.path.empty() || command.path.front() != '/')
    return std::nullopt;
  const Json* mode = member(args, "mode");
  command.pop = mode && *mode == "pop";
  return command;
}

EnvironmentCommand readEnvironment(const Json& args) {
  EnvironmentCommand command;
  command.online = flagMember(args, "online");
  // Presence is checked apart from type: a null dark sets the outer optional around an empty inner
  // one.
  if (member(args, "dark"))
    command.dark = flagMember(args, "dark");
  command.visible = flagMember(args, "visible");
  return command;
}

ResultCommand readResult(const Json& args) {
  ResultCommand command;
  const Json* request = member(args, "request");
  // An unsigned number above the signed maximum would turn negative when converted, so it leaves
  // request at 0.
  if (request && request->is_number_integer() &&
      (!request->is_number_unsigned() ||
       request->get<std::uint64_t>() <=
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    command.request = request->get<std::int64_t>();
  }
  // An empty optional is unequal to true, so a missing or mistyped ok counts as failure.
  command.ok = flagMember(args, "ok") == true;
  return command;
}

std::vector<std::string> readResyncRegions(const Json& args) {
  std::vector<std::string> ids;
  const Json* regions = member(args, "regions");
  if (!regions || !regions->is_array())
    return ids;
  for (const auto& id : *regions) {
    if (id.is_string())
      ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace kovra::ui
