// Page events as a script in the page could forge them: actions no element
// names, arguments of the wrong type, and ids of rows the page does not show.
// Each is answered, changes no data, sends nothing to the server and leaves
// the window where it was and working.

#include <gtest/gtest.h>

#include <string>

#include "tests/security/hostile_trainer_window.h"

namespace kovra::security {
namespace {

using native::bridge::Json;

class ForgedPageEvents : public HostileTrainerWindow {
 protected:
  ForgedPageEvents() {
    // A second client with a routine of her own, shown on no page below.
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, "
        "service_type, invited_at, synced_at) VALUES ('rel-2', 'u-1', 'c-0002', 'active', "
        "'training', 1699000000, 1)");
    exec(
        "INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('c-0002', "
        "'bo@x.test', 'Bo', 'client', 1)");
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, "
        "updated_at, synced_at) VALUES ('r-0002', 'u-1', 'c-0002', 'Bo''s plan', 0, 1699000000, "
        "1699000000, 1)");
  }

  // Everything of the mirror a forged event could change.
  std::string mirror() {
    return value(
               "SELECT group_concat(id || ':' || name || ':' || is_active || ':' || "
               "pending_sync || ':' || coalesce(deleted_at, '-') || ':' || "
               "coalesce(client_id, '-'), ',') FROM routines") +
           " | " +
           value(
               "SELECT group_concat(id || ':' || status || ':' || pending_sync, ',') FROM "
               "professional_clients") +
           " | " + value("SELECT count(*) FROM routine_days") + " | " +
           value("SELECT count(*) FROM exercises") + " | " +
           value("SELECT count(*) FROM exercise_sets") + " | " +
           value("SELECT count(*) FROM exercise_logs") + " | " +
           value("SELECT count(*) FROM sync_dead_letters");
  }
  // Requests that would change something on the server.
  std::size_t writesToTheServer() {
    std::size_t writes = 0;
    for (const auto& request : http_->requests) {
      const bool pull = request.method == "GET" || request.method == "HEAD";
      if (!pull && request.url.find("/auth/v1/") == std::string::npos)
        ++writes;
    }
    return writes;
  }
  // What the window shows around its content: route, windows, addresses opened.
  std::string surroundings() {
    std::string windows;
    for (const auto& label : app_.shell.windowLabels())
      windows += label + " ";
    return window_->route() + " | " + windows + " | " +
           std::to_string(app_.shell.openedUris().size());
  }
};

struct ForgedEvent {
  const char* route;  // where the page is when the event comes
  Json message;
};

std::vector<ForgedEvent> forgedEvents() {
  return {
      // Not events at all.
      {"/routines", Json::object()},
      {"/routines", {{"action", 7}}},
      {"/routines", {{"action", nullptr}, {"args", {{"id", "r-0001"}}}}},
      {"/routines", {{"action", Json::array({"rt:delete"})}}},
      {"/routines", {{"action", ""}}},
      {"/routines", {{"action", "rt:no-such-action"}, {"args", {{"id", "r-0001"}}}}},
      {"/routines", {{"action", "RT:DELETE"}, {"args", {{"id", "r-0001"}}}}},
      // Known actions with arguments of the wrong type.
      {"/routines", {{"action", "rt:delete"}, {"args", "r-0001"}}},
      {"/routines", {{"action", "rt:delete"}, {"args", {{"id", 42}}}}},
      {"/routines", {{"action", "rt:duplicate"}, {"args", {{"id", Json::array({"r-0001"})}}}}},
      {"/routines", {{"action", "rt:filter"}, {"args", {{"filter", {{"x", 1}}}}}}},
      {"/routines", {{"action", "ra:toggle"}, {"args", {{"clientId", 7}}}}},
      {"/routines",
       {{"action", "rt:go"}, {"args", {{"path", 5}}}, {"value", 3}, {"checked", "yes"}}},
      {"/clients", {{"action", "cl:search"}, {"value", Json::object()}, {"targetId", 9}}},
      {"/clients", {{"action", "cl:open-client"}, {"args", {{"clientId", 7}}}}},
      {"/clients/c-0001", {{"action", "cd:from"}, {"value", "not a date"}}},
      {"/clients/c-0001", {{"action", "cd:toggle"}, {"args", {{"id", 1}}}}},
      {"/routines/r-0001",
       {{"action", "rb:set-field"}, {"args", {{"set", 3}, {"field", nullptr}}}, {"value", 1}}},
      {"/routines/r-0001", {{"action", "rb:move-day"}, {"args", {{"from", "x"}, {"to", -1}}}}},
      {"/routines/r-0001", {{"action", "rb:exercise-key"}, {"key", 13}, {"modifiers", "ctrl"}}},
      // Ids of rows this page does not show.
      {"/routines", {{"action", "rt:duplicate"}, {"args", {{"id", "r-nowhere"}}}}},
      {"/routines", {{"action", "rt:delete"}, {"args", {{"id", "r-nowhere"}}}}},
      {"/clients/c-0001", {{"action", "cd:toggle"}, {"args", {{"id", "r-0002"}}}}},
      {"/clients/c-0001", {{"action", "cd:toggle"}, {"args", {{"id", "r-nowhere"}}}}},
      {"/clients/c-0001", {{"action", "cd:choose-template"}, {"value", "r-nowhere"}}},
      {"/clients/c-0001", {{"action", "cd:assign"}}},
      {"/clients", {{"action", "cl:resend"}, {"args", {{"id", "invite-nowhere"}}}}},
      {"/clients", {{"action", "cl:cancel-invitation"}, {"args", {{"id", "invite-nowhere"}}}}},
      {"/routines/r-0001", {{"action", "rb:delete-day"}, {"args", {{"day", "d-nowhere"}}}}},
      {"/routines/r-0001", {{"action", "rb:delete-exercise"}, {"args", {{"exercise", "e-0"}}}}},
      {"/routines/r-0001", {{"action", "rb:set-delete"}, {"args", {{"set", "s-nowhere"}}}}},
      // Dialog answers while no dialog asks.
      {"/routines", {{"action", "confirm:confirm"}}},
      {"/routines", {{"action", "rt-delete:confirm"}}},
      {"/routines/r-0001", {{"action", "rb-confirm:confirm"}}},
  };
}

