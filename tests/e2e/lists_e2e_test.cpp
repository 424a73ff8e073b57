// The dashboard and the routines list in a real window against the local
// backend: the demo trainer finds two new clients without a routine in the
// attention list, opens one, and gives them a template from the routines list;
// both receive a complete routine on the server and move on to "never logged".
// Screenshots of both screens in both themes go under screens/.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

std::string firstValue(const localbackend::PgResult& result) {
  return std::string(result.value(0, 0));
}

class ListsInARealWindow : public testing::AppInARealWindow {
 protected:
  ListsInARealWindow() : suffix_(std::to_string(std::time(nullptr))) {}

  ~ListsInARealWindow() override {
    for (const auto& id : clientIds_) {
      lb::adminSql("DELETE FROM public.routines WHERE client_id = $1", {id});
      lb::adminSql("DELETE FROM auth.users WHERE id = $1", {id});
    }
    if (!templateId_.empty())
      lb::adminSql("DELETE FROM public.routines WHERE id = $1", {templateId_});
  }

  // An active client of the demo trainer, on the server.
  std::string addClient(const std::string& name) {
    const std::string email =
        "lists-" + std::to_string(clientIds_.size()) + "-" + suffix_ + "@e2e.kovra.test";
    // The account's profile is made from its metadata.
    const auto id = firstValue(
        lb::adminSql("INSERT INTO auth.users (email, raw_user_meta_data) VALUES ($1, "
                     "jsonb_build_object('full_name', $2::text, 'role', 'client')) RETURNING id",
                     {email, name}));
    lb::adminSql("UPDATE public.profiles SET full_name = $2, role = 'client' WHERE id = $1",
                 {id, name});
    lb::adminSql(
        "INSERT INTO public.professional_clients (professional_id, client_id, status, "
        "accepted_at) VALUES ($1, $2, 'active', now())",
        {std::string(lb::kTrainerId), id});
    clientIds_.push_back(id);
    return id;
  }

  // A template of the demo trainer with one day, one exercise and one set.
  void addTemplate(const std::string& name) {
    templateId_ = firstValue(
        lb::adminSql("INSERT INTO public.routines (trainer_id, name) VALUES ($1, $2) RETURNING id",
                     {std::string(lb::kTrainerId), name}));
    const auto day = firstValue(lb::adminSql(
        "INSERT INTO public.routine_days (routine_id, day_name, weekday) VALUES ($1, 'Full', 1) "
        "RETURNING id",
        {templateId_}));
    const auto exercise = firstValue(lb::adminSql(
        "INSERT INTO public.exercises (routine_day_id, name, sets, reps) VALUES ($1, 'Goblet "
        "squat', 1, '10') RETURNING id",
        {day}));
    lb::adminSql(
        "INSERT INTO public.exercise_sets (exercise_id, set_number, reps, target_reps) VALUES "
        "($1, 1, '10', 10)",
        {exercise});
  }

  // The reasons the attention list shows for `name`; empty when not listed.
  // A long list is drawn in pages: the next one is asked for while `name` is not shown.
  std::string reasonsOf(const std::string& name) {
    if (!window().lastTree())
      return "";
    const std::string found = reasonsDrawnFor(name);
    if (found.empty() && byId("db-show-more"))
      click("db-show-more");
    return found;
  }
  std::string reasonsDrawnFor(const std::string& name) {
    const auto entries = window().lastTree()->findAll([](const ui::Node& node) {
      const std::string* id = node.isText() ? nullptr : node.attribute("data-testid");
      return id && *id == "attention-entry";
    });
    for (const ui::Node* entry : entries) {
      const std::string text = entry->textContent();
      if (text.find(name) != std::string::npos)
        return text;
    }
    return "";
  }

  bool showsText(const std::string& text) {
    return window().lastTree() &&
           window().lastTree()->textContent().find(text) != std::string::npos;
  }

