#pragma once

// Desktop notifications through the shell's notification service. A refusal
// silences them for the rest of the run; every failure is ignored, since the
// inbox still holds the notification. Loop thread only.

#include <functional>
#include <optional>
#include <string>

namespace kovra::ui::notifications {

struct NotifierPlatform {
  // The decision already taken, or none while undecided.
  std::function<std::optional<bool>()> isPermissionGranted;
  // "granted", "denied" or "default".
  std::function<std::string()> requestPermission;
  std::function<void(const std::string& title, const std::string& body)> notify;
};

// Text the desktop's notifier cannot read as markup, and of a length it shows.
std::string plainForNotifier(std::string_view text);

class DesktopNotifier {
 public:
  explicit DesktopNotifier(NotifierPlatform platform) : platform_(std::move(platform)) {}

  void show(const std::string& title, const std::string& body);

 private:
  bool permitted();

  NotifierPlatform platform_;
  bool refused_ = false;
};

}  // namespace kovra::ui::notifications
