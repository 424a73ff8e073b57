/*
 * Runs a whole ApplicationView inside a headless app against a scripted HTTP transport, and checks
 * what the window shows, sends and keeps. A test sets the session flag and the scripted answers
 * first, then connects: connecting makes the registry build the view, and the view is built from
 * those two settings. From there the test presses and types through a Screen over the window,
 * settles the loop, and compares the route, the rendered nodes, the recorded requests and the rows
 * of the local mirror. The second fixture builds on the first and adds a client and a routine for
 * the tests of the signed-in frame.
 */
#include "ui/app/application_view.h"

#include <gtest/gtest.h>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "base/async/worker_pool.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/session/native_session_platform.h"
#include "ui/session/session_test_support.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;

// Bounds settle(): the mirror's worker answers in real time.
constexpr std::chrono::seconds kSettleLimit{30};

// Swallows error reports, so that failures provoked by a test add no requests to the ones it
// counts.
class NoReports final : public backend::ErrorReportSender {
 public:
  // Completes at once with no suspension, so a report leaves no work behind for settle() to wait
  // on.
  async::Task<void> send(std::string, json) override { co_return; }
};

// The account as the auth service describes it. The id matches the one in profileRow() and the
// trainer_id of the inserted rows, which ties the session, the profile and the data to the same
// person.
json userJson() {
  return {{"id", "u-1"},
          {"email", "coach@example.com"},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"last_sign_in_at", "2024-06-01T00:00:00Z"}};
}

// One row of the profiles table for the account of userJson(). The role is what the tests vary,
// because it decides between the signed-in frame and the wrong-role screen; the name is a
// parameter so that a test can put markup in it.
json profileRow(const std::string& role, const std::string& fullName = "Coach Carter") {
  return {{"id", "u-1"},
          {"email", "coach@example.com"},
          {"full_name", fullName},
          {"role", role},
          {"avatar_url", nullptr},
          {"language", "en"},
          {"notification_prefs", json::object()},
          {"role_confirmed", true},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", "2024-01-02T00:00:00Z"}};
}

// Holds the app, the scripted backend and the latest view. Set signedIn_ and routes_ before
// connect(), since makeView() reads both while it builds the window.
class ApplicationViewTest : public ::testing::Test {
 protected:
  // The registry keeps a callback to this fixture instead of a finished view, so a test body can
  // still choose its settings after construction.
  ApplicationViewTest()
      : registry_(*app_.app, [this](Interface& window) { return makeView(window); }) {}

  // Builds the view with its services over the scripted transport. Each call overwrites http_ and
  // view_, so after a second connect() both refer to the newer window, and requests counted
  // earlier are no longer in view.
  std::unique_ptr<View> makeView(Interface& window) {
    auto transport = std::make_unique<FakeTransport>("http://backend");
    // Taken before the transport moves into the client below; the fixture only borrows it from
    // then on.
    http_ = transport.get();
    // Answers the sync engine's reads so that a signed-in window stays quiet.
    http_->on("GET", "/rest/v1/", FakeTransport::json(200, "[]"));
    // The same user as in the stored session, so a check of the session against the backend agrees
    // with it.
    http_->on("GET", "/auth/v1/user", FakeTransport::json(200, userJson().dump()));
    // Added after the general answers above, so a test scripts only what it cares about: one that
    // answers "/rest/v1/profiles" still gets an empty list for the other reads. The test for an
    // empty function matters, because calling an empty std::function throws.
    if (routes_)
      routes_(*http_);
    // The session lives in memory and starts empty; without signedIn_ the window therefore finds
    // nothing to restore and opens signed out.
    auto storage = std::make_unique<backend::MemorySessionStorage>();
    if (signedIn_) {
      // The expiry, read as Unix seconds, is the start of the year 2100 in UTC, which keeps the
      // stored session valid while the tests run.
      const json session = {{"access_token", "access"},
                            {"refresh_token", "refresh"},
                            {"token_type", "bearer"},
                            {"expires_at", 4102444800},
                            {"user", userJson()}};
      // Waits for the save to finish, because the storage moves into the client next and the
      // session has to be there when the view first looks for it.
      async::blockOn(storage->save(session.dump()));
    }
    auto client = std::make_unique<backend::BackendClient>(
        backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr,
        std::move(storage), backend::AuthOptions{true, false});
    auto services = std::make_unique<WindowServices>(window.native(), std::move(client), "en",
                                                     std::make_shared<NoReports>());
    // Provider sign-ins exchange their codes over the same scripted backend.
    session::SignInClientFactory signInClients = [this] {
      // Reads http_ when the factory is called, not when it is made, so the sign-in client works
      // over the transport that is current at that moment.
      return session::testing::signInClientOver(*http_);
    };
    // The browser wrapper goes around the real native platform and notes the opened addresses in
    // opened_, so a test can read where a provider sign-in would have sent the user.
    auto view = std::make_unique<ApplicationView>(
        window, std::move(services),
        std::make_unique<session::testing::BrowserStandIn>(
            std::make_unique<session::NativeSessionPlatform>(window.native()), opened_),
        std::move(signInClients));
    // Kept as a plain pointer before ownership passes to the caller; the fixture must not delete
    // it.
    view_ = view.get();
    return view;
  }

  // Runs the loop until no worker thread has anything left to hand back (the
  // check itself runs what is ready), or fails the test after a bound.
  void settle() {
    // A timeout is a fatal failure, but it returns only from settle(): the calling test goes on
    // with its next line.
    const bool idle = async::testing::runUntilSettled(app_.clock, kSettleLimit);
    ASSERT_TRUE(idle) << "the loop did not settle within " << kSettleLimit.count()
                      << " s: a worker job never handed its result back";
  }
  // Opens the window "main" at the given path over the same call a page would make, then settles,
  // so the session, the profile and any redirect are in place before the test looks. Calling it
  // again in one test builds a new view from the current settings.
  Interface& connect(const std::string& path) {
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", path}}).ok);
    settle();
    Interface* window = registry_.find("main");
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // Finds requests by a substring of the address, counted from the creation of the current
  // transport and not from the last call. A test that expects nothing new therefore compares with
  // the earlier total. The pointers lead into the transport's own records and are not copies.
  std::vector<const backend::HttpRequest*> requestsTo(const std::string& fragment) const {
    std::vector<const backend::HttpRequest*> found;
    for (const auto& request : http_->requests) {
      if (request.url.find(fragment) != std::string::npos)
        found.push_back(&request);
    }
    return found;
  }

  // Runs one statement on the window's mirror.
  void exec(const std::string& sql) {
    (void)async::blockOn(view_->services().database().execute(sql));
  }
  // Selects a constant for each row, so the size of the result is the row count. The name goes
  // into the statement as it is, so pass only a literal table name.
  std::size_t mirrorRows(const std::string& table) {
    return async::blockOn(view_->services().database().select("SELECT 1 FROM " + table)).size();
  }

  // Declared before the registry, which is built over this app and is destroyed before it.
  native::testing::HeadlessApp app_;
  // Extra answers for the next window; changing it after connect() has no effect on a window
  // already built.
  std::function<void(FakeTransport&)> routes_;
  // Whether the next window finds a stored session at start.
  bool signedIn_ = false;
  // What the sign-in opened in the "browser".
  std::vector<std::string> opened_;
  // Borrowed from the current window's client, and null until the first connect().
  FakeTransport* http_ = nullptr;
  // Borrowed as well, and null until the first connect(). Read it again after another connect()
  // instead of keeping a copy.
  ApplicationView* view_ = nullptr;
  // Last on purpose: it is destroyed first, while the app and the fields its callback uses still
  // exist.
  InterfaceRegistry registry_;
};

TEST_F(ApplicationViewTest, SignedOutEveryOtherPathLandsOnTheSignInScreen) {
  // A path that belongs to the signed-in side, so landing on the sign-in screen shows the redirect
  // at work.
  Interface& window = connect("/clients");
  EXPECT_EQ(window.route(), "/login");
  testing::Screen screen(window);
  EXPECT_NO_THROW(screen.getByRole("button", "Log In"));
  EXPECT_FALSE(window.navigationHookInstalled());
  screen.click(screen.getByRole("link", "Sign up"));
  settle();
  EXPECT_EQ(window.route(), "/register");
  EXPECT_NO_THROW(screen.getByRole("button", "Sign Up"));
}

TEST_F(ApplicationViewTest, SignedInTheSignInPathLandsOnTheDashboardWithTheTrainersName) {
  signedIn_ = true;
  routes_ = [](FakeTransport& http) {
    // The name holds a tag, quotes and a Hebrew letter, to show that it passes through JSON and
    // rendering unchanged.
    http.on(
        "GET", "/rest/v1/profiles",
        FakeTransport::json(200, profileRow("trainer", "<b>Coach</b> \"Carter\" \u05e9").dump()));
  };
  Interface& window = connect("/login");
  EXPECT_EQ(window.route(), "/");
  EXPECT_TRUE(window.navigationHookInstalled());
  testing::Screen screen(window);
  const Node& name = screen.getByTestId("trainer-name");
  EXPECT_EQ(name.textContent(), "<b>Coach</b> \"Carter\" \u05e9");
  // The text alone could match even if a tag had been built around part of it, so this also looks
  // for a real b element and expects none.
  EXPECT_EQ(name.find([](const Node& n) { return !n.isText() && n.tag() == "b"; }), nullptr);
}

TEST_F(ApplicationViewTest, AResetRequestAsksForTheTrimmedLowerCaseAddress) {
  routes_ = [](FakeTransport& http) {
    http.on("POST", "/auth/v1/recover", FakeTransport::json(200, "{}"));
  };
  Interface& window = connect("/login");
  testing::Screen screen(window);
  screen.fill(screen.getByLabel("Email"), " Mixed@Case.COM ");
  screen.click(screen.getByRole("button", "Forgot Password?"));
  settle();
  const auto sent = requestsTo("/auth/v1/recover");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(*sent[0]->body), (json{{"email", "mixed@case.com"}}));
  EXPECT_EQ(screen.getByRole("status").textContent(),
            "If an account exists for mixed@case.com, a reset link is on its way. Check your "
            "inbox.");

  screen.fill(screen.getByLabel("Email"), "   ");
  screen.click(screen.getByRole("button", "Forgot Password?"));
  settle();
  // Still the one request from the first press: an address of blanks trims to nothing and is
  // turned down before anything is sent.
  EXPECT_EQ(requestsTo("/auth/v1/recover").size(), 1u);
  EXPECT_NE(screen.getByRole("alert").textContent().find("Enter your email above"),
            std::string::npos);
}

TEST_F(ApplicationViewTest, RegistrationChecksNameAndPasswordLengthBeforeSendingAnything) {
  Interface& window = connect("/register");
  testing::Screen screen(window);
  screen.fill(screen.getByLabel("Full Name"), "   ");
  screen.fill(screen.getByLabel("Email"), "new@example.com");
  // Seven characters, one short of the minimum of eight.
  screen.fill(screen.getByLabel("Password"), "seven77");
  screen.submit(screen.getByRole("button", "Sign Up"));
  settle();
  // Name and password are both wrong here, yet only the name is reported: the name is checked
  // first, and the password message appears once the name is filled in.
  EXPECT_EQ(screen.getByRole("alert").textContent(), "Name is required");
  screen.fill(screen.getByLabel("Full Name"), "Nora Vale");
  screen.submit(screen.getByRole("button", "Sign Up"));
  settle();
  EXPECT_EQ(screen.getByRole("alert").textContent(), "Password must be at least 8 characters.");
  EXPECT_TRUE(requestsTo("/auth/v1/signup").empty());
}

TEST_F(ApplicationViewTest, SignInFailuresReachTheBannerOnlyThroughTheUserMessageFilter) {
  struct Case {
    int status;
    std::string body;
    std::string banner;
  };
  const std::vector<Case> cases = {
      {400, R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
       "Invalid login credentials"},
      {500, R"({"msg":"new row violates row-level security policy for table \"profiles\""})",
       "Something went wrong. Please try again."},
  };
  Interface& window = connect("/login");
  testing::Screen screen(window);
  for (const auto& c : cases) {
    // Scripts the same address anew for each round, so a single window goes through both failures
    // one after the other.
    http_->on("POST", "/auth/v1/token", FakeTransport::json(c.status, c.body));
    screen.fill(screen.getByLabel("Email"), "coach@example.com");
    screen.fill(screen.getByLabel("Password"), "secret-pw");
    screen.submit(screen.getByRole("button", "Log In"));
    settle();
    // The 400 answer has a message meant for the user and is shown as it is; the 500 answer names
    // a table and is replaced by the general text.
    EXPECT_EQ(screen.getByRole("alert").textContent(), c.banner) << c.body;
  }
  // The password went only to the sign-in call.
  for (const auto& request : http_->requests) {
    // Looks at requests other than the token call, and only at those with a body, since the body
    // is optional.
    if (request.body && request.url.find("/auth/v1/token") == std::string::npos) {
      EXPECT_EQ(request.body->find("secret-pw"), std::string::npos) << request.url;
    }
  }
}

