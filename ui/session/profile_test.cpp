/*
 * Checks the JSON side of the profile: reading a server row, patching one, and normalising and
 * comparing notification preferences. The tests work on literals, with no fixture or shared state.
 */
#include "ui/session/profile.h"

#include <gtest/gtest.h>

namespace kovra::ui::session {
namespace {

using nlohmann::json;

TEST(Profile, PreferencesThatAreNotAPlainObjectReadAsNotLoaded) {
  EXPECT_EQ(normalizeNotificationPrefs(json{{"weekly_report", true}}),
            json({{"weekly_report", true}}));
  EXPECT_EQ(normalizeNotificationPrefs(json::object()), json::object());
  for (const json& value : {json::array({true}), json("on"), json(1), json(nullptr)})
    EXPECT_FALSE(normalizeNotificationPrefs(value)) << value;
}

TEST(Profile, AServerRowKeepsEveryColumnAndNormalisesThePreferences) {
  // The preferences here are the text "[]", not an array, and still read as not loaded.
  const json row = {{"id", "u-1"},
                    {"email", "a@example.com"},
                    {"full_name", nullptr},
                    {"role", "client"},
                    {"avatar_url", "https://x/a.png?v=1"},
                    {"language", "es"},
                    {"phone", "+34"},
                    {"notification_prefs", "[]"},
                    {"role_confirmed", false},
                    {"created_at", "2024-01-01T00:00:00Z"},
                    {"updated_at", "2024-02-01T00:00:00Z"}};
  const Profile profile = Profile::fromServerRow(row);
  EXPECT_EQ(profile.id, "u-1");
  EXPECT_FALSE(profile.full_name);
  EXPECT_EQ(profile.role, "client");
  EXPECT_EQ(profile.avatar_url, "https://x/a.png?v=1");
  EXPECT_EQ(profile.phone, "+34");
  EXPECT_FALSE(profile.notification_prefs);
  // role_confirmed has no field of its own, so it lands here; the rejected preferences must not
  // turn up beside it.
  EXPECT_EQ(profile.otherColumns, json({{"role_confirmed", false}}));
  EXPECT_EQ(profile.updated_at, "2024-02-01T00:00:00Z");
}

TEST(Profile, ChangedPreferencesAreTheKeysWhoseValueDiffers) {
  // client_accepted is equal, weekly_report flips and client_quiet is new, so the last two are
  // reported; hard_lift is missing from `next` and is not treated as a removal.
  const json current = {{"client_accepted", true}, {"weekly_report", false}, {"hard_lift", true}};
  const json next = {{"client_accepted", true}, {"weekly_report", true}, {"client_quiet", false}};
  EXPECT_EQ(changedNotificationPrefs(current, next),
            json({{"weekly_report", true}, {"client_quiet", false}}));
  EXPECT_EQ(changedNotificationPrefs(current, current), json::object());
  EXPECT_EQ(changedNotificationPrefs(current, json::array()), json::object());
}

TEST(Profile, APatchOverwritesOnlyTheColumnsItNames) {
  Profile profile = Profile::fromServerRow({{"id", "u-1"},
                                            {"email", "a@example.com"},
                                            {"full_name", "Ann"},
                                            {"notification_prefs", {{"a", true}}}});
  // Three cases in one patch: a text replaces the name, null reads as no avatar, and the
  // preferences stay {a: true} although the patch says false. The email is not named and keeps its
  // value.
  profile.applyPatch(
      {{"full_name", "Ann Lee"}, {"avatar_url", nullptr}, {"notification_prefs", {{"a", false}}}});
  EXPECT_EQ(profile.full_name, "Ann Lee");
  EXPECT_EQ(profile.email, "a@example.com");
  EXPECT_FALSE(profile.avatar_url);
  EXPECT_EQ(profile.notification_prefs, json({{"a", true}}));
}

}  // namespace
}  // namespace kovra::ui::session
