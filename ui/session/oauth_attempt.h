#pragma once

// One OAuth sign-in with Apple or Google: the provider's page opens in the
// system browser and the browser returns through the application's deep
// link with a code (or an error). The code is exchanged on a sign-in client
// of its own, and the session it yields is installed into the main client,
// whose session-change listeners then sign the window in.
//
// Provider errors and refused codes do not end an attempt (the user may try
// again in the browser); it ends at the first code that signs in, at abort,
// or after five minutes. Timers run on the current scheduler. Loop thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend/backend_client.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"
#include "ui/session/abort_signal.h"
#include "ui/session/session_platform.h"

namespace kovra::ui::session {

// How long the browser may take to come back.
inline constexpr async::Milliseconds kOAuthWait{300'000};
// How long one code exchange may take.
inline constexpr async::Milliseconds kOAuthExchangeWait{30'000};

enum class OAuthResult { SignedIn, Dismissed, TimedOut };

// "signed-in", "dismissed", "timed-out".
std::string_view toString(OAuthResult result);

struct OAuthNotice {
  enum class Kind { ProviderError, CodeRejected };
  Kind kind = Kind::ProviderError;
  std::string error;        // the provider's error code (ProviderError)
  std::string description;  // the provider's description, maybe empty (ProviderError)
};

using SignInClientFactory = std::function<std::shared_ptr<backend::BackendClient>()>;
using NoticeReceiver = std::function<void(const OAuthNotice&)>;
// Runs once the attempt has signed in; its failure is the attempt's.
using RoleStep = std::function<async::Task<void>()>;
// Told once, just before the tokens go into the main client: from then on the
// attempt no longer waits for the browser and signs the window in.
using SessionInstalling = std::function<void()>;

struct OAuthAttemptServices {
  SessionPlatform& platform;
  SignInClientFactory makeSignInClient;
  backend::BackendClient& mainClient;
};

// Returns SignedIn, Dismissed (aborted) or TimedOut; throws the sign-in
// client's failures, the last provider error or refused code when the wait
// ends after one, OAuthExchangeError on an exchange that took too long, and
// the failures of installing the session and of the role step.
async::Task<OAuthResult> runOAuthAttempt(OAuthAttemptServices services, std::string provider,
                                         AbortSignal signal, RoleStep roleStep,
                                         NoticeReceiver notices, SessionInstalling installing = {});

}  // namespace kovra::ui::session
