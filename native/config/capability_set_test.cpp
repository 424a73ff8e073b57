/*
 * Pins down the glob rules first and then the application's real capability set, which is built
 * anew in each test that needs it. Labels and commands are written out as literals, so a renamed
 * or dropped entry in the set fails here.
 */
#include "native/config/capability_set.h"

#include <gtest/gtest.h>

#include "native/config/glob.h"

namespace kovra::native::config {
namespace {

TEST(Glob, SingleStarStopsAtSlashesDoubleStarDoesNot) {
  EXPECT_TRUE(globMatches("routine-*", "routine-6d1f"));
  // A star may also match nothing.
  EXPECT_TRUE(globMatches("routine-*", "routine-"));
  EXPECT_FALSE(globMatches("routine-*", "client-1"));
  EXPECT_FALSE(globMatches("main", "main2"));
  EXPECT_TRUE(globMatches("http://*", "http://example.com"));
  // The star takes "example.com" and stops at the slash, which leaves "/path" unmatched.
  EXPECT_FALSE(globMatches("http://*", "http://example.com/path"));
  EXPECT_TRUE(globMatches("https://**", "https://example.com/a/b?c=d"));
  // The first star takes "ab" and the second "cd".
  EXPECT_TRUE(globMatches("*x*", "abxcd"));
}

TEST(CapabilitySet, CoversTheThreeWindowKindsOnly) {
  const CapabilitySet set = applicationCapabilities();
  for (const char* label : {"main", "routine-1", "routine-new", "client-9c2e"})
    EXPECT_TRUE(set.knowsWindow(label)) << label;
  // Near misses: a label must match in full and in case, and "routines-1" lacks the hyphen that
  // "routine-*" needs after "routine".
  for (const char* label : {"", "main-2", "settings", "routines-1", "Main"})
    EXPECT_FALSE(set.knowsWindow(label)) << label;
}

TEST(CapabilitySet, EveryCommandTheInterfaceCallsIsAllowedEverywhere) {
  const CapabilitySet set = applicationCapabilities();
  const char* used[] = {
      "plugin:sql|load",
      "plugin:sql|execute",
      "plugin:sql|select",
      "plugin:notification|is_permission_granted",
      "plugin:notification|request_permission",
      "plugin:notification|notify",
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
      "plugin:opener|open_url",
      "plugin:shell|open",
      "plugin:app|identifier",
      "plugin:event|listen",
      "plugin:event|unlisten",
      "plugin:window|get_all_windows",
      "plugin:window|set_focus",
      "plugin:window|set_theme",
      "plugin:webview|create_webview_window",
  };
  // One label for each window glob, since a window of any kind may make these calls.
  for (const char* label : {"main", "routine-1", "client-1"}) {
    for (const char* command : used)
      EXPECT_TRUE(set.allows(label, command)) << label << " " << command;
  }
}

TEST(CapabilitySet, RefusesWhatItDoesNotList) {
  const CapabilitySet set = applicationCapabilities();
  // The last entry differs from an allowed command by its trailing space alone.
  for (const char* command :
       {"plugin:window|show", "plugin:window|hide", "plugin:window|close",
        "plugin:window|unminimize", "plugin:shell|execute", "plugin:shell|spawn",
        "plugin:deep-link|get_current", "plugin:sql|load "}) {
    EXPECT_FALSE(set.allows("main", command)) << command;
    EXPECT_THROW(set.require("main", command), CapabilityError) << command;
  }
  // This command is allowed for the known windows, so the refusal comes from the label.
  EXPECT_THROW(set.require("settings", "plugin:window|set_focus"), CapabilityError);
}

}  // namespace
}  // namespace kovra::native::config