TEST_F(ApplicationViewTest, AClientAccountSeesTheWrongRoleScreenAndAGymOwnerDoesNot) {
  signedIn_ = true;
  // Both rounds use the role "client". Only the gym membership differs, so the second round shows
  // that an owner passes the gate without being a trainer.
  for (const bool owner : {false, true}) {
    routes_ = [owner](FakeTransport& http) {
      http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("client").dump()));
      http.on("GET", "/rest/v1/gym_memberships",
              FakeTransport::json(200, owner ? R"([{"id":"g-1"}])" : "[]"));
    };
    Interface& window = connect("/");
    testing::Screen screen(window);
    const bool wrongRole = screen.queryByText("This app is for trainers") != nullptr;
    EXPECT_EQ(wrongRole, !owner) << (owner ? "owner" : "client");
    EXPECT_EQ(screen.queries().queryByTestId("trainer-name") != nullptr, owner);
    if (owner) {
      // Not a trainer, so no live listener; the inbox is still the account's own.
      ASSERT_NE(view_->layout(), nullptr);
      EXPECT_EQ(view_->layout()->notifications().inbox().state().ownerId, "u-1");
    }
  }
}

TEST_F(ApplicationViewTest, AProviderSignInFromTheSignInScreenStaysSignedInWhenTheFrameLeavesIt) {
  routes_ = [](FakeTransport& http) {
    // The exchange of the returned code for a session; the window starts signed out, so this
    // answer is the only source of its session.
    http.on("POST", "/auth/v1/token?grant_type=pkce",
            FakeTransport::json(200, session::testing::sessionAnswer(userJson())));
    http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("trainer").dump()));
  };
  Interface& window = connect("/login");
  testing::Screen screen(window);
  screen.click(screen.getByRole("button", "Continue with Google"));
  settle();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_NE(opened_[0].find("/auth/v1/authorize?provider=google"), std::string::npos);

  // The browser comes back; the new session makes the frame leave "/login".
  app_.app->service<native::services::DeepLinkService>()->receive(
      session::testing::redirectAddress() + "?code=from-the-browser");
  settle();
  EXPECT_EQ(window.route(), "/");
  EXPECT_TRUE(view_->auth().isAuthenticated());
  // The sign-in screen goes away as soon as the session arrives, and taking it down must not end
  // the session it has just started.
  EXPECT_TRUE(requestsTo("/auth/v1/logout").empty());
  // The view's store and the backend client each hold the signed-in state, so both are checked.
  ASSERT_TRUE(view_->services().backend().auth().currentSession());
  EXPECT_EQ(screen.getByTestId("trainer-name").textContent(), "Coach Carter");
  EXPECT_EQ(screen.queryByRole("alert"), nullptr);
}

