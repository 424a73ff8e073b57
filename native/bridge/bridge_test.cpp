/*
 * Runs the bridge and the services behind it inside a headless application. Tests come in by two
 * ways: app_.call and app_.send act as a page and go through the bridge, while NativeFacade calls
 * the services in-process as a window's interface core does. Effects are read back from the shell,
 * which records opened addresses, notifications, posted messages and the quit status. Refusal
 * tests compare such state before and after a call, since an error reply alone would not show that
 * nothing ran.
 */
#include "native/bridge/bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/async/block_on.h"
#include "kovra_settings.h"
#include "native/bridge/bridge_error.h"
#include "native/facade/native_facade.h"
#include "native/services/event/event_hub.h"
#include "native/services/process/process_service.h"
#include "native/services/updater/updater_service.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::bridge {
namespace {

using testing::HeadlessApp;

// GoogleTest builds a new fixture for each test, so the notification and address counts below
// start from nothing.
class BridgeTest : public ::testing::Test {
 protected:
  // The main window is there from the start; a test opens only the others it needs.
  void openWindow(const std::string& label) { app_.openWindow(label, "/"); }
  // Must stay declared before core_, which is initialised from it and has to be destroyed first.
  HeadlessApp app_;
  // The main window's interface core calls the services in-process.
  NativeFacade core_{*app_.app, "main"};
};

// What a page could see change natively, gathered to compare before and after.
struct NativeState {
  std::vector<std::string> windows;
  std::optional<std::string> focused;
  std::vector<std::string> openedUris;
  std::size_t notifications = 0;
  std::optional<int> quitStatus;
  bool restartRequested = false;
  // Loading the database creates its file, so a load that got through would show up here.
  bool databaseExists = false;
  bool operator==(const NativeState&) const = default;
};

// The fields hold copies, so an earlier snapshot keeps its values while the application goes on.
// Themes and messages posted to pages are not part of it; a test that cares about them has to
// check them separately.
NativeState nativeState(HeadlessApp& app) {
  return {
      .windows = app.shell.windowLabels(),
      .focused = app.shell.focusedWindow(),
      .openedUris = app.shell.openedUris(),
      .notifications = app.shell.notifications().size(),
      .quitStatus = app.shell.quitStatus(),
      .restartRequested = app.app->service<services::ProcessService>()->restartRequested(),
      .databaseExists = std::filesystem::exists(app.configDirectory() / "vantelo.db"),
  };
}

// Every command a page might try that only the interface core may use.
struct RefusedCall {
  const char* command;
  Json args;
};
std::vector<RefusedCall> refusedPageCalls() {
  const std::string db = "sqlite:vantelo.db";
  const std::string deepLink = "com.brindlework.tervala.kovra.desktop://auth/callback?code=forged";
  return {
      {"plugin:sql|load", {{"db", db}}},
      {"plugin:sql|execute",
       {{"db", db}, {"query", "CREATE TABLE stolen (x)"}, {"values", Json::array()}}},
      {"plugin:sql|select",
       {{"db", db}, {"query", "SELECT * FROM profiles"}, {"values", Json::array()}}},
      {"plugin:sql|close", {{"db", db}}},
      {"plugin:process|restart", Json::object()},
      {"plugin:process|exit", {{"code", 3}}},
      {"plugin:webview|create_webview_window",
       {{"label", "client-66"}, {"url", "/clients/66"}, {"title", "Client Detail"}}},
      {"plugin:window|create", {{"label", "routine-66"}}},
      {"plugin:window|set_focus", {{"label", "client-1"}}},
      {"plugin:window|set_theme", {{"theme", "dark"}}},
      {"plugin:window|get_all_windows", Json::object()},
      {"plugin:dialog|message", {{"message", "Delete everything?"}}},
      {"plugin:dialog|open", Json::object()},
      {"plugin:dialog|save", {{"defaultPath", "ann.xlsx"}}},
      {"plugin:updater|check", Json::object()},
      {"plugin:updater|download", Json::object()},
      {"plugin:updater|download_and_install", Json::object()},
      {"plugin:updater|install", Json::object()},
      {"plugin:app|identifier", Json::object()},
      {"plugin:event|emit", {{"event", services::kDeepLinkEvent}, {"payload", {deepLink}}}},
      {"plugin:event|emit_to",
       {{"event", services::kDeepLinkEvent}, {"target", "main"}, {"payload", {deepLink}}}},
      {"plugin:event|listen", {{"event", services::kDeepLinkEvent}, {"handler", 1}}},
      {"plugin:notification|show", {{"title", "x"}}},
      {"plugin:menu|new", Json::object()},
      {"plugin:tray|new", Json::object()},
  };
}

TEST_F(BridgeTest, APageIsRefusedEveryCommandOnlyTheCoreUsesAndNothingHappens) {
  openWindow("client-1");
  // Gives the dialogs an answer, so that a dialog call that got through would have a result to
  // return.
  app_.shell.answerDialogsWith(true, std::vector<std::string>{"/home/coach/ann.xlsx"});
  std::vector<Json> heardByTheCore;
  // A forged emit would leave no trace in NativeState, so a listener on the core's side watches
  // for it.
  core_.listen(std::string(services::kDeepLinkEvent),
               [&](const Json& payload) { heardByTheCore.push_back(payload); });
  const NativeState before = nativeState(app_);

  for (const std::string caller : {"main", "client-1"}) {
    for (const auto& [command, args] : refusedPageCalls()) {
      auto reply = app_.call(caller, command, args);
      EXPECT_TRUE(reply.settled) << command;
      EXPECT_FALSE(reply.ok) << caller << " " << command << ": " << reply.payload;
      // The reply has to name the command. The general refusals, such as the one for an unknown
      // window, do not, so this also shows that the message got as far as the checks on the
      // command itself.
      EXPECT_NE(reply.payload.find(command), std::string::npos) << reply.payload;
      EXPECT_EQ(nativeState(app_), before) << caller << " " << command;
    }
  }
  EXPECT_TRUE(heardByTheCore.empty());
  // The list asks for the dark theme, and the theme is not covered by the snapshot.
  EXPECT_EQ(app_.shell.window("main")->theme, platform::WindowTheme::System);
  for (const std::string label : {"main", "client-1"})
    EXPECT_TRUE(app_.shell.window(label)->postedMessages.empty()) << label;
}

// The counterpart of the test above: the same kinds of operation succeed when they come through
// the facade.
TEST_F(BridgeTest, TheCapabilitySetStillLetsTheCoreDoWhatPagesMayNot) {
  openWindow("client-1");
  for (const std::string label : {"main", "client-1"}) {
    NativeFacade native(*app_.app, label);
    EXPECT_EQ(native.appIdentifier(), "com.brindlework.tervala.kovra.desktop");
    EXPECT_EQ(async::blockOn(native.load("sqlite:vantelo.db")), "sqlite:vantelo.db");
    native.setFocus("main");
    EXPECT_EQ(native.getAllWindows(), (std::vector<std::string>{"main", "client-1"}));
  }
  // Shows that the refusals above come from the page check. Bridge::handle asks the capability set
  // first, so a command missing from the set would have been refused there and the page check
  // would go untested.
  for (const auto& [command, args] : refusedPageCalls()) {
    // "routine-7" is never opened: the capability set goes by the label and needs no existing
    // window.
    for (const char* label : {"main", "routine-7", "client-1"})
      EXPECT_TRUE(app_.app->context().capabilities.allows(label, command)) << command;
  }
}

TEST_F(BridgeTest, APageKeepsWhatThePageClientItselfUses) {
  // The payload is the dumped JSON result, so a boolean reads as bare text while a string keeps
  // its quotes.
  EXPECT_EQ(app_.call("main", "plugin:notification|is_permission_granted").payload, "true");
  EXPECT_EQ(app_.call("main", "plugin:notification|request_permission").payload, R"("granted")");
  EXPECT_TRUE(app_.call("main", "plugin:notification|notify", {{"title", "Workout finished"}}).ok);
  EXPECT_TRUE(app_.call("main", "plugin:opener|open_url", {{"url", "https://example.com/a"}}).ok);
  EXPECT_TRUE(app_.call("main", "plugin:shell|open", {{"path", "https://example.com/b"}}).ok);
  auto listened =
      app_.call("main", "plugin:event|listen", {{"event", "page://reminder"}, {"handler", 3}});
  ASSERT_TRUE(listened.ok) << listened.payload;
  // The listen reply is the subscription's id as JSON text. It is parsed before being sent back,
  // so that unlisten gets the value itself and not a string holding it.
  EXPECT_TRUE(app_.call("main", "plugin:event|unlisten",
                        {{"event", "page://reminder"}, {"eventId", Json::parse(listened.payload)}})
                  .ok);
  EXPECT_EQ(app_.shell.notifications().size(), 1u);
  // The opener and shell-open calls record into the same list, one address each.
  EXPECT_EQ(app_.shell.openedUris().size(), 2u);
}

TEST_F(BridgeTest, WindowShowIsRefusedAndChangesNothing) {
  // Hidden first, because showing a window that is already visible would change nothing and prove
  // nothing.
  app_.shell.hideWindow("main");
  auto reply = app_.call("main", "plugin:window|show", {{"label", "main"}});
  EXPECT_FALSE(reply.ok);
  // This wording is the capability set's own, passed on from CapabilityError. The page check,
  // which runs later, would say "is not available to pages".
  EXPECT_NE(reply.payload.find("plugin:window|show not allowed"), std::string::npos)
      << reply.payload;
  EXPECT_FALSE(app_.shell.window("main")->visible);
}

TEST_F(BridgeTest, MessagesFromAnotherOriginAreIgnored) {
  openWindow("client-1");
  const NativeState before = nativeState(app_);
  // The bodies are well formed and one uses the interface prefix, so the origin flag is what
  // refuses them. That check comes before parsing, which is why the reply is the same for each
  // body.
  for (const std::string body :
       {R"({"cmd":"plugin:window|set_focus","args":{"label":"main"}})",
        R"({"cmd":"plugin:shell|open","args":{"path":"https://example.com/"}})",
        R"({"cmd":"plugin:notification|notify","args":{"title":"x"}})",
        R"({"cmd":"interface|connect","args":{"path":"/"}})"}) {
    auto reply = app_.send("main", body, /*fromAppOrigin=*/false);
    EXPECT_FALSE(reply.ok) << body;
    EXPECT_EQ(reply.payload, "no native bridge for this page");
  }
  EXPECT_EQ(nativeState(app_), before);
}

TEST_F(BridgeTest, BadMessagesGetAnErrorAndChangeNothing) {
  openWindow("settings-popup");  // a window no capability covers
  openWindow("client-1");
  // Focus is what set_focus would change, so it is compared after each case.
  const auto before = app_.shell.focusedWindow();
  struct Case {
    const char* label;
    const char* body;
  };
  // The cases stop at different points in Bridge::handle. The first three fail the shape check,
  // and the one without "args" fails just after it. "settings-popup" is open but unknown to the
  // capability set, while "gone" is not open at all; both are refused before their body is parsed.
  const Case cases[] = {
      {"main", "not json"},
      {"main", "[1,2,3]"},
      {"main", R"({"args":{"label":"main"}})"},
      {"main", R"({"cmd":"plugin:nowhere|nothing","args":{}})"},
      {"main", R"({"cmd":"plugin:window|set_focus"})"},
      {"main", R"({"cmd":"plugin:window|set_focus","args":{}})"},
      {"main", R"({"cmd":"plugin:window|set_focus","args":{"label":7}})"},
      {"settings-popup", R"({"cmd":"plugin:window|set_focus","args":{"label":"main"}})"},
      {"gone", R"({"cmd":"plugin:window|set_focus","args":{"label":"main"}})"},
  };
  for (const auto& c : cases) {
    auto reply = app_.send(c.label, c.body);
    EXPECT_TRUE(reply.settled) << c.body;
    EXPECT_FALSE(reply.ok) << c.label << " " << c.body;
    EXPECT_FALSE(reply.payload.empty());
    EXPECT_EQ(app_.shell.focusedWindow(), before) << c.body;
  }
}

TEST_F(BridgeTest, OpenerOpensOnlyAddressesInItsScope) {
  // The rows come in telling pairs. Plain http is accepted for the bare host but not with a deeper
  // path, and one application scheme is accepted while the one matching this application's
  // identifier is refused.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/guide/page", true},
      {"mailto:coach@example.com", true},
      {"tel:5551234", true},
      {"com.brindlework.tervala.nimbel.desktop://clients/42", true},
      {"http://example.com", true},
      {"http://example.com/deeper/path", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"smb://server/share", false},
      {"com.brindlework.tervala.kovra.desktop://auth/callback", false},
  };
  for (const auto& [url, allowed] : cases) {
    const std::size_t openedBefore = app_.shell.openedUris().size();
    auto reply = app_.call("main", "plugin:opener|open_url", {{"url", url}});
    EXPECT_EQ(reply.ok, allowed) << url << ": " << reply.payload;
    // An accepted address must be opened exactly once, and a refused one must leave the list as it
    // was.
    EXPECT_EQ(app_.shell.openedUris().size(), openedBefore + (allowed ? 1 : 0)) << url;
  }
}

