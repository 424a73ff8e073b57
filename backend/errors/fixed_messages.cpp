/*
 * Maps a thrown failure to the text or translation key a screen shows. Each function looks for the
 * few messages or codes it knows and sends the rest to a fallback: the generic text or, for
 * invitations and the error boundary, userMessage. Apart from the OAuth keys, texts come out
 * already translated by the translator passed in.
 */
#include "backend/errors/fixed_messages.h"

#include "backend/errors/user_message.h"

namespace kovra::backend {
namespace {

bool messageContains(const ThrownValue& failure, std::string_view fragment) {
  return messageOf(failure).find(fragment) != std::string::npos;
}

// Gives "" for a failure that is no ErrorObject or has no code, so comparing it with a real code
// is simply false.
std::string codeOf(const ThrownValue& failure) {
  const auto* error = std::get_if<ErrorObject>(&failure);
  return error ? error->code.value_or("") : "";
}

}  // namespace

DirectInviteFailure directInviteFailure(const ThrownValue& failure,
                                        const i18n::Translator& translator) {
  // Searched as a fragment because the code can follow a prefix, as in "P0001: CLIENT_NOT_FOUND".
  if (messageContains(failure, "CLIENT_NOT_FOUND")) {
    return {DirectInviteFailure::Kind::NoAccount, ""};
  }
  if (messageContains(failure, "CLIENT_ALREADY_INVITED")) {
    return {DirectInviteFailure::Kind::AlreadyInList,
            translator.translate("trainer.clientAlreadyAdded")};
  }
  return {DirectInviteFailure::Kind::Other, userMessage(failure, translator)};
}

std::string routineSaveFailureText(const ThrownValue& failure, const i18n::Translator& translator) {
  std::string message = messageOf(failure);
  // The whole message must match: "OFFLINE: later" gets the generic text.
  if (message == "OFFLINE")
    return translator.translate("errors.offlineSave");
  if (message == "ROUTINE_NOT_SYNCED")
    return translator.translate("errors.saveFailedRetry");
  return translator.translate("errors.generic");
}

std::string accountDeletionFailureText(const ThrownValue& failure,
                                       const i18n::Translator& translator) {
  // Either sign is enough, the code or the phrase, and the phrase is matched with its letter case.
  if (codeOf(failure) == "23503" || messageContains(failure, "transfer or close")) {
    return translator.translate("settings.deleteAccountOwnsGym");
  }
  return translator.translate("errors.generic");
}

ErrorBoundaryTexts errorBoundaryTexts(const ThrownValue& failure,
                                      const i18n::Translator& translator) {
  return {translator.translate("errors.somethingWentWrong"), userMessage(failure, translator),
          translator.translate("common.tryAgain")};
}

std::string_view oauthFailureKey(OAuthFailure failure) {
  switch (failure) {
    case OAuthFailure::TimedOut:
      return "auth.oauthTimedOut";
    case OAuthFailure::ExchangeTimedOut:
      return "auth.oauthExchangeTimedOut";
    case OAuthFailure::CodeRejected:
      return "auth.oauthCodeRejected";
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new enumerator has no case.
  return "auth.oauthTimedOut";
}

}  // namespace kovra::backend
