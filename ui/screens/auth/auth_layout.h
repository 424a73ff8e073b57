#pragma once

// What the sign-in and registration screens share: the centred card with the
// application icon, the product name and a subtitle; the banners; the password
// field with its show/hide toggle; and the provider logos.

#include <string>
#include <vector>

#include "i18n/translator.h"
#include "ui/view/node.h"

namespace kovra::ui::screens {

// The card around a screen's content. The product name is the same in every language.
Node authCard(const std::string& subtitle, std::vector<Node> content);

// A banner for a failure (danger colour, announced at once) or a piece of
// information (primary colour, announced politely). Nothing when `message` is empty.
Node errorBanner(const std::string& id, const std::string& message);
Node infoBanner(const std::string& id, const std::string& message);

struct PasswordFieldProps {
  std::string id;
  std::string label;
  std::string value;
  std::string placeholder;
  std::string inputAction;   // sent with the typed text
  std::string toggleAction;  // switches between hidden and shown
  bool shown = false;
  std::string autocomplete = "current-password";
  int minLength = 0;
};
Node passwordField(const PasswordFieldProps& props, const i18n::Translator& texts);

Node appleLogo();
Node googleLogo();

// A link inside the window: the page keeps it from leaving, the action moves the route.
Node inAppLink(const std::string& href, const std::string& action, const std::string& label);

}  // namespace kovra::ui::screens
