/*
 * Runs the clients screen inside a headless app with a virtual clock, a scripted HTTP transport
 * and the view's own database. A test prepares rows and server answers, calls open to build the
 * screen and its first load, then presses controls by role, label or id and reads the drawn tree,
 * the toasts, the sent requests and the stored rows. Work finishes in settle, and pass moves the
 * clock before settling, so cooldowns and delayed answers are tested without real waiting. The
 * fixture builds the screen directly and draws it together with the window's toasts in one host
 * view.
 */
#include "ui/screens/clients/clients_screen.h"

#include <gtest/gtest.h>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "base/text/plain_text.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::screens {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;

// The virtual clock's wall time at the start: 2023-11-14T22:13:20Z.
constexpr std::int64_t kStart = 1'700'000'000;

// Makes one invite as the server lists it. sentAt is a JSON value so that a test can pass null for
// an invite with no send time, and the default expiry lies after the clock's start, so the row
// counts as valid.
json inviteRow(const std::string& id, const std::string& email, int sendCount, json sentAt,
               const std::string& expiresAt = "2023-11-28T00:00:00Z") {
  return {{"id", id},
          {"email", email},
          {"service_type", "training"},
          {"created_at", "2023-11-14T00:00:00Z"},
          {"expires_at", expiresAt},
          {"sent_at", sentAt},
          {"send_count", sendCount}};
}

// A signed-in trainer's window over a scripted backend, with the clients
// screen driven on its own beside the window's toasts.
class ClientsScreenTest : public ::testing::Test {
 protected:
  // The connect call makes the registry build the view through makeView, which fills view_ and
  // http_, so neither can be used before it. The empty invite list is a default that a test may
  // replace before calling open.
  ClientsScreenTest()
      : registry_(*app_.app, [this](Interface& window) { return makeView(window); }) {
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
    EXPECT_NE(window_, nullptr);
    EXPECT_TRUE(view_->auth().profile().has_value());
    windows_ =
        std::make_unique<windows::WindowFunctions>(window_->native(), [](const std::string&) {});
    http_->on("GET", "/rest/v1/professional_invites", FakeTransport::json(200, "[]"));
  }

  // Keeps a plain pointer to the view and hands ownership to the caller. The transport pointer is
  // filled in by the scripted view.
  std::unique_ptr<View> makeView(Interface& window) {
    auto view = testing::scriptedTrainerView(window, http_);
    view_ = view.get();
    return view;
  }

