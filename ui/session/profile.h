#pragma once

// Who is signed in, as the screens read it: the signed-in user's row of
// `profiles`. Field names are the column names.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "src/lib/db/query.h"

namespace kovra::ui::session {

struct Profile {
  std::string id;  // equals the user id
  std::string email;
  std::optional<std::string> full_name;
  std::string role;  // "trainer", "client", "nutritionist" (others possible)
  std::optional<std::string> avatar_url;
  std::string language;
  std::optional<std::string> phone;  // never in the local mirror
  // A JSON object of booleans; null until the server copy has been read.
  std::optional<nlohmann::json> notification_prefs;
  std::string created_at;  // ISO 8601
  std::optional<std::string> updated_at;
  // Every other column the server row carried (role_confirmed, last_seen_at, ...).
  nlohmann::json otherColumns = nlohmann::json::object();

  // A server row with every column; `notification_prefs` normalised.
  static Profile fromServerRow(const nlohmann::json& row);
  // A mirror row: no phone and no preferences.
  static Profile fromMirror(const db::Record& row);

  // Overwrites the fields that `patch` names (an object of columns), except
  // `notification_prefs`, which is merged by its own rule.
  void applyPatch(const nlohmann::json& patch);

  bool operator==(const Profile&) const = default;
};

// The preferences as the profile keeps them: a plain JSON object, else nothing
// (arrays, texts, numbers and null all read as not loaded).
std::optional<nlohmann::json> normalizeNotificationPrefs(const nlohmann::json& value);

// The keys of `next` whose value differs from the one in `current`, with their new values.
nlohmann::json changedNotificationPrefs(const nlohmann::json& current, const nlohmann::json& next);

}  // namespace kovra::ui::session