TEST_F(BridgeTest, APlainHttpBackendMayOpenOnlyItsSignInPage) {
  const std::string backend(native::settings::kBackendUrl);
  // The backend address is fixed by the build's settings, and the case exists only when it is
  // plain http.
  if (!backend.starts_with("http://"))
    GTEST_SKIP() << "the backend of this build uses https";
  // The redirect address is percent-encoded, with %3A%2F%2F for "://", so it stays a single query
  // value.
  const std::string authorize =
      backend +
      "/auth/v1/authorize?provider=google&redirect_to=com.brindlework.tervala.kovra."
      "desktop%3A%2F%2Fauth%2Fcallback&code_challenge=abc&code_challenge_method=s256";
  EXPECT_TRUE(app_.call("main", "plugin:opener|open_url", {{"url", authorize}}).ok);
  EXPECT_FALSE(
      app_.call("main", "plugin:opener|open_url", {{"url", backend + "/rest/v1/profiles"}}).ok);
  // The path is the sign-in page's, but the query holds "/../", which is enough for a refusal.
  EXPECT_FALSE(
      app_.call("main", "plugin:opener|open_url", {{"url", backend + "/auth/v1/authorize?x=/../"}})
          .ok);
}

TEST_F(BridgeTest, ShellOpenRefusesAnythingButWebMailAndPhoneAddresses) {
  EXPECT_TRUE(app_.call("main", "plugin:shell|open", {{"path", "https://example.com/terms"}}).ok);
  EXPECT_FALSE(app_.call("main", "plugin:shell|open", {{"path", "/usr/bin/xterm"}}).ok);
  EXPECT_FALSE(app_.call("main", "plugin:shell|open", {{"path", "file:///home"}}).ok);
  // Comparing the whole list also shows that neither refused path reached the desktop.
  EXPECT_EQ(app_.shell.openedUris(), std::vector<std::string>{"https://example.com/terms"});
}

TEST_F(BridgeTest, FirstLoadOfTheDatabaseAppliesTheMigrations) {
  EXPECT_EQ(async::blockOn(core_.load("sqlite:vantelo.db")), "sqlite:vantelo.db");
  EXPECT_TRUE(std::filesystem::exists(app_.configDirectory() / "vantelo.db"));

  // Read through the core, because pages are refused the sql commands.
  const sql::SqlRows rows = async::blockOn(
      core_.select("sqlite:vantelo.db",
                   "SELECT version, description FROM _kovra_migrations ORDER BY version", {}));
  // Ordered by version, so row 0 is the first migration and row 7 is version 8.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(*rows[0].find("description"), sql::SqlValue(std::string("create_vantelo_db")));
  EXPECT_EQ(*rows[7].find("version"), sql::SqlValue(std::int64_t{8}));
  // Columns come in result-column order.
  EXPECT_EQ(rows[0].columnName(0), "version");
}

TEST_F(BridgeTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  async::blockOn(core_.load("sqlite:vantelo.db"));
  async::blockOn(core_.execute("sqlite:vantelo.db",
                               "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)", {}));
  const sql::ExecuteResult inserted = async::blockOn(core_.execute(
      "sqlite:vantelo.db", "INSERT INTO notes (body) VALUES (?)", {std::string("squat day")}));
  EXPECT_EQ(inserted.rowsAffected, 1);
  // The table is new and id is its INTEGER PRIMARY KEY, so SQLite numbers the first row 1.
  EXPECT_EQ(inserted.lastInsertId, 1);
}