  // A failed ASSERT leaves this helper and not the test that called it, so lines after a settle
  // still run when work got stuck.
  void settle() {
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)))
        << "a worker job never handed its result back";
  }
  // Moving the clock makes timers and delayed answers due; settling afterwards lets their results
  // reach the screen.
  void pass(std::chrono::milliseconds duration) {
    app_.clock.advance(duration);
    settle();
  }

  // Builds the screen from the view's services, with navigation recorded instead of followed and
  // invalidate left empty. Rows and answers that the first load should see must be in place before
  // this call, which waits for that load to finish.
  testing::Screen& open() {
    auto& services = view_->services();
    RoutedScreenContext context{
        .common = {.texts = services.translator(),
                   .auth = view_->auth(),
                   .backend = services.backend(),
                   .toaster = view_->toaster(),
                   .navigate = [this](const std::string& path) { navigated_.push_back(path); },
                   .invalidate = [] {}},
        .window = *window_,
        .stores = view_->stores(),
        .sync = services.sync(),
        .connectivity = services.connectivity(),
        .windows = *windows_,
        .params = {},
        .query = {}};
    // Events are offered to the toasts first and then to the screen, and both are drawn in one
    // tree, so a test can look for a toast and a dialog in the same place.
    clients_ = std::make_unique<ClientsScreen>(std::move(context));
    host_ = std::make_unique<testing::FunctionView>(
        [this] {
          return h("div", {{"id", "host"}},
                   {clients_->render(), view_->toaster().render(view_->services().translator())})
              .asRegion();
        },
        [this](const UiEvent& event) {
          if (!view_->toaster().handleEvent(event))
            clients_->handleEvent(event);
        });
    settle();
    screen_ = std::make_unique<testing::Screen>(*host_);
    return *screen_;
  }

  void exec(const std::string& sql) {
    (void)async::blockOn(view_->services().database().execute(sql));
  }
  // Counts the rows a query returns, so the queries select a constant instead of using COUNT,
  // which would itself give one row.
  std::int64_t countRows(const std::string& sql) {
    return async::blockOn(view_->services().database().select(sql)).size();
  }
  // A relation of the trainer and, unless `email` is empty, its client's profile.
  void addClient(const std::string& id, const std::string& status, const std::string& name,
                 const std::string& email, std::int64_t invitedAt = kStart - 200'000) {
    // The client id is the relation id with "c-" in front, so r1 belongs to c-r1, and u-1 is the
    // signed-in trainer. By default the invitation is 200,000 seconds old, more than two days, so
    // its reminder is not held back by the one-day wait.
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, "
        "service_type, invited_at, synced_at, pending_sync) VALUES ('" +
        id + "', 'u-1', 'c-" + id + "', '" + status + "', 'training', " +
        std::to_string(invitedAt) + ", 1, 0)");
    if (!email.empty()) {
      // An empty name is stored as NULL, which gives a client who has an address but no name.
      exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('c-" + id +
           "', '" + email + "', " + (name.empty() ? "NULL" : "'" + name + "'") + ", 'client', 1)");
    }
  }
  // Times are in seconds. The log's id is made from the client and the time, so one client can
  // have several logs as long as their times differ.
  void addLog(const std::string& clientId, std::int64_t completedAt) {
    exec("INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) VALUES ('l-" +
         clientId + std::to_string(completedAt) + "', '" + clientId + "', " +
         std::to_string(completedAt) + ", 'medium')");
  }
  std::string toasts() {
    const Node* toasts = screen_->tree().findById("toasts");
    return toasts ? toasts->textContent() : "";
  }
  std::vector<const Node*> allByTestId(const std::string& testId) {
    return screen_->tree().findAll([&](const Node& node) {
      const auto* id = node.attribute("data-testid");
      return id && *id == testId;
    });
  }
  // Looks for the attribute itself and not its value, as a disabled control is marked by having
  // it.
  bool disabled(const Node& node) { return node.attribute("disabled") != nullptr; }
  // The first entry is the table's header, so the first client is at index 1 and a table of four
  // clients gives five rows.
  std::vector<std::string> rowTexts() {
    std::vector<std::string> rows;
    for (const auto* row : screen_->queryAllByRole("row"))
      rows.push_back(row->textContent());
    return rows;
  }
  // Matches any part of the URL, so a query such as "id=eq.r1" works as well as a path. It counts
  // from the start of the test, which is why repeated cases compare with a count taken before.
  std::size_t requestsTo(const std::string& method, const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : http_->requests)
      count += request.method == method && request.url.find(path) != std::string::npos ? 1 : 0;
    return count;
  }

  // The order is deliberate, as members are destroyed from the last to the first: the page and its
  // host go before the registry that holds the view, and the app goes last. The plain pointers
  // below own nothing.
  native::testing::HeadlessApp app_;
  InterfaceRegistry registry_;
  Interface* window_ = nullptr;
  FakeTransport* http_ = nullptr;
  ApplicationView* view_ = nullptr;
  std::unique_ptr<windows::WindowFunctions> windows_;
  std::vector<std::string> navigated_;
  std::unique_ptr<ClientsScreen> clients_;
  std::unique_ptr<testing::FunctionView> host_;
  std::unique_ptr<testing::Screen> screen_;
};

TEST_F(ClientsScreenTest, TheRosterSearchesFiltersCountsAndOpensAClient) {
  addClient("r1", "active", "Ana Díaz", "ana@x.test");
  addClient("r2", "active", "Bruno Pérez", "bruno@x.test");
  addClient("r3", "inactive", "Carla Ruiz", "carla@y.test");
  addClient("r4", "pending", "", "dan@x.test");
  auto& screen = open();
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "4 clients");
  EXPECT_EQ(screen.queryAllByRole("row").size(), 5u);  // the header and four

  // The capitals show that letter case is ignored. The address ending in y.test drops out and
  // three of the four remain.
  screen.type(screen.getByLabel("Search by name or email"), "X.TEST");
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "3 clients");
  // The filter narrows what the search left: the pending client goes and two active ones remain.
  screen.click(screen.getByRole("button", "Active"));
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "2 clients");
  EXPECT_EQ(screen.getByRole("button", "Active").attribute("aria-pressed")->c_str(),
            std::string("true"));
  // The Active filter is still on here, so clearing below has to undo both the search and the
  // filter to get back to four clients.
  screen.fill(screen.getByLabel("Search by name or email"), "zzz");
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "0 clients");
  EXPECT_NE(screen.queryByText("No results found"), nullptr);
  screen.click(screen.getByRole("button", "Clear filter"));
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "4 clients");
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Search by name or email")), "");

  screen.click(screen.getByRole("button", "Pending"));
  ASSERT_EQ(rowTexts().size(), 2u);
  // This client has an address but no name, so the row shows the placeholder text.
  EXPECT_NE(rowTexts()[1].find("No name"), std::string::npos);
  screen.click(*screen.queryAllByRole("row")[1]);
  // The route takes the client's id, c-r4, and not the relation's id, r4.
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/clients/c-r4"}));
}

