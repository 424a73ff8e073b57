#pragma once

// What the desktop notifier is handed for a notification. The summary is
// plain text on one line. The body is markup wherever the notifier says it
// reads markup ("body-markup"), so there its text is escaped: a client's
// "<" or "&" arrives as the character, never as a tag or an entity.

#include <string>
#include <string_view>

namespace kovra::native::platform {

struct NotifierText {
  std::string summary;
  std::string body;
};

NotifierText notifierText(std::string_view title, std::string_view body, bool bodyIsMarkup);

}  // namespace kovra::native::platform
