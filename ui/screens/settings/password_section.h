#pragma once

// The settings screen's password change: the current password is checked by
// signing in with it before the new one is set. Online only. Loop thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::settings {

class PasswordSection {
 public:
  explicit PasswordSection(RoutedScreenContext& context);
  ~PasswordSection();
  PasswordSection(const PasswordSection&) = delete;
  PasswordSection& operator=(const PasswordSection&) = delete;

  Node render() const;
  bool handleEvent(const UiEvent& event);

 private:
  void changed() { context_.common.invalidate(); }
  bool canSubmit() const;
  async::Task<void> change();

  struct Field {
    std::string value;
    bool shown = false;
  };

  RoutedScreenContext& context_;
  Field current_;
  Field next_;
  Field confirmation_;
  unsigned generation_ = 0;
  bool working_ = false;
  std::optional<std::string> success_;
  std::optional<std::string> error_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::settings
