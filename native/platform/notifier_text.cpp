#include "native/platform/notifier_text.h"

namespace kovra::native::platform {
namespace {

std::string escapedMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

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
  return {oneLine(title), bodyIsMarkup ? escapedMarkup(body) : std::string(body)};
}

}  // namespace kovra::native::platform
