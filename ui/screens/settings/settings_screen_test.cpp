/*
 * Drives the settings screen through a headless application, from clicks and typed text down to
 * the requests sent. The registry builds a scripted view for each window, and the fixture keeps
 * pointers to that view and its fake transport by window label. A test calls open() first, scripts
 * replies with http().on(), acts through the Screen, and calls settle() before looking at texts,
 * recorded requests or the local database. Replies are scripted per window, and http() without a
 * label means the main one.
 */
#include "ui/screens/settings/settings_screen.h"

#include <gtest/gtest.h>

#include <map>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "base/log/log.h"
#include "native/identity.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/screens/settings/settings_rules.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::screens {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;

// Signed-in windows over scripted backends, the main one on the settings screen.
class SettingsScreenTest : public ::testing::Test {
 protected:
  // The factory passes the map slot for the window's label, so that the transport made with the
  // view can be reached later. The view's address is noted before ownership goes to the registry's
  // side through the returned pointer.
  SettingsScreenTest()
      : registry_(*app_.app, [this](Interface& window) {
          auto view = testing::scriptedTrainerView(window, http_[window.windowLabel()]);
          views_[window.windowLabel()] = view.get();
          return view;
        }) {}

  // Connects a window at a path and wraps it for queries. The main window needs no opening, while
  // any other label is opened first. Opening the same label again replaces its Screen, which ends
  // references returned earlier.
  testing::Screen& open(const std::string& label = "main", const std::string& path = "/settings") {
    if (label != "main")
      app_.openWindow(label, path);
    EXPECT_TRUE(app_.call(label, "interface|connect", {{"path", path}}).ok);
    // Work started by the connection has to finish before the window is looked up and queried.
    settle();
    Interface* window = registry_.find(label);
    EXPECT_NE(window, nullptr);
    screens_[label] = std::make_unique<testing::Screen>(*window);
    return *screens_[label];
  }

  // Runs the loop until nothing is pending, with a limit of 30 seconds. ASSERT_TRUE needs a void
  // function and leaves only this one: after a timeout the test is marked failed but goes on.
  void settle() {
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)))
        << "a worker job never handed its result back";
  }

  // Dereferences the stored pointer, so the window must have been opened before.
  FakeTransport& http(const std::string& label = "main") { return *http_[label]; }
  ApplicationView& view(const std::string& label = "main") { return *views_[label]; }
  // Reaches the screen object itself, for what cannot be done through the drawn page: handing in a
  // picture's bytes or an event no control sends.
  SettingsScreen& settings() {
    auto* screen = dynamic_cast<SettingsScreen*>(view().layout()->screen());
    EXPECT_NE(screen, nullptr);
    return *screen;
  }
  // Counts requests of the main window's transport since it was created, the start-up ones
  // included. The method must match exactly, the fragment anywhere in the address, query included.
  std::size_t requestsTo(const std::string& method, const std::string& fragment) {
    std::size_t count = 0;
    for (const auto& request : http().requests)
      if (request.method == method && request.url.find(fragment) != std::string::npos)
        ++count;
    return count;
  }
  std::string textOf(testing::Screen& screen) { return screen.tree().textContent(); }
  // Fills the three password fields (the new one twice) and submits.
  static void changePassword(testing::Screen& screen, const std::string& current,
                             const std::string& next) {
    screen.fill(screen.getByLabel("Current password"), current);
    screen.fill(screen.getByLabel("New password"), next);
    screen.fill(screen.getByLabel("Confirm new password"), next);
    screen.click(screen.getByRole("button", "Change password"));
  }

  // Order matters here: registry_ is built on app_, and its factory writes into http_ and views_.
  // Being declared last, registry_ is built after them and destroyed before them.
  native::testing::HeadlessApp app_;
  std::map<std::string, FakeTransport*> http_;
  std::map<std::string, ApplicationView*> views_;
  std::map<std::string, std::unique_ptr<testing::Screen>> screens_;
  InterfaceRegistry registry_;
};

