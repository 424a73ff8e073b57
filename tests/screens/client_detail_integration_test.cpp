// The client detail against the local backend instance of this test run: a
// fresh trainer who also trains a demo client sees the meal plans her
// nutritionist shares, through the server's own rules, until she stops
// sharing; a client of another trainer is not found.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/async/detached.h"
#include "local-backend/tests/test_backend.h"
#include "tests/screens/new_trainer_window.h"
#include "ui/screens/client_detail/client_detail_screen.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::screens {
namespace {

using namespace std::chrono_literals;
namespace lb = localbackend::testing;
using client_detail::NutritionState;

// Lucía Moreno sees the demo nutritionist, who keeps two meal plans for her.
constexpr const char* kLucia = "c0000000-0000-4000-8000-000000000001";
// Ivy Moss, a client of the other demo trainer.
constexpr const char* kOtherTrainersClient = "c0000000-0000-4000-8000-0000000000ff";

// Opens the client detail screen for a new trainer and checks what it shows as the relation to a
// client changes on the server. A test changes professional_clients through admin SQL, calls
// syncNow to bring the change into the window's local data, then calls open and waits for the
// text. The order counts, since a screen opened before the sync would work from the older data.
// The screen is rendered by a small host together with the toasts, and checks read the text of
// that tree.
class ClientDetailAgainstTheBackend : public NewTrainerWindow {
 protected:
  ClientDetailAgainstTheBackend() : NewTrainerWindow("detail-trainer", "Detail Trainer") {}

  void TearDown() override {
    // The demo client is shared with other tests, so this trainer's links to her are removed. The
    // id is still empty if SetUp stopped before the sign-in, and an empty string cannot be cast to
    // uuid.
    if (!trainerId_.empty())
      lb::adminSql("DELETE FROM public.professional_clients WHERE professional_id = $1::uuid",
                   {trainerId_});
  }

  void syncNow() {
    auto cycle = view_->services().sync().sync();
    ASSERT_TRUE(runUntil([&] { return cycle.settled(); }, 60s));
  }

  // Builds the screen anew on each call, so a second call loads the client's data again.
  testing::Screen& open(const std::string& clientId) {
    auto& services = view_->services();
    RoutedScreenContext context{.common = {.texts = services.translator(),
                                           .auth = view_->auth(),
                                           .backend = services.backend(),
                                           .toaster = view_->toaster(),
                                           .navigate = [](const std::string&) {},
                                           .invalidate = [] {}},
                                .window = *window_,
                                .stores = view_->stores(),
                                .sync = services.sync(),
                                .connectivity = services.connectivity(),
                                .windows = *windows_,
                                .params = {{"clientId", clientId}},
                                .query = {}};
    // The old screen and host go first because they refer to the host and the detail they were
    // built on.
    screen_.reset();
    host_.reset();
    detail_ = std::make_unique<ClientDetailScreen>(std::move(context));
    host_ = std::make_unique<testing::FunctionView>(
        [this] {
          return h("div", {{"id", "host"}},
                   {detail_->render(), view_->toaster().render(view_->services().translator())});
        },
        [this](const UiEvent& event) {
          // The toaster is asked first, and the detail gets only the events it does not handle.
          if (!view_->toaster().handleEvent(event))
            detail_->handleEvent(event);
        });
    screen_ = std::make_unique<testing::Screen>(*host_);
    return *screen_;
  }
  // Text of neighbouring elements is joined without a space, which is why a test looks for
  // "Cutting phase2100 kcal".
  bool shown(const std::string& text) {
    return screen_->tree().textContent().find(text) != std::string::npos;
  }
  // True for every state but Loading, refusals included, so a test still has to check which state
  // was reached.
  bool nutritionSettled() { return detail_->nutrition().state() != NutritionState::Loading; }

  std::unique_ptr<ClientDetailScreen> detail_;
  std::unique_ptr<testing::FunctionView> host_;
  std::unique_ptr<testing::Screen> screen_;
};

TEST_F(ClientDetailAgainstTheBackend, SharedMealPlansShowWhileTheClientSharesAndOnlyThen) {
  // The trainer's own service is training only; the meal plans come from the client's
  // nutritionist.
  lb::adminSql(
      "INSERT INTO public.professional_clients (professional_id, client_id, status, service_type, "
      "invited_at, accepted_at) VALUES ($1::uuid, $2::uuid, 'active', 'training', now(), now())",
      {trainerId_, std::string(kLucia)});
  syncNow();

  open(kLucia);
  // The name and the nutrition part are awaited together, as one may be there before the other.
  ASSERT_TRUE(runUntil([&] { return shown("Lucía Moreno") && nutritionSettled(); }, 30s));
  ASSERT_EQ(detail_->nutrition().state(), NutritionState::Visible);
  EXPECT_TRUE(shown("Nadia Petrova"));
  EXPECT_TRUE(shown("Cutting phase2100 kcal · P 160g · C 210g · F 70gActive"));
  EXPECT_TRUE(shown("Maintenance"));
  // Her training history reached this trainer's mirror too.
  EXPECT_TRUE(runUntil([&] { return !shown("No exercise logs yet"); }, 30s));

  // Selecting by the trainer alone is enough, since this trainer has just the one relation.
  lb::adminSql(
      "UPDATE public.professional_clients SET share_cross_data = false WHERE professional_id = "
      "$1::uuid",
      {trainerId_});
  syncNow();
  open(kLucia);
  ASSERT_TRUE(runUntil([&] { return nutritionSettled(); }, 30s));
  EXPECT_EQ(detail_->nutrition().state(), NutritionState::SharingDisabled);
  EXPECT_TRUE(shown("Data sharing disabled"));
  EXPECT_FALSE(shown("Cutting phase"));
}

// No relation is written here, so the screen has to answer "not found" without showing the
// client's name.
TEST_F(ClientDetailAgainstTheBackend, AnotherTrainersClientIsNotFound) {
  syncNow();
  open(kOtherTrainersClient);
  ASSERT_TRUE(runUntil([&] { return shown("Resource not found."); }, 30s));
  EXPECT_FALSE(shown("Ivy Moss"));
}

}  // namespace
}  // namespace kovra::ui::screens
