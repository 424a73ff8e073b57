#pragma once

// The sign-in screen ("/login"): Apple and Google through the system browser,
// e-mail with password, and the password-reset request. Leaving the screen
// (destroying it) aborts a provider sign-in that still waits for the browser,
// never one whose session is going in. Loop thread only.

#include <memory>
#include <string>

#include "ui/screens/screen_context.h"
#include "ui/session/oauth_sign_in_controller.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::screens {

class LoginScreen {
 public:
  explicit LoginScreen(ScreenContext context);
  ~LoginScreen();
  LoginScreen(const LoginScreen&) = delete;
  LoginScreen& operator=(const LoginScreen&) = delete;

  Node render() const;
  // Returns whether the event was one of this screen's.
  bool handleEvent(const UiEvent& event);

 private:
  void submit();
  void requestPasswordReset();

  ScreenContext context_;
  std::string email_;
  std::string password_;
  bool passwordShown_ = false;
  std::string error_;
  std::string info_;
  bool submitting_ = false;
  std::unique_ptr<session::OAuthSignInController> oauth_;
  // Lets work still running notice that the screen is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The address a reset request goes to: the field trimmed and lower-cased;
// nothing when it does not read as an e-mail address.
std::optional<std::string> resetAddress(const std::string& field);

}  // namespace kovra::ui::screens
