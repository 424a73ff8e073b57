/*
 * Exercises the sign-in controller against scripted attempts, so a test decides when an attempt
 * installs its tokens, sends a notice or ends. Starting a provider runs a coroutine that parks on
 * a promise kept under the provider's name; the tests resolve that promise and then read the
 * pending provider, the aborted providers and the collected toasts. The last test needs no
 * controller and compares the toast functions' results directly.
 */
#include "ui/session/oauth_sign_in_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "backend/backend_result.h"
#include "base/async/promise.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "i18n/catalogs.h"
#include "ui/session/oauth_exchange_error.h"

namespace kovra::ui::session {
namespace {

// Attempts that end when the test says, or with "dismissed" when aborted.
class FakeAttempts {
 public:
  // The returned callable captures this object, so the fake must outlive the controller that holds
  // it. Everything is filed by provider name: a superseded attempt of another provider stays
  // reachable, while starting the same provider twice would replace its entries.
  OAuthSignInController::AttemptRunner runner() {
    return [this](std::string provider, AbortSignal signal, NoticeReceiver notices,
                  SessionInstalling installing) -> async::Task<OAuthResult> {
      async::Promise<OAuthResult> outcome;
      ends_[provider] = outcome;
      notices_[provider] = notices;
      installing_[provider] = installing;
      started.push_back(provider);
      // The map, this callback and the co_await below use copies of one promise, so the fake
      // relies on copies sharing their outcome. An abort therefore ends the attempt by itself,
      // with no call from the test.
      auto onAbort = [this, provider, outcome]() mutable {
        aborted.push_back(provider);
        outcome.resolve(OAuthResult::Dismissed);
      };
      auto subscription = signal.onAbort(onAbort);
      co_return co_await outcome;
    };
  }
  void end(const std::string& provider, OAuthResult result) { ends_.at(provider).resolve(result); }
  void fail(const std::string& provider, std::exception_ptr failure) {
    ends_.at(provider).reject(std::move(failure));
  }
  void notify(const std::string& provider, const OAuthNotice& notice) {
    notices_.at(provider)(notice);
  }
  // The attempt got its session and starts installing the tokens.
  void installTokens(const std::string& provider) { installing_.at(provider)(); }

  std::vector<std::string> started;
  std::vector<std::string> aborted;

