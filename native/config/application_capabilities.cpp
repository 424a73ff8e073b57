// The capability set of the application's windows.

#include <initializer_list>
#include <string>

#include "kovra_settings.h"
#include "native/config/capability_set.h"

namespace kovra::native::config {
namespace {

// Adds each name in the bridge's spelling, so group "sql" with name "load" becomes
// "plugin:sql|load". CapabilitySet::allows compares whole strings, so an entry has to be spelt
// exactly as callers ask for it.
void allowGroup(std::set<std::string>& commands, std::string_view group,
                std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    commands.insert("plugin:" + std::string(group) + "|" + std::string(name));
}

// Builds one flat set that all window kinds of the capability below share. A command absent from
// it is refused by CapabilitySet::require, and so by the facade method that asks for it.
std::set<std::string> allowedCommands() {
  std::set<std::string> commands;
  allowGroup(commands, "app",
             {"bundle_type", "identifier", "name", "version", "register_listener",
              "remove_listener", "shell_version"});
  // The facade's listen and unlisten need these entries; what a page may subscribe to is narrowed
  // separately by pageMayCall.
  allowGroup(commands, "event", {"emit", "emit_to", "listen", "unlisten"});
  allowGroup(commands, "image", {"from_bytes", "from_path", "new", "rgba", "size"});
  allowGroup(commands, "menu",
             {"append",
              "create_default",
              "get",
              "insert",
              "is_checked",
              "is_enabled",
              "items",
              "new",
              "popup",
              "prepend",
              "remove",
              "remove_at",
              "set_accelerator",
              "set_as_app_menu",
              "set_as_help_menu_for_nsapp",
              "set_as_window_menu",
              "set_as_windows_menu_for_nsapp",
              "set_checked",
              "set_enabled",
              "set_icon",
              "set_text",
              "text"});
  allowGroup(commands, "path",
             {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"});
  allowGroup(commands, "resources", {"close"});
  allowGroup(commands, "tray",
             {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"});
  allowGroup(commands, "webview",
             {"create_webview_window", "get_all_webviews", "internal_toggle_devtools",
              "webview_position", "webview_size"});
  // The names show, hide, close and unminimize are left out, and the capability tests expect them
  // to be refused.
  allowGroup(commands, "window",
             {"available_monitors", "create",         "current_monitor", "cursor_position",
              "get_all_windows",    "inner_position", "inner_size",      "internal_toggle_maximize",
              "is_always_on_top",   "is_closable",    "is_decorated",    "is_enabled",
              "is_focused",         "is_fullscreen",  "is_maximizable",  "is_maximized",
              "is_minimizable",     "is_minimized",   "is_resizable",    "is_visible",
              "monitor_from_point", "outer_position", "outer_size",      "primary_monitor",
              "scale_factor",       "set_theme",      "theme",           "title",
              "set_focus"});
  allowGroup(commands, "dialog", {"message", "open", "save"});
  allowGroup(commands, "notification",
             {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
              "get_active", "get_pending", "is_permission_granted", "list_channels", "notify",
              "permission_state", "register_action_types", "register_listener", "remove_active",
              "request_permission", "show"});
  // Listing open_url lets a window ask; which addresses match is a separate question, answered
  // from the opener scopes below.
  allowGroup(commands, "opener", {"open_url", "reveal_item_in_dir"});
  allowGroup(commands, "process", {"exit", "restart"});
  allowGroup(commands, "shell", {"open"});
  // The facade checks batches of writes under "execute" too, so removing that entry stops both
  // forms.
  allowGroup(commands, "sql", {"close", "execute", "load", "select"});
  allowGroup(commands, "updater", {"check", "download", "download_and_install", "install"});
  return commands;
}

}  // namespace

CapabilitySet applicationCapabilities() {
  Capability main{
      .identifier = "main-capability",
      .windows = {"main", "routine-*", "client-*"},
      .commands = allowedCommands(),
      .openerScopes =
          {
              OpenerScope{.commands = {}, .allow = {"mailto:*", "tel:*", "http://*", "https://*"}},
              OpenerScope{.commands = {"open_url"},
                          .allow = {"com.brindlework.tervala.nimbel.desktop://**", "https://**"}},
          },
  };
  // A development backend on plain http (the local backend) must still be able
  // to take the trainer to its sign-in page; https backends are covered above.
  const std::string backendUrl(settings::kBackendUrl);
  if (backendUrl.starts_with("http://")) {
    main.openerScopes.push_back(
        OpenerScope{.commands = {"open_url"}, .allow = {backendUrl + "/auth/v1/authorize?*"}});
  }
  return CapabilitySet({std::move(main)});
}

}  // namespace kovra::native::config
