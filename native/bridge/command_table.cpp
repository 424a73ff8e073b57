/*
 * Keeps the handlers under their full command names and gives them readers for JSON arguments,
 * which turn a missing or mistyped argument into a BridgeError.
 */
#include "native/bridge/command_table.h"

#include "native/bridge/bridge_error.h"

namespace kovra::native::bridge {

void CommandTable::add(std::string command, CommandHandler handler) {
  handlers_[std::move(command)] = std::move(handler);
}

const CommandHandler* CommandTable::find(std::string_view command) const {
  // The map's std::less<> allows a lookup by string_view without building a string. Map nodes do
  // not move, so the returned pointer survives later additions.
  auto found = handlers_.find(command);
  return found == handlers_.end() ? nullptr : &found->second;
}

std::string commandName(std::string_view group, std::string_view name) {
  return "plugin:" + std::string(group) + "|" + std::string(name);
}

// The result refers into args, so args must outlive it. A null value counts as present.
const Json& requireArgument(const Json& args, std::string_view name) {
  const std::string key(name);
  if (!args.is_object() || !args.contains(key))
    throw BridgeError("missing argument: " + key);
  return args.at(key);
}

std::string requireString(const Json& args, std::string_view name) {
  const Json& value = requireArgument(args, name);
  if (!value.is_string())
    throw BridgeError("argument " + std::string(name) + " must be a string");
  return value.get<std::string>();
}

std::optional<std::string> optionalString(const Json& args, std::string_view name) {
  const std::string key(name);
  // An explicit null reads as absent here, whereas requireString rejects it.
  if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
    return std::nullopt;
  if (!args.at(key).is_string())
    throw BridgeError("argument " + key + " must be a string");
  return args.at(key).get<std::string>();
}

}  // namespace kovra::native::bridge