TEST_F(ClientsScreenTest, ALongRosterIsDrawnFiftyRowsAtATimeInSortedOrder) {
  // Numbering from 1000 to 1129 keeps four digits throughout, so alphabetical order is also
  // numerical order.
  for (int i = 0; i < 130; ++i) {
    const auto n = std::to_string(1000 + i);
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
        "invited_at) VALUES ('r" +
        n + "', 'u-1', 'c" + n + "', 'active', 'training', 1)");
    exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('c" + n + "', 'c" +
         n + "@x.test', 'Client " + n + "', 'client', 1)");
  }
  auto& screen = open();
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "130 clients");
  // Fifty clients and the header, while the count above still reports all 130.
  EXPECT_EQ(screen.queryAllByRole("row").size(), 51u);
  screen.click(screen.getByRole("button", "Full Name"));
  screen.click(screen.getByRole("button", "Full Name"));  // descending: the last ones first
  // In ascending order client 1129 is the very last and is not among the first fifty. Seeing it on
  // top shows that the whole roster is sorted before it is cut to a page.
  EXPECT_NE(rowTexts()[1].find("Client 1129"), std::string::npos);
  // The button announces what it will add: 50 takes the table from 50 to 100 rows, and then just
  // 30 are left.
  screen.click(screen.getByRole("button", "Show 50 more"));
  screen.click(screen.getByRole("button", "Show 30 more"));
  // All 130 clients and the header; with nothing left to show, the button is gone.
  EXPECT_EQ(screen.queryAllByRole("row").size(), 131u);
  EXPECT_EQ(screen.queryById("cl-show-more"), nullptr);
  // A new search starts again from the first fifty.
  screen.type(screen.getByLabel("Search by name or email"), "client");
  // All 130 names match, so going back to 51 rows comes from the reset of the row limit and not
  // from the search dropping clients.
  EXPECT_EQ(screen.queryAllByRole("row").size(), 51u);
  EXPECT_EQ(screen.getByTestId("clients-count").textContent(), "130 clients");
}

TEST_F(ClientsScreenTest, NoRelationsInvitesToAddAClient) {
  auto& screen = open();
  EXPECT_NE(screen.queryByText("You don't have any clients yet"), nullptr);
  // The sections for pending invitations and for invites are absent altogether, headings included.
  EXPECT_EQ(screen.queryByText("Pending Invitations"), nullptr);
  EXPECT_EQ(screen.queryByText("Invites by link or email"), nullptr);
  // The button in the empty page opens the same dialog as the one in the header.
  screen.click(screen.getById("cl-empty-add"));
  EXPECT_EQ(screen.getByRole("dialog", "Add Client").tag(), "div");
}

