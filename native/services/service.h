#pragma once

// A native service registered with the shell: it is set up once before any
// window exists, adds its commands to the bridge, and may inject scripts
// into every page.

#include <string>
#include <string_view>
#include <vector>

#include "native/bridge/command_table.h"
#include "native/config/capability_set.h"
#include "native/config/configuration.h"
#include "native/platform/window_shell.h"

namespace kovra::native::services {

class EventHub;

// What services may use of the running shell.
struct ServiceContext {
  platform::WindowShell& shell;
  const config::CapabilitySet& capabilities;
  const config::Configuration& configuration;
  EventHub& events;
};

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Runs on the loop thread before any window exists. Throwing ends start-up.
  virtual void initialize(ServiceContext& context) { context_ = &context; }
  virtual void registerCommands(bridge::CommandTable& commands) = 0;
  virtual std::vector<std::string> injectedScripts() const { return {}; }
  // Runs once the event loop is up and the main window exists.
  virtual void started() {}

 protected:
  ServiceContext& context() const { return *context_; }

 private:
  ServiceContext* context_ = nullptr;
};

}  // namespace kovra::native::services
