/*
 * Builds the shared pieces of the sign-in screens as node trees: the branded card, error and
 * information banners, the password field, provider logos and text links. The functions keep no
 * state; what is shown depends on their arguments, so a change such as revealing a password means
 * building the nodes again with new props. Clicks and input are tied to handlers by action names
 * placed in the nodes.
 */
#include "ui/screens/auth/auth_layout.h"

#include "ui/components/icon.h"
#include "ui/components/text_input.h"

namespace kovra::ui::screens {

namespace c = components;

// Takes the content by value so that the nodes can be moved into the card, below the brand block
// and in the order given.
Node authCard(const std::string& subtitle, std::vector<Node> content) {
  Node card = h("div", {{"class", "auth-card"}},
                {h("div", {{"class", "auth-card__brand"}},
                   {h("img", {{"src", "/icon.svg"},
                              {"alt", ""},
                              {"width", "64"},
                              {"height", "64"},
                              {"class", "auth-card__icon"}}),
                    h("h1", {{"class", "auth-card__product"}}, {text("Tervala Kovra")}),
                    h("p", {{"class", "auth-card__subtitle"}}, {text(subtitle)})})});
  for (auto& node : content)
    card.append(std::move(node));
  return h("main", {{"class", "auth-screen"}}, {std::move(card)});
}

// An empty message still gives an element with the same id, only hidden, so the id is present
// whether or not there is an error. The alert role makes screen readers announce the message at
// once.
Node errorBanner(const std::string& id, const std::string& message) {
  if (message.empty())
    return h("div", {{"id", id}, {"hidden", ""}});
  return h("div", {{"id", id}, {"class", "banner banner--danger"}, {"role", "alert"}},
           {c::icon(c::Icon::AlertCircle), h("span", {}, {text(message)})});
}

// Works like the error banner, but with a polite status role, so a screen reader finishes what it
// is saying before reading the message.
Node infoBanner(const std::string& id, const std::string& message) {
  if (message.empty())
    return h("div", {{"id", id}, {"hidden", ""}});
  return h(
      "div",
      {{"id", id}, {"class", "banner banner--info"}, {"role", "status"}, {"aria-live", "polite"}},
      {c::icon(c::Icon::Info), h("span", {}, {text(message)})});
}

Node passwordField(const PasswordFieldProps& props, const i18n::Translator& texts) {
  c::TextInputProps input;
  input.id = props.id;
  input.label = props.label;
  input.value = props.value;
  // Only the input type changes when the password is revealed; id, name and value stay the same,
  // so the typed text is carried over.
  input.type = props.shown ? c::InputType::Text : c::InputType::Password;
  input.onInput = c::Action{props.inputAction};
  input.name = props.id;
  input.placeholder = props.placeholder;
  input.autocomplete = props.autocomplete;
  input.required = true;
  input.minLength = props.minLength;
  // Shown as text, the field offers no clear button: the toggle sits there.
  input.clearable = false;
  Node field = c::textInput(input, texts);
  // The explicit button type matters: inside a form a plain button would submit it. Label and icon
  // describe what the next press does, so a shown password gets the hide label and the crossed
  // eye, while aria-pressed tells the current state. The id derives from the field's, so
  // "password" gives "password-toggle".
  Node toggle =
      h("button",
        {{"type", "button"},
         {"id", props.id + "-toggle"},
         {"class", "password-toggle"},
         {"data-on-click", props.toggleAction},
         {"aria-label", texts.translate(props.shown ? "auth.hidePassword" : "auth.showPassword")},
         {"aria-pressed", props.shown ? "true" : "false"}},
        {c::icon(props.shown ? c::Icon::EyeOff : c::Icon::Eye)});
  return h("div", {{"class", "password-field"}}, {std::move(field), std::move(toggle)});
}

// Filled with currentColor, the logo takes the colour of the text around it and suits light and
// dark themes alike. It is hidden from screen readers, so the control that holds it needs a text
// of its own.
Node appleLogo() {
  return h(
      "svg",
      {{"class", "provider-logo"},
       {"viewBox", "0 0 24 24"},
       {"width", "20"},
       {"height", "20"},
       {"aria-hidden", "true"}},
      {h("path", {{"fill", "currentColor"},
                  {"d",
                   "M16.37 12.62c-.02-2.2 1.8-3.26 1.88-3.31-1.03-1.5-2.62-1.7-3.18-1.72-1.35-"
                   ".14-2.64.8-3.33.8-.69 0-1.74-.78-2.87-.76-1.47.02-2.83.86-3.59 2.17-1.53 "
                   "2.65-.39 6.57 1.1 8.72.73 1.05 1.6 2.23 2.73 2.19 1.1-.04 1.51-.71 2.84-"
                   ".71 1.32 0 1.7.71 2.86.69 1.18-.02 1.93-1.07 2.65-2.13.84-1.22 1.18-2.4 "
                   "1.2-2.46-.03-.01-2.3-.88-2.32-3.5zM14.2 6.15c.6-.73 1.01-1.74.9-2.75-.87."
                   "04-1.92.58-2.54 1.3-.56.64-1.05 1.67-.92 2.66.97.07 1.96-.49 2.56-1.21z"}})});
}

// Unlike the single-colour logo, each part has a fixed fill, so the text colour has no effect on
// it. The paths share one 24 by 24 view box and have to be scaled together.
Node googleLogo() {
  const auto part = [](const char* colour, const char* path) {
    return h("path", {{"fill", colour}, {"d", path}});
  };
  return h("svg",
           {{"class", "provider-logo"},
            {"viewBox", "0 0 24 24"},
            {"width", "20"},
            {"height", "20"},
            {"aria-hidden", "true"}},
           {part("#4285F4",
                 "M23.5 12.27c0-.85-.08-1.67-.22-2.45H12v4.64h6.45a5.5 5.5 0 0 1-2.39 3.62v3h3.87"
                 "c2.26-2.09 3.57-5.16 3.57-8.81z"),
            part("#34A853",
                 "M12 24c3.24 0 5.95-1.07 7.93-2.91l-3.87-3c-1.07.72-2.45 1.15-4.06 1.15-3.12 "
                 "0-5.77-2.11-6.71-4.94H1.29v3.1A12 12 0 0 0 12 24z"),
            part("#FBBC05", "M5.29 14.3a7.2 7.2 0 0 1 0-4.6V6.6H1.29a12 12 0 0 0 0 10.8l4-3.1z"),
            part("#EA4335",
                 "M12 4.77c1.76 0 3.34.6 4.58 1.8l3.44-3.44A11.96 11.96 0 0 0 12 0 12 12 0 0 0 "
                 "1.29 6.6l4 3.1C6.23 6.88 8.88 4.77 12 4.77z")});
}

// Carries both a real href and a click action, so the element remains a proper link that can take
// the keyboard focus.
Node inAppLink(const std::string& href, const std::string& action, const std::string& label) {
  return h("a", {{"href", href}, {"data-on-click", action}, {"class", "text-link"}}, {text(label)});
}

}  // namespace kovra::ui::screens