TEST_F(ClientsScreenTest, ActiveClientsShowHowRecentlyTheyTrainedAndSortLastWithoutLogs) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addClient("r2", "active", "Bea", "bea@x.test");
  addClient("r3", "active", "Cy", "cy@x.test");
  addClient("r4", "inactive", "Di", "di@x.test");
  addClient("r5", "active", "Ed", "ed@x.test");
  // The clock starts at 22:13 UTC, so a log one minute earlier falls on the same day and counts as
  // zero days ago.
  addLog("c-r1", kStart - 60);           // today
  addLog("c-r2", kStart - 3 * 86'400);   // three days ago
  addLog("c-r3", kStart - 10 * 86'400);  // quiet
  addLog("c-r4", kStart - 1 * 86'400);   // inactive: not shown
  auto& screen = open();
  const auto rows = rowTexts();
  // The header and five clients, still in the order they were added because no column has been
  // sorted yet.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_NE(rows[1].find("Trained today"), std::string::npos);
  EXPECT_NE(rows[2].find("Trained 3d ago"), std::string::npos);
  EXPECT_NE(rows[3].find("No workout in 10 days"), std::string::npos);
  // The inactive client did train a day ago, but that is not shown: statuses appear for active
  // relations alone.
  EXPECT_NE(rows[4].find("—"), std::string::npos);
  EXPECT_NE(rows[5].find("No workouts yet"), std::string::npos);

  for (const auto* direction : {"ascending", "descending"}) {
    SCOPED_TRACE(direction);
    screen.click(screen.getByRole("button", "Adherence"));
    const auto sorted = rowTexts();
    // The client with a dash and the one without logs have no sort value. They stay in the last
    // two places in both directions, where plain reversing would have moved them to the top.
    EXPECT_NE(sorted[4].find("Di"), std::string::npos);
    EXPECT_NE(sorted[5].find("Ed"), std::string::npos);
  }
}

// Every answer to "Send Invite", with what the dialog and the toasts show.
TEST_F(ClientsScreenTest, EachDirectInvitationAnswerIsWordedForPeople) {
  // One row per kind of answer. A known code word gets its own wording, a sentence written by the
  // server is shown as it is, and a database error is replaced by a general message. Rows with
  // sent false hold addresses refused in the dialog, so their scripted answer is not used.
  const struct {
    std::string typed;
    int status;
    std::string answer;
    std::string fieldError;  // under the field
    bool noAccountPanel;
    std::string toast;
    bool sent;
  } cases[] = {
      {"  Nia@Example.COM ", 200,
       R"([{"relation_id":"rel-9","client_id":"c-9","client_email":"nia@example.com"}])", "", false,
       "Invitation sent successfully", true},
      {"nobody@example.com", 400, R"({"code":"P0001","message":"CLIENT_NOT_FOUND"})", "", true, "",
       true},
      {"ann@example.com", 400, R"({"code":"P0001","message":"CLIENT_ALREADY_INVITED"})",
       "This client is already in your list", false, "", true},
      {"ann@example.com", 400, R"({"code":"P0001","message":"Your plan allows ten clients."})",
       "Your plan allows ten clients.", false, "Your plan allows ten clients.", true},
      {"ann@example.com", 500,
       R"({"code":"42P01","message":"relation \"x\" does not exist in select"})",
       "Something went wrong. Please try again.", false, "Something went wrong. Please try again.",
       true},
      {"not an address", 200, "[]", "Please enter a valid email address.", false, "", false},
      {"<b>x</b>@y", 200, "[]", "Please enter a valid email address.", false, "", false},
      {std::string(300, 'a') + "@example.com", 200, "[]", "Please enter a valid email address.",
       false, "", false},
  };
  auto& screen = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Scripting the same method and path again replaces the answer of the previous case.
    http_->on("POST", "/rest/v1/rpc/invite_client", FakeTransport::json(c.status, c.answer));
    const auto before = requestsTo("POST", "invite_client");
    screen.click(screen.getById("cl-add-client"));
    screen.fill(screen.getByLabel("Client's Email"), c.typed);
    screen.click(screen.getByRole("button", "Send Invite"));
    settle();
    // Compared with the count taken before the press, since requests from earlier cases stay
    // recorded.
    ASSERT_EQ(requestsTo("POST", "invite_client"), before + (c.sent ? 1 : 0));
    if (c.sent) {
      // Sent as typed, blanks around it removed, letter case kept.
      EXPECT_EQ(json::parse(*http_->requests.back().body)["p_client_email"],
                std::string(kovra::text::trimmed(c.typed)));
    }
    if (!c.fieldError.empty()) {
      // Looked up inside the dialog, because some messages also appear as a toast and would be
      // found there even if the field showed nothing.
      EXPECT_NE(screen.within(screen.getByRole("dialog")).queryByText(c.fieldError), nullptr)
          << screen.tree().textContent();
    }
    EXPECT_EQ(screen.queryByText("No account yet for this address") != nullptr, c.noAccountPanel);
    if (!c.toast.empty()) {
      EXPECT_NE(toasts().find(c.toast), std::string::npos) << toasts();
    }
    pass(std::chrono::milliseconds(500));
    // After a success the dialog is gone within the half second passed above; after an error it
    // stays open for correction and has to be cancelled before the next case.
    if (screen.queryByRole("dialog", "Add Client"))
      screen.click(screen.getById("cl-add-cancel"));
    EXPECT_EQ(screen.queryByRole("dialog", "Add Client"), nullptr);
    pass(std::chrono::milliseconds(5000));  // the toasts go
  }
  // The accepted invitation shows as pending at once.
  EXPECT_EQ(allByTestId("pending-invitation").size(), 1u);
}

TEST_F(ClientsScreenTest, AnAddressWithoutAccountGetsALinkInviteSentLowerCased) {
  // This answer is what offers "Create invite"; without it the dialog would not reach the second
  // request.
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(400, R"({"code":"P0001","message":"CLIENT_NOT_FOUND"})"));
  http_->on(
      "POST", "/rest/v1/rpc/create_professional_invite",
      FakeTransport::json(
          200,
          R"([{"invite_id":"i-1","token":"t","url":"https://kovra.test/invite/t","expires_at":"2023-11-28T22:13:20Z"}])"));
  auto& screen = open();
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), " New.Person@Example.com");
  screen.click(screen.getByRole("button", "Send Invite"));
  settle();
  screen.click(screen.getByRole("button", "Create invite"));
  settle();
  // The blank in front is removed and the letters are lowered here, unlike in the direct
  // invitation, which keeps the case as typed.
  EXPECT_EQ(json::parse(*http_->requests.back().body)["p_email"], "new.person@example.com");
  EXPECT_NE(screen.queryByText("Invite ready"), nullptr);
  EXPECT_EQ(screen.getByTestId("invite-link").textContent(), "https://kovra.test/invite/t");
  // The scripted expiry is exactly 14 days after the clock's start, from 14 November 22:13:20 to
  // 28 November at the same time.
  EXPECT_NE(screen.queryByText("Send it to new.person@example.com. When they register, you are "
                               "linked automatically. It stays valid for 14 days."),
            nullptr);
  EXPECT_FALSE(disabled(screen.getById("cl-ready-send")));
  screen.click(screen.getByRole("button", "Done"));
  EXPECT_EQ(screen.queryByRole("dialog"), nullptr);
  // The new invite is listed in the panel.
  EXPECT_EQ(allByTestId("link-invite").size(), 1u);
  // Creating the invite does not send an e-mail, so the new row is listed as not emailed.
  EXPECT_NE(screen.queryByText("Not emailed yet · Expires Nov 28, 2023"), nullptr);
}