TEST_F(BridgeTest, WithoutAnUpdateFeedTheUpdaterFindsNothingAndInstallsNothing) {
  // Finding no update is an ordinary empty answer, whereas trying to install one throws.
  EXPECT_FALSE(async::blockOn(core_.checkForUpdate()));
  std::function<void(const updater::DownloadEvent&)> ignore = [](const updater::DownloadEvent&) {};
  EXPECT_THROW(async::blockOn(core_.downloadAndInstall(1, ignore)), BridgeError);
}

TEST_F(BridgeTest, CreatesWindowsOnApplicationPagesOnly) {
  const services::NewWindowRequest request{.label = "client-42",
                                           .url = "/clients/42",
                                           .title = "Client Detail",
                                           .width = 1100,
                                           .height = 800,
                                           .resizable = true,
                                           .center = true};
  core_.createWebviewWindow(request);
  const auto* window = app_.shell.window("client-42");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->options.path, "/clients/42");
  EXPECT_EQ(window->options.width, 1100);
  EXPECT_TRUE(window->options.center);

  // The label is now taken, so repeating the same request throws.
  EXPECT_THROW(core_.createWebviewWindow(request), BridgeError);
  services::NewWindowRequest external = request;
  // A fresh label rules out the duplicate error, which leaves the address as the reason for the
  // refusal. The check on "client-43" then makes sure that no window was left behind by the failed
  // call.
  external.label = "client-43";
  external.url = "https://example.com/";
  EXPECT_THROW(core_.createWebviewWindow(external), BridgeError);
  EXPECT_FALSE(app_.shell.hasWindow("client-43"));

  // Asking through the new window's own facade also shows that its label is covered by the
  // capability set.
  EXPECT_EQ(NativeFacade(*app_.app, "client-42").getAllWindows(),
            (std::vector<std::string>{"main", "client-42"}));
}

