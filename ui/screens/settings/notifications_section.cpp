/*
 * Draws two groups of switches from a JSON set of preferences and saves a flipped switch through
 * the auth store. A toggle event is checked in handleEvent(); toggle() then puts the complete new
 * set in saving_, sends it, and clears saving_ once the answer is in. While saving_ is filled it
 * takes precedence over the profile in shownPreferences() and disables the switches, so one save
 * runs at a time.
 */
#include "ui/screens/settings/notifications_section.h"

#include <algorithm>

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/switch_control.h"
#include "ui/screens/settings/settings_rules.h"

namespace kovra::ui::screens::settings {

namespace c = components;

namespace {

constexpr const char* kToggle = "settings:notification-toggle";

}  // namespace

NotificationsSection::NotificationsSection(RoutedScreenContext& context) : context_(context) {}

// toggle() holds its own reference to this flag, so it can still read it after its await when the
// section is already destroyed.
NotificationsSection::~NotificationsSection() {
  *alive_ = false;
}

// Empty both when no profile is loaded and when the profile carries no preferences; render() then
// shows the unavailable text and handleEvent() starts no save.
std::optional<nlohmann::json> NotificationsSection::shownPreferences() const {
  if (saving_)
    return saving_;
  const auto& profile = context_.common.auth.profile();
  return profile ? profile->notification_prefs : std::nullopt;
}

Node NotificationsSection::render() const {
  const auto& texts = context_.common.texts;
  const auto preferences = shownPreferences();
  if (!preferences)
    return h("p",
             {{"class", "settings-muted"}, {"data-testid", "settings-notifications-unavailable"}},
             {text(texts.translate("settings.notificationsUnavailable"))});

  const auto group = [&](const std::string& title, const std::vector<NotificationPreference>& keys,
                         bool described) {
    Node list = h("ul", {{"class", "settings-switches"}});
    for (const auto& preference : keys) {
      const std::string id = "settings-notify-" + preference.key;
      // For a described key "x" the texts are kovraDesktop.notifications.x.label and
      // kovraDesktop.notifications.x.description, and the switch settings-notify-x points to
      // settings-notify-x-description. An undescribed entry brings its own labelKey and gets no
      // second paragraph.
      const std::string prefix =
          described ? "kovraDesktop.notifications." + preference.key : std::string();
      Node about =
          h("div", {{"class", "settings-switch__text"}},
            {h("label", {{"for", id}, {"class", "settings-switch__label"}},
               {text(texts.translate(described ? prefix + ".label" : preference.labelKey))})});
      if (described)
        about.append(h("p", {{"id", id + "-description"}, {"class", "settings-muted"}},
                       {text(texts.translate(prefix + ".description"))}));
      list.append(h("li", {{"class", "settings-switch"}},
                    {std::move(about),
                     c::switchControl({.id = id,
                                       .checked = preferenceValue(*preferences, preference.key),
                                       .action = c::Action{kToggle, {{"key", preference.key}}},
                                       .disabled = saving_.has_value(),
                                       .describedBy = described ? id + "-description" : ""})}));
    }
    return h("div", {{"class", "settings-switch-group"}},
             {h("h3", {{"class", "settings-subtitle"}}, {text(title)}), std::move(list)});
  };

  Node body = h("div", {{"class", "settings-notifications"}},
                {group(texts.translate("settings.emailNotifications"), emailPreferences(), false),
                 group(texts.translate("kovraDesktop.notifications.sectionTitle"),
                       clientActivityPreferences(), true)});
  if (result_)
    body.append(h("p", {{"class", "settings-muted"}, {"role", "status"}}, {text(*result_)}));
  return body;
}

bool NotificationsSection::handleEvent(const UiEvent& event) {
  if (event.action != kToggle)
    return false;
  const auto key = event.args.is_object() ? event.args.value("key", std::string()) : "";
  // Only a switch the section shows: the preferences go to the server as sent.
  const auto shown = [&key](const std::vector<NotificationPreference>& preferences) {
    return std::any_of(preferences.begin(), preferences.end(),
                       [&key](const NotificationPreference& listed) { return listed.key == key; });
  };
  if (!shown(emailPreferences()) && !shown(clientActivityPreferences())) {
    log::warn("[settings] ignored a switch the section does not show");
  } else if (!saving_ && shownPreferences()) {
    async::spawnDetached(toggle(key), "[settings] notification preference");
  }
  // Also runs for an ignored event, so the switches are drawn again from the state kept here.
  changed();
  return true;
}

async::Task<void> NotificationsSection::toggle(std::string key) {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  // The dereference relies on handleEvent() having found preferences before starting this. saving_
  // then takes a copy, because next itself is moved into the request.
  auto next = toggledPreferences(*shownPreferences(), key);
  saving_ = next;
  result_.reset();
  changed();
  try {
    auto updating = context_.common.auth.updateProfile({{"notification_prefs", std::move(next)}});
    co_await std::move(updating);
    if (!*alive)
      co_return;
    result_ = texts.translate("settings.notificationsSaved");
  } catch (...) {
    log::error("[settings] notif update failed:", std::current_exception());
    if (!*alive)
      co_return;
    result_ = backend::userMessage(std::current_exception(), texts);
  }
  // From here the switches read the profile again. After a failure this is what turns the flipped
  // switch back, since the new set was held only in saving_.
  saving_.reset();
  changed();
}

}  // namespace kovra::ui::screens::settings
