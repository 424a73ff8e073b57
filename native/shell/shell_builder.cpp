/*
 * Collects services, hooks and storage, then start turns them into a running App. start moves the
 * services and the storage out of the builder, so a builder serves for one start.
 */
#include "native/shell/shell_builder.h"

#include "base/log/log.h"
#include "native/app_directories.h"
#include "native/platform/window_shell.h"
#include "native/services/app/app_service.h"
#include "native/services/event/event_service.h"
#include "native/services/window/window_service.h"

namespace kovra::native {
// Services added later by plugin follow these three, and App initialises and starts them in that
// order.
ShellBuilder ShellBuilder::withDefaults() {
  ShellBuilder builder;
  builder.plugin(std::make_unique<services::AppService>());
  builder.plugin(std::make_unique<services::EventService>());
  builder.plugin(std::make_unique<services::WindowService>());
  return builder;
}

ShellBuilder& ShellBuilder::plugin(std::unique_ptr<services::Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ShellBuilder& ShellBuilder::afterStart(AfterStart hook) {
  afterStart_ = std::move(hook);
  return *this;
}

ShellBuilder& ShellBuilder::localStorage(std::unique_ptr<LocalStorage> storage) {
  localStorage_ = std::move(storage);
  return *this;
}

std::unique_ptr<App> ShellBuilder::start(AppContext context, platform::WindowShell& shell) {
  // Without a storage of the caller's own, one is opened under the configuration directory, in a
  // file chosen by the application's origin.
  if (!localStorage_) {
    localStorage_ = std::make_unique<LocalStorage>(LocalStorage::fileFor(
        applicationConfigDirectory() / "local-storage", platform::kAppOrigin));
  }
  auto app = std::make_unique<App>(std::move(context), shell, std::move(services_),
                                   std::move(localStorage_));
  // Separate try blocks give the two stages different messages. When either throws, app is
  // destroyed on the way out, which removes its bridge and window-closed handlers from the shell.
  try {
    app->initializeServices();
    app->openMainWindow();
  } catch (...) {
    throw StartupError("error while running the application: " +
                       log::describe(std::current_exception()));
  }
  try {
    if (setup_)
      setup_(*app);
  } catch (...) {
    throw StartupError("Failed to setup app: " + log::describe(std::current_exception()));
  }
  // Runs outside the try blocks, so an exception from this hook reaches the caller unwrapped.
  if (afterStart_)
    afterStart_(*app);
  app->servicesStarted();
  return app;
}

}  // namespace kovra::native
