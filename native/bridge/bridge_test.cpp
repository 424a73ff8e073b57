#include "native/bridge/bridge.h"

#include <gtest/gtest.h>

#include "kovra_settings.h"
#include "native/services/event/event_hub.h"
#include "native/services/process/process_service.h"
#include "native/services/updater/updater_service.h"
#include "native/shell/headless_app_test_fixture.h"

namespace kovra::native::bridge {
namespace {

using testing::HeadlessApp;

class BridgeTest : public ::testing::Test {
 protected:
  void openWindow(const std::string& label) { app_.openWindow(label, "/"); }
  HeadlessApp app_;
};

TEST_F(BridgeTest, SetFocusWorksFromEveryWindowKind) {
  openWindow("routine-1");
  openWindow("client-1");
  for (const std::string caller : {"main", "routine-1", "client-1"}) {
    for (const std::string target : {"main", "routine-1", "client-1"}) {
      auto reply = app_.call(caller, "plugin:window|set_focus", {{"label", target}});
      EXPECT_TRUE(reply.ok) << caller << " -> " << target << ": " << reply.payload;
      EXPECT_EQ(app_.shell.focusedWindow(), target);
    }
  }
}

TEST_F(BridgeTest, WindowShowIsRefusedAndChangesNothing) {
  app_.shell.hideWindow("main");
  auto reply = app_.call("main", "plugin:window|show", {{"label", "main"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.payload.find("plugin:window|show not allowed"), std::string::npos)
      << reply.payload;
  EXPECT_FALSE(app_.shell.window("main")->visible);
}

TEST_F(BridgeTest, MessagesFromAnotherOriginAreIgnored) {
  openWindow("client-1");
  const auto before = app_.shell.focusedWindow();
  auto reply = app_.send("main", R"({"cmd":"plugin:window|set_focus","args":{"label":"main"}})",
                         /*fromAppOrigin=*/false);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(app_.shell.focusedWindow(), before);
  EXPECT_TRUE(app_.shell.openedUris().empty());
}

TEST_F(BridgeTest, BadMessagesGetAnErrorAndChangeNothing) {
  openWindow("settings-popup");  // a window no capability covers
  openWindow("client-1");
  const auto before = app_.shell.focusedWindow();
  struct Case {
    const char* label;
    const char* body;
  };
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
    EXPECT_EQ(app_.shell.openedUris().size(), openedBefore + (allowed ? 1 : 0)) << url;
  }
}

TEST_F(BridgeTest, APlainHttpBackendMayOpenOnlyItsSignInPage) {
  const std::string backend(native::settings::kBackendUrl);
  if (!backend.starts_with("http://"))
    GTEST_SKIP() << "the backend of this build uses https";
  const std::string authorize =
      backend +
      "/auth/v1/authorize?provider=google&redirect_to=com.brindlework.tervala.kovra."
      "desktop%3A%2F%2Fauth%2Fcallback&code_challenge=abc&code_challenge_method=s256";
  EXPECT_TRUE(app_.call("main", "plugin:opener|open_url", {{"url", authorize}}).ok);
  EXPECT_FALSE(
      app_.call("main", "plugin:opener|open_url", {{"url", backend + "/rest/v1/profiles"}}).ok);
  EXPECT_FALSE(
      app_.call("main", "plugin:opener|open_url", {{"url", backend + "/auth/v1/authorize?x=/../"}})
          .ok);
}

TEST_F(BridgeTest, ShellOpenRefusesAnythingButWebMailAndPhoneAddresses) {
  EXPECT_TRUE(app_.call("main", "plugin:shell|open", {{"path", "https://example.com/terms"}}).ok);
  EXPECT_FALSE(app_.call("main", "plugin:shell|open", {{"path", "/usr/bin/xterm"}}).ok);
  EXPECT_FALSE(app_.call("main", "plugin:shell|open", {{"path", "file:///home"}}).ok);
  EXPECT_EQ(app_.shell.openedUris(), std::vector<std::string>{"https://example.com/terms"});
}

TEST_F(BridgeTest, FirstLoadOfTheDatabaseAppliesTheMigrations) {
  auto loaded = app_.call("main", "plugin:sql|load", {{"db", "sqlite:vantelo.db"}});
  ASSERT_TRUE(loaded.ok) << loaded.payload;
  EXPECT_EQ(loaded.payload, R"("sqlite:vantelo.db")");
  EXPECT_TRUE(std::filesystem::exists(app_.configDirectory() / "vantelo.db"));

  auto versions =
      app_.call("main", "plugin:sql|select",
                {{"db", "sqlite:vantelo.db"},
                 {"query", "SELECT version, description FROM _kovra_migrations ORDER BY version"},
                 {"values", Json::array()}});
  ASSERT_TRUE(versions.ok) << versions.payload;
  const Json rows = Json::parse(versions.payload);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0]["description"], "create_vantelo_db");
  EXPECT_EQ(rows[5]["version"], 6);
  // Keys come in result-column order.
  EXPECT_EQ(rows[0].begin().key(), "version");
}

TEST_F(BridgeTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  ASSERT_TRUE(app_.call("main", "plugin:sql|load", {{"db", "sqlite:vantelo.db"}}).ok);
  ASSERT_TRUE(app_.call("main", "plugin:sql|execute",
                        {{"db", "sqlite:vantelo.db"},
                         {"query", "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"},
                         {"values", Json::array()}})
                  .ok);
  auto inserted = app_.call("main", "plugin:sql|execute",
                            {{"db", "sqlite:vantelo.db"},
                             {"query", "INSERT INTO notes (body) VALUES (?)"},
                             {"values", Json::array({"squat day"})}});
  ASSERT_TRUE(inserted.ok) << inserted.payload;
  EXPECT_EQ(Json::parse(inserted.payload), Json::array({1, 1}));
}

TEST_F(BridgeTest, UpdaterCommandsSayTheyAreNotAvailable) {
  for (const char* command : {"plugin:updater|check", "plugin:updater|download_and_install"}) {
    auto reply = app_.call("main", command);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, services::kUpdaterUnavailable);
  }
}

