#pragma once

// One interface per window: created when the window's page connects (a page
// that connects again, after a reload, gets a fresh one) and dropped when the
// window goes. Receives the interface channel from the bridge.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "native/bridge/interface_host.h"
#include "native/shell/app.h"
#include "ui/view/interface.h"

namespace kovra::ui {

class InterfaceRegistry final : public native::bridge::InterfaceHost {
 public:
  // Registers itself with `app` as its interface host.
  InterfaceRegistry(native::App& app, Interface::ViewFactory makeView);
  ~InterfaceRegistry() override;

  native::bridge::Json pageMessage(const std::string& label, std::string_view command,
                                   const native::bridge::Json& args) override;
  void windowClosed(const std::string& label) override;

  // The window's interface, or null before its page connected.
  Interface* find(const std::string& label);
  // Called once per window when its page has painted its first render.
  void onFirstPaint(std::function<void(const std::string& label)> callback) {
    firstPaint_ = std::move(callback);
  }

 private:
  native::App& app_;
  Interface::ViewFactory makeView_;
  std::map<std::string, std::unique_ptr<Interface>> interfaces_;
  std::function<void(const std::string&)> firstPaint_;
};

}  // namespace kovra::ui
