/*
 * Checks notification texts and routes against the embedded catalogs, then the desktop notifier
 * that shows such texts outside the page. Most text checks go through two helpers that build a
 * translator for the wanted language and render one type. The notifier is driven through a
 * hand-made platform of callbacks, which record what is shown and how often permission is asked
 * for.
 */
#include "ui/notifications/notification_text.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "ui/notifications/desktop_notifier.h"

namespace kovra::ui::notifications {
namespace {

using nlohmann::json;

// A type that renders nothing comes back as "<nothing>", so a missing notification cannot be
// mistaken for one with an empty body.
std::string bodyOf(std::string_view type, const json& data, const std::string& language) {
  i18n::Translator texts{i18n::loadEmbeddedCatalogs(), language};
  const auto rendered = renderNotification(type, data, texts);
  return rendered ? rendered->body : "<nothing>";
}

// Renders with an empty object, which is enough because titles are translated without parameters.
std::string titleOf(std::string_view type, const std::string& language) {
  i18n::Translator texts{i18n::loadEmbeddedCatalogs(), language};
  const auto rendered = renderNotification(type, json::object(), texts);
  return rendered ? rendered->title : "<nothing>";
}

// English is compared word for word. For Spanish and Italian the test checks how the texts relate
// to the catalog, to the data and to English, so their wording can be edited without touching it.
TEST(NotificationTextTest, EveryTypeWithItsDataAndWithoutInThreeLanguages) {
  const json full = {{"clientName", "Ann"},
                     {"routineName", "Strength"},
                     {"dayName", "Leg day"},
                     {"exerciseName", "Squat"},
                     {"days", 9},
                     {"completedWorkouts", 12},
                     {"activeClients", 4},
                     {"clientId", "c1"}};
  struct Case {
    const char* type;
    const char* language;
    std::string title;
    std::string withData;
    std::string withoutData;
  };
  // Without data, the names fall back to words such as "A client", but the counts have no fallback
  // and their placeholders stay in the text: "{{days}}" is expected as it stands.
  const std::vector<Case> cases = {
      {"client_accepted_invite", "en", "New client", "Ann accepted your invitation",
       "A client accepted your invitation"},
      {"client_completed_workout", "en", "Workout completed", "Ann completed Strength - Leg day",
       "A client completed a routine - a day"},
      {"client_hard_rating", "en", "Hard exercise", "Ann rated Squat as hard",
       "A client rated an exercise as hard"},
      {"client_inactive", "en", "Check in needed", "Ann hasn't trained in 9 days",
       "A client hasn't trained in {{days}} days"},
      {"weekly_training_report", "en", "Weekly report",
       "Last week - workouts completed: 12, active clients: 4",
       "Last week - workouts completed: {{completedWorkouts}}, active clients: {{activeClients}}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(titleOf(c.type, c.language), c.title) << c.type;
    EXPECT_EQ(bodyOf(c.type, full, c.language), c.withData) << c.type;
    EXPECT_EQ(bodyOf(c.type, json::object(), c.language), c.withoutData) << c.type;
  }
  // Spanish and Italian: their own words around the same data, their own fallbacks.
  for (const char* language : {"es", "it"}) {
    i18n::Translator texts{i18n::loadEmbeddedCatalogs(), language};
    for (const auto type : kNotificationTypes) {
      const std::string base = "kovraDesktop.notifications." + std::string(type);
      EXPECT_EQ(titleOf(type, language), texts.translate(base + ".title"));
      // A title equal to the English one would mean that the language lacks its own translation.
      EXPECT_NE(titleOf(type, language), titleOf(type, "en")) << type << " " << language;
    }
    const std::string fallbackClient =
        texts.translate("kovraDesktop.notifications.fallback.clientName");
    EXPECT_NE(fallbackClient, "A client");
    EXPECT_NE(bodyOf("client_hard_rating", json::object(), language).find(fallbackClient),
              std::string::npos);
    EXPECT_NE(bodyOf("client_hard_rating", full, language).find("Squat"), std::string::npos);
    // With an exercise name given, the English fallback must not appear either.
    EXPECT_EQ(bodyOf("client_hard_rating", full, language).find("an exercise"), std::string::npos);
  }
}

// Weekdays count from Sunday as 0, so 1 is Monday and 3 is Wednesday, given as a number or as
// text. A day name that is itself the weekday is not repeated, and is translated: "Monday" with 1
// reads "Lunes" in Spanish. Weekday 9 is out of range and only the name remains; a blank name with
// weekday "x" leaves nothing, so the fallback "a day" appears.
TEST(NotificationTextTest, TheDayOfAFinishedWorkoutJoinsItsNameAndWeekday) {
  struct Case {
    json data;
    const char* language;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {{{"dayName", "Leg day"}, {"weekday", 1}}, "en", "Leg day · Monday"},
      {{{"dayName", "Monday"}, {"weekday", 1}}, "en", "Monday"},
      {{{"dayName", "Monday"}, {"weekday", 1}}, "es", "Lunes"},
      {{{"dayName", "Leg day"}, {"weekday", "3"}}, "en", "Leg day · Wednesday"},
      {{{"dayName", "Leg day"}, {"weekday", 9}}, "en", "- Leg day"},
      {{{"weekday", 0}}, "en", "- Sunday"},
      {json::object(), "en", "- a day"},
      {{{"dayName", "   "}, {"weekday", "x"}}, "en", "- a day"},
  };
  for (const auto& c : cases) {
    const std::string body = bodyOf("client_completed_workout", c.data, c.language);
    // Only the ending is compared, since the client and routine before it are fallbacks here.
    EXPECT_TRUE(body.ends_with(c.ending)) << body << " / " << c.data.dump();
  }
}

// Nested objects, arrays and null count as missing, while numbers and booleans are written out as
// text. Markup passes through unchanged at this stage, and length is not limited: the 5000
// characters come back whole.
TEST(NotificationTextTest, BadDataRendersWithTheFallbacksAsText) {
  struct Case {
    const char* what;
    json data;
    std::string body;
  };
  const std::string huge(5000, 'x');
  const std::vector<Case> cases = {
      {"markup stays text",
       {{"clientName", "<b>Ann</b><script>x()</script>"}},
       "<b>Ann</b><script>x()</script> accepted your invitation"},
      {"an object is dropped",
       {{"clientName", {{"first", "Ann"}}}},
       "A client accepted your invitation"},
      {"an array is dropped",
       {{"clientName", json::array({"Ann"})}},
       "A client accepted your invitation"},
      {"null is dropped", {{"clientName", nullptr}}, "A client accepted your invitation"},
      {"a number is text", {{"clientName", 42}}, "42 accepted your invitation"},
      {"a boolean is text", {{"clientName", true}}, "true accepted your invitation"},
      {"data that is not an object", json::array({"Ann"}), "A client accepted your invitation"},
      {"a huge name is kept whole", {{"clientName", huge}}, huge + " accepted your invitation"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bodyOf("client_accepted_invite", c.data, "en"), c.body) << c.what;
}

TEST(NotificationTextTest, UnknownTypesRenderNothingAndGoNowhere) {
  // "Client_inactive" differs from a known type only in its capital, which shows that matching is
  // case-sensitive.
  for (const char* type : {"", "client_deleted", "Client_inactive", "<b>"}) {
    EXPECT_EQ(bodyOf(type, json::object(), "en"), "<nothing>") << type;
    EXPECT_EQ(notificationRoute(type, {{"clientId", "c1"}}), std::nullopt) << type;
  }
}

TEST(NotificationTextTest, RoutesLeadToTheClient) {
  // The space becomes %20, the slash %2F, and é its two UTF-8 bytes, %C3%A9.
  EXPECT_EQ(notificationRoute("client_hard_rating", {{"clientId", "c 1/é"}}),
            "/clients/c%201%2F%C3%A9");
  EXPECT_EQ(notificationRoute("client_inactive", {{"clientId", ""}}), std::nullopt);
  // A numeric id gives no route, unlike the text parameters, where a number is accepted and
  // written out.
  EXPECT_EQ(notificationRoute("client_inactive", {{"clientId", 7}}), std::nullopt);
  EXPECT_EQ(notificationRoute("client_inactive", json::array()), std::nullopt);
  // The report concerns no single client, so even a usable id leads nowhere.
  EXPECT_EQ(notificationRoute("weekly_training_report", {{"clientId", "c1"}}), std::nullopt);
}

TEST(NotificationTextTest, TheDesktopNotifierNeverReceivesMarkup) {
  // Angle brackets and the ampersand are swapped for look-alike characters, so the text stays
  // readable but holds no tags or entities.
  EXPECT_EQ(plainForNotifier("<b>Ann</b> & co"), "‹b›Ann‹/b› ＆ co");
  const std::string shown = plainForNotifier(std::string(1000, 'x'));
  // 1000 characters are cut to 300 and an ellipsis is added.
  EXPECT_EQ(shown, std::string(300, 'x') + "…");
  EXPECT_EQ(plainForNotifier("Zoë"), "Zoë");
}

TEST(DesktopNotifierTest, ARefusalSilencesTheRestOfTheRun) {
  int asked = 0;
  std::vector<std::string> shown;
  // Left empty to stand for a permission not yet decided, which makes the notifier ask.
  std::optional<bool> decided;
  std::string answer = "denied";
  DesktopNotifier notifier{NotifierPlatform{[&] { return decided; },
                                            [&] {
                                              ++asked;
                                              return answer;
                                            },
                                            [&](const std::string& title, const std::string& body) {
                                              shown.push_back(title + "|" + body);
                                            }}};
  notifier.show("A", "<i>b</i>");
  notifier.show("A", "b");
  // Two notifications but one question: the refusal is remembered by the notifier, and the second
  // call neither asks nor shows.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(shown.empty());

  // Permission is already granted here, so the "denied" answer must play no part. The show
  // callback records its arguments before throwing, which proves both that the text arrived with
  // its brackets replaced and that the exception does not leave show().
  DesktopNotifier granted{NotifierPlatform{[] { return std::optional<bool>(true); },
                                           [&] { return std::string("denied"); },
                                           [&](const std::string& title, const std::string& body) {
                                             shown.push_back(title + "|" + body);
                                             throw std::runtime_error("no notification daemon");
                                           }}};
  granted.show("Hard exercise", "<i>Ann</i>");
  EXPECT_EQ(shown, std::vector<std::string>{"Hard exercise|‹i›Ann‹/i›"});
}

}  // namespace
}  // namespace kovra::ui::notifications
