/*
 * Pins down the two treatments notifierText gives its inputs: escaping for a markup body, and
 * blanked control characters for the summary.
 */
#include "native/platform/notifier_text.h"

#include <gtest/gtest.h>

namespace kovra::native::platform {
namespace {

TEST(NotifierText, AMarkupBodyShowsEveryCharacterAsText) {
  // The body already holds an entity: its "&" is escaped again, giving "&amp;amp;", so the reader
  // sees the five characters that were typed.
  const NotifierText text = notifierText(
      "Ann & Bo <coach>", "<b>Ann</b> rated \"Squat\" hard & 'heavy' &amp; <a href=x>more</a>",
      /*bodyIsMarkup=*/true);
  EXPECT_EQ(text.body,
            "&lt;b&gt;Ann&lt;/b&gt; rated &quot;Squat&quot; hard &amp; &apos;heavy&apos; "
            "&amp;amp; &lt;a href=x&gt;more&lt;/a&gt;");
  // The summary is plain text for every notifier: escaping it would show the entities.
  EXPECT_EQ(text.summary, "Ann & Bo <coach>");
}

TEST(NotifierText, APlainTextBodyIsHandedOverAsItIs) {
  const NotifierText text = notifierText("Weekly report", "Ann < Bo & Cy", /*bodyIsMarkup=*/false);
  EXPECT_EQ(text.body, "Ann < Bo & Cy");
}

TEST(NotifierText, TheSummaryStaysOnOneLine) {
  // Each control character becomes one space, so "\r\t" leaves two.
  EXPECT_EQ(notifierText("Workout\nfinished\r\tby Ann", "", true).summary,
            "Workout finished  by Ann");
  // Bytes of letters beyond ASCII are 0x80 or higher and must survive.
  EXPECT_EQ(notifierText("Ann\u00e8 \u05D3\u05E0\u05D4", "", true).summary,
            "Ann\u00e8 \u05D3\u05E0\u05D4");
}

}  // namespace
}  // namespace kovra::native::platform
