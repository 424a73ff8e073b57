#pragma once

// `NotificationsSection`: the e-mail and client-activity switches over the
// profile's notification preferences. A switch shows its new value at once;
// the profile then follows the server's answer. Loop thread only.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::settings {

class NotificationsSection {
 public:
  explicit NotificationsSection(RoutedScreenContext& context);
  ~NotificationsSection();
  NotificationsSection(const NotificationsSection&) = delete;
  NotificationsSection& operator=(const NotificationsSection&) = delete;

  Node render() const;
  bool handleEvent(const UiEvent& event);

 private:
  void changed() { context_.common.invalidate(); }
  // The preferences the switches show: the one being saved, else the profile's.
  std::optional<nlohmann::json> shownPreferences() const;
  async::Task<void> toggle(std::string key);

  RoutedScreenContext& context_;
  std::optional<nlohmann::json> saving_;
  std::optional<std::string> result_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::settings