TEST_F(SettingsScreenTest, TheSectionsComeInTheirOrder) {
  auto& screen = open();
  std::vector<std::string> titles;
  // The class filter keeps just the section titles; the page's own heading has another class and
  // would otherwise lead the list.
  for (const auto* heading : screen.queryAllByRole("heading", {}))
    if (heading->attribute("class") && *heading->attribute("class") == "settings-section__title")
      titles.push_back(heading->textContent());
  EXPECT_EQ(titles, (std::vector<std::string>{"Profile", "Security", "Notifications", "Language",
                                              "Appearance", "Keyboard Shortcuts", "Sync", "Legal",
                                              "About", "Danger zone"}));
  EXPECT_NE(textOf(screen).find("Version " + std::string(native::version())), std::string::npos);
}

// The second window sits on another route with its own view, so the change has to travel between
// windows: its "Dashboard" must turn into "Inicio", and its own preferences must report "es" as
// well.
TEST_F(SettingsScreenTest, ALanguageChosenInOneWindowRedrawsEveryOpenWindow) {
  auto& settings = open();
  auto& other = open("client-c-1", "/clients");
  // Makes sure the English text was there, so that its absence later means it was replaced.
  ASSERT_NE(other.queryByText("Dashboard"), nullptr);

  settings.click(settings.getByRole("button", "Español"));
  settle();

  EXPECT_NE(settings.queryByRole("heading", "Configuración"), nullptr);
  EXPECT_EQ(*settings.getById("settings-language-es").attribute("aria-pressed"), "true");
  EXPECT_NE(other.queryByText("Inicio"), nullptr);
  EXPECT_EQ(other.queryByText("Dashboard"), nullptr);
  EXPECT_EQ(view("client-c-1").preferences().language(), "es");
}

TEST_F(SettingsScreenTest, TheLegalPagesAreInTheInterfacesLanguageEvenWithoutAStoredChoice) {
  auto& screen = open();
  // As at a first start on an Italian desktop: the interface follows the
  // system, while no language has been chosen and stored.
  view().services().translator().setLanguage("it");
  // Confirms the two sources now disagree: the translator says "it", the stored preference "en".
  // The links must follow the translator.
  ASSERT_EQ(view().preferences().language(), "en");
  const std::string privacy = *screen.getById("settings-legal-privacy").attribute("href");
  EXPECT_NE(privacy.find("/it/privacy"), std::string::npos) << privacy;
  // The click covers the handler's side, which builds the address again before opening it. Had it
  // used the stored language, the drawn "/it/terms" would not have matched and nothing would have
  // been opened.
  screen.click(screen.getById("settings-legal-terms"));
  settle();
  // Stops here when nothing was opened, as back() on an empty list is undefined.
  ASSERT_FALSE(app_.shell.openedUris().empty());
  EXPECT_NE(app_.shell.openedUris().back().find("/it/terms"), std::string::npos);
}

TEST_F(SettingsScreenTest, TheSystemThemeFollowsTheOperatingSystem) {
  auto& screen = open();
  screen.click(screen.getByRole("radio", "System"));
  settle();
  EXPECT_EQ(view().preferences().theme(), Theme::System);
  EXPECT_EQ(*screen.getByRole("radio", "System").attribute("aria-checked"), "true");
  // Exactly the chosen radio may be checked, so one of the others is read too.
  EXPECT_EQ(*screen.getByRole("radio", "Dark").attribute("aria-checked"), "false");

  screen.click(screen.getByRole("radio", "Light"));
  settle();
  // With Light chosen explicitly, dark mode must be off whatever the desktop prefers.
  EXPECT_FALSE(view().preferences().darkMode());
}