TEST_F(ApplicationViewTest, LogOutWithAChangeTheServerRefusedAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    std::string role;
    std::string where;
  };
  // The layout's "Log Out" and the wrong-role screen's go the same way.
  const std::vector<Case> cases = {{"trainer", "layout"}, {"client", "wrong-role screen"}};
  signedIn_ = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Copies the role into the function, which outlives this round's use of the case and runs only
    // when the view is built.
    routes_ = [role = c.role](FakeTransport& http) {
      http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow(role).dump()));
      http.on("GET", "/rest/v1/gym_memberships", FakeTransport::json(200, "[]"));
      // Refuses uploads, so the final sync at sign-out cannot deliver the routine inserted below
      // and the question has to appear.
      http.on("POST", "/rest/v1/", FakeTransport::json(503, R"({"message":"unavailable"})"));
      http.on("POST", "/auth/v1/logout", FakeTransport::json(503, R"({"message":"unavailable"})"));
    };
    Interface& window = connect("/");
    // The last column marks the row as not yet delivered. It is written after connect(), because
    // the mirror belongs to the view built there.
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES ('r-1', 'u-1', 'Push day', 1700000000, 1700000000, 1)");
    testing::Screen screen(window);
    ASSERT_EQ(screen.queryByText("This app is for trainers") != nullptr, c.role != "trainer");

    screen.click(screen.getByRole("button", "Log Out"));
    settle();
    const Node& question = screen.getByRole("dialog", "Some changes haven't reached the server");
    EXPECT_NE(question.textContent().find("1 change on this device hasn't reached the server."),
              std::string::npos);
    screen.click(screen.getByRole("button", "Stay signed in"));
    settle();
    EXPECT_EQ(screen.queryByRole("dialog"), nullptr);
    EXPECT_TRUE(view_->auth().isAuthenticated());
    EXPECT_EQ(window.route(), "/");
    // Signing out involves a final sync, so staying has to leave the engine running; otherwise
    // later changes would wait with nothing to send them.
    EXPECT_TRUE(view_->services().sync().engine().getState().isRunning);
    EXPECT_EQ(mirrorRows("routines"), 1u);
    // The backend must not hear of the sign-out before the question is answered, or "Stay signed
    // in" would keep a session already ended there.
    EXPECT_TRUE(requestsTo("/auth/v1/logout").empty());

    screen.click(screen.getByRole("button", "Log Out"));
    settle();
    screen.click(screen.getByRole("button", "Sign out anyway"));
    settle();
    // The backend refused, yet nothing of this trainer stays behind.
    EXPECT_EQ(requestsTo("/auth/v1/logout").size(), 1u);
    // The logout call was answered with 503, so this shows that the local sign-out does not depend
    // on the backend agreeing.
    EXPECT_FALSE(view_->auth().isAuthenticated());
    EXPECT_EQ(window.route(), "/login");
    EXPECT_EQ(mirrorRows("routines"), 0u);
    EXPECT_EQ(mirrorRows("profiles"), 0u);
    EXPECT_FALSE(view_->services().backend().auth().currentSession());
  }
}

