#pragma once

// The registration screen ("/register"): a trainer account from full name,
// e-mail and password. Loop thread only.

#include <memory>
#include <string>

#include "ui/screens/screen_context.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::screens {

class RegisterScreen {
 public:
  explicit RegisterScreen(ScreenContext context) : context_(std::move(context)) {}
  ~RegisterScreen() { *alive_ = false; }
  RegisterScreen(const RegisterScreen&) = delete;
  RegisterScreen& operator=(const RegisterScreen&) = delete;

  Node render() const;
  bool handleEvent(const UiEvent& event);

  static constexpr std::size_t kMinimumPasswordLength = 8;

 private:
  void submit();

  ScreenContext context_;
  std::string fullName_;
  std::string email_;
  std::string password_;
  bool passwordShown_ = false;
  std::string error_;
  bool submitting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens
