/*
 * Connects the window shell to the asset map, the bridge and the services. The constructor
 * installs the shell's handlers, so page messages go to the bridge and window closures to the
 * event hub and interface host. initializeServices must come before openMainWindow, because it
 * fills the command table and sets the scripts that windows receive.
 */
#include "native/shell/app.h"

#include "native/assets/injected_scripts.h"

namespace kovra::native {

// Members are initialised in declaration order, so context_ is filled before serviceContext_ reads
// it. The parameter has been moved from by then; use context_ in the body.
App::App(AppContext context, platform::WindowShell& shell,
         std::vector<std::unique_ptr<services::Service>> services,
         std::unique_ptr<LocalStorage> localStorage)
    : context_(std::move(context)),
      shell_(shell),
      events_(shell),
      serviceContext_{shell_, context_.capabilities, context_.configuration, events_},
      services_(std::move(services)),
      localStorage_(std::move(localStorage)) {
  bridge_ = std::make_unique<bridge::Bridge>(shell_, context_.capabilities, commands_);
  // Holds its own share of the asset map and no pointer to App, so the destructor need not clear
  // this handler.
  shell_.setAssetHandler(
      [assets = context_.assets](std::string_view path) { return assets->serve(path); });
  shell_.setBridgeHandler([this](platform::BridgeMessage message, platform::BridgeReply reply) {
    bridge_->handle(std::move(message), std::move(reply));
  });
  shell_.setWindowClosedHandler([this](const std::string& label) {
    events_.windowClosed(label);
    // Null until setInterfaceHost is called.
    if (interfaces_)
      interfaces_->windowClosed(label);
  });
}

App::~App() {
  // The shell is only referenced and may outlive App; these two handlers capture this and would
  // dangle.
  shell_.setBridgeHandler(nullptr);
  shell_.setWindowClosedHandler(nullptr);
}

void App::setInterfaceHost(bridge::InterfaceHost* host) {
  interfaces_ = host;
  bridge_->setInterfaceHost(host);
}

void App::initializeServices() {
  std::vector<std::string> scripts;
  for (auto& service : services_) {
    service->initialize(serviceContext_);
    service->registerCommands(commands_);
    for (auto& script : service->injectedScripts())
      scripts.push_back(std::move(script));
  }
  shell_.setBridgeChannelScript(
      std::string(assets::injectedScript(assets::InjectedScript::BridgeChannel)));
  shell_.setInjectedScripts(std::move(scripts));
}

void App::openMainWindow() {
  shell_.createWindow(context_.configuration.mainWindow);
}

void App::servicesStarted() {
  for (auto& service : services_)
    service->started();
}

}  // namespace kovra::native
