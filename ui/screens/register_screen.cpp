/*
 * Runs the registration form: events fill the members, submit validates them, and a detached
 * coroutine carries out the sign-up and reports back. The coroutine writes its result through raw
 * pointers into the screen, so it may touch them only after seeing that alive is still true.
 * submitting_ spans the whole request: submit raises it, the coroutine lowers it, and render
 * disables the button meanwhile. Text helpers local to this code do the trimming and the counting.
 */
#include "ui/screens/register_screen.h"

#include <algorithm>
#include <cctype>

#include "backend/errors/user_message.h"
#include "src/lib/async/detached.h"
#include "ui/components/button.h"
#include "ui/components/text_input.h"
#include "ui/screens/auth_layout.h"

namespace kovra::ui::screens {

namespace c = components;

namespace {

// The backward scan stops at begin, so the two ends cannot cross. For "  Ana " it keeps "Ana"; for
// spaces alone begin is already the end, the backward range is empty and the result is an empty
// string.
std::string trimmed(const std::string& text) {
  const auto isSpace = [](unsigned char ch) { return std::isspace(ch) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
  auto end =
      std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
  return std::string(begin, end);
}

// Characters, not bytes: "ñandú" is five long.
std::size_t characterCount(const std::string& text) {
  // In UTF-8 each byte after the first of a character has the form 10xxxxxx, and those are
  // skipped. "ñandú" has seven bytes, two of them such followers, which leaves five.
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](unsigned char ch) { return (ch & 0xC0) != 0x80; }));
}

// The strings, the flag and the callback are taken by value, so the coroutine owns them while it
// is suspended. auth and the raw pointers are not owned: auth must outlive the call, and error and
// submitting are valid only while *alive is true.
async::Task<void> signUp(session::useAuthStore& auth, std::string email, std::string password,
                         std::string fullName, std::shared_ptr<bool> alive, std::string* error,
                         bool* submitting, const i18n::Translator* texts,
                         std::function<void()> invalidate) {
  // The failure is kept and not reported inside the handler, so success and failure both pass the
  // alive check below first.
  std::exception_ptr failure;
  try {
    co_await auth.signUp(std::move(email), std::move(password), "trainer", std::move(fullName));
  } catch (...) {
    failure = std::current_exception();
  }
  // The screen may have been destroyed during the wait, and then its members must not be written.
  // A failure is dropped silently in that case.
  if (!*alive)
    co_return;
  if (failure)
    *error = backend::userMessage(failure, *texts);
  *submitting = false;
  // Comes last, so the redraw it asks for finds both the error and the lowered flag in place.
  invalidate();
}

}  // namespace

void RegisterScreen::submit() {
  if (submitting_)
    return;
  error_.clear();
  if (trimmed(fullName_).empty()) {
    error_ = context_.texts.translate("errors.nameRequired");
    return;
  }
  // Counts characters, so a password of four "ñ" is four long and fails the minimum of 8, although
  // it takes eight bytes.
  if (characterCount(password_) < kMinimumPasswordLength) {
    error_ = context_.texts.translate("errors.passwordTooShort");
    return;
  }
  // Stays below the checks: an early return with the flag raised would block every later attempt.
  submitting_ = true;
  async::spawnDetached(signUp(context_.auth, trimmed(email_), password_, trimmed(fullName_), alive_,
                              &error_, &submitting_, &context_.texts, context_.invalidate),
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
    // Values from the submitted form override those gathered while typing; a field the form does
    // not carry leaves its member alone.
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
  Node form =
      h("form",
        {{"id", "register-form"}, {"class", "auth-form"}, {"data-on-submit", "register:submit"}});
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
  // Takes its minimum length from the constant used in submit, so changing that constant changes
  // both.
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
  // Appends to the class list that c::button produced, which has to exist for the dereference to
  // be valid.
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
