/*
 * Keeps one Interface per window label and hands each page message to the one it belongs to. A
 * connect command builds the interface; other commands need one to exist already and fail
 * otherwise. The constructor registers this object with the app and the destructor clears that
 * registration, so the app has to outlive it.
 */
#include "ui/view/interface_registry.h"

#include "native/bridge/bridge_error.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {
namespace {

class WindowPage final : public PageChannel {
 public:
  WindowPage(native::App& app, std::string label) : app_(app), label_(std::move(label)) {}
  void send(const native::bridge::Json& message) override {
    app_.shell().postToPage(label_, message.dump());
  }

 private:
  native::App& app_;
  std::string label_;
};

PageEnvironment environmentFrom(const native::bridge::Json& args) {
  PageEnvironment environment;
  const std::string path = args.value("path", std::string("/"));
  // A path without a leading slash, such as "clients", falls back to the start page.
  environment.path = path.starts_with('/') ? path : "/";
  environment.online = args.value("online", true);
  // A missing or null value leaves the preference empty, which differs from a reported false.
  if (args.contains("dark") && args["dark"].is_boolean())
    environment.systemPrefersDark = args["dark"].get<bool>();
  environment.visible = args.value("visible", true);
  return environment;
}

}  // namespace

InterfaceRegistry::InterfaceRegistry(native::App& app, Interface::ViewFactory makeView)
    : app_(app), makeView_(std::move(makeView)) {
  app_.setInterfaceHost(this);
}

InterfaceRegistry::~InterfaceRegistry() {
  app_.setInterfaceHost(nullptr);
}

native::bridge::Json InterfaceRegistry::pageMessage(const std::string& label,
                                                    std::string_view command,
                                                    const native::bridge::Json& args) {
  if (command == protocol::kConnect) {
    // The old interface goes first: its unanswered copies resolve to false, and emplace below
    // would otherwise keep the old entry and discard the new one.
    interfaces_.erase(label);
    auto created = std::make_unique<Interface>(
        std::make_unique<native::NativeFacade>(app_, label), app_.localStorage(),
        std::make_unique<WindowPage>(app_, label), environmentFrom(args), makeView_);
    // firstPaint_ is looked up when the paint happens, so a callback installed after the window
    // connected is still called.
    created->onFirstPaint([this, label] {
      if (firstPaint_)
        firstPaint_(label);
    });
    interfaces_.emplace(label, std::move(created));
    return native::bridge::Json::object();
  }
  Interface* window = find(label);
  if (!window)
    throw native::bridge::BridgeError("the page has not connected");
  return window->handlePageMessage(command, args);
}

void InterfaceRegistry::windowClosed(const std::string& label) {
  interfaces_.erase(label);
}

Interface* InterfaceRegistry::find(const std::string& label) {
  auto found = interfaces_.find(label);
  return found == interfaces_.end() ? nullptr : found->second.get();
}

}  // namespace kovra::ui
