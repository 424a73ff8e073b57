/*
 * Runs one OAuth sign-in from the authorize address to an installed session. Deep links, the abort
 * signal and the overall time limit all push events into one queue, which a single loop in
 * runOAuthAttempt reads. A returned code is exchanged on a separate sign-in client, and only an
 * accepted session is set on the main client. Provider errors and refused codes do not end the
 * attempt: the last one is remembered and thrown if the wait then runs out.
 */
#include "ui/session/oauth_attempt.h"

#include <set>

#include "backend/backend_result.h"
#include "base/async/detached.h"
#include "base/async/promise.h"
#include "base/async/timer.h"
#include "ui/session/oauth_callback.h"
#include "ui/session/oauth_event_queue.h"
#include "ui/session/oauth_exchange_error.h"

namespace kovra::ui::session {
namespace {

using backend::BackendError;
using backend::errorWithMessage;

// `answer` and `failure` mean something only when `end` is Answered, and `failure` must be checked
// first.
struct ExchangeOutcome {
  enum class End { Answered, Aborted, TimedOut };
  End end = End::Answered;
  backend::Result<backend::Session> answer{};
  std::exception_ptr failure{};
};

ExchangeOutcome endedBy(ExchangeOutcome::End end) {
  ExchangeOutcome outcome;
  outcome.end = end;
  return outcome;
}

// Holds the sign-in client until the exchange answers, even when the attempt
// has given up on it by then.
async::Task<void> settleExchange(std::shared_ptr<backend::BackendClient> client, std::string code,
                                 async::Promise<ExchangeOutcome> outcome) {
  ExchangeOutcome answered;
  try {
    answered.answer = co_await client->auth().exchangeCodeForSession(std::move(code));
  } catch (...) {
    // Carried in the outcome so that the waiting attempt can rethrow it; `end` stays Answered.
    answered.failure = std::current_exception();
  }
  outcome.resolve(std::move(answered));
}

// The exchange of `code`, the abort and the exchange limit, whichever comes first.
async::Task<ExchangeOutcome> raceExchange(std::shared_ptr<backend::BackendClient> client,
                                          std::string code, AbortSignal signal) {
  // The copies held by the exchange, the timer and the abort handler all settle this one outcome.
  async::Promise<ExchangeOutcome> outcome;
  async::spawnDetached(settleExchange(std::move(client), std::move(code), outcome),
                       "[auth] code exchange");
  async::Timer limit;
  Subscription abortHandler;
  // The detached exchange may already have finished by now, and then neither limit nor abort
  // handler is needed.
  if (!outcome.settled()) {
    auto timeUp = [outcome]() mutable { outcome.resolve(endedBy(ExchangeOutcome::End::TimedOut)); };
    limit.startOnce(kOAuthExchangeWait, timeUp);
    auto aborted = [outcome]() mutable { outcome.resolve(endedBy(ExchangeOutcome::End::Aborted)); };
    abortHandler = signal.onAbort(aborted);
    // onAbort() never calls a handler registered after the signal fired, so an earlier abort has
    // to be applied by hand.
    if (signal.aborted())
      aborted();
  }
  // The timer and the subscription live in this coroutine until the outcome arrives, and end with
  // it.
  co_return co_await outcome;
}

// A refusal of the code itself (used, expired, unknown): the user may try again.
bool refusesTheCode(const backend::ErrorObject& error) {
  // A missing status counts as a refusal. With this name, 400 lets the attempt go on waiting,
  // while 503 ends it with an error.
  return error.name == "AuthApiError" &&
         (!error.status || (*error.status >= 400 && *error.status <= 499));
}

// An empty description is passed over: error "access_denied" with description "" gives
// "access_denied".
std::string providerErrorMessage(const OAuthProviderError& error) {
  if (error.description && !error.description->empty())
    return *error.description;
  if (!error.error.empty())
    return error.error;
  return "OAuth sign-in failed";
}

// Ends the attempt's listening in the documented order whatever way it exits.
struct AttemptCleanup {
  std::shared_ptr<OAuthEventQueue> queue;
  async::Timer* waitTimer;
  Subscription* abortHandler;
  Subscription* deepLinks;
  ~AttemptCleanup() {
    queue->close();
    waitTimer->stop();
    abortHandler->cancel();
    deepLinks->cancel();
  }
};

}  // namespace

std::string_view toString(OAuthResult result) {
  switch (result) {
    case OAuthResult::SignedIn:
      return "signed-in";
    case OAuthResult::Dismissed:
      return "dismissed";
    case OAuthResult::TimedOut:
      return "timed-out";
  }
  // Reached only by a value outside the enumerators.
  return "dismissed";
}

async::Task<OAuthResult> runOAuthAttempt(OAuthAttemptServices services, std::string provider,
                                         AbortSignal signal, RoleStep roleStep,
                                         NoticeReceiver notices, SessionInstalling installing) {
  // Nothing has been started yet, so there is nothing to clean up.
  if (signal.aborted())
    co_return OAuthResult::Dismissed;

  // Sent with the sign-in request and also used to recognise the links that come back.
  const std::string redirect = oauthRedirectAddress(services.platform.appIdentifier());
  auto queue = std::make_shared<OAuthEventQueue>();
  Subscription deepLinks;
  Subscription abortHandler;
  async::Timer waitTimer;
  // Holds pointers because the timer and subscriptions are filled in later. Declared after them,
  // it is destroyed first, on a return and on an exception alike.
  const AttemptCleanup cleanup{queue, &waitTimer, &abortHandler, &deepLinks};

  // Links that are not a callback to `redirect` parse to monostate and never enter the queue.
  auto onDeepLinks = [queue, redirect](const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
      if (!std::holds_alternative<std::monostate>(parseOAuthCallback(url, redirect)))
        queue->push(OAuthEvent{OAuthEvent::Kind::Url, url});
    }
  };
  // Listening starts before the browser opens, so even a very quick return finds the queue ready.
  deepLinks = services.platform.listenForDeepLinks(onDeepLinks);