TEST_F(ForgedPageEvents, ChangeNoDataSendNothingAndLeaveTheWindowWorking) {
  for (const auto& forged : forgedEvents()) {
    go(forged.route);
    const std::string dataBefore = mirror();
    const std::size_t writesBefore = writesToTheServer();
    const std::string around = surroundings();

    const auto reply = app_.call("main", "interface|event", forged.message);
    settle();
    app_.clock.advance(std::chrono::seconds(3));
    settle();

    const std::string what = std::string(forged.route) + " " + forged.message.dump();
    EXPECT_TRUE(reply.settled) << what;
    EXPECT_EQ(mirror(), dataBefore) << what;
    EXPECT_EQ(writesToTheServer(), writesBefore) << what;
    EXPECT_EQ(surroundings(), around) << what;
  }
  // Still the trainer's window: a real click on the page does what it says.
  go("/routines");
  const ui::Node* newRoutine = window_->lastTree()->findById("rt-new");
  ASSERT_NE(newRoutine, nullptr);
  EXPECT_TRUE(app_.call("main", "interface|event",
                        {{"action", *newRoutine->attribute("data-on-click")},
                         {"args", Json::parse(*newRoutine->attribute("data-args"))}})
                  .ok);
  settle();
  EXPECT_EQ(window_->route(), "/routines/new");
}

struct ForgedSteps {
  const char* route;
  const char* opened;  // the button the trainer really pressed first, if any
  std::vector<Json> messages;
};

// A dialog the trainer opened, or none, then forged answers to it.
TEST_F(ForgedPageEvents, ForgedAnswersToDialogsChangeNothing) {
  const ForgedSteps cases[] = {
      {"/routines",
       "rt-copy-r-0001",
       {{{"action", "ra:toggle"}, {"args", {{"clientId", 7}}}},
        {{"action", "ra:toggle"}, {"args", {{"clientId", "c-nowhere"}}}, {"checked", true}},
        {{"action", "ra:confirm"}}}},
      {"/routines",
       nullptr,
       {{{"action", "rt:delete"}, {"args", {{"id", "r-nowhere"}}}},
        {{"action", "rt-delete:confirm"}}}},
      {"/clients",
       nullptr,
       {{{"action", "cl:cancel-invitation"}, {"args", {{"id", "rel-1"}}}},
        {{"action", "cl-cancel-invitation:confirm"}}}},
      {"/clients",
       nullptr,
       {{{"action", "cl:cancel-invitation"}, {"args", {{"id", "invite-nowhere"}}}},
        {{"action", "cl-cancel-invitation:confirm"}}}},
  };
  for (const auto& forged : cases) {
    go(forged.route);
    const std::string dataBefore = mirror();
    const std::size_t writesBefore = writesToTheServer();
    if (forged.opened) {
      const ui::Node* button = window_->lastTree()->findById(forged.opened);
      ASSERT_NE(button, nullptr) << forged.opened;
      app_.call("main", "interface|event",
                {{"action", *button->attribute("data-on-click")},
                 {"args", Json::parse(*button->attribute("data-args"))}});
      settle();
    }
    std::string what = forged.route;
    for (const auto& message : forged.messages) {
      what += " " + message.dump();
      EXPECT_TRUE(app_.call("main", "interface|event", message).settled) << what;
      settle();
    }
    app_.clock.advance(std::chrono::seconds(3));
    settle();
    EXPECT_EQ(mirror(), dataBefore) << what;
    EXPECT_EQ(writesToTheServer(), writesBefore) << what;
  }
}

// The sidebar's links and the screens' own buttons carry in-application
// paths; a forged one naming another address moves nothing.
TEST_F(ForgedPageEvents, NavigationToAnythingButAnApplicationPathIsIgnored) {
  const char* const addresses[] = {
      "https://evil.example/",
      "//evil.example/clients",
      "javascript:alert(1)",
      "kovra://evil/",
      "file:///etc/passwd",
      "clients",
      "",
      "/\\evil.example",
  };
  const std::pair<const char*, const char*> carriers[] = {{"nav:go", nullptr}, {"rt:go", "path"}};
  for (const auto& [action, argument] : carriers) {
    for (const char* address : addresses) {
      go("/routines");
      const std::size_t from = postedCount();
      const Json args = argument ? Json{{argument, address}} : Json(address);
      app_.call("main", "interface|event", {{"action", action}, {"args", args}});
      settle();
      EXPECT_EQ(window_->route(), "/routines") << action << " " << address;
      for (const auto& message : postedSince(from))
        EXPECT_NE(message.value("type", ""), "history") << action << " " << address;
    }
  }
}

}  // namespace
}  // namespace kovra::security
