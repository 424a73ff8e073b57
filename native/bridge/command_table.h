#pragma once

// The commands the bridge can run, by their full name ("plugin:sql|select").
// A handler gets the calling window and the message's arguments and returns
// the JSON result, or throws (BridgeError and any other exception) to reject.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/async/task.h"
#include "native/bridge/json.h"

namespace kovra::native::bridge {

struct CallContext {
  std::string windowLabel;
};

using CommandHandler = std::function<async::Task<Json>(CallContext, Json args)>;

class CommandTable {
 public:
  // Replaces any handler of the same name.
  void add(std::string command, CommandHandler handler);
  const CommandHandler* find(std::string_view command) const;
  std::size_t size() const { return handlers_.size(); }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// "plugin:<group>|<name>"
std::string commandName(std::string_view group, std::string_view name);

// Argument readers for handlers: they throw BridgeError naming the missing
// or mistyped argument.
const Json& requireArgument(const Json& args, std::string_view name);
std::string requireString(const Json& args, std::string_view name);
std::optional<std::string> optionalString(const Json& args, std::string_view name);

}  // namespace kovra::native::bridge
