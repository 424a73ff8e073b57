/*
 * Keeps the sign-in form's state in members and turns UI events into changes of that state or into
 * requests. handleEvent matches the action names that render writes into the page, so the strings
 * on both sides must agree. Sign-in and password reset run detached; submit hands out pointers to
 * error_ and submitting_ together with the shared alive_ flag, which the destructor clears.
 * Provider sign-in is left to oauth_, and render reads its pending provider to decide what to
 * disable and show.
 */
#include "ui/screens/login/login_screen.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "base/async/detached.h"
#include "base/text/plain_text.h"
#include "ui/components/button.h"
#include "ui/components/text_input.h"
#include "ui/screens/auth/auth_layout.h"
#include "ui/screens/auth/form_request.h"

namespace kovra::ui::screens {

namespace c = components;

std::optional<std::string> resetAddress(const std::string& field) {
  std::string address(text::trimmed(field));
  // Goes through unsigned char because tolower is undefined for negative values, which bytes above
  // 0x7F become where char is signed.
  std::transform(address.begin(), address.end(), address.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  static const std::regex kLooksLikeEmail(R"(\S+@\S+\.\S+)");
  if (address.empty() || !std::regex_search(address, kLooksLikeEmail))
    return std::nullopt;
  return address;
}

LoginScreen::LoginScreen(ScreenContext context) : context_(std::move(context)) {
  // Reads context_ and not the parameter, which has been moved from by now. The toast callback
  // captures a pointer to the toaster, not the screen.
  oauth_ = std::make_unique<session::OAuthSignInController>(
      context_.auth, context_.texts,
      [toaster = &context_.toaster](const session::SignInToast& toast) {
        toaster->error(toast.text);
      },
      context_.invalidate);
}

// Running requests hold their own reference to the flag, so it outlives the screen, while the
// error_ and submitting_ they point to do not. It must be false before those members go.
LoginScreen::~LoginScreen() {
  *alive_ = false;
}

void LoginScreen::submit() {
  // A submit while a request is running is dropped, so a double press starts one sign-in.
  if (submitting_)
    return;
  error_.clear();
  info_.clear();
  // Raised before the request starts, so this line cannot overwrite a reset made by a request that
  // ends at once.
  submitting_ = true;
  async::spawnDetached(
      finishFormRequest(context_.auth.signIn(email_, password_),
                        {alive_, &error_, &submitting_, &context_.texts, context_.invalidate}),
      "[auth] sign-in");
}

void LoginScreen::requestPasswordReset() {
  error_.clear();
  const auto address = resetAddress(email_);
  if (!address) {
    error_ = context_.texts.translate("auth.resetPasswordMissingEmail");
    return;
  }
  // Whatever the answer, the screen never tells whether the address has an account.
  async::spawnDetached(context_.backend.auth().resetPasswordForEmail(*address),
                       "[auth] password reset");
  info_ = context_.texts.translate("auth.resetPasswordEmailSent", {{"email", *address}});
}

bool LoginScreen::handleEvent(const UiEvent& event) {
  const std::string& action = event.action;
  if (action == "login:email") {
    email_ = event.value.value_or("");
  } else if (action == "login:password") {
    password_ = event.value.value_or("");
  } else if (action == "login:toggle-password") {
    passwordShown_ = !passwordShown_;
  } else if (action == "login:submit") {
    // The submitted form wins: a password manager may fill fields without typing.
    if (auto field = event.fields.find("email"); field != event.fields.end())
      email_ = field->second;
    // The e-mail input carries the name "email", while the password field is given only its id,
    // and its value is looked up under that. A field absent from the form keeps what was typed.
    if (auto field = event.fields.find("login-password"); field != event.fields.end()) {
      password_ = field->second;
    }
    submit();
  } else if (action == "login:forgot") {
    requestPasswordReset();
  } else if (action == "login:oauth") {
    // The is_object check comes first because value() throws on JSON that is not an object.
    // Missing arguments end up as an empty provider, which starts nothing.
    const std::string provider =
        event.args.is_object() ? event.args.value("provider", std::string()) : std::string();
    if (provider == "apple" || provider == "google")
      oauth_->start(provider);
  } else if (action == "login:oauth-cancel") {
    oauth_->cancel();
  } else if (action == "login:register") {
    context_.navigate("/register");
  } else {
    // Tells the caller that the action is not this screen's. The branches above all count as
    // handled, even for an unknown provider or a dropped submit.
    return false;
  }
  return true;
}

Node LoginScreen::render() const {
  const auto& t = context_.texts;
  const auto& pending = oauth_->pendingProvider();
  const auto providerButton = [&](const std::string& provider, const std::string& label,
                                  Node logo) {
    // The provider travels in data-args as JSON, for example {"provider":"apple"}, and handleEvent
    // reads the same key from event.args.
    Node button = h("button", {{"type", "button"},
                               {"id", "login-" + provider},
                               {"class", "provider-button provider-button--" + provider},
                               {"data-on-click", "login:oauth"},
                               {"data-args", nlohmann::json{{"provider", provider}}.dump()}});
    // One pending sign-in disables both provider buttons, but only the button of that provider
    // swaps its logo for the spinner.
    if (pending)
      button.set("disabled");
    if (pending == provider) {
      button.set("aria-busy", "true");
      button.append(h("span", {{"class", "spinner"}, {"aria-hidden", "true"}}));
    } else {
      button.append(std::move(logo));
    }
    button.append(h("span", {}, {text(label)}));
    return button;
  };

  std::vector<Node> content;
  content.push_back(
      h("div", {{"class", "provider-buttons"}},
        {providerButton("apple", t.translate("auth.continueWithApple"), appleLogo()),
         providerButton("google", t.translate("auth.continueWithGoogle"), googleLogo())}));
  // Cancel exists only while a provider is pending, and its action reaches oauth_->cancel().
  if (pending) {
    content.push_back(h("div", {{"class", "oauth-waiting"}, {"role", "status"}},
                        {h("span", {}, {text(t.translate("auth.oauthWaiting"))}),
                         c::button({.label = t.translate("common.cancel"),
                                    .action = c::Action{"login:oauth-cancel"},
                                    .variant = c::ButtonVariant::Ghost,
                                    .size = c::ButtonSize::Small,
                                    .id = "login-oauth-cancel"})}));
  }
  content.push_back(h("div", {{"class", "divider"}},
                      {h("span", {}, {text(t.translate("auth.orContinueWithEmail"))})}));

  // novalidate turns off the browser's own form checks, so empty or malformed fields still reach
  // submit.
  Node form = h("form", {{"id", "login-form"},
                         {"class", "auth-form"},
                         {"data-on-submit", "login:submit"},
                         {"novalidate", ""}});
  form.append(errorBanner("login-error", error_));
  form.append(infoBanner("login-info", info_));
  form.append(c::textInput({.id = "login-email",
                            .label = t.translate("auth.email"),
                            .value = email_,
                            .type = c::InputType::Email,
                            .onInput = c::Action{"login:email"},
                            .name = "email",
                            .placeholder = t.translate("auth.emailPlaceholder"),
                            .autocomplete = "email",
                            .required = true},
                           t));
  form.append(passwordField({.id = "login-password",
                             .label = t.translate("auth.password"),
                             .value = password_,
                             .placeholder = t.translate("auth.passwordPlaceholder"),
                             .inputAction = "login:password",
                             .toggleAction = "login:toggle-password",
                             .shown = passwordShown_},
                            t));
  form.append(h("div", {{"class", "auth-form__forgot"}},
                {c::button({.label = t.translate("auth.forgotPassword"),
                            .action = c::Action{"login:forgot"},
                            .variant = c::ButtonVariant::Ghost,
                            .size = c::ButtonSize::Small,
                            .id = "login-forgot"})}));
  // Shows the same flag that submit checks, so the button is disabled for as long as a further
  // submit would be dropped.
  Node submitButton =
      c::button({.label = t.translate(submitting_ ? "common.loading" : "auth.login"),
                 .disabled = submitting_,
                 .submit = true,
                 .id = "login-submit"});
  // Extends the classes the button already has instead of losing them. The dereference relies on
  // c::button having set a class attribute.
  submitButton.set("class", *submitButton.attribute("class") + " button--block");
  form.append(std::move(submitButton));
  content.push_back(std::move(form));
  content.push_back(h("p", {{"class", "auth-switch"}},
                      {text(t.translate("auth.dontHaveAccount") + " "),
                       inAppLink("/register", "login:register", t.translate("auth.signUpCta"))}));
  return authCard(t.translate("auth.loginSubtitle"), std::move(content));
}

}  // namespace kovra::ui::screens
