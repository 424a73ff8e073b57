/*
 * Builds a profile from a server row or a mirror record and works out what changed between two
 * sets of preferences. Server rows go through the same column-by-column patching as partial
 * updates; the preferences are kept out of that path and set separately.
 */
#include "ui/session/profile.h"

#include "base/time/iso8601.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::session {
namespace {

std::string textOr(const nlohmann::json& value, std::string fallback = "") {
  return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

std::optional<std::string> optionalText(const nlohmann::json& value) {
  if (value.is_string())
    return value.get<std::string>();
  return std::nullopt;
}

}  // namespace

std::optional<nlohmann::json> normalizeNotificationPrefs(const nlohmann::json& value) {
  if (value.is_object())
    return value;
  return std::nullopt;
}

// If `current` is no object, all keys of `next` count as changed. Keys missing from `next` are not
// reported: {a:1, b:2} against {a:1, c:3} gives {c:3}.
nlohmann::json changedNotificationPrefs(const nlohmann::json& current, const nlohmann::json& next) {
  nlohmann::json changed = nlohmann::json::object();
  if (!next.is_object())
    return changed;
  for (const auto& [key, value] : next.items()) {
    const auto found = current.is_object() ? current.find(key) : current.end();
    if (!current.is_object() || found == current.end() || *found != value)
      changed[key] = value;
  }
  return changed;
}

Profile Profile::fromServerRow(const nlohmann::json& row) {
  Profile profile;
  profile.applyPatch(row);
  // applyPatch skips the preferences, so they are set here. The contains() check must come first,
  // since operator[] on a const json needs the key to exist.
  if (row.is_object() && row.contains("notification_prefs"))
    profile.notification_prefs = normalizeNotificationPrefs(row["notification_prefs"]);
  return profile;
}

Profile Profile::fromMirror(const db::Record& row) {
  const auto& table = db::profiles();
  Profile profile;
  profile.id = row[table.id];
  profile.email = row[table.email];
  profile.full_name = row[table.fullName];
  profile.role = row[table.role];
  profile.avatar_url = row[table.avatarUrl];
  profile.language = row[table.language];
  profile.created_at = timefmt::formatIso8601(row[table.createdAt]);
  profile.updated_at = row[table.updatedAt];
  return profile;
}

void Profile::applyPatch(const nlohmann::json& patch) {
  if (!patch.is_object())
    return;
  for (const auto& [key, value] : patch.items()) {
    if (key == "id") {
      // A value that is not text leaves the id as it was, whereas email, role, language and
      // created_at fall back to empty text.
      id = textOr(value, id);
    } else if (key == "email") {
      email = textOr(value);
    } else if (key == "full_name") {
      full_name = optionalText(value);
    } else if (key == "role") {
      role = textOr(value);
    } else if (key == "avatar_url") {
      avatar_url = optionalText(value);
    } else if (key == "language") {
      language = textOr(value);
    } else if (key == "phone") {
      phone = optionalText(value);
    } else if (key == "created_at") {
      created_at = textOr(value);
    } else if (key == "updated_at") {
      updated_at = optionalText(value);
    } else if (key != "notification_prefs") {
      // Columns without a field are kept with whatever value they carry, null included.
      otherColumns[key] = value;
    }
  }
}

}  // namespace kovra::ui::session
