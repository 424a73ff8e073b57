/*
 * Decides whether a failure's own message can be shown or has to give way to the generic
 * translated text. The failure is logged in full, reduced to its message, then tested for
 * emptiness, length and technical wording; passing all three returns it unchanged.
 */
#include "backend/errors/user_message.h"

#include <algorithm>
#include <array>

#include "backend/errors/text_matching.h"
#include "base/log/log.h"
#include "base/text/plain_text.h"

namespace kovra::backend {
namespace {

constexpr std::string_view kGenericKey = "errors.generic";

// Lower-case forms; matched anywhere in the message.
constexpr std::array<std::string_view, 12> kTechnicalFragments = {
    "failed query", "typeerror",          "undefined",     "null is not",
    "fetch failed", "networkerror",       "sqlite",        "pgrst",
    "violates",     "row-level security", "edge function", kLocalQueryLayerName,
};

// Lower-case forms; matched only as whole words.
constexpr std::array<std::string_view, 4> kTechnicalWords = {"select", "insert", "update",
                                                             "delete"};

// The underscore counts as part of a word, so "delete_account" does not contain the word "delete".
bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The search resumes one byte after a rejected hit, so "updated by update" still matches "update":
// the first hit is followed by "d", the second ends the text.
bool containsWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
    std::size_t end = at + word.size();
    bool endsWord = end == text.size() || !isWordCharacter(text[end]);
    if (startsWord && endsWord)
      return true;
  }
  return false;
}

}  // namespace

// Both pattern lists are in lower case, so the message is lowered once and shared by the two
// checks.
bool looksTechnical(std::string_view message) {
  std::string lower = asciiLowerCase(message);
  auto inMessage = [&lower](std::string_view fragment) {
    return lower.find(fragment) != std::string::npos;
  };
  auto wordInMessage = [&lower](std::string_view word) { return containsWord(lower, word); };
  return std::any_of(kTechnicalFragments.begin(), kTechnicalFragments.end(), inMessage) ||
         std::any_of(kTechnicalWords.begin(), kTechnicalWords.end(), wordInMessage);
}

std::string userMessage(const ThrownValue& failure, const i18n::Translator& translator) {
  // Logging comes before the filter, so the log keeps the details even when only the generic text
  // is shown.
  log::error("[errors] original error: " + describe(failure));
  std::string message = messageOf(failure);
  if (message.empty() || text::characterCount(message) > kMaxShownMessageLength ||
      looksTechnical(message)) {
    return translator.translate(kGenericKey);
  }
  return message;
}

std::string userMessage(const std::exception_ptr& failure, const i18n::Translator& translator) {
  return userMessage(thrownValueOf(failure), translator);
}

}  // namespace kovra::backend
