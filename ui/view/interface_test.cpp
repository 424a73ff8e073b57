/*
 * Drives interfaces through a headless app: commands go in as a page would send them, and the
 * answers are read back from the window's posted messages. Renders are queued, so a test has to
 * run the clock, mostly through settle(), before it looks at patches or the tree. CounterView
 * supplies two regions, the root and the row list, whose changes can be told apart. The last test
 * uses RouteView with an app and registry of its own.
 */
#include "ui/view/interface.h"

#include <gtest/gtest.h>

#include "base/async/block_on.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/view/interface_registry.h"
#include "ui/view/route_view.h"

namespace kovra::ui {
namespace {

using native::bridge::Json;

// A counter with one region per row, to watch what crosses the bridge.
class CounterView final : public View {
 public:
  explicit CounterView(Interface& window) : window_(window) {}
  Node render() override {
    Node rows = h("ul", {{"id", "rows"}});
    for (int i = 0; i < rowCount; ++i)
      rows.append(h("li", {{"id", "row-" + std::to_string(i)}, {"tabindex", "-1"}},
                    {text("row " + std::to_string(i))}));
    // A region of its own, so a new row leaves the root's HTML unchanged and a new count leaves
    // the rows unchanged.
    rows.asRegion();
    return h("main", {},
             {h("button", {{"id", "more"}, {"data-on-click", "add"}},
                {text("count " + std::to_string(count))}),
              rows});
  }
  void handleEvent(const UiEvent& event) override {
    if (event.action == "add")
      count += event.args.value("by", 1);
    if (event.action == "addRow")
      ++rowCount;
    if (event.action == "addRowAndFocusIt") {
      ++rowCount;
      // Asked for before the row has been drawn. Ids count from zero, so with rowCount now 2 the
      // new row is "row-1".
      window_.focus("row-" + std::to_string(rowCount - 1));
    }
    lastEvent = event;
  }
  int count = 0;
  int rowCount = 1;
  UiEvent lastEvent;
  Interface& window_;
};

class InterfaceTest : public ::testing::Test {
 protected:
  InterfaceTest()
      : registry_(*app_.app, [this](Interface& window) {
          auto view = std::make_unique<CounterView>(window);
          // A borrowed pointer: the interface owns the view, so the entry dangles once that window
          // closes or connects again.
          views_[window.windowLabel()] = view.get();
          return view;
        }) {}

  native::platform::HeadlessWindowShell::ReplyRecord page(const std::string& command,
                                                          const Json& args = Json::object()) {
    // Speaks as the window "main"; a test that needs another window calls app_ directly.
    return app_.call("main", command, args);
  }
  void settle() {
    // Several passes, so that work posted while one pass runs is picked up by a later one.
    for (int i = 0; i < 5; ++i)
      app_.clock.runReady();
  }
  // Collects the patches since the window opened, not since the last call, so the expected totals
  // grow through a test.
  std::vector<Json> patches() {
    std::vector<Json> found;
    for (const auto& text : app_.shell.window("main")->postedMessages) {
      Json message = Json::parse(text);
      if (message["type"] == "patch")
        found.push_back(message);
    }
    return found;
  }

