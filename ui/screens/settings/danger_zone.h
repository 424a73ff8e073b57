#pragma once

// The settings screen's danger zone: deleting the account after the trainer
// types the confirmation word of the interface language. Success signs out,
// which wipes this device's copy. Online only. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::settings {

class DangerZone {
 public:
  // `signOut` ends the session once the account is deleted, without asking.
  DangerZone(RoutedScreenContext& context, std::function<void()> signOut);
  ~DangerZone();
  DangerZone(const DangerZone&) = delete;
  DangerZone& operator=(const DangerZone&) = delete;

  Node render() const;
  bool handleEvent(const UiEvent& event);

 private:
  void changed() { context_.common.invalidate(); }
  bool confirmed() const;
  bool canDelete() const;
  async::Task<void> deleteAccount();

  RoutedScreenContext& context_;
  std::function<void()> signOut_;
  std::string typed_;
  bool working_ = false;
  std::optional<std::string> error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::settings