  // The client that begins the sign-in also exchanges its codes.
  const std::shared_ptr<backend::BackendClient> client = services.makeSignInClient();
  auto started = co_await client->auth().signInWithOAuth(provider, redirect);
  if (!started.ok())
    throw BackendError(*started.error);
  if (!started.data || started.data->empty())
    throw BackendError(errorWithMessage("Supabase returned no authorize URL"));

  services.platform.openUrl(*started.data);
  auto onAbort = [queue] { queue->push(OAuthEvent{OAuthEvent::Kind::Dismissed, {}}); };
  abortHandler = signal.onAbort(onAbort);
  // An abort during the wait for the authorize address came too early for the handler just
  // registered.
  if (signal.aborted())
    co_return OAuthResult::Dismissed;
  auto onWaitOver = [queue] { queue->push(OAuthEvent{OAuthEvent::Kind::TimedOut, {}}); };
  // One limit for the whole loop; a provider error or refused code does not restart it.
  waitTimer.startOnce(kOAuthWait, onWaitOver);

  std::exception_ptr remembered;
  // Includes refused codes, so a link delivered twice is exchanged once.
  std::set<std::string> seenCodes;
  for (;;) {
    const OAuthEvent event = co_await queue->next();
    if (event.kind == OAuthEvent::Kind::TimedOut) {
      // The last concrete reason tells the user more than a plain timeout.
      if (remembered)
        std::rethrow_exception(remembered);
      co_return OAuthResult::TimedOut;
    }
    if (event.kind == OAuthEvent::Kind::Dismissed)
      co_return OAuthResult::Dismissed;

    const OAuthCallback returned = parseOAuthCallback(event.url, redirect);
    if (const auto* providerError = std::get_if<OAuthProviderError>(&returned)) {
      remembered = std::make_exception_ptr(
          BackendError(errorWithMessage(providerErrorMessage(*providerError))));
      if (notices) {
        notices(OAuthNotice{OAuthNotice::Kind::ProviderError, providerError->error,
                            providerError->description.value_or("")});
      }
      // The browser page may still lead to a code, so keep listening.
      continue;
    }
    const auto* code = std::get_if<OAuthCode>(&returned);
    if (!code || !seenCodes.insert(code->code).second)
      continue;

    // Events keep queuing during the exchange. If the overall limit passes meanwhile, a successful
    // exchange still signs in; after a refusal the loop goes on to read the queued events.
    const ExchangeOutcome outcome = co_await raceExchange(client, code->code, signal);
    if (outcome.end == ExchangeOutcome::End::Aborted)
      co_return OAuthResult::Dismissed;
    if (outcome.end == ExchangeOutcome::End::TimedOut)
      throw OAuthExchangeError(OAuthExchangeError::Reason::Timeout, std::nullopt);
    if (outcome.failure)
      std::rethrow_exception(outcome.failure);
    const auto& answer = outcome.answer;
    // Three cases: a refused code keeps the loop waiting, another error is thrown as it is, and an
    // answer with neither error nor session gets a message of its own.
    if (!answer.ok() || !answer.data) {
      if (answer.error && refusesTheCode(*answer.error)) {
        remembered = std::make_exception_ptr(
            OAuthExchangeError(OAuthExchangeError::Reason::Rejected, *answer.error));
        if (notices)
          notices(OAuthNotice{OAuthNotice::Kind::CodeRejected, {}, {}});
        continue;
      }
      if (answer.error)
        throw BackendError(*answer.error);
      throw BackendError(errorWithMessage("OAuth sign-in returned no session"));
    }

    // The answer may have won the race just before an abort, so look again before touching the
    // main client.
    if (signal.aborted())
      co_return OAuthResult::Dismissed;
    // Called only once a session is in hand, right before its tokens go into the main client.
    if (installing)
      installing();
    const auto installError = co_await services.mainClient.auth().setSession(
        answer.data->accessToken, answer.data->refreshToken);
    // Checked before installError, so an abort gives Dismissed even when the install failed.
    if (signal.aborted()) {
      // Cancelled while the tokens went in: leave nobody signed in here.
      try {
        // The outcome is Dismissed whether or not this works, so its result and any exception are
        // dropped.
        const auto ignored =
            co_await services.mainClient.auth().signOut(backend::SignOutScope::Local);
        (void)ignored;
      } catch (...) {
      }
      co_return OAuthResult::Dismissed;
    }
    if (installError)
      throw BackendError(*installError);
    // Runs with the session already installed, and SignedIn is returned only after it completes.
    if (roleStep)
      co_await roleStep();
    co_return OAuthResult::SignedIn;
  }
}

}  // namespace kovra::ui::session