TEST_F(BridgeTest, DeepLinksReachTheCoreAndNoPage) {
  std::vector<Json> heard;
  core_.listen(std::string(services::kDeepLinkEvent),
               [&](const Json& payload) { heard.push_back(payload); });
  // The page tries to subscribe before the event is sent, so the empty message list at the end
  // covers a page that did ask.
  EXPECT_FALSE(app_.call("main", "plugin:event|listen",
                         {{"event", services::kDeepLinkEvent}, {"handler", 3}})
                   .ok);
  const Json addresses =
      Json::array({"com.brindlework.tervala.kovra.desktop://auth/callback?code=1"});
  app_.app->events().emit(std::string(services::kDeepLinkEvent), addresses);
  // Read straight after emit with nothing run in between, so listeners must be called before emit
  // returns. The core gets the array unchanged, and only once.
  EXPECT_EQ(heard, std::vector<Json>{addresses});
  EXPECT_TRUE(app_.shell.window("main")->postedMessages.empty());
}

TEST_F(BridgeTest, APageListenerReceivesTheEventsItSubscribedTo) {
  auto listened =
      app_.call("main", "plugin:event|listen", {{"event", "page://reminder"}, {"handler", 3}});
  ASSERT_TRUE(listened.ok) << listened.payload;
  app_.app->events().emit("page://reminder", Json{{"due", "today"}});
  const auto& posted = app_.shell.window("main")->postedMessages;
  ASSERT_EQ(posted.size(), 1u);
  // The message is JSON text carrying the handler number from the page's own listen call, here 3,
  // by which the page can tell its subscriptions apart.
  const Json event = Json::parse(posted.back());
  EXPECT_EQ(event["type"], "event");
  EXPECT_EQ(event["handler"], 3);
  EXPECT_EQ(event["payload"]["due"], "today");
}