TEST_F(ClientsScreenTest, ALinkThatIsNotAWebAddressIsNeitherShownNorCopied) {
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(400, R"({"code":"P0001","message":"CLIENT_NOT_FOUND"})"));
  http_->on(
      "POST", "/rest/v1/rpc/create_professional_invite",
      FakeTransport::json(
          200,
          R"J([{"invite_id":"i-1","token":"t","url":"javascript:alert(1)","expires_at":"2023-11-28T22:13:20Z"
}])J"));
  auto& screen = open();
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), "new@example.com");
  screen.click(screen.getByRole("button", "Send Invite"));
  settle();
  screen.click(screen.getByRole("button", "Create invite"));
  settle();
  // The ready view still opens, since the invite was made; just the link is left out.
  EXPECT_NE(screen.queryByText("Invite ready"), nullptr);
  EXPECT_EQ(screen.queryByTestId("invite-link"), nullptr);
  screen.click(screen.getById("cl-ready-copy"));
  settle();
  // The copy button stays and reports a failure instead of quietly copying nothing.
  EXPECT_NE(toasts().find("Couldn't copy the link. Try again."), std::string::npos);
  // Goes through what was posted to the window, so the link is shown to be absent from all of
  // those messages and not just from the drawn page.
  for (const auto& text : app_.shell.window("main")->postedMessages)
    EXPECT_EQ(text.find("javascript:"), std::string::npos) << text;
}

TEST_F(ClientsScreenTest, ALateCreateInviteAnswerDoesNotReopenTheReadyView) {
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(400, R"({"code":"P0001","message":"CLIENT_NOT_FOUND"})"));
  http_->on(
      "POST", "/rest/v1/rpc/create_professional_invite",
      FakeTransport::json(
          200,
          R"([{"invite_id":"i-1","token":"t","url":"https://kovra.test/invite/t","expires_at":"2023-11-28T22:13:20Z"}])"),
      std::chrono::milliseconds(2000));
  auto& screen = open();
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), "new@example.com");
  screen.click(screen.getByRole("button", "Send Invite"));
  settle();
  screen.click(screen.getByRole("button", "Create invite"));
  // No settling between the press and Escape, so the dialog closes before the answer arrives.
  screen.press("Escape");
  pass(std::chrono::milliseconds(2000));
  screen.click(screen.getById("cl-add-client"));
  // The answer came while the dialog was closed. Opening it again must start with an empty form,
  // not with the invite made for the earlier address.
  EXPECT_EQ(screen.queryByText("Invite ready"), nullptr);
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Client's Email")), "");
}

TEST_F(ClientsScreenTest, ASecondSubmitSendsNothingAndALateAnswerLeavesAReopenedDialogAlone) {
  http_->on("POST", "/rest/v1/rpc/invite_client",
            FakeTransport::json(400, R"({"code":"P0001","message":"CLIENT_ALREADY_INVITED"})"),
            std::chrono::milliseconds(2000));
  auto& screen = open();
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), "ann@example.com");
  screen.click(screen.getByRole("button", "Send Invite"));
  // A held Enter: the same submit again, sent before the page drew the busy button.
  clients_->handleEvent(
      UiEvent{.action = "cl:add-submit", .fields = {{"email", "ann@example.com"}}});
  // Closes and reopens the dialog while the first request is still waiting, so the late answer
  // meets an open dialog that belongs to a newer session.
  screen.press("Escape");
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), "bea@example.com");
  pass(std::chrono::milliseconds(2000));
  settle();

  // The second submit came while the first was being sent, so it made no request.
  EXPECT_EQ(requestsTo("POST", "invite_client"), 1u);
  ASSERT_NE(screen.queryByRole("dialog", "Add Client"), nullptr) << "the reopened dialog stays";
  // The error concerns the first address and must not appear beside the second one, which is still
  // being typed.
  EXPECT_EQ(screen.queryByText("This client is already in your list"), nullptr);
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Client's Email")), "bea@example.com");
  // Closing must also clear the sending state, or the reopened dialog would keep a busy button for
  // a request that is not its own.
  EXPECT_FALSE(disabled(screen.getByRole("button", "Send Invite")));
}