TEST_F(ApplicationViewTest, LogOutWithEverythingDeliveredSignsOutWithoutAsking) {
  signedIn_ = true;
  routes_ = [](FakeTransport& http) {
    http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("trainer").dump()));
    http.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  };
  Interface& window = connect("/");
  testing::Screen screen(window);
  screen.click(screen.getByRole("button", "Log Out"));
  settle();
  // No change waits in the mirror, so the count of undelivered changes is zero and the question is
  // skipped.
  EXPECT_EQ(screen.queryByRole("dialog"), nullptr);
  EXPECT_EQ(window.route(), "/login");
  EXPECT_FALSE(view_->auth().isAuthenticated());
  EXPECT_EQ(requestsTo("/auth/v1/logout").size(), 1u);
}

TEST_F(ApplicationViewTest, LogOutEmptiesTheWindowsStores) {
  signedIn_ = true;
  routes_ = [](FakeTransport& http) {
    http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("trainer").dump()));
    http.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  };
  Interface& window = connect("/");
  // Marked as delivered, so that "Log Out" goes straight through without a dialog.
  exec(
      "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
      "VALUES ('r-1', 'u-1', 'Push day', 1700000000, 1700000000, 0)");
  // The load is started without waiting for it; settle() then runs the loop until the rows have
  // come back from the worker.
  async::spawnDetached(view_->stores().routines.loadRoutines("u-1"), "test");
  settle();
  // Fatal if the store is still empty, since the check after sign-out would then pass without
  // showing anything.
  ASSERT_EQ(view_->stores().routines.state().routines.size(), 1u);

  testing::Screen screen(window);
  screen.click(screen.getByRole("button", "Log Out"));
  settle();
  EXPECT_FALSE(view_->auth().isAuthenticated());
  EXPECT_TRUE(view_->stores().routines.state().routines.empty());
}

