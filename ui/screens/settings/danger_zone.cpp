/*
 * Draws the confirmation field and the delete button, and runs the account deletion behind them.
 * The typed text is kept in typed_; confirmed() and canDelete() are worked out from it on demand,
 * so render() and handleEvent() apply the same conditions. A permitted click starts
 * deleteAccount(), which sets working_, waits for the backend, and then either stores error_ for
 * the next render or calls signOut_.
 */
#include "ui/screens/settings/danger_zone.h"

#include "backend/api/profiles_api.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/button.h"
#include "ui/components/text_input.h"
#include "ui/screens/settings/settings_rules.h"

namespace kovra::ui::screens::settings {

namespace c = components;

namespace {

constexpr const char* kTyped = "settings:delete-typed";
constexpr const char* kDelete = "settings:delete-account";

}  // namespace

DangerZone::DangerZone(RoutedScreenContext& context, std::function<void()> signOut)
    : context_(context), signOut_(std::move(signOut)) {}

// A deletion may still be waiting on the backend when the section goes away. Its own copy of the
// shared pointer keeps the flag readable then, and false tells it to leave the members alone.
DangerZone::~DangerZone() {
  *alive_ = false;
}

bool DangerZone::confirmed() const {
  return deletionConfirmed(typed_,
                           context_.common.texts.translate("settings.deleteAccountIrreversible"));
}

bool DangerZone::canDelete() const {
  return confirmed() && !working_ && context_.connectivity.isOnline();
}

Node DangerZone::render() const {
  const auto& texts = context_.common.texts;
  // The placeholder shows the same translated text that confirmed() compares with. The two keys
  // must stay equal, or the trainer would be told to type the wrong word.
  Node zone = h("div", {{"class", "settings-danger"}},
                {h("p", {{"class", "settings-muted"}},
                   {text(texts.translate("settings.deleteAccountWarning"))}),
                 c::textInput({.id = "settings-delete-confirm",
                               .label = texts.translate("settings.deleteAccountConfirm"),
                               .value = typed_,
                               .onInput = c::Action{kTyped},
                               .placeholder = texts.translate("settings.deleteAccountIrreversible"),
                               .autocomplete = "off"},
                              texts)});
  if (error_)
    zone.append(h("p", {{"class", "settings-error"}, {"role", "alert"}}, {text(*error_)}));
  if (!context_.connectivity.isOnline())
    zone.append(h("p", {{"class", "settings-muted"}},
                  {text(texts.translate("settings.deleteAccountNeedsConnection"))}));
  zone.append(c::button({.label = texts.translate(working_ ? "common.loading"
                                                           : "settings.deleteAccountConfirmAction"),
                         .action = c::Action{kDelete},
                         .variant = c::ButtonVariant::Danger,
                         .icon = c::Icon::Trash,
                         .disabled = !canDelete(),
                         .id = "settings-delete-account"}));
  return zone;
}

bool DangerZone::handleEvent(const UiEvent& event) {
  if (event.action == kTyped) {
    const bool was = confirmed();
    typed_ = event.value.value_or("");
    // Only the button can change with what is typed.
    if (was != confirmed())
      changed();
    return true;
  }
  if (event.action != kDelete)
    return false;
  // Checked here as well as through the disabled button: a click from a page drawn before the
  // state changed, or a second one while working_ is set, starts nothing but still counts as
  // handled.
  if (canDelete())
    async::spawnDetached(deleteAccount(), "[settings] account deletion");
  return true;
}

async::Task<void> DangerZone::deleteAccount() {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  working_ = true;
  error_.reset();
  changed();
  auto deleting = backend::deleteAccount(context_.common.backend);
  const auto deleted = co_await std::move(deleting);
  if (!*alive)
    co_return;
  if (!deleted.ok()) {
    // A gym owner's refusal gets its own text and is not logged; other failures are logged and
    // shown as the generic error.
    if (backend::isGymOwnerRefusal(*deleted)) {
      error_ = texts.translate("settings.deleteAccountOwnsGym");
    } else {
      log::error("[settings] delete_account failed:",
                 std::make_exception_ptr(backend::BackendError(*deleted)));
      error_ = texts.translate("errors.generic");
    }
    // Cleared on failure only. After success it stays true, so canDelete() keeps refusing until
    // the screen is gone.
    working_ = false;
    changed();
    co_return;
  }
  // Sign-out replaces this screen; nothing of it is touched afterwards.
  signOut_();
}

}  // namespace kovra::ui::screens::settings