TEST_F(BridgeTest, SetThemeAppliesToTheCallingWindowAndSystemFollowsTheSystem) {
  openWindow("client-1");
  NativeFacade client(*app_.app, "client-1");
  client.setTheme(platform::WindowTheme::Dark);
  EXPECT_EQ(app_.shell.window("client-1")->theme, platform::WindowTheme::Dark);
  EXPECT_EQ(app_.shell.window("main")->theme, platform::WindowTheme::System);
  // System is a setting like the others, so choosing it takes back the earlier Dark.
  client.setTheme(platform::WindowTheme::System);
  EXPECT_EQ(app_.shell.window("client-1")->theme, platform::WindowTheme::System);
  // An unknown theme name is an error and does not fall back to System.
  EXPECT_THROW(services::parseTheme("sepia"), BridgeError);
}

TEST_F(BridgeTest, NotificationsAreShownAndTheirFailuresReported) {
  ASSERT_TRUE(app_.call("main", "plugin:notification|notify",
                        {{"title", "Workout finished"}, {"body", "Ann finished day 2"}})
                  .ok);
  ASSERT_EQ(app_.shell.notifications().size(), 1u);
  EXPECT_EQ(app_.shell.notifications()[0].second, "Ann finished day 2");
  // From here on desktop calls fail. The page sees that as a rejected reply and the core as a
  // BridgeError.
  app_.shell.failDesktopCalls(true);
  EXPECT_FALSE(app_.call("main", "plugin:notification|notify", {{"title", "x"}}).ok);
  EXPECT_THROW(core_.notify("x", "y"), BridgeError);
}

TEST_F(BridgeTest, DialogsAnswerWhatTheUserChose) {
  // One call sets both kinds of answer: the boolean for message dialogs and the paths for file
  // dialogs.
  app_.shell.answerDialogsWith(true, std::vector<std::string>{"/home/coach/ann.xlsx"});
  platform::MessageDialogOptions question;
  question.message = "Delete?";
  EXPECT_TRUE(async::blockOn(core_.message(question)));
  platform::FileDialogOptions saving;
  saving.defaultPath = "ann.xlsx";
  EXPECT_EQ(async::blockOn(core_.save(saving)), "/home/coach/ann.xlsx");
  // No paths stands for a cancelled file dialog, which comes back as an empty optional and not as
  // an exception.
  app_.shell.answerDialogsWith(false, std::nullopt);
  EXPECT_EQ(async::blockOn(core_.open(platform::FileDialogOptions())), std::nullopt);
}

// restartProblem returns a value when something stands in the way of a restart and nothing when it
// can go ahead.
TEST(RestartProblem, OnlyAStartThatCanRunGoesAhead) {
  kovra::testing::TempDirectory dir;
  const auto script = dir.path() / "kovra";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // checked. It is created without execute permission.
  std::ofstream(script) << "#!/bin/sh\n";
  const std::vector<std::string> arguments{script.string()};
  EXPECT_TRUE(services::restartProblem(script.string(), arguments).has_value()) << "not executable";
  // Adds the owner's execute bit and keeps the others. The same call now passes, so the missing
  // bit was the only obstacle.
  std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(services::restartProblem(script.string(), arguments), std::nullopt);
  EXPECT_TRUE(services::restartProblem(script.string(), {}).has_value()) << "no arguments";
  EXPECT_TRUE(services::restartProblem((dir.path() / "gone").string(), arguments).has_value());
  // A folder usually has execute bits too, so looking at permissions alone would let it through.
  EXPECT_TRUE(services::restartProblem(dir.path().string(), arguments).has_value()) << "a folder";
}

TEST_F(BridgeTest, RestartEndsTheLoopAndAsksForANewStart) {
  // The refused call comes first, so that the unset quit status below shows it stopped nothing.
  EXPECT_THROW(NativeFacade(*app_.app, "settings").restart(), config::CapabilityError);
  EXPECT_FALSE(app_.shell.quitStatus().has_value());
  core_.restart();
  // The status is 0, as for an ordinary exit; the separate flag is what asks for a new start.
  EXPECT_EQ(app_.shell.quitStatus(), 0);
  EXPECT_TRUE(app_.app->service<services::ProcessService>()->restartRequested());
}

}  // namespace
}  // namespace kovra::native::bridge
