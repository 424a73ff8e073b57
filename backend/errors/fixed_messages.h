#pragma once

// The few failures that screens word in a fixed way instead of through the user-message filter.

#include <string>
#include <string_view>

#include "backend/errors/thrown_value.h"
#include "i18n/translator.h"

namespace kovra::backend {

// How the add-client dialog shows a failed direct invitation.
struct DirectInviteFailure {
  enum class Kind {
    NoAccount,      // no account has that address: show the panel offering a link invite
    AlreadyInList,  // `text` says the client is already in the list
    Other,          // `text` is the filtered user message
  };
  Kind kind = Kind::Other;
  std::string text;  // empty for NoAccount
};

DirectInviteFailure directInviteFailure(const ThrownValue& failure,
                                        const i18n::Translator& translator);

// A failed save of a routine's whole structure: offline, not yet on the server, or anything else.
std::string routineSaveFailureText(const ThrownValue& failure, const i18n::Translator& translator);

// A failed account deletion: the account still owns a gym, or anything else.
std::string accountDeletionFailureText(const ThrownValue& failure,
                                       const i18n::Translator& translator);

// What the error boundary shows after a screen failed to render.
struct ErrorBoundaryTexts {
  std::string title;
  std::string detail;       // the filtered user message
  std::string retryButton;  // clears the failure and renders again
};

ErrorBoundaryTexts errorBoundaryTexts(const ThrownValue& failure,
                                      const i18n::Translator& translator);

// The OAuth sign-in failures that have texts of their own.
enum class OAuthFailure {
  TimedOut,          // no return from the browser in time
  ExchangeTimedOut,  // the code exchange took too long
  CodeRejected,      // the backend refused the returned code
};

std::string_view oauthFailureKey(OAuthFailure failure);

}  // namespace kovra::backend