// The frame, signed in as the trainer, with one client and one routine in the mirror.
class FrameTest : public ApplicationViewTest {
 protected:
  // Connects first, because the rows go into the mirror of the window just built, and loads the
  // stores afterwards, because they have to read rows written behind their back. The returned
  // window has been settled and shows the data.
  Interface& signInWithData(const std::string& path = "/") {
    signedIn_ = true;
    routes_ = [](FakeTransport& http) {
      http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("trainer").dump()));
      http.on("POST", "/rest/v1/rpc/touch_last_seen", FakeTransport::json(204, ""));
    };
    Interface& window = connect(path);
    exec(
        "INSERT INTO profiles (id, email, full_name, role, created_at, updated_at) VALUES "
        "('c-1', 'ann@example.com', 'Ann <b>Smith</b>', 'client', 1700000000, 1700000000)");
    // The link between the trainer and the client; the profile row alone does not say whose client
    // it is.
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, invited_at) "
        "VALUES ('pc-1', 'u-1', 'c-1', 'active', 1700000000)");
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES ('r-1', 'u-1', 'Push day', 1700000000, 1700000000, 0)");
    async::spawnDetached(view_->stores().clients.loadClients("u-1"), "test");
    async::spawnDetached(view_->stores().routines.loadRoutines("u-1"), "test");
    settle();
    return window;
  }
  static constexpr Modifiers kCtrl{.ctrl = true};
};

TEST_F(FrameTest, TheNavigationHookExistsOnlyWhileTheLayoutIsShown) {
  struct Case {
    bool signedIn;
    std::string role;
    bool hook;
  };
  const std::vector<Case> cases = {
      {false, "", false}, {true, "client", false}, {true, "trainer", true}};
  // Each round builds a new window. The signed-out case leaves the role empty, as only a signed-in
  // window gets as far as the role gate.
  for (const auto& c : cases) {
    signedIn_ = c.signedIn;
    routes_ = [role = c.role](FakeTransport& http) {
      http.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow(role).dump()));
      http.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
    };
    Interface& window = connect("/");
    EXPECT_EQ(window.navigationHookInstalled(), c.hook) << c.role;
    EXPECT_EQ(view_->layout() != nullptr, c.hook) << c.role;
    if (c.hook) {
      testing::Screen screen(window);
      screen.click(screen.getByRole("button", "Log Out"));
      settle();
      EXPECT_FALSE(window.navigationHookInstalled()) << "gone with the layout at sign-out";
    }
  }
}

TEST_F(FrameTest, SidebarSectionsStayLitBelowTheirPathsAndUnknownPathsLandOnTheDashboard) {
  // The path is in no table, so the window has to start on the dashboard instead.
  Interface& window = signInWithData("/nowhere/at/all");
  EXPECT_EQ(window.route(), "/");
  testing::Screen screen(window);
  struct Case {
    std::string path;
    std::string lit;
  };
  // The dashboard's "/" is also the beginning of the other paths. The rows below it therefore show
  // that it lights up for an exact match only, while "/clients/c-1" still lights the clients
  // section.
  const std::vector<Case> cases = {{"/", "nav-dashboard"},
                                   {"/clients", "nav-clients"},
                                   {"/clients/c-1", "nav-clients"},
                                   {"/routines/new", "nav-routines"},
                                   {"/routines/r-1", "nav-routines"},
                                   {"/settings", "nav-settings"}};
  for (const auto& c : cases) {
    window.navigate(c.path);
    settle();
    std::vector<std::string> lit;
    // Collects the lit entries instead of testing the expected one, so that a second entry lit by
    // mistake fails the comparison too.
    for (const char* id : {"nav-dashboard", "nav-clients", "nav-routines", "nav-settings"}) {
      if (screen.getById(id).attribute("aria-current"))
        lit.push_back(id);
    }
    EXPECT_EQ(lit, std::vector<std::string>{c.lit}) << c.path;
    EXPECT_NE(screen.getById("content").children().size(), 0u) << c.path << " is never blank";
  }
  screen.click(screen.getByRole("link", "Clients"));
  settle();
  EXPECT_EQ(window.route(), "/clients");
}