TEST_F(ClientsScreenTest, TheReminderWaitsOutItsDayOnTheClockAndAgainAfterAResend) {
  // Invited one day ago less 61 seconds, so exactly 61 seconds of the one-day wait remain when the
  // screen opens.
  addClient("r1", "pending", "Pia", "pia@x.test", kStart - 86'400 + 61);
  http_->on(
      "POST", "/rest/v1/rpc/resend_invitation",
      FakeTransport::json(200, R"([{"relation_id":"r1","invited_at":"2023-11-14T22:14:21Z"}])"));
  auto& screen = open();
  EXPECT_TRUE(disabled(screen.getById("cl-resend-r1")));
  // Minutes are rounded up: 61 seconds read as 2 minutes, so the text does not promise the button
  // too early.
  EXPECT_NE(screen.queryByText("Available in 2 min"), nullptr);
  pass(std::chrono::seconds(60));
  EXPECT_NE(screen.queryByText("Available in 1 s"), nullptr);
  // The last second passes and the button comes alive by itself, through the extra redraw after
  // the countdown ends.
  pass(std::chrono::seconds(1));
  EXPECT_FALSE(disabled(screen.getById("cl-resend-r1")));
  EXPECT_EQ(screen.queryByText("Available in 1 s"), nullptr);

  screen.click(screen.getById("cl-resend-r1"));
  settle();
  EXPECT_NE(toasts().find("Reminder sent."), std::string::npos);
  EXPECT_TRUE(disabled(screen.getById("cl-resend-r1")));
  // The wait starts again from the time in the server's answer, 22:14:21, which is the clock's
  // current time after the 61 seconds.
  EXPECT_NE(screen.queryByText("Available in 24 h"), nullptr);
  // The same moment in seconds, 1,700,000,000 plus 61, is stored locally. The row is not marked
  // for syncing, as the time came from the server.
  EXPECT_EQ(countRows("SELECT 1 FROM professional_clients WHERE id = 'r1' AND invited_at = "
                      "1700000061 AND pending_sync = 0"),
            1);
  pass(std::chrono::hours(23));
  EXPECT_TRUE(disabled(screen.getById("cl-resend-r1")));

  view_->services().connectivity().setOnline(false);
  // With the 23 hours before, 25 hours have passed and the one-day wait is over, so being offline
  // is now the sole reason the button is disabled.
  pass(std::chrono::hours(2));
  EXPECT_TRUE(disabled(screen.getById("cl-resend-r1")));
  EXPECT_NE(screen.queryByText("Reconnect to send. Nothing is queued."), nullptr);
}

TEST_F(ClientsScreenTest, CancellingAPendingInvitationRemovesItHereAndOnTheServer) {
  addClient("r1", "pending", "Pia", "pia@x.test");
  addClient("r2", "pending", "Quin", "quin@x.test");
  // The server answers a delete with the rows it removed; a row in the answer means the invitation
  // was still pending and is now cancelled.
  http_->on("DELETE", "/rest/v1/professional_clients",
            FakeTransport::json(200, R"([{"id":"r1"}])"));
  auto& screen = open();
  ASSERT_EQ(allByTestId("pending-invitation").size(), 2u);
  screen.click(screen.getById("cl-cancel-r1"));
  // The press on Cancel opens the question first; the request goes out after Confirm.
  EXPECT_NE(screen.queryByText("This client will lose their pending invite and you'll need to "
                               "invite them again."),
            nullptr);
  screen.click(screen.getByRole("button", "Confirm"));
  settle();
  EXPECT_EQ(requestsTo("DELETE", "id=eq.r1"), 1u);
  EXPECT_EQ(allByTestId("pending-invitation").size(), 1u);
  // The local row goes as well, so the invitation does not come back when the list is next read
  // from the database.
  EXPECT_EQ(countRows("SELECT 1 FROM professional_clients WHERE id = 'r1'"), 0);
  EXPECT_NE(toasts().find("Invitation cancelled"), std::string::npos);

  // Accepted meanwhile: nothing deleted, both lists refreshed.
  http_->on("DELETE", "/rest/v1/professional_clients", FakeTransport::json(200, "[]"));
  // Changes the database without telling the stores, so the page still shows r2 as pending and its
  // Cancel button can be pressed, as when a client accepts in the meantime.
  exec("UPDATE professional_clients SET status = 'active' WHERE id = 'r2'");
  screen.click(screen.getById("cl-cancel-r2"));
  screen.click(screen.getByRole("button", "Confirm"));
  settle();
  EXPECT_NE(toasts().find("This invitation is no longer pending, so it wasn't cancelled. The "
                          "list was refreshed."),
            std::string::npos);
  EXPECT_TRUE(allByTestId("pending-invitation").empty());
  // The relation is now a real client, so it must remain in the database although a cancel was
  // confirmed.
  EXPECT_EQ(countRows("SELECT 1 FROM professional_clients WHERE id = 'r2'"), 1);
}

TEST_F(ClientsScreenTest, LinkInviteRowsFollowTheirStateAndTheClock) {
  const std::string sent299 = "2023-11-14T22:08:21Z";  // 299 s before the start
  // Four rows, one for each state: free to send, cooling down, at its e-mail limit after five
  // sends, and expired. The last one expires at exactly the clock's start, which shows that the
  // moment of expiry already counts as expired.
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(
          200, json::array({inviteRow("i-ready", "ready@x.test", 0, nullptr),
                            inviteRow("i-cool", "cool@x.test", 1, sent299),
                            inviteRow("i-limit", "limit@x.test", 5, "2023-11-13T00:00:00Z"),
                            inviteRow("i-old", "old@x.test", 2, nullptr, "2023-11-14T22:13:20Z")})
                   .dump()));
  auto& screen = open();
  ASSERT_EQ(allByTestId("link-invite").size(), 4u);
  EXPECT_FALSE(disabled(screen.getById("cl-invite-i-ready-send")));
  // The label depends on earlier sends: "Send by email" for none, "Send again" after one.
  EXPECT_EQ(screen.getById("cl-invite-i-ready-send").textContent(), "Send by email");
  EXPECT_TRUE(disabled(screen.getById("cl-invite-i-cool-send")));
  EXPECT_EQ(screen.getById("cl-invite-i-cool-send").textContent(), "Send again");
  // The invite was sent 299 seconds ago and has 1 second left, so the wait between two e-mails is
  // 300 seconds.
  EXPECT_NE(screen.queryByText("Available in 1 s"), nullptr);
  EXPECT_TRUE(disabled(screen.getById("cl-invite-i-limit-send")));
  // The limit concerns e-mails, so copying the link stays possible.
  EXPECT_FALSE(disabled(screen.getById("cl-invite-i-limit-copy")));
  EXPECT_NE(screen.queryByText("This invite reached its email limit. Share the link instead."),
            nullptr);
  // Expired: renewal only.
  EXPECT_EQ(screen.queryById("cl-invite-i-old-send"), nullptr);
  EXPECT_EQ(screen.queryById("cl-invite-i-old-copy"), nullptr);
  EXPECT_FALSE(disabled(screen.getById("cl-invite-i-old-renew")));
  EXPECT_NE(screen.queryByText("This invite expired. Create a new link to invite them again."),
            nullptr);
  EXPECT_NE(screen.queryByText("Emailed 2 times · Expires Nov 14, 2023"), nullptr);

  pass(std::chrono::seconds(1));
  EXPECT_FALSE(disabled(screen.getById("cl-invite-i-cool-send")));

  // A throttling answer blocks the row for what the server said.
  http_->on("POST", "/functions/v1/send-professional-invite",
            FakeTransport::json(429, R"({"reason":"SEND_THROTTLED","retryAfterSeconds":90})"));
  screen.click(screen.getById("cl-invite-i-ready-send"));
  settle();
  // The server's 90 seconds are rounded up to 2 minutes in the text, while the row itself is
  // released after exactly 90 seconds below.
  EXPECT_NE(toasts().find("This invite was emailed very recently. Try again in 2 min."),
            std::string::npos);
  EXPECT_TRUE(disabled(screen.getById("cl-invite-i-ready-send")));
  pass(std::chrono::seconds(90));
  EXPECT_FALSE(disabled(screen.getById("cl-invite-i-ready-send")));

  // Renewing under a new id puts the fresh invite at the top.
  http_->on(
      "POST", "/rest/v1/rpc/create_professional_invite",
      FakeTransport::json(
          200,
          R"([{"invite_id":"i-new","token":"t","url":"https://kovra.test/invite/t","expires_at":"2023-11-28T22:13:20Z"}])"));
  // The next list the server gives has the renewed invite first and no longer contains the expired
  // one.
  http_->on("GET", "/rest/v1/professional_invites",
            FakeTransport::json(200, json::array({inviteRow("i-new", "old@x.test", 0, nullptr),
                                                  inviteRow("i-ready", "ready@x.test", 0, nullptr)})
                                         .dump()));
  screen.click(screen.getById("cl-invite-i-old-renew"));
  settle();
  EXPECT_EQ(screen.queryById("cl-invite-i-old-renew"), nullptr);
  // The address is the first text in a row, so position 0 shows that the top row belongs to the
  // renewed invite.
  EXPECT_EQ(allByTestId("link-invite")[0]->textContent().find("old@x.test"), 0u);

  // Offline: the panel says so, and nothing can be sent.
  view_->services().connectivity().setOnline(false);
  settle();
  EXPECT_NE(screen.queryByText(
                "You're offline. Invites are sent online only, and nothing is queued for later."),
            nullptr);
  EXPECT_TRUE(disabled(screen.getById("cl-invite-i-ready-send")));
  EXPECT_TRUE(disabled(screen.getById("cl-invite-i-ready-delete")));
}

TEST_F(ClientsScreenTest, FixingAnAddressChecksItAndDeletingAsksFirst) {
  http_->on(
      "GET", "/rest/v1/professional_invites",
      FakeTransport::json(200, json::array({inviteRow("i-1", "old@x.test", 1, nullptr)}).dump()));
  http_->on(
      "POST", "/rest/v1/rpc/update_professional_invite_email",
      FakeTransport::json(
          200,
          R"([{"invite_id":"i-1","token":"t2","url":"https://kovra.test/invite/t2","expires_at":"2023-11-28T22:13:20Z"}])"));
  http_->on("POST", "/rest/v1/rpc/delete_professional_invite",
            FakeTransport::json(200, R"([{"invite_id":"i-1"}])"));
  auto& screen = open();
  screen.click(screen.getById("cl-invite-i-1-edit"));
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Email address")), "old@x.test");
  screen.fill(screen.getByLabel("Email address"), "not-an-address");
  screen.click(screen.getByRole("button", "Save email"));
  settle();
  // A malformed address is refused in the dialog, which stays open with the message and sends
  // nothing.
  EXPECT_NE(screen.queryByText("Please enter a valid email address."), nullptr);
  EXPECT_EQ(requestsTo("POST", "update_professional_invite_email"), 0u);
  screen.fill(screen.getByLabel("Email address"), "  OLD@x.test ");
  screen.click(screen.getByRole("button", "Save email"));
  settle();
  EXPECT_EQ(screen.queryByRole("dialog"), nullptr);  // the same address: nothing to send
  EXPECT_EQ(requestsTo("POST", "update_professional_invite_email"), 0u);

  screen.click(screen.getById("cl-invite-i-1-edit"));
  screen.fill(screen.getByLabel("Email address"), " New@X.test");
  screen.click(screen.getByRole("button", "Save email"));
  settle();
  // The request carries the cleaned address, without the blank and in small letters.
  EXPECT_EQ(json::parse(*http_->requests.back().body)["p_email"], "new@x.test");
  EXPECT_NE(toasts().find("Email updated. The previous link no longer works."), std::string::npos);
  EXPECT_NE(screen.queryByText("new@x.test"), nullptr);
  // The invite had been emailed once, but the changed address comes with a new link that has not
  // been sent, so the row starts over with the new expiry.
  EXPECT_NE(screen.queryByText("Not emailed yet · Expires Nov 28, 2023"), nullptr);

  screen.click(screen.getById("cl-invite-i-1-delete"));
  // The question names the updated address, not the one the invite was first listed with.
  EXPECT_NE(screen.queryByText("The link sent to new@x.test will stop working."), nullptr);
  screen.click(screen.getByRole("button", "Keep invite"));
  EXPECT_EQ(requestsTo("POST", "delete_professional_invite"), 0u);
  screen.click(screen.getById("cl-invite-i-1-delete"));
  // The connection goes while the question is open: Delete follows it, and a
  // press that raced it leaves the dialog open with the reason.
  view_->services().connectivity().setOnline(false);
  settle();
  EXPECT_TRUE(disabled(screen.getById("cl-delete-invite-confirm")));
  // Sent straight to the screen, because the drawn button is disabled and a press on it could not
  // stand for one made just before the connection dropped.
  clients_->handleEvent(UiEvent{.action = "cl-delete-invite:confirm"});
  settle();
  EXPECT_NE(screen.queryByRole("dialog"), nullptr);
  EXPECT_NE(toasts().find("You're offline. Invites are sent online only"), std::string::npos);
  EXPECT_EQ(requestsTo("POST", "delete_professional_invite"), 0u);
  view_->services().connectivity().setOnline(true);
  settle();
  // The same open question can be confirmed once the connection is back. The search is kept inside
  // the dialog because the invite's row has a delete button too.
  screen.click(screen.within(screen.getByRole("dialog")).getByRole("button", "Delete"));
  settle();
  EXPECT_EQ(requestsTo("POST", "delete_professional_invite"), 1u);
  EXPECT_NE(toasts().find("Invite deleted."), std::string::npos);
  // That was the last invite, so the whole panel disappears with its heading.
  EXPECT_EQ(screen.queryByText("Invites by link or email"), nullptr);
}

}  // namespace
}  // namespace kovra::ui::screens
