#pragma once

// The root of a window's interface: the session decides between the
// signed-out screens (sign-in, registration) and the signed-in ones behind
// the role gate; routes redirect as the two tables say; the theme and
// language follow the preference store; toasts sit above everything. "Log Out"
// (in the layout and on the wrong-role screen) asks first when the final sync
// left changes undelivered. Loop thread only.

#include <memory>
#include <optional>
#include <string>

#include "base/async/detached.h"
#include "base/async/promise.h"
#include "base/async/task.h"
#include "ui/app/error_boundary.h"
#include "ui/app/last_seen_report.h"
#include "ui/app/layout.h"
#include "ui/app/window_services.h"
#include "ui/components/confirm_dialog.h"
#include "ui/components/toaster.h"
#include "ui/preferences/preference_store.h"
#include "ui/screens/login/login_screen.h"
#include "ui/screens/register/register_screen.h"
#include "ui/session/role_gate.h"
#include "ui/session/session_platform.h"
#include "ui/session/subscription.h"
#include "ui/session/sync_control.h"
#include "ui/session/use_auth_store.h"
#include "ui/stores/window_stores.h"
#include "ui/view/interface.h"
#include "ui/view/view.h"

namespace kovra::ui {

class ApplicationView final : public View {
 public:
  // `signInClients` makes the client of each provider sign-in; empty: one over
  // the window's backend settings.
  // `makeScreen` makes the signed-in screens; empty: the application's.
  ApplicationView(Interface& window, std::unique_ptr<WindowServices> services,
                  std::unique_ptr<session::SessionPlatform> platform,
                  session::SignInClientFactory signInClients = {}, ScreenFactory makeScreen = {});
  ~ApplicationView() override;

  Node render() override;
  void handleEvent(const UiEvent& event) override;
  void routeChanged(const std::string& path) override;
  void environmentChanged() override;
  bool holdsLeaving(const std::string& path, std::function<void()> proceed) override;

  session::useAuthStore& auth() { return *auth_; }
  PreferenceStore& preferences() { return preferences_; }
  WindowServices& services() { return *services_; }
  components::Toaster& toaster() { return toaster_; }
  stores::WindowStores& stores() { return stores_; }
  // The signed-in frame while it is shown.
  Layout* layout() { return layout_.get(); }

 private:
  Node renderSignedOut();
  Node renderSignedIn();
  // The frame exists while the signed-in tree passes the role gate; the
  // navigation hook with it.
  void mountLayout();
  void unmountLayout();
  void reportLastSeen();
  Node renderWrongRole();
  void sessionChanged();
  // The one sign-out of the window; a second press while it runs does nothing.
  enum class SignOutAsking { AboutUnsentChanges, Never };
  async::Task<void> signOut(SignOutAsking asking = SignOutAsking::AboutUnsentChanges);
  // Shows the question about undelivered changes and waits for the answer.
  async::Task<session::SignOutChoice> confirmSignOut(session::UndeliveredChanges undelivered);
  // Replaces a path that the mounted table does not hold, and keeps the
  // screens and the navigation hook in step with the route.
  void followRoute();
  screens::ScreenContext screenContext();

  Interface& window_;
  std::unique_ptr<WindowServices> services_;
  std::unique_ptr<session::SessionPlatform> platform_;
  session::SyncServiceControl syncControl_;
  PreferenceStore preferences_;
  components::Toaster toaster_;
  // Before the session store, which resets them at sign-out.
  stores::WindowStores stores_;
  std::unique_ptr<session::useAuthStore> auth_;
  session::RoleGate roleGate_;
  bool reportsDetachedFailures_ = false;
  async::DetachedFailureHandler previousFailureHandler_;
  ErrorBoundary signedOutBoundary_{"signed-out-boundary"};
  ErrorBoundary signedInBoundary_{"signed-in-boundary"};
  std::unique_ptr<screens::LoginScreen> login_;
  std::unique_ptr<screens::RegisterScreen> register_;
  ScreenFactory makeScreen_;
  std::unique_ptr<Layout> layout_;
  LastSeenReport lastSeen_;
  std::optional<std::string> profileSeen_;
  bool wasVisible_ = true;
  components::ConfirmDialog signOutConfirm_{"sign-out-confirm"};
  // The trainer's answer while the question is open.
  std::optional<async::Promise<session::SignOutChoice>> signOutChoice_;
  bool signingOut_ = false;
  session::Subscription sessionSubscription_;
  events::Subscription preferencesSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The root view of a real window: services over the window's capability-checked
// native facade, the configured backend, the credential store and error reporting.
std::unique_ptr<View> makeApplicationView(Interface& window);
// The same with another route to the shell's sign-in services (a test's).
std::unique_ptr<View> makeApplicationView(Interface& window,
                                          std::unique_ptr<session::SessionPlatform> platform);

// The operating system's preferred language as a tag ("es-AR"), if it names one.
std::optional<std::string> systemLanguageTag();

}  // namespace kovra::ui