  // Complete routines named `name` of `clientId` on the server: its days, exercises and sets.
  std::string serverStructure(const std::string& clientId, const std::string& name) {
    const auto result = lb::adminSql(
        "SELECT count(DISTINCT r.id), count(DISTINCT d.id), count(DISTINCT e.id), "
        "count(DISTINCT s.id), bool_and(r.is_active) FROM public.routines r "
        "LEFT JOIN public.routine_days d ON d.routine_id = r.id "
        "LEFT JOIN public.exercises e ON e.routine_day_id = d.id "
        "LEFT JOIN public.exercise_sets s ON s.exercise_id = e.id "
        "WHERE r.client_id = $1 AND r.name = $2",
        {clientId, name});
    std::string shown;
    for (int column = 0; column < result.columnCount(); ++column)
      shown += std::string(result.isNull(0, column) ? "-" : result.value(0, column)) + " ";
    return shown;
  }

  std::string suffix_;
  std::vector<std::string> clientIds_;
  std::string templateId_;
};

TEST_F(ListsInARealWindow, TheDemoTrainerSeesWhoNeedsAttentionAndGivesATemplateToTwoClients) {
  const std::string ana = "Ana Lists " + suffix_;
  const std::string bruno = "Bruno Lists " + suffix_;
  const std::string plan = "Lists template " + suffix_;
  const auto anaId = addClient(ana);
  const auto brunoId = addClient(bruno);
  addTemplate(plan);

  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
  ASSERT_TRUE(waitForTheStores());
  waitForTheFirstSync();

  // The dashboard lists both new clients: neither has an active routine.
  window().navigate("/");
  ASSERT_TRUE(runUntil([&] { return shows("dashboard-screen"); }, 20s)) << window().route();
  ASSERT_TRUE(runUntil(
      [&] {
        return reasonsOf(ana).find("No active routine") != std::string::npos &&
               reasonsOf(bruno).find("No active routine") != std::string::npos;
      },
      60s))
      << "the attention list after the first sync";
  runFor(1500ms);
  screenshotsInBothThemes("dashboard");

  click("db-open-" + anaId);
  ASSERT_TRUE(runUntil([&] { return window().route() == "/clients/" + anaId; }, 20s));

  // The routines list gives the template to both.
  window().navigate("/routines");
  ASSERT_TRUE(runUntil([&] { return shows("routines-screen") && showsText(plan); }, 30s));
  click("rt-assign-" + templateId_);
  ASSERT_TRUE(runUntil([&] { return asks("Assign to client"); }, 20s));
  runFor(300ms);
  for (const auto& name : {ana, bruno}) {
    ui::testing::Screen screen(window());
    click(*screen.getByRole("checkbox", name).attribute("id"));
    runFor(200ms);
  }
  ASSERT_TRUE(runUntil([&] { return showsText("2 selected"); }, 10s));
  click("ra-confirm");
  ASSERT_TRUE(runUntil([&] { return showsText("Assigned to 2 people."); }, 30s));
  EXPECT_FALSE(asks("Assign to client"));

  // Each has a complete, active routine on the server once the sync has sent them.
  const std::string complete = "1 1 1 1 t ";
  EXPECT_TRUE(runUntil(
      [&] {
        return serverStructure(anaId, plan) == complete &&
               serverStructure(brunoId, plan) == complete;
      },
      60s))
      << serverStructure(anaId, plan) << "/ " << serverStructure(brunoId, plan);
  runFor(5s);  // the toast fades
  screenshotsInBothThemes("routines");

  window().navigate("/");
  EXPECT_TRUE(runUntil(
      [&] {
        return reasonsOf(ana).find("Hasn't logged a workout yet") != std::string::npos &&
               reasonsOf(bruno).find("Hasn't logged a workout yet") != std::string::npos;
      },
      30s))
      << reasonsOf(ana);
}

}  // namespace
}  // namespace kovra