  // Declared before the registry, so it is destroyed after it and is still there when the registry
  // unregisters.
  native::testing::HeadlessApp app_;
  InterfaceRegistry registry_;
  std::map<std::string, CounterView*> views_;
};

TEST_F(InterfaceTest, AFocusOnAnElementTheSameChangeAddsReachesThePageAfterItsPatch) {
  ASSERT_TRUE(page("interface|connect", {{"path", "/"}}).ok);
  settle();
  ASSERT_TRUE(page("interface|event", {{"action", "addRowAndFocusIt"}}).ok);
  settle();
  std::vector<std::string> types;
  for (const auto& text : app_.shell.window("main")->postedMessages) {
    const Json message = Json::parse(text);
    types.push_back(message["type"].get<std::string>());
    if (message["type"] == "focus") {
      // The view starts with "row-0" alone, so the added row is "row-1".
      EXPECT_EQ(message["id"], "row-1");
    }
  }
  ASSERT_GE(types.size(), 2u);
  // Only the last two messages matter here; the first render has already posted a patch of its
  // own.
  EXPECT_EQ(types[types.size() - 2], "patch");
  EXPECT_EQ(types.back(), "focus");
}

TEST_F(InterfaceTest, TheInterfaceComesWithItsPageAndRendersEverythingFirst) {
  // Opening a window is not enough: the interface exists only after the connect command.
  EXPECT_EQ(registry_.find("main"), nullptr);
  ASSERT_TRUE(page("interface|connect", {{"path", "/clients"}}).ok);
  settle();
  ASSERT_NE(registry_.find("main"), nullptr);
  EXPECT_EQ(registry_.find("main")->route(), "/clients");
  const auto sent = patches();
  ASSERT_EQ(sent.size(), 1u);
  // The first render has nothing to compare with, so both regions are sent, the outer one first.
  ASSERT_EQ(sent[0]["regions"].size(), 2u);
  EXPECT_EQ(sent[0]["regions"][0]["id"], "kovra-root");
  EXPECT_EQ(sent[0]["regions"][1]["id"], "rows");
}

TEST_F(InterfaceTest, EventsBeforeConnectingAreRefused) {
  // The registry finds no interface for the label and throws, which reaches the page as a failed
  // reply.
  EXPECT_FALSE(page("interface|event", {{"action", "add"}}).ok);
}

TEST_F(InterfaceTest, ManyChangesInOneTurnGiveOneRenderWithOnlyTheChangedRegion) {
  page("interface|connect");
  settle();
  Interface& window = *registry_.find("main");
  const std::size_t rendersBefore = window.renderCount();
  // Set on the view directly, without an event, so the three calls below are the only requests for
  // a render.
  views_["main"]->count = 5;
  window.invalidate();
  window.invalidate();
  window.invalidate();
  settle();
  EXPECT_EQ(window.renderCount(), rendersBefore + 1);
  const auto sent = patches();
  // One patch from connecting and one from the change. The second carries just the root, because
  // the count is drawn outside the row list.
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(sent[1]["regions"].size(), 1u);
  EXPECT_EQ(sent[1]["regions"][0]["id"], "kovra-root");
  EXPECT_NE(sent[1]["regions"][0]["html"].get<std::string>().find("count 5"), std::string::npos);
  window.invalidate();
  settle();
  EXPECT_EQ(patches().size(), 2u) << "an unchanged render sends nothing";
}

TEST_F(InterfaceTest, ForwardedEventsRunTheirHandlerAndRerender) {
  page("interface|connect");
  settle();
  // The count goes from 0 to 3 through "by". The null key checks that an event may leave that
  // field empty.
  auto reply = page("interface|event", {{"action", "add"},
                                        {"args", {{"by", 3}}},
                                        {"targetId", "more"},
                                        {"key", nullptr},
                                        {"modifiers", {{"ctrl", true}}}});
  ASSERT_TRUE(reply.ok) << reply.payload;
  settle();
  EXPECT_EQ(views_["main"]->count, 3);
  EXPECT_EQ(views_["main"]->lastEvent.targetId, "more");
  EXPECT_TRUE(views_["main"]->lastEvent.modifiers.ctrl);
  // Looks at the tree kept by the last render, which shows the handler's change was drawn and not
  // merely stored.
  const Node* button = registry_.find("main")->lastTree()->findById("more");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->textContent(), "count 3");