TEST_F(FrameTest, AScreenMovingTheRouteFromItsOwnButtonOutlivesItsHandler) {
  // The dashboard's handler goes on after asking for the client's page, which
  // replaces it; the sanitizer run catches a screen freed under its handler.
  Interface& window = signInWithData();
  testing::Screen screen(window);
  screen.click(screen.getByRole("button", "Open client Ann <b>Smith</b>"));
  settle();
  EXPECT_EQ(window.route(), "/clients/c-1");
  screen.click(screen.getByRole("link", "Dashboard"));
  settle();
  EXPECT_EQ(window.route(), "/");
}

TEST_F(FrameTest, ThePaletteOpensFromAnyFieldAndGoesToTheClient) {
  Interface& window = signInWithData();
  testing::Screen screen(window);
  screen.press("k", kCtrl);
  ASSERT_NE(screen.queryByRole("dialog", "Search"), nullptr);
  // Lower case and only part of the name: "smith" finds "Ann <b>Smith</b>" and not the routine
  // "Push day", which leaves one option.
  screen.type(screen.getByRole("searchbox", "Search"), "smith");
  const auto options = screen.queryAllByRole("option");
  ASSERT_EQ(options.size(), 1u);
  EXPECT_NE(screen.within(screen.getByRole("dialog", "Search")).queryByText("Ann <b>Smith</b>"),
            nullptr)
      << "markup in a name is text";
  // Pressed without an arrow key first, so the first result is already the chosen one.
  screen.press("Enter");
  settle();
  EXPECT_EQ(window.route(), "/clients/c-1");
  EXPECT_EQ(screen.queryByRole("dialog", "Search"), nullptr);

  // Ctrl+N is left to a text field; Ctrl+K is not.
  screen.press("k", kCtrl);
  // Aimed at the search field: the route stays, because the key combination belongs to the field
  // while it has the focus.
  screen.press(screen.getByRole("searchbox", "Search"), "n", kCtrl);
  settle();
  EXPECT_EQ(window.route(), "/clients/c-1");
  // Closes the palette, so the next Ctrl+N is no longer pressed inside a text field and opens a
  // new routine.
  screen.press("Escape");
  screen.press("n", kCtrl);
  settle();
  EXPECT_EQ(window.route(), "/routines/new");
}