TEST_F(BridgeTest, CreatesWindowsOnApplicationPagesOnly) {
  const Json request = {{"label", "client-42"}, {"url", "/clients/42"}, {"title", "Client Detail"},
                        {"width", 1100},        {"height", 800},        {"resizable", true},
                        {"center", true}};
  ASSERT_TRUE(app_.call("main", "plugin:webview|create_webview_window", request).ok);
  const auto* window = app_.shell.window("client-42");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->options.path, "/clients/42");
  EXPECT_EQ(window->options.width, 1100);
  EXPECT_TRUE(window->options.center);

  EXPECT_FALSE(app_.call("main", "plugin:webview|create_webview_window", request).ok);
  Json external = request;
  external["label"] = "client-43";
  external["url"] = "https://example.com/";
  EXPECT_FALSE(app_.call("main", "plugin:webview|create_webview_window", external).ok);
  EXPECT_FALSE(app_.shell.hasWindow("client-43"));

  auto labels = app_.call("client-42", "plugin:window|get_all_windows");
  EXPECT_EQ(Json::parse(labels.payload), Json::array({"main", "client-42"}));
}

TEST_F(BridgeTest, ListenersReceiveDeepLinksAsEvents) {
  auto listened =
      app_.call("main", "plugin:event|listen", {{"event", "deep-link://new-url"}, {"handler", 3}});
  ASSERT_TRUE(listened.ok) << listened.payload;
  app_.app->events().emit(
      "deep-link://new-url",
      Json::array({"com.brindlework.tervala.kovra.desktop://auth/callback?code=1"}));
  const auto& posted = app_.shell.window("main")->postedMessages;
  ASSERT_FALSE(posted.empty());
  const Json event = Json::parse(posted.back());
  EXPECT_EQ(event["type"], "event");
  EXPECT_EQ(event["handler"], 3);
  EXPECT_EQ(event["payload"][0], "com.brindlework.tervala.kovra.desktop://auth/callback?code=1");
}

TEST_F(BridgeTest, SetThemeAppliesToTheCallingWindowAndNullFollowsTheSystem) {
  openWindow("client-1");
  ASSERT_TRUE(app_.call("client-1", "plugin:window|set_theme", {{"theme", "dark"}}).ok);
  EXPECT_EQ(app_.shell.window("client-1")->theme, platform::WindowTheme::Dark);
  EXPECT_EQ(app_.shell.window("main")->theme, platform::WindowTheme::System);
  ASSERT_TRUE(app_.call("client-1", "plugin:window|set_theme", {{"theme", nullptr}}).ok);
  EXPECT_EQ(app_.shell.window("client-1")->theme, platform::WindowTheme::System);
  EXPECT_FALSE(app_.call("client-1", "plugin:window|set_theme", {{"theme", "sepia"}}).ok);
}

TEST_F(BridgeTest, NotificationsAreShownAndTheirFailuresReported) {
  EXPECT_EQ(app_.call("main", "plugin:notification|is_permission_granted").payload, "true");
  EXPECT_EQ(app_.call("main", "plugin:notification|request_permission").payload, R"("granted")");
  ASSERT_TRUE(app_.call("main", "plugin:notification|notify",
                        {{"title", "Workout finished"}, {"body", "Ann finished day 2"}})
                  .ok);
  ASSERT_EQ(app_.shell.notifications().size(), 1u);
  EXPECT_EQ(app_.shell.notifications()[0].second, "Ann finished day 2");
  app_.shell.failDesktopCalls(true);
  EXPECT_FALSE(app_.call("main", "plugin:notification|notify", {{"title", "x"}}).ok);
}

TEST_F(BridgeTest, DialogsAnswerWhatTheUserChose) {
  app_.shell.answerDialogsWith(true, std::vector<std::string>{"/home/coach/ann.xlsx"});
  EXPECT_EQ(app_.call("main", "plugin:dialog|message", {{"message", "Delete?"}}).payload, "true");
  EXPECT_EQ(app_.call("main", "plugin:dialog|save", {{"defaultPath", "ann.xlsx"}}).payload,
            R"("/home/coach/ann.xlsx")");
  app_.shell.answerDialogsWith(false, std::nullopt);
  EXPECT_EQ(app_.call("main", "plugin:dialog|open").payload, "null");
}

TEST_F(BridgeTest, RestartEndsTheLoopAndAsksForANewStart) {
  EXPECT_FALSE(app_.call("client-9", "plugin:process|restart").ok);  // no such window
  EXPECT_FALSE(app_.shell.quitStatus().has_value());
  ASSERT_TRUE(app_.call("main", "plugin:process|restart").ok);
  EXPECT_EQ(app_.shell.quitStatus(), 0);
  EXPECT_TRUE(app_.app->service<services::ProcessService>()->restartRequested());
}

TEST_F(BridgeTest, IdentifierIsTheBundleIdentifier) {
  auto reply = app_.call("routine-x", "plugin:app|identifier");
  EXPECT_FALSE(reply.ok);  // no such window
  reply = app_.call("main", "plugin:app|identifier");
  EXPECT_EQ(reply.payload, R"("com.brindlework.tervala.kovra.desktop")");
}

}  // namespace
}  // namespace kovra::native::bridge
