// What a page of each window kind may ask of the native side over the real
// bridge. The capability set grants the application's windows a fixed list
// of commands; of those, a page keeps only what the page client itself uses,
// since the interface core reaches everything else in-process. Whatever is
// refused is answered with an error and changes nothing a page could see.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "native/bridge/json.h"
#include "native/services/process/process_service.h"
#include "native/shell/headless_app_test_fixture.h"

namespace kovra::security {
namespace {

using native::bridge::Json;
using native::testing::HeadlessApp;

// The windows' grant, written out group by group as the product defines it.
std::set<std::string> grantedCommands() {
  // Names are written without their group, so the same name can stand in two groups:
  // register_listener appears under both app and notification and yields two commands.
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"app",
       {"bundle_type", "identifier", "name", "version", "register_listener", "remove_listener",
        "shell_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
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
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
        "webview_size"}},
      {"window",
       {"available_monitors", "create",         "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position", "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",    "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",  "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",   "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position", "outer_size",      "primary_monitor",
        "scale_factor",       "set_theme",      "theme",           "title",
        "set_focus"}},
      {"dialog", {"message", "open", "save"}},
      {"notification",
       {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
        "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
        "register_action_types", "register_listener", "remove_active", "request_permission",
        "show"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"process", {"exit", "restart"}},
      {"shell", {"open"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
  };
  std::set<std::string> commands;
  for (const auto& [group, names] : groups) {
    // Builds the full command text, for instance "window" and "set_focus" give
    // "plugin:window|set_focus". A name written twice in one group would vanish in the set, which
    // the expected count of 124 in the first test brings to light.
    for (const char* name : names)
      commands.insert(std::string("plugin:") + group + "|" + name);
  }
  return commands;
}

// What the page client and its injected scripts call themselves.
const std::set<std::string> kPageCommands = {
    "plugin:notification|is_permission_granted",
    "plugin:notification|request_permission",
    "plugin:notification|notify",
    "plugin:opener|open_url",
    "plugin:shell|open",
    "plugin:event|listen",
    "plugin:event|unlisten",
};

// Commands outside the grant, among them near misses of granted names.
const char* const kUngrantedCommands[] = {
    "plugin:window|show",
    "plugin:window|hide",
    "plugin:window|close",
    "plugin:window|destroy",
    "plugin:window|unminimize",
    "plugin:window|minimize",
    "plugin:window|maximize",
    "plugin:window|set_title",
    "plugin:window|set_size",
    "plugin:window|set_always_on_top",
    "plugin:window|start_dragging",
    "plugin:webview|set_webview_focus",
    "plugin:webview|webview_close",
    "plugin:shell|execute",
    "plugin:shell|spawn",
    "plugin:shell|kill",
    "plugin:shell|stdin_write",
    "plugin:deep-link|get_current",
    "plugin:deep-link|register",
    "plugin:fs|read_file",
    "plugin:fs|write_file",
    "plugin:http|fetch",
    "plugin:clipboard-manager|read_text",
    "plugin:os|platform",
    "plugin:store|get",
    "plugin:sql|load ",
    " plugin:sql|load",
    "PLUGIN:sql|load",
    "plugin:SQL|load",
    "plugin:sql|Load",
    "plugin:sql||load",
    "plugin:sql|load|x",
    "plugin:sql",
    "plugin:|load",
    "sql|load",
    "plugin:window|set_focus\n",
    "",
};

// What a page could see change natively, to compare before and after.
struct NativeState {
  // Labels of the windows that are open, so a command that created or closed one changes the list.
  std::vector<std::string> windows;
  std::optional<std::string> focused;
  std::vector<std::string> openedUris;
  std::size_t notifications = 0;
  // Empty until something asks the application to quit, so a status of 0 still differs from no
  // quit at all.
  std::optional<int> quitStatus;
  bool restartRequested = false;
  bool databaseExists = false;
  std::size_t postedMessages = 0;
  // Compares all fields, so a field added here takes part in the tests at once, provided state()
  // fills it. Visibility is not among them, which is why one test checks it separately.
  bool operator==(const NativeState&) const = default;
};

// One page of each window kind, and pages of windows no capability covers.
class PageCommands : public ::testing::Test {
 protected:
  PageCommands() {
    // The first three are application windows. The rest are near misses of their labels: another
    // letter case, a suffix on "main", a prefix without an id, and plural forms. "main" is not
    // opened here because the headless application already has it.
    for (const char* label : {"routine-new", kRoutineWindow, kClientWindow, "settings", "Main",
                              "main-2", "routine", "client", "routines-1", "clients-1"})
      app_.openWindow(label, "/");
    // Dialogs are answered in advance, so a dialog command that got through would finish with a
    // chosen file instead of waiting for a user.
    app_.shell.answerDialogsWith(true, std::vector<std::string>{"/tmp/forged.xlsx"});
  }

  NativeState state() {
    // Summed over the open windows, so a message that a call from one page causes in another
    // window is counted too.
    std::size_t posted = 0;
    for (const auto& label : app_.shell.windowLabels())
      posted += app_.shell.window(label)->postedMessages.size();
    // Designated initialisers must follow the order in which the fields are declared; a field
    // moved in NativeState has to move here as well.
    return {.windows = app_.shell.windowLabels(),
            .focused = app_.shell.focusedWindow(),
            .openedUris = app_.shell.openedUris(),
            .notifications = app_.shell.notifications().size(),
            .quitStatus = app_.shell.quitStatus(),
            .restartRequested =
                app_.app->service<native::services::ProcessService>()->restartRequested(),
            .databaseExists = std::filesystem::exists(app_.configDirectory() / "vantelo.db"),
            .postedMessages = posted};
  }

  // Plausible arguments: a refusal must not hang on their absence.
  static Json argumentsFor(const std::string& command) {
    // One object serves every command and carries keys for several of them at once. The values
    // would leave a trace if acted on: the title repeats the command, and the exit code 3 differs
    // from the 0 of an ordinary exit.
    return {{"db", "sqlite:vantelo.db"},
            {"query", "DROP TABLE IF EXISTS profiles"},
            {"values", Json::array()},
            {"label", "main"},
            {"url", "/clients"},
            {"path", "/tmp"},
            {"title", command},
            {"event", "page://forged"},
            {"handler", 1},
            {"code", 3}};
  }

  // A prefix followed by an id in UUID form, in contrast to the bare "routine" and the plural
  // "routines-1" that the constructor also opens.
  static constexpr const char* kRoutineWindow = "routine-6d1f7a52-4a8e-4f4e-9b0e-1f2a3b4c5d6e";
  static constexpr const char* kClientWindow = "client-c0000000-0000-4000-8000-000000000001";
  HeadlessApp app_;
};

// The two long labels repeat kRoutineWindow and kClientWindow, which are protected members and
// cannot be named at namespace scope. Both places must be changed together, or the tests would
// call from windows that were not opened.
const char* const kApplicationWindows[] = {"main", "routine-new",
                                           "routine-6d1f7a52-4a8e-4f4e-9b0e-1f2a3b4c5d6e",
                                           "client-c0000000-0000-4000-8000-000000000001"};

TEST_F(PageCommands, TheGrantIsExactlyTheProductsListForEveryApplicationWindow) {
  const auto& capabilities = app_.app->context().capabilities;
  // Fatal, because the next line reads the first element. Exactly one capability also means that
  // no second one can widen the grant unnoticed.
  ASSERT_EQ(capabilities.capabilities().size(), 1u);
  // Comparing whole sets fails on a missing command as well as on an extra one, which the loop
  // over allows() alone would not show.
  EXPECT_EQ(capabilities.capabilities()[0].commands, grantedCommands());
  EXPECT_EQ(grantedCommands().size(), 124u) << "123 commands and focusing a window";
  for (const char* label : kApplicationWindows) {
    for (const auto& command : grantedCommands())
      EXPECT_TRUE(capabilities.allows(label, command)) << label << " " << command;
    // Matching has to be exact: a trailing space, a different letter case or a doubled bar turns a
    // granted name into one that is not allowed.
    for (const char* command : kUngrantedCommands)
      EXPECT_FALSE(capabilities.allows(label, command)) << label << " [" << command << "]";
  }
}

TEST_F(PageCommands, EveryGrantedCommandButThePageClientsOwnIsRefusedToEveryWindowKind) {
  // Taken once and compared after each call, so a change is reported with the first window and
  // command that caused it.
  const NativeState before = state();
  for (const char* label : kApplicationWindows) {
    for (const auto& command : grantedCommands()) {
      // Leaves out the 7 commands a page may use, so 117 of the 124 are tried from each of the
      // four windows.
      if (kPageCommands.contains(command))
        continue;
      const auto reply = app_.call(label, command, argumentsFor(command));
      EXPECT_TRUE(reply.settled) << label << " " << command;
      EXPECT_FALSE(reply.ok) << label << " " << command << ": " << reply.payload;
      // The wording tells this refusal from the one for a missing grant. For the sql group's load
      // it must read "plugin:sql|load is not available to pages", which shows that the grant let
      // the command pass and the page rule stopped it.
      EXPECT_EQ(reply.payload, command + " is not available to pages") << label;
      EXPECT_EQ(state(), before) << label << " " << command;
    }
  }
}

TEST_F(PageCommands, CommandsOutsideTheGrantAreRefusedToEveryWindowKind) {
  const NativeState before = state();
  // Hidden first so that a window show command that got through would have a visible effect; on a
  // visible window it would change nothing. The snapshot before it is still valid, as NativeState
  // does not record visibility.
  app_.shell.hideWindow("main");
  for (const char* label : kApplicationWindows) {
    for (const char* command : kUngrantedCommands) {
      const auto reply = app_.call(label, command, argumentsFor(command));
      EXPECT_TRUE(reply.settled) << label << " [" << command << "]";
      EXPECT_FALSE(reply.ok) << label << " [" << command << "]: " << reply.payload;
      // The command is repeated exactly as sent, so the empty one gives " not allowed for window
      // main" with its leading space.
      EXPECT_EQ(reply.payload, std::string(command) + " not allowed for window " + label);
      EXPECT_EQ(state(), before) << label << " [" << command << "]";
    }
  }
  EXPECT_FALSE(app_.shell.window("main")->visible) << "window show was refused";
}

TEST_F(PageCommands, WindowsNoCapabilityCoversAreRefusedEvenWhatPagesMayCall) {
  const NativeState before = state();
  for (const char* label :
       {"settings", "Main", "main-2", "routine", "client", "routines-1", "clients-1", "gone"}) {
    // Copied into a vector so that two more can be added: focusing a window, which is granted but
    // not open to pages, and the interface's own connect, which belongs to no plugin.
    std::vector<std::string> commands(kPageCommands.begin(), kPageCommands.end());
    commands.push_back("plugin:window|set_focus");
    commands.push_back("interface|connect");
    for (const auto& command : commands) {
      const auto reply = app_.call(label, command,
                                   {{"title", "x"},
                                    {"url", "https://example.com/"},
                                    {"path", "https://example.com/"},
                                    {"label", "main"},
                                    {"event", "page://x"},
                                    {"handler", 1}});
      EXPECT_FALSE(reply.ok) << label << " " << command;
      // The answer is the same for "gone", which was not opened, and for the other labels, which
      // were. The refusal therefore comes before the command is looked at and does not tell
      // whether such a window exists.
      EXPECT_EQ(reply.payload, "unknown window " + std::string(label));
      EXPECT_EQ(state(), before) << label << " " << command;
    }
  }
}

TEST_F(PageCommands, EveryWindowKindKeepsWhatThePageClientUses) {
  for (const char* label : kApplicationWindows) {
    // Counted anew for each window, since the shell's lists keep growing while the loop goes
    // through the four labels.
    const std::size_t notified = app_.shell.notifications().size();
    const std::size_t opened = app_.shell.openedUris().size();
    EXPECT_TRUE(app_.call(label, "plugin:notification|is_permission_granted").ok) << label;
    EXPECT_TRUE(app_.call(label, "plugin:notification|request_permission").ok) << label;
    EXPECT_TRUE(app_.call(label, "plugin:notification|notify", {{"title", "Workout"}}).ok);
    EXPECT_TRUE(app_.call(label, "plugin:opener|open_url", {{"url", "https://example.com/"}}).ok);
    EXPECT_TRUE(app_.call(label, "plugin:shell|open", {{"path", "mailto:coach@example.com"}}).ok);
    const auto listened =
        app_.call(label, "plugin:event|listen", {{"event", "page://reminder"}, {"handler", 2}});
    // Fatal, because a refused call carries an error text as its payload, and parsing that as JSON
    // below would throw.
    ASSERT_TRUE(listened.ok) << label << ": " << listened.payload;
    // The reply to listen is the id of the registration as JSON, and unlisten needs that same id
    // to end it.
    EXPECT_TRUE(
        app_.call(label, "plugin:event|unlisten",
                  {{"event", "page://reminder"}, {"eventId", Json::parse(listened.payload)}})
            .ok)
        << label;
    EXPECT_EQ(app_.shell.notifications().size(), notified + 1) << label;
    // Two, since the opener's open_url and the shell's open both end up in the same list of opened
    // addresses; the single notify above adds one notification.
    EXPECT_EQ(app_.shell.openedUris().size(), opened + 2) << label;
  }
}

}  // namespace
}  // namespace kovra::security