TEST_F(FrameTest, UnsavedBuilderWorkIsAskedAboutOnEveryWayOut) {
  Interface& window = signInWithData("/routines/new");
  testing::Screen screen(window);
  screen.fill(screen.getByLabel("Routine Name"), "Draft");
  settle();
  // Four routes out of the builder: a link, a palette result, a navigation call from the native
  // side and a step in the history. Each has to stop at the same question.
  const struct {
    const char* way;
    std::function<void()> leave;
  } ways[] = {
      {"sidebar", [&] { screen.click(screen.getById("nav-clients")); }},
      {"palette",
       [&] {
         screen.press("k", kCtrl);
         screen.type(screen.getByRole("searchbox", "Search"), "Ann");
         screen.press("Enter");
       }},
      {"tray, through the hook",
       [&] {
         // A fatal check inside a lambda leaves only the lambda; the loop below still goes on to
         // its own checks.
         ASSERT_TRUE(app_.call("main", "interface|navigate", {{"path", "/clients"}}).ok);
       }},
      {"history",
       [&] {
         ASSERT_TRUE(app_.call("main", "interface|navigate", {{"path", "/"}, {"mode", "pop"}}).ok);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    way.leave();
    settle();
    // The route must not have moved while the question is open, and it has to be right before the
    // answer is given.
    EXPECT_EQ(window.route(), "/routines/new");
    ASSERT_NE(screen.queryByRole("dialog", "Discard changes?"), nullptr);
    screen.click(screen.getByRole("button", "Cancel"));
    settle();
    // Cancel keeps the typed name, so the next way out starts from the same unsaved state.
    EXPECT_EQ(screen.valueOf(screen.getByLabel("Routine Name")), "Draft");
  }
  // After four refusals, the same link followed by "Discard" does leave: the earlier answers have
  // not blocked later navigation.
  screen.click(screen.getById("nav-clients"));
  settle();
  screen.click(screen.getByRole("button", "Discard"));
  settle();
  EXPECT_EQ(window.route(), "/clients");
}

TEST_F(FrameTest, ShortcutsStillActWhileThePaletteIsOpen) {
  Interface& window = signInWithData("/routines/new");
  testing::Screen screen(window);
  screen.press("k", kCtrl);
  screen.type(screen.getByRole("searchbox", "Search"), "Ann");
  screen.press("s", kCtrl);  // the builder's save, from the palette's field
  settle();
  // The message about the missing name proves that the save ran: nothing was typed into the
  // builder, so its validation stops there.
  EXPECT_NE(screen.queryByText("Routine name is required"), nullptr);
  // Ctrl+K on an open palette does not close it or clear it; the text "Ann" stays and the focus is
  // on its field.
  screen.press("k", kCtrl);
  settle();
  ASSERT_NE(screen.queryByRole("dialog", "Search"), nullptr);
  EXPECT_EQ(screen.valueOf(screen.getByRole("searchbox", "Search")), "Ann");
  EXPECT_EQ(*screen.focused()->attribute("id"), "search-palette-input");
}

TEST_F(FrameTest, TypingInThePaletteSendsBackTheResultListOnly) {
  Interface& window = signInWithData();
  testing::Screen screen(window);
  screen.press("k", kCtrl);
  // Draws the opened palette first, so that the later calls return only what typing has changed.
  window.renderNow();
  const Node& field = screen.getByRole("searchbox", "Search");
  screen.focus(field);
  // The first character brings the clear button: the panel changes once.
  screen.type(field, "p");
  window.renderNow();
  // The field is looked up again, because the render before may have replaced the node. It now
  // holds "pu", which still matches "Push day".
  screen.type(screen.getByRole("searchbox", "Search"), "u");
  const auto regions = window.renderNow();
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].id, "search-results");
  // The same entries match: nothing crosses the bridge.
  screen.type(screen.getByRole("searchbox", "Search"), "s");
  // With "pus" the list is the same as with "pu", so there is no region to send.
  EXPECT_TRUE(window.renderNow().empty());
  screen.type(screen.getByRole("searchbox", "Search"), "x");
  // "pusx" matches nothing, so the list goes from one entry to none, and that is one changed
  // region.
  EXPECT_EQ(window.renderNow().size(), 1u);
  screen.type(screen.getByRole("searchbox", "Search"), "y");
  EXPECT_TRUE(window.renderNow().empty()) << "no result before, none after";
}

TEST_F(FrameTest, TheSidebarThemeToggleLeavesSystemModeForTheOppositeOfWhatIsShown) {
  Interface& window = signInWithData();
  view_->preferences().setTheme(Theme::System);
  // Read while the mode is System, as the test cannot know which look the system setting gives;
  // the expected result is derived from it. If dark is shown, the toggle has to choose Light.
  const bool shownDark = view_->preferences().darkMode();
  testing::Screen screen(window);
  screen.click(screen.getById("theme-toggle"));
  EXPECT_EQ(view_->preferences().theme(), shownDark ? Theme::Light : Theme::Dark);
  // The explicit choice is also written to the window's storage, in lower case, and not only held
  // in memory.
  EXPECT_EQ(*window.storage().getItem("vantelo-theme"), shownDark ? "light" : "dark");
}

TEST_F(FrameTest, TheLastSeenReportGoesOutOncePerDayAndOnBecomingVisible) {
  signInWithData();
  // The first report goes out as the frame appears, with no change of visibility needed.
  EXPECT_EQ(requestsTo("/rpc/touch_last_seen").size(), 1u);
  // The key ends in the user's id, so the note that today is done counts for this account and not
  // for another one on the same device.
  EXPECT_TRUE(app_.app->localStorage().getItem("tervala:last_seen_reported:u-1").has_value());
  // Hiding and showing the window is the other occasion for a report; the count must stay at one,
  // because the stored note already covers today.
  app_.call("main", "interface|environment", {{"visible", false}});
  app_.call("main", "interface|environment", {{"visible", true}});
  settle();
  EXPECT_EQ(requestsTo("/rpc/touch_last_seen").size(), 1u) << "already reported today";
}

}  // namespace
}  // namespace kovra::ui