// The current password is tried first at the token endpoint. A 400 there must stop the change
// before the PUT that would set the new password, and the user sees the general error.
TEST_F(SettingsScreenTest, AWrongCurrentPasswordSetsNothing) {
  auto& screen = open();
  http().on(
      "POST", "/auth/v1/token",
      FakeTransport::json(
          400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"));
  // Compared with a later count, so that requests from before the change do not matter.
  const std::size_t updatesBefore = requestsTo("PUT", "/auth/v1/user");

  changePassword(screen, "not-my-password", "a-new-secret");
  settle();

  EXPECT_NE(screen.queryByText("Something went wrong. Please try again."), nullptr);
  EXPECT_EQ(requestsTo("PUT", "/auth/v1/user"), updatesBefore);
}

// The current password is checked by signing in with the account's address;
// an address that cannot be read fails closed.
TEST_F(SettingsScreenTest, APasswordIsNotChangedWhenTheCurrentOneCannotBeChecked) {
  auto& screen = open();
  http().on("GET", "/auth/v1/user", FakeTransport::json(503, R"({"msg":"unavailable"})"));
  const std::size_t updatesBefore = requestsTo("PUT", "/auth/v1/user");

  // What is typed as the current password makes no difference here: the account request fails, so
  // no check can take place and the PUT must not be sent.
  changePassword(screen, "anything", "a-new-secret");
  settle();

  EXPECT_NE(screen.queryByText("Your current password could not be checked, so it was not "
                               "changed. Check your connection and try again."),
            nullptr);
  EXPECT_EQ(requestsTo("PUT", "/auth/v1/user"), updatesBefore);
}

TEST_F(SettingsScreenTest, PasswordChecksComeBeforeAnyCallAndSuccessEmptiesTheFields) {
  auto& screen = open();
  // Fills all fields on each call, so that one attempt does not depend on what the previous one
  // left in them.
  const auto submit = [&](const std::string& next, const std::string& confirmation) {
    screen.fill(screen.getByLabel("Current password"), "old-secret");
    screen.fill(screen.getByLabel("New password"), next);
    screen.fill(screen.getByLabel("Confirm new password"), confirmation);
    screen.click(screen.getByRole("button", "Change password"));
    settle();
  };
  submit("1234567", "1234567");
  EXPECT_NE(screen.queryByText("Password must be at least 8 characters."), nullptr);
  submit("12345678", "12345679");
  EXPECT_NE(screen.queryByText("Passwords don't match."), nullptr);
  // Both refusals came from the local rules: seven characters are one short, and the second pair
  // differs in its last digit. Neither may reach the sign-in that checks the current password.
  EXPECT_EQ(requestsTo("POST", "/auth/v1/token"), 0u);

  // From here on both steps succeed: the sign-in that proves the current password, then the PUT
  // that stores the new one.
  http().on("POST", "/auth/v1/token",
            FakeTransport::json(200, json{{"access_token", "access-2"},
                                          {"refresh_token", "refresh-2"},
                                          {"token_type", "bearer"},
                                          {"expires_in", 3600},
                                          {"user", testing::scriptedTrainerUser()}}
                                         .dump()));
  http().on("PUT", "/auth/v1/user",
            FakeTransport::json(200, testing::scriptedTrainerUser().dump()));
  submit("12345678", "12345678");
  EXPECT_NE(screen.queryByText("Password updated."), nullptr);
  ASSERT_EQ(requestsTo("PUT", "/auth/v1/user"), 1u);
  // A password must not stay in the page once it has been set.
  EXPECT_EQ(screen.valueOf(screen.getByLabel("New password")), "");
}

TEST_F(SettingsScreenTest, NeitherPasswordReachesTheLogWhenAChangeFails) {
  auto& screen = open();
  std::vector<std::string> lines;
  // The sink is in place before the change is submitted and catches the lines logged until the
  // test ends.
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  http().on("POST", "/auth/v1/token",
            FakeTransport::json(200, json{{"access_token", "access-2"},
                                          {"refresh_token", "refresh-2"},
                                          {"token_type", "bearer"},
                                          {"expires_in", 3600},
                                          {"user", testing::scriptedTrainerUser()}}
                                         .dump()));
  // The sign-in succeeds and the update fails, so by the time of the error both the old and the
  // new password have been used in requests.
  http().on("PUT", "/auth/v1/user",
            FakeTransport::json(422, R"({"code":422,"msg":"New password should be different"})"));
  changePassword(screen, "old-Secret-1", "new-Secret-2");
  settle();

  EXPECT_NE(screen.queryByText("Something went wrong. Please try again."), nullptr);
  // Without any logged line the loop below would pass without checking anything.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("old-Secret-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("new-Secret-2"), std::string::npos) << line;
  }
}

// Nothing is stored for these switches at first, so they show the defaults of emailPreferences():
// marketing off, workout reminders on. Clicking marketing must therefore send true.
TEST_F(SettingsScreenTest, AMissingPreferenceTogglesFromItsDefault) {
  auto& screen = open();
  http().on("POST", "/rest/v1/rpc/merge_notification_prefs",
            FakeTransport::json(200, json{{"email_marketing", true}}.dump()));
  auto& marketing = screen.getByRole("switch", "Product updates and tips");
  EXPECT_FALSE(screen.isChecked(marketing));
  EXPECT_TRUE(screen.isChecked(screen.getByRole("switch", "Workout reminders")));

  screen.click(marketing);
  settle();

  // The switch is looked up again, so that the check reads the page as drawn after the reply.
  EXPECT_TRUE(screen.isChecked(screen.getByRole("switch", "Product updates and tips")));
  EXPECT_NE(screen.queryByText("Preferences saved."), nullptr);
  ASSERT_EQ(requestsTo("POST", "merge_notification_prefs"), 1u);
  // Reads the last request sent, which has to be the merge. Its patch holds the changed key alone,
  // leaving the other preferences to the server's merge.
  const auto body = json::parse(*http().requests.back().body);
  EXPECT_EQ(body["p_patch"], (json{{"email_marketing", true}}));
}

// The switch's key goes to the server as sent: only a key the section shows.
TEST_F(SettingsScreenTest, ASwitchTheSectionDoesNotShowIsIgnored) {
  open();
  // The server would accept the call, so a count of zero shows that the section itself held it
  // back.
  http().on("POST", "/rest/v1/rpc/merge_notification_prefs",
            FakeTransport::json(200, json{{"email_marketing", true}}.dump()));
  // An unknown key, an empty key, and arguments that are a bare string instead of an object. The
  // events go straight to handleEvent because no drawn switch sends them; the last must not throw
  // either.
  for (const json& args : {json{{"key", "is_admin"}}, json{{"key", ""}}, json("email_marketing")}) {
    UiEvent event;
    event.action = "settings:notification-toggle";
    event.args = args;
    settings().handleEvent(event);
    settle();
  }
  EXPECT_EQ(requestsTo("POST", "merge_notification_prefs"), 0u);
}

// Saves twice. A changed phone goes to the profile table alone, and a changed e-mail also needs
// the account's PUT, which is what the confirmation message depends on.
TEST_F(SettingsScreenTest, SavingTheProfileSaysWhetherAConfirmationWasSent) {
  auto& screen = open();
  http().on("PATCH", "/rest/v1/profiles", FakeTransport::json(204, ""));
  http().on("PUT", "/auth/v1/user",
            FakeTransport::json(200, testing::scriptedTrainerUser().dump()));

  screen.click(screen.getByRole("button", "Edit"));
  screen.fill(screen.getByLabel("Phone"), "  +34 600 000 000 ");
  screen.click(screen.getByRole("button", "Save"));
  settle();
  EXPECT_NE(screen.queryByText("Profile updated successfully"), nullptr);
  // The blanks around the typed number are gone, while those inside it stay.
  EXPECT_EQ(screen.getByTestId("settings-phone").textContent(), "+34 600 000 000");
  // The e-mail was not touched, so the account must not be updated; the second save then brings
  // this count to one.
  EXPECT_EQ(requestsTo("PUT", "/auth/v1/user"), 0u);

  screen.click(screen.getByRole("button", "Edit"));
  screen.fill(screen.getByLabel("Email"), "new.coach@example.com");
  screen.click(screen.getByRole("button", "Save"));
  settle();
  EXPECT_NE(screen.queryByText("A confirmation email has been sent to your new address"), nullptr);
  EXPECT_EQ(requestsTo("PUT", "/auth/v1/user"), 1u);
}

TEST_F(SettingsScreenTest, APictureIsCheckedBeforeUploadAndItsAddressIsVersioned) {
  open();
  const std::string png = "\x89PNG\r\n\x1a\n";
  http().on("POST", "/storage/v1/object/avatars/", FakeTransport::json(200, R"({"Key":"x"})"));
  http().on("PATCH", "/rest/v1/profiles", FakeTransport::json(204, ""));

  auto& profile = settings().profile();
  // Calls the section directly and lets the upload run to its end, so each check after it sees the
  // final state.
  const auto upload = [&](std::string bytes) {
    async::spawnDetached(profile.uploadPicture(std::move(bytes)), "test upload");
    settle();
  };
  // Signature and filler add up to 2,097,153 bytes, one over the limit; the accepted upload
  // further down has exactly 2,097,152.
  upload(png + std::string(settings::kMaxAvatarBytes - png.size() + 1, 'x'));
  auto& screen = *screens_["main"];
  EXPECT_NE(screen.queryByText("Image is too large (max 2 MB)."), nullptr);
  upload("GIF89a not accepted");
  EXPECT_NE(screen.queryByText("Use PNG, JPG, or WebP."), nullptr);
  // Both refusals happened before any request to the storage.
  EXPECT_EQ(requestsTo("POST", "/storage/v1/object/avatars/"), 0u);

  upload(png + std::string(settings::kMaxAvatarBytes - png.size(), 'x'));
  // The object's path is made of the user's id and an extension that fits the detected type. A
  // repeated upload of a PNG thus lands on the same path, and the "?v=" part of the saved address
  // makes it differ from the plain one.
  ASSERT_EQ(requestsTo("POST", "/storage/v1/object/avatars/u-1/avatar.png"), 1u);
  // The profile is updated after the upload, so its PATCH is the last request.
  const auto& patch = http().requests.back();
  ASSERT_EQ(patch.method, "PATCH");
  const auto avatarUrl = json::parse(*patch.body)["avatar_url"].get<std::string>();
  EXPECT_NE(avatarUrl.find("/avatars/u-1/avatar.png?v="), std::string::npos) << avatarUrl;
  // The error left by the refused GIF must be gone after a successful upload.
  EXPECT_EQ(screen.queryByRole("alert"), nullptr);
}

// A profile's picture is shown only from this backend's avatars bucket; an
// address anywhere else (a tracking pixel) shows the initial instead.
TEST_F(SettingsScreenTest, APictureFromElsewhereShowsTheInitialInstead) {
  auto& screen = open();
  // Scripts a profile with the given address, loads it again and returns the source of the drawn
  // avatar image. "initial" is this helper's own mark for a page without such an image.
  const auto showWith = [&](const std::string& address) {
    auto profile = testing::scriptedTrainerProfile();
    profile["avatar_url"] = address;
    http().on("GET", "/rest/v1/profiles", FakeTransport::json(200, profile.dump()));
    async::spawnDetached(view().auth().loadProfile("u-1"), "test profile");
    settle();
    const Node* picture = screen.tree().find([](const Node& node) {
      const auto* classes = node.attribute("class");
      return node.tag() == "img" && classes && classes->find("avatar") != std::string::npos;
    });
    return picture ? *picture->attribute("src") : std::string("initial");
  };
  const std::string stored = "http://backend/storage/v1/object/public/avatars/u-1/avatar.png?v=1";
  // The accepted case comes first; without it, a page that drew no picture at all would pass the
  // loop below.
  EXPECT_EQ(showWith(stored), stored);
  // Another host, a host that merely begins with the backend's name, a path that climbs out of the
  // bucket with "..", and the right host with a different bucket. Comparing just the start of the
  // address would let some of these through.
  for (const std::string elsewhere :
       {"https://tracker.example/pixel.gif", "http://backend.tracker.example/avatars/a.png",
        "http://backend/storage/v1/object/public/avatars/../../../tracker",
        "http://backend/storage/v1/object/public/other-bucket/u-1/avatar.png"})
    EXPECT_EQ(showWith(elsewhere), "initial") << elsewhere;
}

TEST_F(SettingsScreenTest, DeletionWantsTheWordOfTheInterfaceLanguage) {
  auto& screen = open();
  // Looks the button up on each call, so every check sees its current state.
  const auto deleteButton = [&]() -> const Node& {
    return screen.getById("settings-delete-account");
  };
  screen.fill(screen.getByLabel("Type DELETE to confirm"), "  delete ");
  EXPECT_EQ(deleteButton().attribute("disabled"), nullptr);

  screen.click(screen.getByRole("button", "Español"));
  settle();
  // The typed "delete" no longer fits: the word wanted is now ELIMINAR, so the button has to be
  // disabled again without any new typing.
  EXPECT_NE(deleteButton().attribute("disabled"), nullptr);
  // Found by id because the field's label is now in Spanish.
  screen.fill(screen.getById("settings-delete-confirm"), "eliminar");
  EXPECT_EQ(deleteButton().attribute("disabled"), nullptr);
}

// The backend refuses with 409 and code 23503, PostgreSQL's foreign key violation. The screen must
// turn that into the advice about gyms, and the session must survive because the account still
// exists.
TEST_F(SettingsScreenTest, AGymOwnerIsToldToTransferTheGymAndStaysSignedIn) {
  auto& screen = open();
  http().on("POST", "/rest/v1/rpc/delete_account",
            FakeTransport::json(409, R"({"code":"23503","message":"owner of gym"})"));
  screen.fill(screen.getByLabel("Type DELETE to confirm"), "DELETE");
  screen.click(screen.getById("settings-delete-account"));
  settle();
  EXPECT_NE(screen.queryByText("You're the only owner of one or more gyms. Transfer or close them "
                               "before deleting your account."),
            nullptr);
  EXPECT_TRUE(view().auth().isAuthenticated());
}

// A local routine is inserted first, so that the empty table at the end shows a wipe and not a
// table that was empty all along. The lower-case "delete" is accepted as the word.
TEST_F(SettingsScreenTest, ADeletedAccountSignsOutAndWipesTheMirror) {
  auto& screen = open();
  (void)async::blockOn(view().services().database().execute(
      "INSERT INTO routines (id, trainer_id, name, is_active, created_at, updated_at) "
      "VALUES ('r-1', 'u-1', 'Push', 1, 1704067200000, 1704067200000)"));
  http().on("POST", "/rest/v1/rpc/delete_account", FakeTransport::json(204, ""));
  http().on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  screen.fill(screen.getByLabel("Type DELETE to confirm"), "delete");
  screen.click(screen.getById("settings-delete-account"));
  settle();
  EXPECT_FALSE(view().auth().isAuthenticated());
  // Ending the session also moves the window to the login route.
  EXPECT_EQ(registry_.find("main")->route(), "/login");
  EXPECT_TRUE(
      async::blockOn(view().services().database().select("SELECT id FROM routines")).empty());
}

// The routine is marked as not yet sent and its uploads fail with 500, so it stays undelivered.
// Signing out after a deletion must go ahead all the same, without the question that offers "Stay
// signed in".
TEST_F(SettingsScreenTest, ADeletedAccountSignsOutWithoutAskingAboutChangesItCannotDeliver) {
  auto& screen = open();
  (void)async::blockOn(view().services().database().execute(
      "INSERT INTO routines (id, trainer_id, name, is_active, created_at, updated_at, "
      "pending_sync) VALUES ('r-1', 'u-1', 'Push', 1, 1704067200, 1704067200, 1)"));
  // Creating and updating a routine both fail, so the pending row cannot be sent in the background
  // before the deletion.
  for (const char* method : {"POST", "PATCH"})
    http().on(method, "/rest/v1/routines", FakeTransport::json(500, R"({"message":"down"})"));
  http().on("POST", "/rest/v1/rpc/delete_account", FakeTransport::json(204, ""));
  http().on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  screen.fill(screen.getByLabel("Type DELETE to confirm"), "delete");
  screen.click(screen.getById("settings-delete-account"));
  settle();
  // If the question were open, its button would be found here and the session would still be
  // active.
  EXPECT_EQ(screen.queryByRole("button", "Stay signed in"), nullptr);
  EXPECT_FALSE(view().auth().isAuthenticated());
  EXPECT_EQ(registry_.find("main")->route(), "/login");
}

}  // namespace
}  // namespace kovra::ui::screens
