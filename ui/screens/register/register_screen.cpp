/*
 * Collects name, e-mail and password from UI events, checks them and starts a detached sign-up.
 * Typed values go straight into members, which render writes back into the fields, so a redraw
 * keeps the input. submit stops at the first failed check and puts its message in error_;
 * otherwise finishFormRequest gets pointers to error_ and submitting_, guarded by alive_. The
 * action names in render and handleEvent must match.
 */
#include "ui/screens/register/register_screen.h"

#include "base/async/detached.h"
#include "base/text/plain_text.h"
#include "ui/components/button.h"
#include "ui/components/text_input.h"
#include "ui/screens/auth/auth_layout.h"
#include "ui/screens/auth/form_request.h"

namespace kovra::ui::screens {

namespace c = components;

void RegisterScreen::submit() {
  if (submitting_)
    return;
  error_.clear();
  // A name of spaces alone counts as missing. The checks run in order and only the first failure
  // is shown; the e-mail is not checked here.
  if (text::trimmed(fullName_).empty()) {
    error_ = context_.texts.translate("errors.nameRequired");
    return;
  }
  // The password is measured untrimmed, so spaces count towards the minimum of 8.
  if (text::characterCount(password_) < kMinimumPasswordLength) {
    error_ = context_.texts.translate("errors.passwordTooShort");
    return;
  }
  // Raised only after the checks have passed. Set any earlier, a failed check would leave it true,
  // and the guard at the top would drop every later submit.
  submitting_ = true;
  // Name and e-mail are sent trimmed, the password exactly as typed, since a space may be part of
  // it. The role is always "trainer".
  auto request = context_.auth.signUp(std::string(text::trimmed(email_)), password_, "trainer",
                                      std::string(text::trimmed(fullName_)));
  async::spawnDetached(
      finishFormRequest(std::move(request),
                        {alive_, &error_, &submitting_, &context_.texts, context_.invalidate}),
      "[auth] sign-up");
}

bool RegisterScreen::handleEvent(const UiEvent& event) {
  const std::string& action = event.action;
  if (action == "register:name") {
    fullName_ = event.value.value_or("");
  } else if (action == "register:email") {
    email_ = event.value.value_or("");
  } else if (action == "register:password") {
    password_ = event.value.value_or("");
  } else if (action == "register:toggle-password") {
    passwordShown_ = !passwordShown_;
  } else if (action == "register:submit") {
    // Pairs each form field name with a pointer to its member, so writing through target changes
    // the screen. Submitted values replace typed ones, which catches fields filled without input
    // events; absent fields keep their value.
    for (auto [name, target] : {std::pair{"fullName", &fullName_}, std::pair{"email", &email_},
                                std::pair{"register-password", &password_}}) {
      if (auto field = event.fields.find(name); field != event.fields.end())
        *target = field->second;
    }
    submit();
  } else if (action == "register:login") {
    context_.navigate("/login");
  } else {
    return false;
  }
  return true;
}

Node RegisterScreen::render() const {
  const auto& t = context_.texts;
  // With novalidate the browser does not stop an incomplete form, so submit can answer with its
  // own translated messages.
  Node form = h("form", {{"id", "register-form"},
                         {"class", "auth-form"},
                         {"data-on-submit", "register:submit"},
                         {"novalidate", ""}});
  form.append(errorBanner("register-error", error_));
  form.append(c::textInput({.id = "register-name",
                            .label = t.translate("auth.fullName"),
                            .value = fullName_,
                            .onInput = c::Action{"register:name"},
                            .name = "fullName",
                            .placeholder = t.translate("auth.fullNamePlaceholder"),
                            .autocomplete = "name",
                            .required = true},
                           t));
  form.append(c::textInput({.id = "register-email",
                            .label = t.translate("auth.email"),
                            .value = email_,
                            .type = c::InputType::Email,
                            .onInput = c::Action{"register:email"},
                            .name = "email",
                            .placeholder = t.translate("auth.emailPlaceholder"),
                            .autocomplete = "email",
                            .required = true},
                           t));
  // The minimum is the constant that submit checks, so the field and the check cannot drift apart.
  // "new-password" tells password managers that this is a new password, not a saved one to fill
  // in.
  form.append(passwordField({.id = "register-password",
                             .label = t.translate("auth.password"),
                             .value = password_,
                             .placeholder = t.translate("auth.passwordPlaceholder"),
                             .inputAction = "register:password",
                             .toggleAction = "register:toggle-password",
                             .shown = passwordShown_,
                             .autocomplete = "new-password",
                             .minLength = static_cast<int>(kMinimumPasswordLength)},
                            t));
  Node submitButton =
      c::button({.label = t.translate(submitting_ ? "common.loading" : "auth.register"),
                 .disabled = submitting_,
                 .submit = true,
                 .id = "register-submit"});
  // Adds to the classes c::button has set; without a class attribute the dereference would be
  // invalid.
  submitButton.set("class", *submitButton.attribute("class") + " button--block");
  form.append(std::move(submitButton));

  std::vector<Node> content;
  content.push_back(std::move(form));
  content.push_back(h("p", {{"class", "auth-switch"}},
                      {text(t.translate("auth.alreadyHaveAccount") + " "),
                       inAppLink("/login", "register:login", t.translate("auth.logInCta"))}));
  return authCard(t.translate("auth.registerSubtitle"), std::move(content));
}

}  // namespace kovra::ui::screens
