/*
 * Decides what the settings screen accepts and shows, in functions whose only lasting state is two
 * fixed preference lists. The picture and password checks return a message key for the first rule
 * broken, or nullopt. The lists hold the defaults: preferenceValue falls back on them through
 * defaultOf, and toggledPreferences flips what preferenceValue reports, so a toggle starts from
 * the value shown.
 */
#include "ui/screens/settings/settings_rules.h"

#include <algorithm>
#include <cctype>

namespace kovra::ui::screens::settings {

namespace {

std::string_view trimmed(std::string_view text) {
  // The cast matters for UTF-8 text: std::isspace is undefined for a negative char.
  const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string upperCased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

bool startsWith(std::string_view bytes, std::string_view prefix, std::size_t at = 0) {
  // The size test comes first because substr throws when `at` lies past the end. "WEBP" at 8 needs
  // at least 12 bytes.
  return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

std::optional<bool> defaultOf(std::string_view key) {
  for (const auto* group : {&emailPreferences(), &clientActivityPreferences()})
    for (const auto& preference : *group)
      if (preference.key == key)
        return preference.defaultValue;
  return std::nullopt;
}

}  // namespace

std::string legalPageAddress(std::string_view siteAddress, std::string_view language,
                             LegalPage page) {
  while (!siteAddress.empty() && siteAddress.back() == '/')
    siteAddress.remove_suffix(1);
  // Keeps what precedes the first separator, so "IT_it" becomes "IT" and then "it". Without a
  // separator find_first_of gives npos and the whole text stays; an empty language ends up at
  // "/en".
  std::string base(language.substr(0, language.find_first_of("-_.")));
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string address(siteAddress);
  if (base == "it")
    address += "/it";
  else if (base != "es")
    address += "/en";
  return address + (page == LegalPage::Privacy ? "/privacy" : "/terms");
}

bool deletionConfirmed(std::string_view typed, std::string_view word) {
  const auto wanted = upperCased(word);
  // An empty word confirms nothing; without that test, an empty field would match it.
  return !wanted.empty() && upperCased(trimmed(typed)) == wanted;
}

std::optional<std::string> avatarImageType(std::string_view bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
    return "image/png";
  if (startsWith(bytes, "\xff\xd8\xff"))
    return "image/jpeg";
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8))
    return "image/webp";
  return std::nullopt;
}

std::optional<std::string> avatarProblem(std::string_view bytes) {
  // The format is judged before the size, so an oversized GIF is reported as a bad format, and so
  // are empty bytes.
  if (!avatarImageType(bytes))
    return "settings.avatarBadFormat";
  if (bytes.size() > kMaxAvatarBytes)
    return "settings.avatarTooLarge";
  return std::nullopt;
}

const std::vector<NotificationPreference>& emailPreferences() {
  static const std::vector<NotificationPreference> preferences{
      {"email_marketing", false, "settings.notification_email_marketing"},
      {"email_workout_reminders", true, "settings.notification_email_workout_reminders"},
      {"email_weekly_summary", true, "settings.notification_email_weekly_summary"}};
  return preferences;
}

const std::vector<NotificationPreference>& clientActivityPreferences() {
  static const std::vector<NotificationPreference> preferences{{"client_accepted_invite", true},
                                                               {"client_completed_workout", true},
                                                               {"client_hard_rating", true},
                                                               {"client_inactive", true},
                                                               {"weekly_training_report", true}};
  return preferences;
}

bool preferenceValue(const nlohmann::json& preferences, std::string_view key) {
  if (preferences.is_object()) {
    const auto found = preferences.find(key);
    // A stored value of another type, such as "yes", counts as missing; an unknown key without a
    // stored boolean reads as false.
    if (found != preferences.end() && found->is_boolean())
      return found->get<bool>();
  }
  return defaultOf(key).value_or(false);
}

nlohmann::json toggledPreferences(const nlohmann::json& preferences, std::string_view key) {
  // Works on a copy that keeps the other stored keys; null or any other non-object starts as an
  // empty object, since indexing most of those by key would throw.
  nlohmann::json toggled = preferences.is_object() ? preferences : nlohmann::json::object();
  toggled[std::string(key)] = !preferenceValue(preferences, key);
  return toggled;
}

std::optional<std::string> newPasswordProblem(std::string_view password,
                                              std::string_view confirmation) {
  const auto characters = std::count_if(password.begin(), password.end(), [](char c) {
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). "ñ" is C3 B1: C3 counts,
    // B1 does not, so seven of them are 14 bytes but 7 characters, one short of the minimum.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  if (static_cast<std::size_t>(characters) < kMinPasswordLength)
    return "settings.passwordTooShort";
  if (password != confirmation)
    return "settings.passwordMismatch";
  return std::nullopt;
}

}  // namespace kovra::ui::screens::settings