  page("interface|event", {{"action", "addRow"}});
  settle();
  const auto sent = patches();
  // The mirror case: a new row changes the list, while the root around it stays as it was sent.
  ASSERT_EQ(sent.back()["regions"].size(), 1u);
  EXPECT_EQ(sent.back()["regions"][0]["id"], "rows");
}

TEST_F(InterfaceTest, TheNavigationHookPushesAHistoryEntry) {
  page("interface|connect", {{"path", "/"}});
  settle();
  ASSERT_TRUE(page("interface|navigate", {{"path", "/clients"}, {"mode", "push"}}).ok);
  EXPECT_EQ(registry_.find("main")->route(), "/clients");
  // No settle() is needed, since the history message is sent during the call and the render that
  // would follow it is still queued.
  const Json last = Json::parse(app_.shell.window("main")->postedMessages.back());
  EXPECT_EQ(last, (Json{{"type", "history"}, {"mode", "push"}, {"path", "/clients"}}));
  // A pop reports an address the page has already reached, so the route follows it.
  ASSERT_TRUE(page("interface|navigate", {{"path", "/"}, {"mode", "pop"}}).ok);
  EXPECT_EQ(registry_.find("main")->route(), "/");
  // Has no leading slash, so the command throws and the reply is not ok, whereas navigate() called
  // directly would just return.
  EXPECT_FALSE(page("interface|navigate", {{"path", "https://example.com"}}).ok);
}

// An ok that was no boolean used to leave the copy waiting forever.
TEST_F(InterfaceTest, AClipboardCopyEndsWithThePagesResultWhateverItsShape) {
  page("interface|connect");
  settle();
  Interface& window = *registry_.find("main");
  struct Case {
    Json ok;
    bool copied;
  };
  // Only a real true counts as copied; a string or null settles the copy as false.
  const Case cases[] = {{true, true}, {false, false}, {"yes", false}, {nullptr, false}};
  for (const auto& c : cases) {
    async::Promise<bool> copied = async::share(window.copyToClipboard("Squat 5x5"));
    settle();
    const Json asked = Json::parse(app_.shell.window("main")->postedMessages.back());
    ASSERT_EQ(asked["type"], "clipboard");
    // The answer repeats the number from the request, which is how the waiting copy is found; each
    // round gets a new number.
    EXPECT_TRUE(page("interface|result", {{"request", asked["request"]}, {"ok", c.ok}}).ok);
    settle();
    ASSERT_TRUE(copied.settled()) << c.ok;
    EXPECT_EQ(copied.result(), c.copied) << c.ok;
  }
}

TEST_F(InterfaceTest, ClosingTheWindowDropsItsInterface) {
  page("interface|connect");
  app_.openWindow("client-1", "/");
  app_.call("client-1", "interface|connect", {{"path", "/clients/1"}});
  settle();
  // The shell's close must reach the registry by itself. The second window shows that only the
  // closed label is dropped.
  app_.shell.closeWindow("main");
  EXPECT_EQ(registry_.find("main"), nullptr);
  ASSERT_NE(registry_.find("client-1"), nullptr);
  EXPECT_EQ(registry_.find("client-1")->route(), "/clients/1");
}

TEST_F(InterfaceTest, ItsFacadeRunsTheCapabilityCheckForItsWindow) {
  page("interface|connect");
  settle();
  native::NativeFacade& native = registry_.find("main")->native();
  EXPECT_EQ(native.appIdentifier(), "com.brindlework.tervala.kovra.desktop");
  // Passes only if it does not throw. The outsider below names the same target and is refused, so
  // the check depends on the window the facade was made for, not on the one it acts on.
  native.setFocus("main");
  native::NativeFacade outsider(*app_.app, "settings");
  EXPECT_THROW(outsider.setFocus("main"), native::config::CapabilityError);
  EXPECT_THROW(outsider.checkForUpdate(), native::config::CapabilityError);
}

TEST_F(InterfaceTest, RowsCrossTheFacadeAsValues) {
  page("interface|connect");
  settle();
  native::NativeFacade& native = registry_.find("main")->native();
  // The database has to be loaded before it can be queried.
  async::blockOn(native.load("sqlite:vantelo.db"));
  const auto rows = async::blockOn(
      native.select("sqlite:vantelo.db", "SELECT count(*) AS applied FROM _kovra_migrations", {}));
  ASSERT_EQ(rows.size(), 1u);
  // std::get throws if the count arrives as any other type, such as text. The 8 is the number of
  // rows in the migrations table and has to follow it.
  EXPECT_EQ(std::get<std::int64_t>(rows[0].at(0)), 8);
}

TEST_F(InterfaceTest, PrintingSendsTheSheetSerialisedWithEveryTextEscaped) {
  page("interface|connect");
  settle();
  const std::string name = "Ann <img src=x onerror=alert(1)> & Bo";
  registry_.find("main")->print(
      h("article", {{"class", "print-sheet"}},
        {h("h1", {}, {text(name)}), h("a", {{"href", "javascript:alert(1)"}}, {text("site")})}));
  const auto& posted = app_.shell.window("main")->postedMessages;
  ASSERT_FALSE(posted.empty());
  const Json message = Json::parse(posted.back());
  EXPECT_EQ(message["type"], "print");
  // The angle brackets and the ampersand in the name become entities, so the tag stays text. The
  // javascript link loses its href altogether, leaving a bare element.
  EXPECT_EQ(message["html"],
            "<article class=\"print-sheet\"><h1>Ann &lt;img src=x onerror=alert(1)&gt; &amp; "
            "Bo</h1><a>site</a></article>");
}

TEST(RouteViewTest, ShowsTheRouteAndInstallsTheNavigationHook) {
  native::testing::HeadlessApp app;
  // Stored before connecting, so the view finds it when it is created; "light" leads to the theme
  // message with dark set to false.
  app.app->localStorage().setItem("vantelo-theme", "light");
  InterfaceRegistry registry(*app.app,
                             [](Interface& window) { return std::make_unique<RouteView>(window); });
  app.call("main", "interface|connect", {{"path", "/routines/new"}});
  app.clock.runReady();
  Interface* window = registry.find("main");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->navigationHookInstalled());
  EXPECT_EQ(window->lastTree()->findById("route-path")->textContent(), "/routines/new");
  const auto& posted = app.shell.window("main")->postedMessages;
  // Compared as raw text, so it also depends on the key order in which the message is built: type
  // first, then dark.
  EXPECT_NE(std::find(posted.begin(), posted.end(), R"({"type":"theme","dark":false})"),
            posted.end());
}

}  // namespace
}  // namespace kovra::ui
