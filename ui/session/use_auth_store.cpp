/*
 * Keeps one window's signed-in user and profile in step with the backend session, the local
 * database and the sync engine. A session found at start-up or reported by the client sets the
 * user first, then opens the data layer, then loads the profile; the setters that follow each step
 * funnel into `changed`, which tells the listeners. Sign-out runs the other way and crosses
 * windows through a process-wide list of stores: engines stop, undelivered edits are counted, the
 * session ends, and local data is wiped. Coroutines that touch the store after a suspension first
 * check a shared alive flag, since the window may have closed meanwhile.
 */
#include "ui/session/use_auth_store.h"

#include <stdexcept>

#include "backend/api/profiles_api.h"
#include "base/async/detached.h"
#include "base/async/timeout.h"
#include "base/log/log.h"
#include "src/lib/db/inbox_store.h"
#include "src/lib/db/query.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/tables.h"
#include "src/lib/db/wipe_local_mirror.h"
#include "ui/session/mirror_owner.h"
#include "ui/session/role_step.h"
#include "ui/session/undelivered_changes.h"

namespace kovra::ui::session {
namespace {

using backend::BackendError;

std::optional<std::string> idOf(const std::optional<backend::AuthUser>& user) {
  return user ? std::optional<std::string>(user->id) : std::nullopt;
}

// JSON null and every other non-string become nothing, which a nullable column stores as an empty
// value.
std::optional<std::string> optionalText(const nlohmann::json& value) {
  return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

// The mirrored columns of a profile patch, ready for the local write.
std::vector<db::Assignment> mirroredProfileColumns(const nlohmann::json& columns) {
  // Each key is tested with `contains` first, because reading a missing key of a const JSON object
  // is undefined. A null `full_name` or `avatar_url` clears its column, while an `email` that is
  // not text is skipped. So {"full_name": null, "role": "trainer"} yields one assignment, an empty
  // full name; `role` is not mirrored here.
  const auto& table = db::profiles();
  std::vector<db::Assignment> values;
  if (columns.contains("full_name"))
    values.push_back(table.fullName(optionalText(columns["full_name"])));
  if (columns.contains("email") && columns["email"].is_string())
    values.push_back(table.email(columns["email"].get<std::string>()));
  if (columns.contains("avatar_url"))
    values.push_back(table.avatarUrl(optionalText(columns["avatar_url"])));
  return values;
}

// Gives plain lambdas that must return a task something to return when there is no work left to
// do.
async::Task<void> nothing() {
  co_return;
}

// The session store of every window of this process: a sign-out is one act
// for all of them, as they share the mirror and the stored session.
std::vector<useAuthStore*>& sessionStoresOfThisProcess() {
  // Holds plain pointers it does not own: the constructor adds a store and the destructor removes
  // it, so an entry never outlasts its store. No lock guards it, which is why stores must stay on
  // the loop thread.
  static std::vector<useAuthStore*> stores;
  return stores;
}

}  // namespace

AuthState initialAuthState() {
  return AuthState{};
}

// The settings are moved into the returned factory, so it can be called repeatedly and does not
// depend on the caller's copy.
SignInClientFactory signInClientsFor(backend::BackendSettings settings) {
  return [settings = std::move(settings)]() -> std::shared_ptr<backend::BackendClient> {
    return backend::BackendClient::createSignIn(settings);
  };
}

// The reporter is captured by reference and must outlive the returned function. JSON null stands
// for nobody being signed in.
ErrorReportingUser reportUserTo(backend::ErrorReporter& reporter) {
  return [&reporter](const std::optional<backend::AuthUser>& user) {
    reporter.setUser(user ? user->toJson() : nlohmann::json(nullptr));
  };
}

useAuthStore::useAuthStore(AuthStoreServices services) : services_(std::move(services)) {
  if (!services_.wipeInbox) {
    // The default wipe captures the database's address rather than `this`, so the function does
    // not depend on the store that holds it.
    db::Database* database = &services_.database;
    services_.wipeInbox = [database] { return db::clearNotificationInbox(*database); };
  }
  sessionStoresOfThisProcess().push_back(this);
}

useAuthStore::~useAuthStore() {
  *alive_ = false;
  // Removed here so that a sign-out started in another window can no longer pick this store up;
  // sign-outs that already hold it see the cleared flag instead.
  std::erase(sessionStoresOfThisProcess(), this);
}

std::vector<useAuthStore::OtherWindow> useAuthStore::otherWindows() const {
  std::vector<OtherWindow> others;
  for (useAuthStore* store : sessionStoresOfThisProcess()) {
    // The flag travels with the pointer because the other window may close while the caller awaits
    // something. Callers test it before every use of `store`.
    if (store != this)
      others.push_back({store, store->alive_});
  }
  return others;
}

async::Task<void> useAuthStore::stopSyncAndSettle() {
  try {
    co_await services_.sync.stopAndSettle();
  } catch (...) {
    // Swallowed so that one engine failing to stop does not keep a sign-out from going on to the
    // remaining windows.
    log::error("[auth] stopping the sync engine failed:", std::current_exception());
  }
}

void useAuthStore::resumeSync() {
  // Reads the state as it is now: if the session ended while the sign-out was waiting, the engine
  // stays stopped.
  if (!state_.isAuthenticated)
    return;
  try {
    services_.sync.initialize();
  } catch (...) {
    log::error("[auth] restarting the sync engine failed:", std::current_exception());
  }
}

async::Task<void> useAuthStore::endSessionWithTheSignOut() {
  // The coroutine keeps its own copy of the shared pointer. After a `co_await` the store may be
  // destroyed, and the member `alive_` with it, so only this copy may be read then.
  const auto alive = alive_;
  try {
    co_await services_.client.auth().discardSession();
  } catch (...) {
    log::error("[auth] ending this window's session failed:", std::current_exception());
  }
  if (!*alive)
    co_return;
  // Reached also when discarding the session failed: this window must still drop its data and show
  // the signed-out state.
  resetStores();
  setSignedOut();
}

void useAuthStore::resetStores() {
  try {
    services_.sync.clearSyncFailures();
  } catch (...) {
    log::error("[auth] clearing the sync failures failed:", std::current_exception());
  }
  for (const auto& reset : storeResets_) {
    // Each reset has its own try block, so one that throws does not keep the later stores from
    // being reset.
    try {
      reset();
    } catch (...) {
      log::error("[auth] resetting a store failed:", std::current_exception());
    }
  }
}

Subscription useAuthStore::subscribe(Listener listener) {
  return listeners_.subscribe(std::move(listener));
}

void useAuthStore::addStoreReset(std::function<void()> reset) {
  // Resets cannot be removed again, so whatever one captures must stay valid for as long as this
  // store can sign out.
  storeResets_.push_back(std::move(reset));
}

// ---- state changes -------------------------------------------------------

void useAuthStore::changed(const std::optional<std::string>& previousUserId) {
  // Compares ids only: a new session for the same user, even with a changed email, does not reach
  // the error reporter, while going from "a" to "b" or to nobody does. The listeners below run in
  // either case.
  if (services_.setErrorReportingUser && idOf(state_.user) != previousUserId)
    services_.setErrorReportingUser(state_.user);
  listeners_.notifyEach(
      [](std::exception_ptr failure) { log::error("[auth] store listener threw:", failure); });
}

void useAuthStore::setSignedIn(backend::AuthUser user) {
  // The old id is read before the user is overwritten; otherwise `changed` could not tell that the
  // user is a different one.
  const auto previous = idOf(state_.user);
  state_.user = std::move(user);
  state_.isAuthenticated = true;
  changed(previous);
}

void useAuthStore::setSignedOut() {
  const auto previous = idOf(state_.user);
  // User, profile and flag change together before the single notification, so no listener sees a
  // profile without its user.
  state_.user.reset();
  state_.profile.reset();
  state_.isAuthenticated = false;
  changed(previous);
}

void useAuthStore::setProfile(std::optional<Profile> profile) {
  state_.profile = std::move(profile);
  changed(idOf(state_.user));
}

void useAuthStore::setLoaded() {
  state_.isLoading = false;
  changed(idOf(state_.user));
}

// ---- session -------------------------------------------------------------

async::Task<void> useAuthStore::initialize() {
  const auto alive = alive_;
  try {
    const auto session = co_await services_.client.auth().getSession();
    if (!*alive)
      co_return;
    // A session with an empty user id counts as no session, here and in `onSessionChange`.
    if (session && !session->user.id.empty()) {
      const std::string userId = session->user.id;
      setSignedIn(session->user);
      co_await openDataLayer(userId);
      if (!*alive)
        co_return;
      co_await loadProfile(userId);
      if (!*alive)
        co_return;
    }
  } catch (...) {
    log::error("[auth] restoring the session failed:", std::current_exception());
    // The failure may have surfaced after the store was destroyed, so the flag is checked here as
    // well before the state is touched.
    if (!*alive)
      co_return;
  }
  // Runs with a session, without one and after a failure, so views do not stay in the loading
  // state.
  setLoaded();
  auto onChange = [this](backend::AuthEvent, const std::optional<backend::Session>& session) {
    onSessionChange(session);
  };
  // Subscribed only after the restore, so a change reported by the client cannot start a second
  // session start alongside it.
  sessionChanges_ = services_.client.auth().onAuthStateChange(onChange);
}

void useAuthStore::onSessionChange(const std::optional<backend::Session>& session) {
  if (session && !session->user.id.empty()) {
    // The kind of event is ignored; only the presence of a session counts. Repeated events for the
    // same user pass through here again, which is harmless for the engine because starting it
    // while it runs does nothing. Detached, as the client's callback cannot await.
    async::spawnDetached(startSession(session->user), "[auth] session start");
  } else {
    async::spawnDetached(endSession(), "[auth] session end");
  }
}

async::Task<void> useAuthStore::startSession(backend::AuthUser user) {
  const auto alive = alive_;
  const std::string userId = user.id;
  // Set before the data layer opens: `loadProfile` drops rows for anyone but the user in the
  // state.
  setSignedIn(std::move(user));
  co_await openDataLayer(userId);
  if (!*alive)
    co_return;
  co_await loadProfile(userId);
}

async::Task<void> useAuthStore::endSession() {
  const auto alive = alive_;
  // The inbox is emptied before the state changes, so views that react to the sign-out do not find
  // the old notifications. `wipeInbox` swallows its failures, so the signed-out state still
  // follows.
  co_await wipeInbox();
  if (*alive)
    setSignedOut();
}

async::Task<void> useAuthStore::wipeInbox() {
  try {
    co_await services_.wipeInbox();
  } catch (...) {
    log::error("[auth] wiping the notification inbox failed:", std::current_exception());
  }
}

async::Task<void> useAuthStore::openDataLayer(std::string userId) {
  const auto alive = alive_;
  try {
    const bool usable = co_await services_.bootstrap.initializeDatabase();
    (void)usable;  // the bootstrap logs its own failure; the engine still starts
    if (!*alive)
      co_return;
    if (usable) {
      // Must finish before the engine starts, or the engine would work on rows that belong to the
      // previous account. It is skipped when the database is unusable, and if it throws, the
      // engine is not started.
      const bool wiped = co_await wipeMirrorOfAnotherAccount(services_.database, userId);
      (void)wiped;
      if (!*alive)
        co_return;
    }
    services_.sync.initialize();
  } catch (...) {
    log::error("[auth] opening the data layer failed:", std::current_exception());
  }
}

// ---- operations ----------------------------------------------------------

async::Task<void> useAuthStore::signIn(std::string email, std::string password) {
  const auto alive = alive_;
  const auto answer =
      co_await services_.client.auth().signInWithPassword(std::move(email), std::move(password));
  // A refusal is thrown before the data layer is touched, so a wrong password leaves the mirror
  // and the engine as they were.
  if (!answer.ok())
    throw BackendError(*answer.error);
  if (!*alive)
    co_return;
  std::string userId = answer.data ? answer.data->user.id : std::string();
  co_await openDataLayer(std::move(userId));
  if (!*alive)
    co_return;
  try {
    co_await services_.sync.sync();
  } catch (...) {
    // The sign-in itself has already succeeded, so a failed first cycle is only logged and the
    // caller sees success.
    log::warn("[auth] the first sync after sign-in failed:", std::current_exception());
  }
}

async::Task<void> useAuthStore::signUp(std::string email, std::string password, std::string role,
                                       std::string fullName) {
  nlohmann::json metadata = nlohmann::json::object();
  metadata["full_name"] = std::move(fullName);
  metadata["role"] = std::move(role);
  const auto refused =
      co_await services_.client.auth().signUp(std::move(email), std::move(password), metadata);
  if (refused)
    throw BackendError(*refused);
}

async::Task<SignOutOutcome> useAuthStore::signOut(SignOutConfirmation confirm) {
  const auto alive = alive_;
  // Pending local edits get their last chance to reach the server.
  try {
    co_await services_.sync.sync();
  } catch (...) {
    log::warn("[auth] the final sync before sign-out failed:", std::current_exception());
  }
  if (!*alive)
    co_return SignOutOutcome::StayedSignedIn;

  // Every window's engine stops, and a cycle still running in any of them
  // ends, before anything is counted: nothing a cycle fetched is written
  // after the wipe, and the count is final.
  const std::vector<OtherWindow> others = otherWindows();
  // Engines are stopped one after another, this window's first. The flag is tested just before
  // each call because a window can close during the wait for an earlier one.
  co_await stopSyncAndSettle();
  for (const auto& other : others) {
    if (*other.alive)
      co_await other.store->stopSyncAndSettle();
  }
  // A sign-out that ends without signing out (this window closed meanwhile,
  // or the trainer stays) leaves every engine running again.
  const auto resumeOthers = [&others] {
    for (const auto& other : others) {
      if (*other.alive)
        other.store->resumeSync();
    }
  };
  // With this window gone nobody can be asked, so nothing is wiped and the other windows carry on.
  if (!*alive) {
    resumeOthers();
    co_return SignOutOutcome::StayedSignedIn;
  }

  // Whatever is still undelivered is wiped with the mirror below, so the
  // trainer decides before anything is wiped.
  if (confirm) {
    UndeliveredChanges undelivered;
    undelivered.count = co_await countUndeliveredChanges(services_.database);
    if (!*alive) {
      resumeOthers();
      co_return SignOutOutcome::StayedSignedIn;
    }
    // An unknown count is treated like a positive one: 0 signs out without a question, while 3 or
    // nothing asks the trainer.
    if (!undelivered.count || *undelivered.count > 0) {
      const SignOutChoice choice = co_await confirm(undelivered);
      // A window closed while the question was open counts as staying, whatever was answered; only
      // a living store may restart its own engine.
      if (!*alive || choice == SignOutChoice::StaySignedIn) {
        if (*alive)
          resumeSync();
        resumeOthers();
        co_return SignOutOutcome::StayedSignedIn;
      }
      log::warn(
          "[auth] signing out with " +
          (undelivered.count ? std::to_string(*undelivered.count) : std::string("uncounted")) +
          " undelivered changes, at the trainer's choice");
    }
  }

  // From here on there is no way back: the outcome is SignedOut even if this window closes before
  // the remaining steps.
  co_await signOutAtBackend();
  // Every other window shows sign-in, its tokens forgotten.
  for (const auto& other : others) {
    if (*other.alive)
      co_await other.store->endSessionWithTheSignOut();
  }
  if (!*alive)
    co_return SignOutOutcome::SignedOut;

  // Always, also when the backend could not be told: the next account signed
  // in on this machine must find neither this trainer's rows nor their edits.
  try {
    co_await db::wipeLocalMirror(services_.database);
  } catch (...) {
    log::error("[auth] wiping the local mirror failed:", std::current_exception());
  }
  if (!*alive)
    co_return SignOutOutcome::SignedOut;
  // Follows the mirror wipe, so a store that reloads on reset does not pick up the old rows again.
  resetStores();

  co_await wipeInbox();
  if (*alive)
    setSignedOut();
  co_return SignOutOutcome::SignedOut;
}

async::Task<void> useAuthStore::signOutAtBackend() {
  const auto alive = alive_;
  std::string failure;
  try {
    auto request = services_.client.auth().signOut();
    std::string timedOut = "the backend sign-out timed out after " +
                           std::to_string(kBackendSignOutWait.count()) + "ms";
    const auto refused =
        co_await async::withTimeout(std::move(request), kBackendSignOutWait, std::move(timedOut));
    // Nothing returned means the backend accepted the sign-out. A refusal or a thrown error falls
    // through to the local discard below.
    if (!refused)
      co_return;
    failure = refused->message.value_or("refused");
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (!*alive)
    co_return;
  log::warn("[auth] the backend sign-out failed: " + failure +
            "; ending the session on this device only");
  // Left in place, the session would come back at the next start or refresh.
  try {
    co_await services_.client.auth().discardSession();
  } catch (...) {
    log::error("[auth] discarding the session failed:", std::current_exception());
  }
}

async::Task<void> useAuthStore::loadProfile(std::string userId) {
  const auto alive = alive_;
  // Compared by id each time it is called, not once: if "a" signs out and "b" signs in while a
  // read for "a" is under way, the late answer is dropped.
  auto stillSignedIn = [this, &userId] { return state_.user && state_.user->id == userId; };

  try {
    const auto& table = db::profiles();
    const db::Condition mine = db::eq(table.id, userId);
    const std::vector<db::OrderBy> anyOrder;
    const auto rows = co_await db::selectRows(services_.database, table, mine, anyOrder, 1);
    if (!*alive)
      co_return;
    if (!rows.empty() && stillSignedIn())
      setProfile(Profile::fromMirror(rows.front()));
  } catch (...) {
    // A failed local read does not end the load; the server is still asked.
    log::warn("[auth] reading the profile from the local mirror failed:", std::current_exception());
    if (!*alive)
      co_return;
  }

  const auto answer = co_await backend::fetchProfile(services_.client, userId);
  if (!*alive)
    co_return;
  if (!answer.ok()) {
    log::warn("[auth] loading the profile failed: " + answer.error->message.value_or(""));
    co_return;
  }
  // An answer that is empty or not an object leaves the mirror's profile in place.
  if (answer.data && answer.data->is_object() && stillSignedIn())
    setProfile(Profile::fromServerRow(*answer.data));
}

async::Task<void> useAuthStore::updateProfile(nlohmann::json patch) {
  const auto alive = alive_;
  if (!state_.user || !patch.is_object())
    co_return;
  const std::string userId = state_.user->id;
  // A snapshot from before the first suspension, used to compare the email and the preferences.
  // The final update reads the state afresh.
  const std::optional<Profile> current = state_.profile;

  // The email also belongs to the sign-in account, so it is changed there first. A refusal throws
  // before any profile column is sent. An unchanged email skips this call but stays in the patch.
  if (patch.contains("email") && patch["email"].is_string() &&
      (!current || patch["email"].get<std::string>() != current->email)) {
    nlohmann::json attributes = nlohmann::json::object();
    attributes["email"] = patch["email"];
    const auto refused = co_await services_.client.auth().updateUser(attributes);
    if (refused)
      throw BackendError(*refused);
    if (!*alive)
      co_return;
  }

  nlohmann::json changedPrefs = nlohmann::json::object();
  if (patch.contains("notification_prefs")) {
    // Without loaded preferences there is nothing to compare with. The check comes before the
    // column write, so such a patch sends no columns.
    if (!current || !current->notification_prefs)
      throw std::runtime_error("notification_prefs not loaded");
    changedPrefs =
        changedNotificationPrefs(*current->notification_prefs, patch["notification_prefs"]);
  }

  nlohmann::json columns = patch;
  // Preferences go through their own merge call below, as sending the whole object here would
  // overwrite keys this patch did not change.
  columns.erase("notification_prefs");
  if (!columns.empty()) {
    const auto refused = co_await backend::updateProfile(services_.client, userId, columns);
    if (refused)
      throw BackendError(*refused);
    if (!*alive)
      co_return;
  }

  std::optional<nlohmann::json> mergedPrefs;
  if (!changedPrefs.empty()) {
    const auto answer = co_await backend::mergeNotificationPrefs(services_.client, changedPrefs);
    if (!answer.ok())
      throw BackendError(*answer.error);
    if (!*alive)
      co_return;
    mergedPrefs = answer.data ? normalizeNotificationPrefs(*answer.data) : std::nullopt;
    // When the server's answer cannot be used, the result is worked out locally:
    // {"client_accepted": true, "weekly_report": false} overlaid with {"weekly_report": true}
    // gives true for both. `current` holds preferences here, because changed ones exist only past
    // the check above.
    if (!mergedPrefs) {
      nlohmann::json overlaid = *current->notification_prefs;
      overlaid.update(changedPrefs);
      mergedPrefs = std::move(overlaid);
    }
  }

  // A patch such as {"language": "es"} has no mirrored column; without this test the row would be
  // marked as pending with nothing changed in it.
  if (!mirroredProfileColumns(columns).empty()) {
    co_await writeProfileToMirror(userId, columns);
    if (!*alive)
      co_return;
  }

  // The profile may have been reloaded or replaced during the waits, so the patch goes onto the
  // present one, and only if it still belongs to the same user.
  if (state_.profile && state_.profile->id == userId) {
    Profile next = *state_.profile;
    next.applyPatch(columns);
    if (mergedPrefs)
      next.notification_prefs = std::move(mergedPrefs);
    setProfile(std::move(next));
  }
}

async::Task<void> useAuthStore::writeProfileToMirror(std::string userId, nlohmann::json columns) {
  const auto alive = alive_;
  try {
    const auto& table = db::profiles();
    std::vector<db::Assignment> values = mirroredProfileColumns(columns);
    // The flag is written in the same update as the values, so the row never holds the edit
    // without being marked as pending.
    values.push_back(table.pendingSync(true));
    const db::Condition mine = db::eq(table.id, userId);
    co_await db::updateRows(services_.database, table, std::move(values), mine);
    if (!*alive)
      co_return;
    co_await db::markPendingSync(services_.database, std::string(table.name()), userId);
  } catch (...) {
    // The server has already accepted the change, so a failed local write is logged and the update
    // still succeeds.
    log::warn("[auth] writing the profile to the local mirror failed:", std::current_exception());
  }
}

async::Task<OAuthResult> useAuthStore::signInWithOAuth(std::string provider, AbortSignal signal,
                                                       NoticeReceiver notices,
                                                       SessionInstalling installing) {
  const auto alive = alive_;
  RoleStep roleStep = [this, alive]() -> async::Task<void> {
    // The attempt may reach its role step after the store is gone. The flag is checked here and
    // again when the profile load is requested, because the window can close between the two.
    if (!*alive)
      return nothing();
    auto load = [this, alive](std::string userId) -> async::Task<void> {
      return *alive ? loadProfile(std::move(userId)) : nothing();
    };
    return runRoleStep(services_.client, load);
  };
  OAuthAttemptServices attempt{services_.platform, services_.makeSignInClient, services_.client};
  return runOAuthAttempt(attempt, std::move(provider), std::move(signal), std::move(roleStep),
                         std::move(notices), std::move(installing));
}

}  // namespace kovra::ui::session
