#pragma once

// `Settings` ("/settings"): the trainer's account (profile and picture,
// password, notification preferences), this device's language and theme, the
// shortcut list, the sync section, the legal links, the version and the
// account deletion, as bordered sections in that order. Every visit starts
// with the profile shown, empty password fields and no messages. Loop thread only.

#include <functional>
#include <memory>
#include <string>

#include "ui/components/icon.h"
#include "ui/components/shortcuts.h"
#include "ui/preferences/preference_store.h"
#include "ui/screens/routed_screen.h"
#include "ui/screens/settings/danger_zone.h"
#include "ui/screens/settings/notifications_section.h"
#include "ui/screens/settings/password_section.h"
#include "ui/screens/settings/profile_section.h"
#include "ui/sync_status/sync_settings_section.h"

namespace kovra::ui::screens {

// What Settings shows of the frame around it.
struct SettingsServices {
  PreferenceStore& preferences;
  sync_status::syncStore& syncStatus;
  std::function<bool()> hasSchemaDrift;
  // Ends the session of an account just deleted: nothing is asked, since
  // nothing unsent can be delivered any more.
  std::function<void()> signOut;
  components::ShortcutPlatform platform = components::currentShortcutPlatform();
  std::string companionSite;
  std::string version;
};

// One line of the shortcut list: what it does, and its key caps.
struct ShortcutLine {
  std::string description;
  std::string modifier;  // "Ctrl", or "⌘" on macOS
  std::string key;
};
std::vector<ShortcutLine> shortcutLines(const i18n::Translator& texts,
                                        components::ShortcutPlatform platform);

class SettingsScreen final : public RoutedScreen {
 public:
  SettingsScreen(RoutedScreenContext context, SettingsServices services);
  ~SettingsScreen() override;
  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;

  settings::ProfileSection& profile() { return profile_; }

 private:
  Node section(const std::string& id, components::Icon icon, const std::string& title,
               std::vector<Node> body, std::optional<Node> action = std::nullopt,
               bool danger = false) const;
  Node renderLanguage() const;
  Node renderAppearance() const;
  Node renderShortcuts() const;
  Node renderLegal() const;
  Node renderAbout() const;

  RoutedScreenContext context_;
  SettingsServices services_;
  settings::ProfileSection profile_;
  settings::PasswordSection password_;
  settings::NotificationsSection notifications_;
  sync_status::SyncSettingsSection sync_;
  settings::DangerZone danger_;
  events::Subscription authChanges_;
  events::Subscription connectivityChanges_;
};

std::unique_ptr<RoutedScreen> makeSettingsScreen(RoutedScreenContext context,
                                                 SettingsServices services);

}  // namespace kovra::ui::screens