 private:
  std::map<std::string, async::Promise<OAuthResult>> ends_;
  std::map<std::string, NoticeReceiver> notices_;
  std::map<std::string, SessionInstalling> installing_;
};

// Members are destroyed in reverse order: controller_ comes last so that it goes first, while the
// attempts, toasts and counter its callbacks refer to still exist. A controller that is still
// waiting aborts on destruction, which writes to attempts_.aborted.
class OAuthSignInControllerTest : public ::testing::Test {
 protected:
  std::vector<std::string> toastTexts() const {
    std::vector<std::string> texts;
    for (const auto& toast : toasts_)
      texts.push_back(toast.text);
    return texts;
  }

  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  log::ScopedSink quiet_{[](log::Level, std::string_view) {}};
  i18n::Translator translator_{i18n::loadEmbeddedCatalogs(), "en"};
  FakeAttempts attempts_;
  std::vector<SignInToast> toasts_;
  int changes_ = 0;
  // An optional, so a test can call reset() to play leaving the screen while the fixture lives on
  // to be checked.
  std::optional<OAuthSignInController> controller_{
      std::in_place, attempts_.runner(), translator_,
      [this](const SignInToast& toast) { toasts_.push_back(toast); }, [this] { ++changes_; }};
};

TEST_F(OAuthSignInControllerTest, StartingAnotherProviderAbortsTheWaitingOneWithoutAToast) {
  controller_->start("apple");
  EXPECT_EQ(controller_->pendingProvider(), "apple");
  controller_->start("google");
  EXPECT_EQ(controller_->pendingProvider(), "google");
  EXPECT_EQ(attempts_.started, (std::vector<std::string>{"apple", "google"}));
  // Aborting apple makes its attempt end as Dismissed, and that ending must neither clear google
  // as pending nor show a toast.
  EXPECT_EQ(attempts_.aborted, std::vector<std::string>{"apple"});
  EXPECT_TRUE(toasts_.empty());

  attempts_.end("google", OAuthResult::SignedIn);
  EXPECT_FALSE(controller_->waiting());
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(OAuthSignInControllerTest, CancelEndsTheAttemptWithoutAToast) {
  controller_->start("google");
  // start() may already have reported a change, so the count is taken after it and cancel() has to
  // add at least one more.
  const int changesBefore = changes_;
  controller_->cancel();
  EXPECT_EQ(attempts_.aborted, std::vector<std::string>{"google"});
  EXPECT_FALSE(controller_->waiting());
  EXPECT_GT(changes_, changesBefore);
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(OAuthSignInControllerTest, LeavingTheScreenAbortsTheAttempt) {
  controller_->start("apple");
  controller_.reset();
  EXPECT_EQ(attempts_.aborted, std::vector<std::string>{"apple"});
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(OAuthSignInControllerTest, LeavingTheScreenOnceTheTokensGoInLetsTheSignInFinish) {
  controller_->start("google");
  attempts_.installTokens("google");
  // The session change makes the frame leave the sign-in screen.
  controller_.reset();
  EXPECT_TRUE(attempts_.aborted.empty());
  // The attempt resumes after its controller is gone, so its ending must not reach the destroyed
  // object; toasts_ still exists and would show a stray toast.
  attempts_.end("google", OAuthResult::SignedIn);
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(OAuthSignInControllerTest,
       OnlyTheCurrentAttemptInstallingItsTokensKeepsLeavingFromAborting) {
  controller_->start("apple");
  controller_->start("google");
  // The superseded attempt reaching its tokens late does not shield the current one.
  attempts_.installTokens("apple");
  controller_.reset();
  // apple was aborted by the second start, google by reset(); had apple's late call counted, the
  // list would hold apple alone.
  EXPECT_EQ(attempts_.aborted, (std::vector<std::string>{"apple", "google"}));
}

TEST_F(OAuthSignInControllerTest, CancelStillAbortsAnAttemptInstallingItsTokens) {
  controller_->start("google");
  attempts_.installTokens("google");
  // In this state destroying the controller would leave the attempt running, but cancel() must
  // abort it all the same.
  controller_->cancel();
  EXPECT_EQ(attempts_.aborted, std::vector<std::string>{"google"});
  EXPECT_FALSE(controller_->waiting());
}

TEST_F(OAuthSignInControllerTest, EndingsAndNoticesBecomeTheirToasts) {
  controller_->start("google");
  attempts_.notify("google", OAuthNotice{OAuthNotice::Kind::CodeRejected, "", ""});
  attempts_.notify("google", OAuthNotice{OAuthNotice::Kind::ProviderError, "access_denied",
                                         "The user declined to sign in"});
  attempts_.notify("google", OAuthNotice{OAuthNotice::Kind::ProviderError, "server_error", ""});
  // Notices show a toast without ending the attempt, so the three above leave it pending until the
  // timeout.
  EXPECT_TRUE(controller_->waiting());
  attempts_.end("google", OAuthResult::TimedOut);
  EXPECT_FALSE(controller_->waiting());

  // Toasts arrive in the order of their causes, which the indexes 0 and 3 below rely on. The empty
  // description of server_error gives the generic text.
  EXPECT_EQ(toastTexts(), (std::vector<std::string>{
                              "That sign-in link is no longer valid. Please try again.",
                              "The user declined to sign in",
                              translator_.translate("errors.generic"),
                              "Sign-in wasn't completed. Please try again.",
                          }));
  EXPECT_EQ(toasts_[0].messageKey, "auth.oauthCodeRejected");
  EXPECT_EQ(toasts_[3].messageKey, "auth.oauthTimedOut");
}

TEST_F(OAuthSignInControllerTest, NoticesOfASupersededAttemptAreNotShown) {
  controller_->start("apple");
  controller_->start("google");
  attempts_.notify("apple", OAuthNotice{OAuthNotice::Kind::CodeRejected, "", ""});
  EXPECT_TRUE(toasts_.empty());
}

TEST(OAuthToasts, FailuresAreWordedByKindAndOthersThroughTheUserMessageFilter) {
  log::ScopedSink quiet{[](log::Level, std::string_view) {}};
  const i18n::Translator translator(i18n::loadEmbeddedCatalogs(), "en");
  struct Case {
    std::exception_ptr failure;
    SignInToast expected;
  };
  // Texts from the backend have an empty key. A plain sentence passes through unchanged, while the
  // database constraint message is swapped for the generic text.
  const Case cases[] = {
      {std::make_exception_ptr(
           OAuthExchangeError(OAuthExchangeError::Reason::Timeout, std::nullopt)),
       {"auth.oauthExchangeTimedOut", "Sign-in took too long to finish. Please try again."}},
      {std::make_exception_ptr(
           OAuthExchangeError(OAuthExchangeError::Reason::Rejected, std::nullopt)),
       {"auth.oauthCodeRejected", "That sign-in link is no longer valid. Please try again."}},
      {std::make_exception_ptr(
           backend::BackendError(backend::errorWithMessage("The user declined"))),
       {"", "The user declined"}},
      {std::make_exception_ptr(backend::BackendError(
           backend::errorWithMessage("duplicate key value violates unique constraint \"x\""))),
       {"", translator.translate("errors.generic")}},
  };
  for (const auto& [failure, expected] : cases)
    EXPECT_EQ(toastForFailure(failure, translator), expected) << expected.text;

  EXPECT_EQ(toastForResult(OAuthResult::SignedIn, translator), std::nullopt);
  EXPECT_EQ(toastForResult(OAuthResult::Dismissed, translator), std::nullopt);
}

}  // namespace
}  // namespace kovra::ui::session
