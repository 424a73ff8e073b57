#pragma once

// The provider buttons' side of the OAuth sign-in, for the sign-in screen:
// one attempt at a time (starting one aborts the one still running), the
// pending provider while it waits, cancel, and the error toasts its end and
// its notices call for. Destroying the controller (leaving the screen) aborts
// the running attempt only while it still waits: once its tokens are going
// into the main client, the window is signing in, and the frame leaving the
// sign-in screen for that reason must not undo it. Loop thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async/task.h"
#include "i18n/translator.h"
#include "ui/session/abort_signal.h"
#include "ui/session/oauth_attempt.h"

namespace kovra::ui::session {

class useAuthStore;

// An error toast of the sign-in.
struct SignInToast {
  std::string messageKey;  // the catalog key of a fixed text; empty for a filtered user message
  std::string text;        // what the toast shows, in the current language

  bool operator==(const SignInToast&) const = default;
};

// "timed-out" → auth.oauthTimedOut; "signed-in" and "dismissed" → nothing.
std::optional<SignInToast> toastForResult(OAuthResult result, const i18n::Translator& translator);
// OAuthExchangeError → auth.oauthExchangeTimedOut or auth.oauthCodeRejected;
// anything else → its user message.
SignInToast toastForFailure(const std::exception_ptr& failure, const i18n::Translator& translator);
// "code-rejected" → auth.oauthCodeRejected; "provider-error" → the user message
// of its description (the generic text when there is none).
SignInToast toastForNotice(const OAuthNotice& notice, const i18n::Translator& translator);

class OAuthSignInController {
 public:
  using AttemptRunner = std::function<async::Task<OAuthResult>(std::string provider, AbortSignal,
                                                               NoticeReceiver, SessionInstalling)>;
  using ToastSink = std::function<void(const SignInToast&)>;

  // `changed` runs whenever the pending provider changes; `showErrorToast` for
  // each toast. The translator must outlive the controller.
  OAuthSignInController(useAuthStore& store, const i18n::Translator& translator,
                        ToastSink showErrorToast, std::function<void()> changed);
  OAuthSignInController(AttemptRunner runAttempt, const i18n::Translator& translator,
                        ToastSink showErrorToast, std::function<void()> changed);
  ~OAuthSignInController();
  OAuthSignInController(const OAuthSignInController&) = delete;
  OAuthSignInController& operator=(const OAuthSignInController&) = delete;

  // Aborts the running attempt, if any, and starts one with `provider`.
  void start(std::string provider);
  // Ends the running attempt without a toast (even one installing its tokens,
  // which then signs out on this device).
  void cancel();

  // "apple" or "google" while its attempt runs.
  const std::optional<std::string>& pendingProvider() const { return pending_; }
  bool waiting() const { return pending_.has_value(); }

 private:
  async::Task<void> run(std::uint64_t generation, std::string provider, AbortSignal signal);
  void settle(std::uint64_t generation);

  AttemptRunner runAttempt_;
  const i18n::Translator& translator_;
  ToastSink showErrorToast_;
  std::function<void()> changed_;
  std::optional<std::string> pending_;
  std::optional<AbortController> running_;
  // The running attempt has stopped waiting and is installing its session.
  bool installing_ = false;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::session
