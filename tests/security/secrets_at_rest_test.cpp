// A trainer's access token, refresh token and password are secrets: after a
// whole session (signing in through the form, a sync, both history exports,
// a token refresh and error reports about failures that quote them) they are
// in the credential store and nowhere else: not in the log, not in any file
// under the user's directories or the temporary directory (the mirror and
// local storage among them), not in local storage, not in an error report.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backend/auth/session_storage.h"
#include "backend/error_reporting/error_report_sender.h"
#include "backend/error_reporting/error_report_settings.h"
#include "backend/error_reporting/error_reporter.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "local-backend/tests/test_backend.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/temp_directory.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::security {
namespace {

using namespace std::chrono_literals;
namespace lb = localbackend::testing;
using native::bridge::Json;

// Lucía Moreno, a demo client with a training history.
constexpr const char* kLucia = "c0000000-0000-4000-8000-000000000001";

// Keeps what the reporter would send, as sent.
class CapturedReports final : public backend::ErrorReportSender {
 public:
  async::Task<void> send(std::string address, nlohmann::json event) override {
    // Address and event are kept as one text, so a single search covers both. Nothing is sent over
    // the network.
    sent.push_back(address + " " + event.dump());
    co_return;
  }
  std::vector<std::string> sent;
};

// Every directory the process could write to lives under one root.
std::optional<kovra::testing::TempDirectory>& root() {
  // Empty until SetUpTestSuite() fills it, so root()-> may be used only between that call and
  // TearDownTestSuite().
  static std::optional<kovra::testing::TempDirectory> directory;
  return directory;
}

// Runs the application against the local test backend, with its directories moved under root().
// The environment has to be in place before app_ is built, which holds because suite setup comes
// before the fixture's constructor. The order of the members matters too: the log sink is declared
// before app_, so it catches lines from the application's start to its destruction.
class SecretsAtRest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    (void)lb::TestInstance::get();
    // Created before TMPDIR is redirected, so the root lies in the machine's own temporary
    // directory and not inside itself.
    root().emplace();
    const std::pair<const char*, const char*> places[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"TMPDIR", "tmp"},
    };
    for (const auto& [variable, place] : places) {
      const auto path = root()->path() / place;
      // Creates missing parents as well, so the order of the places does not matter and each
      // variable names a directory that exists.
      std::filesystem::create_directories(path);
      setenv(variable, path.c_str(), 1);
    }
    // No session bus: the credential store keeps the session in memory and
    // no keyring of the machine running the tests is touched.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
    // Turns error reporting on; the test later requires enabled(). The reports themselves go to
    // CapturedReports, which is handed to the window's services.
    setenv(backend::kErrorReportAddressVariable, "https://reports.example/api/1/envelope/", 1);
  }
  static void TearDownTestSuite() {
    unsetenv(backend::kErrorReportAddressVariable);
    root().reset();
  }

  SecretsAtRest()
      : registry_(*app_.app, [this](ui::Interface& window) {
          // Uses the real backend client with the credential store as its session storage, because
          // that is the path under test; only the sender of reports is replaced.
          const auto& instance = lb::TestInstance::get();
          auto client = backend::BackendClient::createMain(
              backend::BackendSettings{instance.url, instance.anonKey},
              backend::createCredentialStoreSessionStorage());
          auto services = std::make_unique<ui::WindowServices>(window.native(), std::move(client),
                                                               "en", reports_);
          auto view = std::make_unique<ui::ApplicationView>(
              window, std::move(services),
              std::make_unique<ui::session::NativeSessionPlatform>(window.native()));
          view_ = view.get();
          return view;
        }) {}

  void TearDown() override {
    // The demo client is shared, so its link to this run's trainer is removed again. The id is
    // empty if the test stopped before signing in, and then there is no link to delete.
    if (!trainerId_.empty())
      lb::adminSql("DELETE FROM public.professional_clients WHERE professional_id = $1::uuid",
                   {trainerId_});
  }

  // Drives two event sources in turn, the application's clock and GLib's default main context,
  // until done() holds or the real time runs out. A condition that already holds returns at once,
  // without running anything.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      const bool ran = app_.clock.runReady() > 0;
      // FALSE keeps GLib from blocking, so work posted to the clock is not held up by a quiet main
      // context.
      const bool dispatched = g_main_context_iteration(nullptr, FALSE);
      // Sleeps only when neither source had work, for at most 2 ms, which avoids a busy loop and
      // still notices GLib events soon.
      if (!ran && !dispatched)
        app_.clock.waitForPosted(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Runs a task to its end from ordinary test code and returns its value, or nothing after 30
  // seconds. T cannot be void, since the value's arrival is the sign of completion.
  template <typename T>
  std::optional<T> await(async::Task<T> task) {
    std::optional<T> result;
    // The lambda captures nothing and takes the task as a parameter: a coroutine keeps its
    // parameters in its own frame, while captures would die with the temporary lambda.
    async::spawnDetached(
        [](async::Task<T> running, std::optional<T>& into) -> async::Task<void> {
          into = co_await std::move(running);
        }(std::move(task), result),
        "[test] await");
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 30s));
    return result;
  }
  void clickOnPage(const std::string& id) {
    const ui::Node* element = window_->lastTree()->findById(id);
    ASSERT_NE(element, nullptr) << id << " is not on the page";
    // Sends what the page's client would: the action and arguments the core wrote into the
    // element. Without data-args the arguments are null.
    const auto* args = element->attribute("data-args");
    ASSERT_TRUE(app_.call("main", "interface|event",
                          {{"action", *element->attribute("data-on-click")},
                           {"args", args ? Json::parse(*args) : Json()},
                           {"targetId", id}})
                    .ok);
  }
  bool shows(const std::string& id) {
    // False until the first tree has been rendered, so it can be polled right after connecting.
    return window_->lastTree() && window_->lastTree()->findById(id) != nullptr;
  }

  // Guards lines_, since the sink may be called from a thread other than the test's.
  std::mutex linesGuard_;
  std::vector<std::string> lines_;
  log::ScopedSink sink_{[this](log::Level, std::string_view line) {
    std::lock_guard lock(linesGuard_);
    lines_.emplace_back(line);
  }};
  // Shared with the window's services, so the reports can still be read here after they were
  // handed over.
  std::shared_ptr<CapturedReports> reports_ = std::make_shared<CapturedReports>();
  native::testing::HeadlessApp app_;
  ui::ApplicationView* view_ = nullptr;
  ui::InterfaceRegistry registry_;
  ui::Interface* window_ = nullptr;
  std::string trainerId_;
};

