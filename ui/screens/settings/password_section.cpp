/*
 * Draws a form of three password fields and changes the password when it is submitted. Each
 * field's text and visibility live in a Field, and handleEvent() routes an event to the right one
 * by the action names in the constants below. A submission that canSubmit() allows starts
 * change(), which compares the new entries first, then reads the account's address, signs in with
 * the current password, and only after that sets the new one. The outcome ends up in success_ or
 * error_, which the next render shows under the fields.
 */
#include "ui/screens/settings/password_section.h"

#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/button.h"
#include "ui/screens/auth/auth_layout.h"
#include "ui/screens/settings/settings_rules.h"

namespace kovra::ui::screens::settings {

namespace c = components;

namespace {

constexpr const char* kSubmit = "settings:password-submit";

// What sets one password field apart from the others: id is a prefix that render() completes with
// the generation, label is a translation key, and input and toggle are the actions handleEvent()
// matches.
struct FieldNames {
  const char* id;
  const char* label;
  const char* input;
  const char* toggle;
  const char* autocomplete;
};

constexpr FieldNames kCurrent{"settings-current-password", "settings.currentPassword",
                              "settings:password-current", "settings:password-current-toggle",
                              "current-password"};
constexpr FieldNames kNew{"settings-new-password", "settings.newPassword", "settings:password-new",
                          "settings:password-new-toggle", "new-password"};
constexpr FieldNames kConfirm{"settings-confirm-password", "settings.confirmPassword",
                              "settings:password-confirm", "settings:password-confirm-toggle",
                              "new-password"};

}  // namespace

PasswordSection::PasswordSection(RoutedScreenContext& context) : context_(context) {}

// A running change() shares this flag and can still read it once the section is gone.
PasswordSection::~PasswordSection() {
  *alive_ = false;
}

// Asks only that the three fields are filled in. Whether the new password is acceptable is left to
// change(), so the trainer gets a message for it instead of a button that stays disabled.
bool PasswordSection::canSubmit() const {
  return !working_ && context_.connectivity.isOnline() && !current_.value.empty() &&
         !next_.value.empty() && !confirmation_.value.empty();
}

Node PasswordSection::render() const {
  const auto& texts = context_.common.texts;
  // The button below is a submit button without an action of its own, so a submission reaches
  // handleEvent() as the form's kSubmit.
  Node form = h("form", {{"class", "settings-form"},
                         {"id", "settings-password-form"},
                         {"data-on-submit", kSubmit},
                         {"novalidate", ""}});
  for (const auto& [names, field] :
       {std::pair{kCurrent, &current_}, {kNew, &next_}, {kConfirm, &confirmation_}}) {
    // A new generation of ids makes the page draw empty fields after a change.
    form.append(passwordField({.id = std::string(names.id) + "-" + std::to_string(generation_),
                               .label = texts.translate(names.label),
                               .value = field->value,
                               .placeholder = {},
                               .inputAction = names.input,
                               .toggleAction = names.toggle,
                               .shown = field->shown,
                               .autocomplete = names.autocomplete},
                              texts));
  }
  if (!context_.connectivity.isOnline())
    form.append(
        h("p", {{"class", "settings-muted"}}, {text(texts.translate("offline.needsConnection"))}));
  if (success_)
    form.append(h("p", {{"class", "settings-success"}, {"role", "status"}}, {text(*success_)}));
  if (error_)
    form.append(h("p", {{"class", "settings-error"}, {"role", "alert"}}, {text(*error_)}));
  form.append(h(
      "div", {{"class", "settings-form__buttons"}},
      {c::button({.label = texts.translate(working_ ? "common.loading" : "settings.changePassword"),
                  .disabled = !canSubmit(),
                  .submit = true,
                  .id = "settings-password-submit"})}));
  return form;
}

bool PasswordSection::handleEvent(const UiEvent& event) {
  const auto& action = event.action;
  for (auto [names, field] :
       {std::pair{kCurrent, &current_}, {kNew, &next_}, {kConfirm, &confirmation_}}) {
    if (action == names.input) {
      // Going from "" to "a" redraws, since canSubmit() may now differ; going from "a" to "ab" is
      // stored without a redraw.
      const bool wasEmpty = field->value.empty();
      field->value = event.value.value_or("");
      // Only the submit button's state can change with what is typed.
      if (wasEmpty != field->value.empty())
        changed();
      return true;
    }
    if (action == names.toggle) {
      field->shown = !field->shown;
      changed();
      return true;
    }
  }
  if (action != kSubmit)
    return false;
  if (canSubmit())
    async::spawnDetached(change(), "[settings] password change");
  return true;
}

async::Task<void> PasswordSection::change() {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  success_.reset();
  error_.reset();
  // Runs before working_ is set and before the first request, so a rejected entry costs no network
  // call and leaves nothing to undo.
  if (const auto problem = newPasswordProblem(next_.value, confirmation_.value)) {
    error_ = texts.translate(*problem);
    changed();
    co_return;
  }
  working_ = true;
  changed();
  auto& auth = context_.common.backend.auth();
  try {
    auto reading = auth.getUser();
    const auto user = co_await std::move(reading);
    const std::string email = user.ok() && user.data ? user.data->email : "";
    // Without the address the current password cannot be checked, and a
    // password is never changed unchecked.
    bool checked = false;
    // Two flags keep two failures apart. With no address no sign-in is tried, checked stays false
    // and passwordCheckFailed is shown; with a refused sign-in checked is true, confirmed is false
    // and the generic error is shown.
    bool confirmed = false;
    if (!email.empty()) {
      auto signingIn = auth.signInWithPassword(email, current_.value);
      const auto session = co_await std::move(signingIn);
      checked = true;
      confirmed = session.ok();
    }
    if (!*alive)
      co_return;
    if (!checked) {
      log::warn("[settings] the account's address could not be read; the password stays");
      error_ = texts.translate("settings.passwordCheckFailed");
    } else if (!confirmed) {
      error_ = texts.translate("errors.generic");
    } else {
      auto updating = auth.updateUser({{"password", next_.value}});
      const auto updated = co_await std::move(updating);
      // Thrown so that a refused update shares the logging and the message of the catch block
      // below.
      if (!updated.ok())
        throw backend::BackendError(*updated);
      if (!*alive)
        co_return;
      success_ = texts.translate("settings.passwordChanged");
      // Only a completed change empties the fields; after a failure the entries stay for another
      // try. The generation then moves the ids on, for example from settings-new-password-0 to
      // settings-new-password-1.
      current_.value.clear();
      next_.value.clear();
      confirmation_.value.clear();
      ++generation_;
    }
  } catch (...) {
    log::error("[settings] change password failed:", std::current_exception());
    if (!*alive)
      co_return;
    error_ = texts.translate("errors.generic");
  }
  // Reached after success and failure alike. The returns that skip it once working_ is set are
  // those taken when the section no longer exists.
  working_ = false;
  changed();
}

}  // namespace kovra::ui::screens::settings
