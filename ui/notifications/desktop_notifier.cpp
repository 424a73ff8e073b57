#include "ui/notifications/desktop_notifier.h"

#include <cstddef>

#include "base/text/plain_text.h"

namespace kovra::ui::notifications {
namespace {

// Notifiers cut long bodies themselves; this keeps a flood of text off the bus.
constexpr std::size_t kMaxCharacters = 300;

}  // namespace

std::string plainForNotifier(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    const bool starts = (byte & 0xC0) != 0x80;
    if (starts && ++characters > kMaxCharacters) {
      out += "…";
      break;
    }
    // Notification servers read a body as markup: keep its characters, not their meaning.
    switch (text[i]) {
      case '<':
        out += "‹";
        break;
      case '>':
        out += "›";
        break;
      case '&':
        out += "＆";
        break;
      default:
        out += text[i];
    }
  }
  return out;
}

bool DesktopNotifier::permitted() {
  if (refused_)
    return false;
  std::optional<bool> granted = platform_.isPermissionGranted();
  if (granted.value_or(false))
    return true;
  const std::string answer = platform_.requestPermission();
  if (answer == "denied")
    refused_ = true;
  return answer == "granted";
}

void DesktopNotifier::show(const std::string& title, const std::string& body) {
  try {
    if (permitted())
      platform_.notify(plainForNotifier(title), plainForNotifier(body));
  } catch (...) {
    // The inbox holds it; a desktop that will not show it changes nothing.
  }
}

}  // namespace kovra::ui::notifications
