#pragma once

// The running application: the window shell with the context, the services
// in their registration order, the bridge and the shared local storage.
// This is the application handle that the setup hook and the tray receive.
// Loop thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "native/bridge/bridge.h"
#include "native/bridge/command_table.h"
#include "native/local_storage/local_storage.h"
#include "native/services/event/event_hub.h"
#include "native/services/service.h"
#include "native/shell/app_context.h"

namespace kovra::native {

class App {
 public:
  App(AppContext context, platform::WindowShell& shell,
      std::vector<std::unique_ptr<services::Service>> services,
      std::unique_ptr<LocalStorage> localStorage);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::WindowShell& shell() { return shell_; }
  const AppContext& context() const { return context_; }
  services::EventHub& events() { return events_; }
  bridge::Bridge& bridge() { return *bridge_; }
  LocalStorage& localStorage() { return *localStorage_; }

  // The registered service of type S, or null.
  template <class S>
  S* service() {
    for (auto& candidate : services_) {
      if (auto* found = dynamic_cast<S*>(candidate.get()))
        return found;
    }
    return nullptr;
  }

  // The registered services' names, in registration order.
  std::vector<std::string> serviceNames() const {
    std::vector<std::string> names;
    for (const auto& service : services_)
      names.emplace_back(service->name());
    return names;
  }

  // Hands the interface channel to `host` (which must outlive the app's windows).
  void setInterfaceHost(bridge::InterfaceHost* host);

  // What the tray uses: look a window up, queue script in it without waiting,
  // show it, focus it, end the application.
  bool hasWindow(std::string_view label) const { return shell_.hasWindow(label); }
  bool evaluateScript(std::string_view label, std::string script) {
    return shell_.evaluateScript(label, std::move(script));
  }
  bool showWindow(std::string_view label) { return shell_.showWindow(label); }
  bool focusWindow(std::string_view label) { return shell_.focusWindow(label); }
  void exit(int status) { shell_.quit(status); }

  // Start-up steps, in order (ShellBuilder calls them).
  void initializeServices();
  void openMainWindow();
  void servicesStarted();

 private:
  AppContext context_;
  platform::WindowShell& shell_;
  services::EventHub events_;
  services::ServiceContext serviceContext_;
  std::vector<std::unique_ptr<services::Service>> services_;
  bridge::CommandTable commands_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<LocalStorage> localStorage_;
  bridge::InterfaceHost* interfaces_ = nullptr;
};

}  // namespace kovra::native
