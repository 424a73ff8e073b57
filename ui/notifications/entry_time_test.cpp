/*
 * Runs entryTime over a table of distances from one fixed local time and compares the phrase in
 * each language, with French standing for a language that falls back to English.
 */
#include "ui/notifications/entry_time.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ui/stores/local_calendar.h"

namespace kovra::ui::notifications {
namespace {

using namespace std::chrono;

TEST(EntryTimeTest, WordsPerDistanceAndLanguage) {
  // Mid-afternoon local time, so that hours back stay on the same day.
  const async::TimeMs now = stores::localMidnight(year{2026} / March / 18) + hours(15);
  struct Case {
    milliseconds ago;
    std::string english;
    std::string spanish;
    std::string italian;
  };
  // Several rows sit at the limits between units: 13 and 14 days part days from weeks, and 59 days
  // still give 59 / 7 = 8 weeks. Sixteen hours before 15:00 is 23:00 of the day before, hence
  // "yesterday" although less than 24 hours have passed.
  const std::vector<Case> cases = {
      {seconds(30), "now", "ahora", "ora"},
      {minutes(1), "1 minute ago", "hace 1 minuto", "1 minuto fa"},
      {minutes(59), "59 minutes ago", "hace 59 minutos", "59 minuti fa"},
      {hours(2) + minutes(30), "2 hours ago", "hace 2 horas", "2 ore fa"},
      {hours(16), "yesterday", "ayer", "ieri"},
      {hours(24 * 2), "2 days ago", "anteayer", "l’altro ieri"},
      {hours(24 * 13), "13 days ago", "hace 13 días", "13 giorni fa"},
      {hours(24 * 14), "2 weeks ago", "hace 2 semanas", "2 settimane fa"},
      {hours(24 * 59), "8 weeks ago", "hace 8 semanas", "8 settimane fa"},
      {hours(24 * 61), "2 months ago", "hace 2 meses", "2 mesi fa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entryTime(now - c.ago, now, "en"), c.english) << c.ago.count();
    EXPECT_EQ(entryTime(now - c.ago, now, "es"), c.spanish) << c.ago.count();
    EXPECT_EQ(entryTime(now - c.ago, now, "it"), c.italian) << c.ago.count();
    EXPECT_EQ(entryTime(now - c.ago, now, "fr"), c.english) << "no words of its own";
  }
}

}  // namespace
}  // namespace kovra::ui::notifications
