#pragma once

// The settings screen's rules, apart from the screen: the legal page
// addresses, the account deletion's typed confirmation, the profile picture's
// checks, the notification preferences and the new password's checks.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::ui::screens::settings {

enum class LegalPage { Privacy, Terms };

// The companion site's page for the interface language: Spanish has no
// language segment, English and Italian "/en" and "/it", anything else "/en".
std::string legalPageAddress(std::string_view siteAddress, std::string_view language,
                             LegalPage page);

// Whether the typed text, trimmed and upper-cased, is the confirmation word.
bool deletionConfirmed(std::string_view typed, std::string_view word);

inline constexpr std::size_t kMaxAvatarBytes = 2'097'152;

// "image/png", "image/jpeg" or "image/webp" when the bytes are one, by their
// signature (a file's name can say anything).
std::optional<std::string> avatarImageType(std::string_view bytes);
// The message key of a picture refused before upload, or none.
std::optional<std::string> avatarProblem(std::string_view bytes);

struct NotificationPreference {
  std::string key;
  bool defaultValue;
  // The e-mail switches' label; the client-activity ones have a label and a
  // description under "kovraDesktop.notifications.<key>".
  std::string labelKey = {};
};
// In the order the switches show them.
const std::vector<NotificationPreference>& emailPreferences();
const std::vector<NotificationPreference>& clientActivityPreferences();

// The stored value when the preferences mention the key, else its default.
bool preferenceValue(const nlohmann::json& preferences, std::string_view key);
// The preferences with `key` set to the opposite of its current value.
nlohmann::json toggledPreferences(const nlohmann::json& preferences, std::string_view key);

inline constexpr std::size_t kMinPasswordLength = 8;
// The message key of a new password refused before any backend call, or none.
std::optional<std::string> newPasswordProblem(std::string_view password,
                                              std::string_view confirmation);

}  // namespace kovra::ui::screens::settings
