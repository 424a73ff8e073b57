#include "native/platform/notifier_text.h"

#include "base/text/markup_escape.h"

namespace kovra::native::platform {
namespace {

// Line breaks and other control characters would split or garble the one line.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  }
  return out;
}

}  // namespace

NotifierText notifierText(std::string_view title, std::string_view body, bool bodyIsMarkup) {
  return {oneLine(title), bodyIsMarkup
                              ? text::escapedMarkup(body, text::EscapedQuotes::DoubleAndSingle)
                              : std::string(body)};
}

}  // namespace kovra::native::platform