// Where `secret` turns up among the files under `directory`.
std::vector<std::string> filesHolding(const std::filesystem::path& directory,
                                      const std::string& secret) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file())
      continue;
    // Read as raw bytes, so a database file is searched the same way as a text file. An empty
    // secret would match every file, which the length check in the test rules out.
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (bytes.find(secret) != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

TEST_F(SecretsAtRest, TokensAndThePasswordAreInTheCredentialStoreAndNowhereElse) {
  const std::string email = lb::uniqueEmail("secrets");
  // Made from a fresh id, so finding it in a file cannot be a coincidence.
  const std::string password = "Pw" + lb::newId() + "x";
  // The account is created by a separate client, so the application has no session yet and must go
  // through its login form.
  const lb::Reply signedUp = lb::BackendClient().post(
      "/auth/v1/signup", {{"email", email},
                          {"password", password},
                          {"data", {{"full_name", "Sam Secret"}, {"role", "trainer"}}}});
  ASSERT_EQ(signedUp.status, 200) << signedUp.body;

  ASSERT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
  window_ = registry_.find("main");
  ASSERT_NE(window_, nullptr);
  // Waits for both: the stored session has been looked up, and the form that follows from finding
  // none is on the page.
  ASSERT_TRUE(runUntil([this] { return !view_->auth().isLoading() && shows("login-form"); }, 30s));

  // The trainer signs in through the form, as typed into the page.
  {
    ui::testing::Screen screen(*window_);
    screen.fill(screen.getById("login-email"), email);
    screen.fill(screen.getById("login-password"), password);
    screen.click(screen.getById("login-submit"));
  }
  ASSERT_TRUE(runUntil([this] { return view_->auth().profile().has_value(); }, 60s));
  // Stored as soon as it is known, so TearDown() can clean up even if a later step fails.
  trainerId_ = view_->auth().profile()->id;
  auto& auth = view_->services().backend().auth();
  // A copy, so the first pair of tokens stays available for the search after the refresh has
  // replaced them.
  const auto first = auth.currentSession();
  ASSERT_TRUE(first.has_value());

  // A client with a history, synchronised, and the history exported both ways.
  lb::adminSql(
      "INSERT INTO public.professional_clients (professional_id, client_id, status, "
      "service_type, invited_at, accepted_at) VALUES ($1::uuid, $2::uuid, 'active', "
      "'training', now(), now())",
      {trainerId_, std::string(kLucia)});
  auto cycle = view_->services().sync().sync();
  ASSERT_TRUE(runUntil([&] { return cycle.settled(); }, 60s));
  ASSERT_TRUE(
      app_.call("main", "interface|navigate", {{"path", std::string("/clients/") + kLucia}}).ok);
  ASSERT_TRUE(runUntil(
      [&] {
        // The button alone is not enough: the history counts as loaded only when the notice for an
        // empty one is gone, and the exports are meant to contain rows.
        return shows("cd-export-csv") &&
               window_->lastTree()->textContent().find("No exercise logs yet") == std::string::npos;
      },
      30s));
  // Lies under root(), so the exported files are part of the search as well.
  const auto exports = root()->path() / "home" / "exports";
  std::filesystem::create_directories(exports);
  for (const auto& [button, file] :
       {std::pair{"cd-export-xlsx", "history.xlsx"}, std::pair{"cd-export-csv", "history.csv"}}) {
    // The answer must be set before the click, because the export asks for its target file as it
    // runs.
    app_.shell.answerDialogsWith(true, std::vector<std::string>{(exports / file).string()});
    clickOnPage(button);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(exports / file); }, 30s)) << file;
  }

  // The tokens are refreshed once.
  const auto refreshed = await(auth.refreshSession());
  ASSERT_TRUE(refreshed.has_value() && refreshed->ok());
  const auto second = auth.currentSession();
  ASSERT_TRUE(second.has_value());
  // (The access token may come back the same within one second of the server's clock.)
  ASSERT_NE(second->refreshToken, first->refreshToken);

  // Failures that quote the secrets are reported.
  auto& reporter = view_->services().errorReporter();
  ASSERT_TRUE(reporter.enabled());
  // Recorded before the reports are made, so it is among the recent events they may carry along.
  reporter.addBreadcrumb(
      "http", "POST " + lb::TestInstance::get().url +
                  "/auth/v1/token?grant_type=refresh_token&refresh_token=" + second->refreshToken);
  // Spreads the secrets over different forms: JSON inside the message, query and fragment of an
  // address, a bearer header, a plain field and a form-encoded body. Each needs its own way of
  // being recognised.
  backend::ErrorReport quoted{
      .message = "token refresh failed: {\"refresh_token\":\"" + first->refreshToken +
                 "\",\"password\":\"" + password + "\"}",
      .errorType = "AuthApiError",
      .requestUrl = lb::TestInstance::get().url + "/rest/v1/profiles?access_token=" +
                    second->accessToken + "#refresh_token=" + second->refreshToken,
      .extra = {{"authorization", "Bearer " + second->accessToken},
                {"password", password},
                {"body", "grant_type=password&email=" + email + "&password=" + password}}};
  // The wrapper returns a bool only because await() needs a value to wait for; report() yields
  // none.
  await([](backend::ErrorReporter& to, backend::ErrorReport report) -> async::Task<bool> {
    co_await to.report(std::move(report));
    co_return true;
  }(reporter, quoted));
  reporter.captureException(std::make_exception_ptr(std::runtime_error(
      "request failed with Authorization: Bearer " + first->accessToken +
      " and apikey access_token=" + first->accessToken + " password=" + password)));
  // Two reports are expected, one from report() and one from captureException(). The latter is not
  // awaited, so its arrival has to be polled for.
  ASSERT_TRUE(runUntil([&] { return reports_->sent.size() == 2; }, 30s));

  // Where the session does live.
  const auto loaded = await(backend::createCredentialStoreSessionStorage()->load());
  // The outer optional says whether the load finished in time, the inner one whether a session was
  // stored, hence the double dereference below.
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  const std::string& stored = **loaded;
  EXPECT_NE(stored.find(second->refreshToken), std::string::npos);
  EXPECT_NE(stored.find(second->accessToken), std::string::npos);

  // The replaced tokens are included, since a copy written before the refresh would otherwise go
  // unnoticed.
  const std::pair<const char*, std::string> secrets[] = {
      {"the first access token", first->accessToken},
      {"the first refresh token", first->refreshToken},
      {"the access token", second->accessToken},
      {"the refresh token", second->refreshToken},
      {"the password", password},
  };
  std::vector<std::string> lines;
  {
    std::lock_guard lock(linesGuard_);
    // Copied under the lock, so the comparisons below run without holding it and new log lines are
    // not blocked.
    lines = lines_;
  }
  // With no lines at all, the loop over them would pass without checking anything.
  ASSERT_FALSE(lines.empty()) << "the log was not captured";
  for (const auto& [what, secret] : secrets) {
    // A short or empty text would turn up by chance, so each secret must have at least 20
    // characters before its absence means something.
    ASSERT_GE(secret.size(), 20u) << what;
    // Compared with an empty list instead of tested for emptiness, so a failure prints the paths
    // of the files concerned.
    EXPECT_EQ(filesHolding(root()->path(), secret), std::vector<std::string>{})
        << what << " is in a file";
    for (const auto& line : lines)
      EXPECT_EQ(line.find(secret), std::string::npos) << what << " is logged: " << line;
    for (const auto& report : reports_->sent)
      EXPECT_EQ(report.find(secret), std::string::npos) << what << " is reported: " << report;
    for (const auto& key : window_->storage().keys())
      EXPECT_EQ(window_->storage().getItem(key).value_or("").find(secret), std::string::npos)
          << what << " is in local storage under " << key;
  }
  // The scan reads what it should: the mirror under the root holds the
  // trainer's own address, and the reports say what they left out.
  EXPECT_TRUE(app_.configDirectory().string().starts_with(root()->path().string()));
  EXPECT_TRUE(std::filesystem::exists(app_.configDirectory() / "vantelo.db"));
  // The address is not one of the secrets and is expected in the mirror; finding it proves that
  // filesHolding() can see text stored there.
  EXPECT_FALSE(filesHolding(app_.configDirectory(), email).empty());
  for (const auto& report : reports_->sent)
    EXPECT_NE(report.find("[redacted]"), std::string::npos) << report;
}

}  // namespace
}  // namespace kovra::security
