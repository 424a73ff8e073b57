/*
 * Ties one window to its session: the auth store's state and the window's route together decide
 * between a loading page, the login or register screen, and the signed-in layout. Session and
 * route changes both end in followRoute, which redirects or creates and drops the signed-out
 * screens. The layout is instead mounted and unmounted while rendering, after the role gate has
 * judged the profile. Sign-out runs as a detached coroutine that may wait on a dialog, so it
 * watches alive_ to learn whether the view still exists. The factories at the end build the
 * services that the view then owns.
 */
#include "ui/app/application_view.h"

#include <glib.h>

#include "backend/api/profiles_api.h"
#include "backend/auth/session_storage.h"
#include "backend/error_reporting/http_error_report_sender.h"
#include "backend/http/soup_transport.h"
#include "backend/settings/backend_settings.h"
#include "base/async/detached.h"
#include "i18n/language.h"
#include "native/app_directories.h"
#include "src/lib/db/inbox_store.h"
#include "ui/app/routes.h"
#include "ui/app/screen_factory.h"
#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/session/native_session_platform.h"

namespace kovra::ui {

namespace c = components;

// Looks at the first name in GLib's list alone, which is the most preferred one. "es_AR.UTF-8" is
// cut at the dot to "es_AR" and becomes "es-AR"; "ca_ES@valencia" becomes "ca-ES". "C" and "POSIX"
// name no language, so they count as no answer, as does an empty name.
std::optional<std::string> systemLanguageTag() {
  const gchar* const* names = g_get_language_names();
  if (!names || !names[0])
    return std::nullopt;
  std::string name = names[0];  // "es_AR.UTF-8", "C", ...
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX")
    return std::nullopt;
  for (char& ch : name) {
    if (ch == '_')
      ch = '-';
  }
  return name;
}

// The services parameter is empty once moved, so later initializers read services_ instead.
// Members are initialized in the order the class declares them, so services_, platform_ and
// syncControl_ must stay declared ahead of the members built from them.
ApplicationView::ApplicationView(Interface& window, std::unique_ptr<WindowServices> services,
                                 std::unique_ptr<session::SessionPlatform> platform,
                                 session::SignInClientFactory signInClients,
                                 ScreenFactory makeScreen)
    : window_(window),
      services_(std::move(services)),
      platform_(std::move(platform)),
      syncControl_(services_->sync()),
      preferences_(
          window.storage(), services_->translator(),
          ThemeTarget{[&window](bool dark) { window.applyDocumentTheme(dark); },
                      [&window](std::optional<bool> dark) {
                        // Three states: no value hands the choice back to the system, true is dark
                        // and false is light.
                        window.native().setTheme(!dark   ? native::platform::WindowTheme::System
                                                 : *dark ? native::platform::WindowTheme::Dark
                                                         : native::platform::WindowTheme::Light);
                      }},
          [&window] { return window.environment().systemPrefersDark; }),
      toaster_([&window] { window.invalidate(); }),
      stores_(stores::WindowStoreServices{
          services_->database(), stores::syncAfterWriteOf(services_->sync()), services_->backend(),
          services_->connectivity(), services_->translator()}),
      auth_(std::make_unique<session::useAuthStore>(session::AuthStoreServices{
          services_->backend(),
          signInClients ? std::move(signInClients)
                        : session::signInClientsFor(services_->backend().settings()),
          services_->database(), services_->bootstrap(), syncControl_, *platform_,
          // The frame's inbox wipe also drops what is still arriving for the old user.
          [this] {
            // This coroutine takes the layout and database as parameters, not captures: parameters
            // are copied into its frame, while captures would die with the temporary lambda at the
            // first suspension.
            return [](Layout* layout, db::Database& database) -> async::Task<void> {
              if (!layout) {
                co_await db::clearNotificationInbox(database);
                co_return;
              }
              // Holding the promise here means the layout pointer is not used again after the wait
              // begins, so the layout may be unmounted in the meantime.
              const async::Promise<void> wiping = layout->notifications().inbox().wipe();
              co_await wiping;
            }(layout_.get(), services_->database());
          },
          session::reportUserTo(services_->errorReporter())})),
      roleGate_(session::gymOwnershipThrough(services_->backend()),
                [&window] { window.invalidate(); }),
      makeScreen_(makeScreen ? std::move(makeScreen) : ScreenFactory(makeRoutedScreen)),
      lastSeen_(LastSeenServices{
          [&window](std::string_view key) { return window.storage().getItem(key); },
          [&window](std::string_view key, std::string_view value) {
            window.storage().setItem(key, value);
          },
          [this] { return !services_->connectivity().isOnline(); },
          [this]() -> async::Task<bool> {
            // The call yields an error or nothing, so success is the absence of an error.
            const auto error = co_await backend::touchLastSeen(services_->backend());
            co_return !error.has_value();
          }}),
      wasVisible_(window.environment().visible) {
  // Later changes arrive through environmentChanged; this sets the starting value, before the
  // session starts work that may depend on it.
  services_->connectivity().setOnline(window.environment().online);
  // What the error boundaries catch, and failures nothing awaited (the main
  // window's reporter takes those of the whole process), go to the reporter.
  backend::ErrorReporter* reporter = &services_->errorReporter();
  const auto report = [reporter](const std::exception_ptr& failure) {
    reporter->captureException(failure);
  };
  signedOutBoundary_.reportFailuresTo(report);
  signedInBoundary_.reportFailuresTo(report);
  if (window.windowLabel() == "main") {
    reportsDetachedFailures_ = true;
    // The handler holds a bare pointer to the reporter owned by services_, so it must not outlive
    // this view. The earlier handler is kept for the destructor to put back, and the flag limits
    // that to the view that replaced it.
    previousFailureHandler_ = async::setDetachedFailureHandler(
        [report](const std::string&, const std::exception_ptr& failure) { report(failure); });
  }
  auth_->addStoreReset([this] { stores_.reset(); });
  sessionSubscription_ = auth_->subscribe([this] { sessionChanged(); });
  preferencesSubscription_ = preferences_.subscribe([this] { window_.invalidate(); });
  // The window is still making this view: its first steps wait for the next turn.
  std::weak_ptr<bool> alive = alive_;
  // The view may be destroyed before this turn comes, hence the weak check. If the session is
  // still loading when followRoute runs, it returns at once and sessionChanged calls it again
  // later.
  async::currentScheduler().post([this, alive] {
    if (alive.expired())
      return;
    async::spawnDetached(auth_->initialize(), "[auth] initialize");
    followRoute();
  });
}

ApplicationView::~ApplicationView() {
  if (reportsDetachedFailures_)
    async::setDetachedFailureHandler(std::move(previousFailureHandler_));
  // Expires the weak pointers first, so that a signOut resumed by the answer resolved below sees
  // that the view is gone and leaves its members alone.
  alive_.reset();
  layout_.reset();
  // A sign-out still waiting for the trainer's answer ends as if they stayed.
  if (auto choice = std::exchange(signOutChoice_, std::nullopt))
    choice->resolve(session::SignOutChoice::StaySignedIn);
  login_.reset();
  register_.reset();
  preferencesSubscription_.cancel();
}

// The context refers to the auth store and toaster of this view, so screens built from it must not
// outlive the view; the destructor drops them explicitly.
screens::ScreenContext ApplicationView::screenContext() {
  Interface* window = &window_;
  return screens::ScreenContext{services_->translator(),
                                *auth_,
                                services_->backend(),
                                toaster_,
                                [window](const std::string& path) { window->navigate(path); },
                                [window] { window->invalidate(); }};
}

// The layout goes before the route is followed, so a signed-out session never leads a signed-in
// layout to a new route.
void ApplicationView::sessionChanged() {
  if (!auth_->isAuthenticated())
    unmountLayout();
  followRoute();
  const auto& profile = auth_->profile();
  const std::optional<std::string> profileId =
      auth_->isAuthenticated() && profile ? std::optional(profile->id) : std::nullopt;
  // The store may notify many times for one profile, and this lets the work below run once per
  // change. Going from none to "a" reports, a second "a" does nothing, and signing out clears the
  // id so that "a" reports again at the next sign-in.
  if (profileId != profileSeen_) {
    profileSeen_ = profileId;
    if (profileId) {
      reportLastSeen();
      if (layout_)
        layout_->profileKnown(*profileId);
    }
  }
  window_.invalidate();
}

// With no layout mounted nothing can hold the navigation: the answer is false and proceed is
// dropped without being called.
bool ApplicationView::holdsLeaving(const std::string& path, std::function<void()> proceed) {
  (void)path;
  return layout_ && layout_->holdsLeaving(std::move(proceed));
}

void ApplicationView::reportLastSeen() {
  if (profileSeen_)
    (void)lastSeen_.report(*profileSeen_);
}

// Called on every signed-in render that passes the role gate, so it must do nothing once a layout
// exists.
void ApplicationView::mountLayout() {
  if (layout_)
    return;
  layout_ = std::make_unique<Layout>(LayoutServices{
      screenContext(), window_, preferences_, stores_, services_->sync(), services_->connectivity(),
      services_->database(), makeScreen_,
      [this] {
        // signOut does not check for a run already in progress, so its callers have to; a second
        // click would otherwise start another.
        if (!signingOut_)
          async::spawnDetached(signOut(), "[auth] sign-out");
      },
      [this] { return services_->bootstrap().schemaDriftError().has_value(); },
      [this] {
        if (!signingOut_)
          async::spawnDetached(signOut(SignOutAsking::Never), "[auth] sign-out after deletion");
      }});
  // followRoute and sessionChanged skip a missing layout, so a new one catches up here with the
  // current route and the known profile. A redirect is left to followRoute.
  const Route route = resolveSignedInRoute(window_.route());
  if (const auto* match = std::get_if<RouteMatch>(&route))
    layout_->show(*match);
  if (profileSeen_)
    layout_->profileKnown(*profileSeen_);
  window_.setNavigationHook(true);
}

void ApplicationView::unmountLayout() {
  if (!layout_)
    return;
  // Undoes the hook set when mounting; the two must stay paired, or the window's setting would no
  // longer match whether a layout exists.
  window_.setNavigationHook(false);
  layout_.reset();
}

void ApplicationView::followRoute() {
  // Until loading ends it is unknown which set of routes applies, and choosing now could redirect
  // a signed-in user as if signed out.
  if (auth_->isLoading())
    return;
  const bool signedIn = auth_->isAuthenticated();
  const Route route =
      signedIn ? resolveSignedInRoute(window_.route()) : resolveSignedOutRoute(window_.route());
  if (const auto* redirect = std::get_if<Redirect>(&route)) {
    // navigate() reports the new route back through routeChanged.
    window_.navigate(redirect->to, HistoryMode::Replace);
    return;
  }
  const Screen screen = std::get<RouteMatch>(route).screen;
  // A screen exists while its route is shown; leaving it ends its work.
  if (signedIn || screen != Screen::Login)
    login_.reset();
  if (signedIn || screen != Screen::Register)
    register_.reset();
  // An existing screen is kept, so following the same route again does not lose its state. Moving
  // from login to register drops the first above and then creates the second.
  if (!signedIn && screen == Screen::Login && !login_) {
    login_ = std::make_unique<screens::LoginScreen>(screenContext());
  }
  if (!signedIn && screen == Screen::Register && !register_) {
    register_ = std::make_unique<screens::RegisterScreen>(screenContext());
  }
  // Without a layout yet, the route is picked up by mountLayout during the next render.
  if (signedIn && layout_)
    layout_->show(std::get<RouteMatch>(route));
}

void ApplicationView::routeChanged(const std::string&) {
  followRoute();
}

void ApplicationView::environmentChanged() {
  services_->connectivity().setOnline(window_.environment().online);
  preferences_.systemSchemeChanged();
  const bool visible = window_.environment().visible;
  // Reports on the change from hidden to visible, not on every event while visible: hidden,
  // visible, visible gives one report.
  if (visible && !wasVisible_)
    reportLastSeen();
  wasVisible_ = visible;
}

// The first taker ends the search. Toasts and the confirmation dialog come before the page under
// them, so they still answer while a screen is showing.
void ApplicationView::handleEvent(const UiEvent& event) {
  if (toaster_.handleEvent(event))
    return;
  if (signOutConfirm_.handleEvent(event)) {
    window_.invalidate();
    return;
  }
  if (signedOutBoundary_.handleEvent(event) || signedInBoundary_.handleEvent(event))
    return;
  if (login_ && login_->handleEvent(event))
    return;
  if (register_ && register_->handleEvent(event))
    return;
  if (layout_ && layout_->handleEvent(event))
    return;
  // Reached by the logout button of the wrong-role page, where no layout is mounted to take the
  // event.
  if (event.action == "app:logout" && !signingOut_)
    async::spawnDetached(signOut(), "[auth] sign-out");
}

namespace {

async::Task<session::SignOutChoice> signOutAnyway(session::UndeliveredChanges) {
  co_return session::SignOutChoice::SignOutAnyway;
}

}  // namespace

// The flag is set before the first wait, so the callers' checks and the buttons see the sign-out
// at once. The weak pointer is also taken before it, because afterwards even reading a member
// needs the view to exist.
async::Task<void> ApplicationView::signOut(SignOutAsking asking) {
  const std::weak_ptr<bool> alive = alive_;
  signingOut_ = true;
  window_.invalidate();
  session::SignOutConfirmation confirm = signOutAnyway;
  if (asking == SignOutAsking::AboutUnsentChanges) {
    confirm = [this](session::UndeliveredChanges undelivered) {
      return confirmSignOut(undelivered);
    };
  }
  const auto outcome = co_await auth_->signOut(std::move(confirm));
  // Staying signed in leaves the window as it was.
  if (alive.expired())
    co_return;
  // The user is signed out here, yet a stored session remains, which they would not notice without
  // the message.
  if (outcome == session::SignOutOutcome::SignedOut &&
      services_->backend().auth().storedSessionLeft()) {
    toaster_.error(services_->translator().translate("kovraDesktop.signOut.sessionLeft"));
  }
  // Cleared for both outcomes, so someone who chose to stay can sign out again later.
  signingOut_ = false;
  window_.invalidate();
}

async::Task<session::SignOutChoice> ApplicationView::confirmSignOut(
    session::UndeliveredChanges undelivered) {
  const auto& texts = services_->translator();
  // Tests whether a count is present, not its size: 3 gives the text with "3", a missing count
  // gives the text without a number.
  const std::string description =
      undelivered.count
          ? texts.translate("kovraDesktop.signOut.unsynced", {{"count", *undelivered.count}})
          : texts.translate("kovraDesktop.signOut.unsyncedUnknown");
  async::Promise<session::SignOutChoice> choice;
  // The copies share one pending answer: the dialog's buttons resolve it, and this member lets the
  // destructor do so if the view closes first. Each button clears the member before resolving, so
  // the answer is not given twice.
  signOutChoice_ = choice;
  auto signOutAnyway = [this, choice]() mutable {
    signOutChoice_.reset();
    choice.resolve(session::SignOutChoice::SignOutAnyway);
  };
  auto staySignedIn = [this, choice]() mutable {
    signOutChoice_.reset();
    choice.resolve(session::SignOutChoice::StaySignedIn);
  };
  signOutConfirm_.ask({.title = texts.translate("kovraDesktop.signOut.unsyncedTitle"),
                       .description = description,
                       .confirmText = texts.translate("kovraDesktop.signOut.signOutAnyway"),
                       .cancelText = texts.translate("kovraDesktop.signOut.staySignedIn"),
                       .variant = c::ConfirmVariant::Danger},
                      std::move(signOutAnyway), std::move(staySignedIn));
  window_.invalidate();
  co_return co_await choice;
}

// The dialog and toasts are appended outside the error boundaries, so they still appear when a
// screen fails to render. The signed-in branch is not guarded here because renderSignedIn guards
// the layout's own rendering.
Node ApplicationView::render() {
  Node root = h("div", {{"id", "app-root"}, {"class", "app-root"}});
  const auto& texts = services_->translator();
  if (auth_->isLoading()) {
    root.append(h("div",
                  {{"class", "app-loading"},
                   {"role", "status"},
                   {"aria-label", texts.translate("common.loading")}},
                  {h("span", {{"class", "spinner spinner--large"}, {"aria-hidden", "true"}})}));
  } else if (auth_->isAuthenticated()) {
    root.append(renderSignedIn());
  } else {
    root.append(signedOutBoundary_.guard([this] { return renderSignedOut(); }, texts));
  }
  if (signOutConfirm_.isOpen())
    root.append(signOutConfirm_.render(texts));
  root.append(toaster_.render(texts));
  return root;
}

Node ApplicationView::renderSignedOut() {
  if (login_)
    return login_->render();
  if (register_)
    return register_->render();
  // No screen exists until followRoute has settled on one, for instance before a redirect has been
  // followed.
  return h("div", {{"class", "app-loading"}});
}

// Rendering also changes state here: a profile the gate turns away loses its layout, and one it
// accepts gets a layout if there is none.
Node ApplicationView::renderSignedIn() {
  switch (roleGate_.decide(auth_->profile())) {
    case session::RoleGateDecision::RenderNothing:
      unmountLayout();
      return h("div", {{"class", "app-empty"}});
    case session::RoleGateDecision::WrongRole:
      unmountLayout();
      return renderWrongRole();
    case session::RoleGateDecision::RenderChildren:
      break;
  }
  // Must come before the guarded call, which dereferences layout_ without a check.
  mountLayout();
  return signedInBoundary_.guard([this] { return layout_->render(signingOut_); },
                                 services_->translator());
}

Node ApplicationView::renderWrongRole() {
  const auto& texts = services_->translator();
  return h("main", {{"class", "wrong-role"}},
           {h("h1", {}, {text(texts.translate("kovraDesktop.wrongRoleTitle"))}),
            h("p", {}, {text(texts.translate("kovraDesktop.wrongRoleBody"))}),
            c::button({.label = texts.translate("auth.logout"),
                       .action = c::Action{"app:logout"},
                       .loading = signingOut_,
                       .id = "wrong-role-logout"})});
}

std::unique_ptr<View> makeApplicationView(Interface& window) {
  return makeApplicationView(window,
                             std::make_unique<session::NativeSessionPlatform>(window.native()));
}

std::unique_ptr<View> makeApplicationView(Interface& window,
                                          std::unique_ptr<session::SessionPlatform> platform) {
  // The views passed below point into stored and system, so both must live until startupLanguage
  // has returned its own string.
  const auto stored = window.storage().getItem(i18n::kStoredLanguageKey);
  const auto system = systemLanguageTag();
  std::string language =
      i18n::startupLanguage(stored ? std::optional<std::string_view>(*stored) : std::nullopt,
                            system ? std::optional<std::string_view>(*system) : std::nullopt);
  auto services = std::make_unique<WindowServices>(
      window.native(),
      backend::BackendClient::createMain(
          backend::backendSettings(),
          backend::createCredentialStoreSessionStorage(native::applicationConfigDirectory() /
                                                       "session-left-in-keyring")),
      std::move(language),
      std::make_shared<backend::HttpErrorReportSender>(std::make_unique<backend::SoupTransport>()));
  // No sign-in clients or screen factory are given, so the constructor falls back to clients made
  // from the backend settings and to makeRoutedScreen.
  return std::make_unique<ApplicationView>(window, std::move(services), std::move(platform));
}

}  // namespace kovra::ui
