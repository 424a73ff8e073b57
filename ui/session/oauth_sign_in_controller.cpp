/*
 * Runs at most one current OAuth attempt for the sign-in window and turns its outcome into error
 * toasts. Starting or cancelling moves a generation counter on, and callbacks and results of an
 * attempt with an older number are ignored. That makes it harmless for a superseded attempt to
 * finish late, or inside the abort itself. A shared flag does the same for attempts that outlive
 * the controller.
 */
#include "ui/session/oauth_sign_in_controller.h"

#include "backend/errors/fixed_messages.h"
#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "ui/session/oauth_exchange_error.h"
#include "ui/session/use_auth_store.h"

namespace kovra::ui::session {
namespace {

SignInToast fixedToast(backend::OAuthFailure failure, const i18n::Translator& translator) {
  const std::string key(backend::oauthFailureKey(failure));
  return SignInToast{key, translator.translate(key)};
}

}  // namespace

// Signing in and dismissing are silent; of the results only the time-out has something to tell the
// user.
std::optional<SignInToast> toastForResult(OAuthResult result, const i18n::Translator& translator) {
  if (result == OAuthResult::TimedOut)
    return fixedToast(backend::OAuthFailure::TimedOut, translator);
  return std::nullopt;
}

// Rethrows to sort by type. A failed exchange gets a fixed text by its reason; anything else
// leaves the try block and is worded by userMessage, with an empty key.
SignInToast toastForFailure(const std::exception_ptr& failure, const i18n::Translator& translator) {
  try {
    std::rethrow_exception(failure);
  } catch (const OAuthExchangeError& error) {
    return fixedToast(error.reason() == OAuthExchangeError::Reason::Timeout
                          ? backend::OAuthFailure::ExchangeTimedOut
                          : backend::OAuthFailure::CodeRejected,
                      translator);
  } catch (...) {
  }
  return SignInToast{"", backend::userMessage(failure, translator)};
}

SignInToast toastForNotice(const OAuthNotice& notice, const i18n::Translator& translator) {
  if (notice.kind == OAuthNotice::Kind::CodeRejected)
    return fixedToast(backend::OAuthFailure::CodeRejected, translator);
  return SignInToast{"",
                     backend::userMessage(backend::ThrownValue(notice.description), translator)};
}

// The runner keeps a reference to the store, so the store must outlive every call of start().
OAuthSignInController::OAuthSignInController(useAuthStore& store,
                                             const i18n::Translator& translator,
                                             ToastSink showErrorToast,
                                             std::function<void()> changed)
    : OAuthSignInController(
          [&store](std::string provider, AbortSignal signal, NoticeReceiver notices,
                   SessionInstalling installing) {
            return store.signInWithOAuth(std::move(provider), std::move(signal), std::move(notices),
                                         std::move(installing));
          },
          translator, std::move(showErrorToast), std::move(changed)) {}

OAuthSignInController::OAuthSignInController(AttemptRunner runAttempt,
                                             const i18n::Translator& translator,
                                             ToastSink showErrorToast,
                                             std::function<void()> changed)
    : runAttempt_(std::move(runAttempt)),
      translator_(translator),
      showErrorToast_(std::move(showErrorToast)),
      changed_(std::move(changed)) {}

OAuthSignInController::~OAuthSignInController() {
  *alive_ = false;
  // An attempt that is already installing its session is left to finish, so closing the window
  // does not undo the sign-in; one still waiting for the browser is aborted.
  auto running = std::exchange(running_, std::nullopt);
  if (running && !installing_)
    running->abort();
}

void OAuthSignInController::start(std::string provider) {
  // The superseded attempt may finish inside abort(); by then it is no longer current.
  auto previous = std::exchange(running_, AbortController());
  const AbortSignal signal = running_->signal();
  const auto generation = ++generation_;
  // The flag belonged to the previous attempt; the new one has yet to reach its installation.
  installing_ = false;
  pending_ = provider;
  if (previous)
    previous->abort();
  if (changed_)
    changed_();
  // Comes last, so that an attempt which ends at once settles after its start was announced and
  // not before.
  async::spawnDetached(run(generation, std::move(provider), signal), "[auth] oauth sign-in");
}

void OAuthSignInController::cancel() {
  auto running = std::exchange(running_, std::nullopt);
  if (!running)
    return;
  // Makes the aborted run out of date before abort() can resume it: it then shows no toast and
  // does not report the change a second time.
  ++generation_;
  installing_ = false;
  pending_.reset();
  running->abort();
  if (changed_)
    changed_();
}

async::Task<void> OAuthSignInController::run(std::uint64_t generation, std::string provider,
                                             AbortSignal signal) {
  const auto alive = alive_;
  // The flag is tested first because generation_ is a member and is gone once the controller is
  // destroyed. If this run is number 4 and start() is called again, generation_ is 5 and the run
  // no longer counts.
  auto current = [this, alive, generation] { return *alive && generation == generation_; };
  NoticeReceiver notices = [this, current](const OAuthNotice& notice) {
    if (current() && showErrorToast_)
      showErrorToast_(toastForNotice(notice, translator_));
  };
  SessionInstalling installing = [this, current] {
    if (current())
      installing_ = true;
  };

  std::optional<OAuthResult> result;
  std::exception_ptr failure;
  try {
    result = co_await runAttempt_(std::move(provider), std::move(signal), std::move(notices),
                                  std::move(installing));
  } catch (...) {
    // Kept for later, so that success and failure both pass the same check for being current.
    failure = std::current_exception();
  }
  // Must stand before any use of a member: the controller may have been destroyed while the
  // attempt ran.
  if (!current())
    co_return;
  const std::optional<SignInToast> toast =
      failure ? std::optional<SignInToast>(toastForFailure(failure, translator_))
              : toastForResult(*result, translator_);
  // Clears the pending state first, so the toast appears when the window already shows no running
  // attempt.
  settle(generation);
  if (toast && showErrorToast_)
    showErrorToast_(*toast);
}

void OAuthSignInController::settle(std::uint64_t generation) {
  if (generation != generation_)
    return;
  running_.reset();
  installing_ = false;
  pending_.reset();
  if (changed_)
    changed_();
}

}  // namespace kovra::ui::session
