#pragma once

// The session store of one window: who is signed in and their profile. It
// restores the stored session at start-up, follows every session change of
// the main backend client, opens the data layer for each new session, and
// performs password sign-in, sign-up, sign-out, profile loads and updates and
// the OAuth sign-in. Views read state() and re-render from subscribe().
//
// Loop thread only. The services must outlive the store; work still running
// when the store is destroyed stops touching it at its next step.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/auth/session.h"
#include "backend/backend_client.h"
#include "backend/error_reporting/error_reporter.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"
#include "base/events/listeners.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "ui/session/abort_signal.h"
#include "ui/session/oauth_attempt.h"
#include "ui/session/profile.h"
#include "ui/session/session_platform.h"
#include "ui/session/subscription.h"
#include "ui/session/sync_control.h"

namespace kovra::ui::session {

struct AuthState {
  std::optional<backend::AuthUser> user;
  std::optional<Profile> profile;
  bool isLoading = true;  // until the first session read has finished
  bool isAuthenticated = false;
};

AuthState initialAuthState();

// How long the sign-out waits for the backend to end the session there before
// ending it on this device alone.
inline constexpr async::Milliseconds kBackendSignOutWait{10'000};

enum class SignOutChoice { StaySignedIn, SignOutAnyway };
enum class SignOutOutcome { SignedOut, StayedSignedIn };

// Edits on this device that the final sync could not deliver: pending rows plus
// dead-lettered rows. `count` is nothing when they could not be counted.
struct UndeliveredChanges {
  std::optional<std::int64_t> count;
};
// Asks the trainer whether to sign out although changes would be lost.
using SignOutConfirmation = std::function<async::Task<SignOutChoice>(UndeliveredChanges)>;

// Empties the notification inbox (rows and backfill cursors).
using InboxWipe = std::function<async::Task<void>()>;
// Told the signed-in user whenever it changes; nothing when signed out.
using ErrorReportingUser = std::function<void(const std::optional<backend::AuthUser>&)>;

struct AuthStoreServices {
  backend::BackendClient& client;  // the window's main client
  SignInClientFactory makeSignInClient;
  db::Database& database;
  db::DatabaseBootstrap& bootstrap;
  SyncControl& sync;
  SessionPlatform& platform;
  InboxWipe wipeInbox = {};                       // empty: db::clearNotificationInbox
  ErrorReportingUser setErrorReportingUser = {};  // empty: nobody follows the user
};

// A fresh PKCE sign-in client for each OAuth attempt.
SignInClientFactory signInClientsFor(backend::BackendSettings settings);
// Keeps the reporter's user (its id only) in step with the session.
ErrorReportingUser reportUserTo(backend::ErrorReporter& reporter);

class useAuthStore {
 public:
  using Listener = std::function<void()>;

  explicit useAuthStore(AuthStoreServices services);
  ~useAuthStore();
  useAuthStore(const useAuthStore&) = delete;
  useAuthStore& operator=(const useAuthStore&) = delete;

  const AuthState& state() const { return state_; }
  const std::optional<backend::AuthUser>& user() const { return state_.user; }
  const std::optional<Profile>& profile() const { return state_.profile; }
  bool isLoading() const { return state_.isLoading; }
  bool isAuthenticated() const { return state_.isAuthenticated; }

  // `listener` runs after every change of the state while the subscription lives.
  [[nodiscard]] Subscription subscribe(Listener listener);
  // A store to return to its initial state at sign-out; resets run in the
  // order they were added, after the sync failure list is cleared.
  void addStoreReset(std::function<void()> reset);

  // Restores the stored session (opening the data layer and loading the
  // profile when there is one), ends loading, then follows session changes.
  // Called once, when the frame mounts. Never fails.
  async::Task<void> initialize();
  // Password sign-in; throws backend::BackendError. Then opens the data layer
  // and runs one sync cycle; the session change fills user and profile.
  async::Task<void> signIn(std::string email, std::string password);
  // Creates an account with `full_name` and `role` as metadata; throws backend::BackendError.
  async::Task<void> signUp(std::string email, std::string password, std::string role,
                           std::string fullName);
  // One act for every window of the process. Final sync; then every window's
  // engine stops and a cycle still running ends; when changes are left
  // undelivered (or cannot be counted), `confirm` decides: staying signed in
  // restarts the engines and returns. Otherwise: backend sign-out (when the
  // backend cannot be told within kBackendSignOutWait, the session ends on
  // this device alone), every other window signed out here, the mirror wipe,
  // failure list and store resets, then always the inbox wipe and the
  // signed-out state. An empty `confirm` signs out without asking. Never fails.
  async::Task<SignOutOutcome> signOut(SignOutConfirmation confirm);
  // The mirror's row at once, then the server's; failures keep what is there.
  // Answers for a user who is no longer the signed-in one are dropped.
  async::Task<void> loadProfile(std::string userId);
  // Changes profile columns (`patch` is an object of columns, `notification_prefs`
  // merged key by key). Throws backend::BackendError, or std::runtime_error
  // "notification_prefs not loaded". Does nothing without a user.
  async::Task<void> updateProfile(nlohmann::json patch);
  // The local database's bootstrap, the wipe of a mirror another account left,
  // then the sync engine. Never fails.
  async::Task<void> openDataLayer(std::string userId);

  // One OAuth attempt with `provider` ("apple" or "google"); see runOAuthAttempt.
  // Its role step makes a new, unconfirmed account a trainer.
  async::Task<OAuthResult> signInWithOAuth(std::string provider, AbortSignal signal,
                                           NoticeReceiver notices,
                                           SessionInstalling installing = {});

 private:
  struct OtherWindow {
    useAuthStore* store;
    std::shared_ptr<bool> alive;
  };
  // The stores of the other windows of this process, as they are now.
  std::vector<OtherWindow> otherWindows() const;
  async::Task<void> stopSyncAndSettle();
  void resumeSync();
  // The sign-out of another window, here: the tokens forgotten without asking
  // the server, the stores reset, the signed-out state.
  async::Task<void> endSessionWithTheSignOut();
  void resetStores();

  void onSessionChange(const std::optional<backend::Session>& session);
  async::Task<void> startSession(backend::AuthUser user);
  async::Task<void> endSession();
  async::Task<void> signOutAtBackend();
  async::Task<void> wipeInbox();
  async::Task<void> writeProfileToMirror(std::string userId, nlohmann::json columns);

  void setSignedIn(backend::AuthUser user);
  void setSignedOut();
  void setProfile(std::optional<Profile> profile);
  void setLoaded();
  void changed(const std::optional<std::string>& previousUserId);

  AuthStoreServices services_;
  AuthState state_ = initialAuthState();
  std::vector<std::function<void()>> storeResets_;
  events::Listeners<> listeners_;
  backend::AuthClient::Subscription sessionChanges_;
  // Work that outlives the store sees false here and stops.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::session
