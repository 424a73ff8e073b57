// The clients screen and the invitation stores against the local backend
// instance of this test run: a fresh trainer invites a demo client directly
// and cancels; a link invite is e-mailed until the server's limit answers,
// renewed once it expired (server time moved by the control) and deleted.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

#include "backend/http/soup_transport.h"
#include "base/async/detached.h"
#include "local-backend/tests/test_backend.h"
#include "tests/screens/new_trainer_window.h"
#include "ui/app/application_view.h"
#include "ui/screens/clients/clients_screen.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::screens {
namespace {

using namespace std::chrono_literals;
using backend::InviteErrorCode;
using nlohmann::json;
namespace lb = localbackend::testing;

// Drives the invitations of a new trainer through the clients screen and through the stores behind
// it. The two share state: an invite made through linkInvites appears on the screen, and the ids
// in the stores name the buttons to click. Two clocks are in play, the server's, moved by
// ageInvitations, and the window's app_.clock, and moving one does not move the other. Results are
// checked three ways, in the text shown, in the store's answers and in rows counted on the server.
class ClientsAgainstTheBackend : public NewTrainerWindow {
 protected:
  ClientsAgainstTheBackend() : NewTrainerWindow("clients-trainer", "Roster Trainer") {}

  void TearDown() override {
    // Other tests of the run expect deliveries to stay dry runs.
    EXPECT_EQ(control_.control("POST", "/_kovra/invite-delivery", {{"mode", "dry-run"}}).status,
              200);
  }

  template <class T>
  T await(async::Task<T> task) {
    // Sharing the task gives a promise that can be polled while runUntil keeps the loop going.
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // T cannot do.
    auto promise = async::share(std::move(task));
    EXPECT_TRUE(runUntil([&] { return promise.settled(); }, 30s));
    return promise.result();
  }
  // Moves only the server's time; the window's timers stay where they are.
  void ageInvitations(int seconds) {
    const auto reply = control_.control("POST", "/_kovra/clock/advance", {{"seconds", seconds}});
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  // The statement must take the trainer's id as $1 and return one number in its first row.
  std::int64_t serverCount(const std::string& sql) {
    return std::stoll(
        std::string(lb::adminSql(sql, {localbackend::SqlParam(trainerId_)}).value(0, 0)));
  }

  // Puts the screen and the toasts under one host element, so that shown finds the text of both.
  testing::Screen& openClients() {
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
                                .params = {},
                                .query = {}};
    clients_ = std::make_unique<ClientsScreen>(std::move(context));
    host_ = std::make_unique<testing::FunctionView>(
        [this] {
          return h("div", {{"id", "host"}},
                   {clients_->render(), view_->toaster().render(view_->services().translator())});
        },
        [this](const UiEvent& event) {
          // The toaster comes first; the screen gets the events it leaves.
          if (!view_->toaster().handleEvent(event))
            clients_->handleEvent(event);
        });
    screen_ = std::make_unique<testing::Screen>(*host_);
    return *screen_;
  }
  bool shown(const std::string& text) {
    return screen_->tree().textContent().find(text) != std::string::npos;
  }

  // Each of these three refers to the one above it, so they are declared in this order and
  // destroyed in reverse.
  std::unique_ptr<ClientsScreen> clients_;
  std::unique_ptr<testing::FunctionView> host_;
  std::unique_ptr<testing::Screen> screen_;
  lb::BackendClient control_;
};

TEST_F(ClientsAgainstTheBackend, ADemoClientIsInvitedRemindedAfterADayAndCancelled) {
  auto& screen = openClients();
  ASSERT_TRUE(runUntil([&] { return shown("You don't have any clients yet"); }, 30s));

  screen.click(screen.getById("cl-add-client"));
  // The capitals matter: the same address in lower case is entered below and has to be recognised
  // as the same client.
  screen.fill(screen.getByLabel("Client's Email"), "Emma.Clarke@demo.kovra.test");
  screen.click(screen.getByRole("button", "Send Invite"));
  ASSERT_TRUE(runUntil([&] { return shown("Invitation sent successfully"); }, 30s));
  ASSERT_TRUE(runUntil([&] { return shown("Pending Invitations"); }, 10s));
  EXPECT_EQ(serverCount("SELECT count(*) FROM public.professional_clients WHERE professional_id = "
                        "$1::uuid AND status = 'pending'"),
            1);
  // The buttons for resending and cancelling carry the relation's id, which only the store can
  // tell.
  const auto relationId = view_->stores().invitations.state().pendingInvitations.at(0).id;
  EXPECT_TRUE(screen.getById("cl-resend-" + relationId).attribute("disabled"));
  app_.clock.advance(500ms);  // the dialog closes half a second after the toast
  ASSERT_TRUE(runUntil([&] { return !screen.queryByRole("dialog"); }, 10s));

  // The same address again, and one without an account.
  screen.click(screen.getById("cl-add-client"));
  screen.fill(screen.getByLabel("Client's Email"), "emma.clarke@demo.kovra.test");
  screen.click(screen.getByRole("button", "Send Invite"));
  ASSERT_TRUE(runUntil([&] { return shown("This client is already in your list"); }, 30s));
  // A unique address has no account, so the dialog answers with another message than for a client
  // already listed.
  screen.fill(screen.getByLabel("Client's Email"), lb::uniqueEmail("nobody"));
  screen.click(screen.getByRole("button", "Send Invite"));
  ASSERT_TRUE(runUntil([&] { return shown("No account yet for this address"); }, 30s));
  screen.click(screen.getById("cl-add-cancel"));

  // The server refuses a reminder within the day, with its wait; a day later it sends one.
  auto& links = view_->stores().linkInvites;
  // Called on the store, because the screen's own resend button is disabled at this point.
  const auto early = await(links.resendRelation(relationId));
  EXPECT_EQ(early.code, InviteErrorCode::ResendTooSoon);
  EXPECT_EQ(early.message.key, "invites.errors.resendTooSoonIn");
  ageInvitations(86'400);
  // Only the server's clock has moved a day. The reset makes the store start afresh, without what
  // it kept from the refusal.
  links.reset();
  const auto reminded = await(links.resendRelation(relationId));
  ASSERT_TRUE(reminded.ok) << view_->services().translator().translate(reminded.message);
  EXPECT_FALSE(reminded.invitedAt.empty());

  screen.click(screen.getById("cl-cancel-" + relationId));
  screen.click(screen.getByRole("button", "Confirm"));
  ASSERT_TRUE(runUntil([&] { return shown("Invitation cancelled"); }, 30s));
  EXPECT_FALSE(shown("Pending Invitations"));
  // This count has no condition on the status, so it shows that the relation is deleted and not
  // just marked as cancelled.
  EXPECT_EQ(serverCount("SELECT count(*) FROM public.professional_clients WHERE professional_id = "
                        "$1::uuid"),
            0);
}

TEST_F(ClientsAgainstTheBackend, ALinkInviteIsEmailedToItsLimitRenewedAfterExpiryAndDeleted) {
  // This test needs deliveries that are carried out; TearDown returns to dry runs.
  ASSERT_EQ(control_.control("POST", "/_kovra/invite-delivery", {{"mode", "send"}}).status, 200);
  auto& links = view_->stores().linkInvites;
  const std::string email = lb::uniqueEmail("link-invite");
  // The spaces around the address are part of the test: creating the invite has to accept them.
  const auto created = await(links.createInvite("  " + email + " "));
  ASSERT_TRUE(created.ok) << view_->services().translator().translate(created.message);
  EXPECT_TRUE(created.url.starts_with("http"));
  const std::string inviteId = created.inviteId;

  // Five sends are allowed, with 301 seconds after each. Together that is 1505 seconds, about 25
  // minutes, so the invite is still far from its expiry.
  for (int send = 1; send <= 5; ++send) {
    SCOPED_TRACE(send);
    const auto sent = await(links.sendEmail(inviteId));
    ASSERT_TRUE(sent.ok) << view_->services().translator().translate(sent.message);
    EXPECT_EQ(sent.message.key, "invites.sent");
    if (send == 1) {
      // A second send straight after the first is refused and must not count. The loop makes six
      // calls in all, yet sendCount is 5 afterwards.
      const auto throttled = await(links.sendEmail(inviteId));
      EXPECT_EQ(throttled.code, InviteErrorCode::SendThrottled);
      EXPECT_EQ(throttled.message.key, "invites.errors.sendCooldownIn");
      ASSERT_TRUE(throttled.cooldownUntil);
    }
    // Also runs after the fifth send, so that the refusal below comes from the limit and not from
    // the waiting time.
    ageInvitations(301);
  }
  EXPECT_EQ(links.state().openInvites.at(0).sendCount, 5);
  const auto limited = await(links.sendEmail(inviteId));
  EXPECT_EQ(limited.code, InviteErrorCode::InviteSendLimit);
  EXPECT_EQ(limited.message.key, "invites.errors.sendLimit");

  // Fourteen days on the server, the address gets a new invite in place of the expired one.
  ageInvitations(15 * 86'400);
  // 15 days are 1,296,000 seconds, one day more than the invite lasts. Asking for the link of the
  // old id therefore gives an invite with a new id.
  const auto renewed = await(links.getLink(inviteId, email));
  ASSERT_TRUE(renewed.ok) << view_->services().translator().translate(renewed.message);
  ASSERT_NE(renewed.inviteId, inviteId);
  // The new invite takes the place of the old one in the list, and its sends are counted from
  // zero.
  ASSERT_EQ(links.state().openInvites.size(), 1u);
  EXPECT_EQ(links.state().openInvites[0].id, renewed.inviteId);
  EXPECT_EQ(links.state().openInvites[0].sendCount, 0);
  EXPECT_EQ(serverCount("SELECT count(*) FROM public.professional_invites WHERE professional_id = "
                        "$1::uuid AND expires_at > now() AND send_count = 0"),
            1);

  auto& screen = openClients();
  const auto renewedId = renewed.inviteId;
  // queryById finds nothing until the row is drawn, so it can be polled, and the button is read
  // only after that.
  ASSERT_TRUE(runUntil([&] { return screen.queryById("cl-invite-" + renewedId + "-send"); }, 30s));
  EXPECT_FALSE(screen.getById("cl-invite-" + renewedId + "-send").attribute("disabled"));

  screen.click(screen.getById("cl-invite-" + renewedId + "-delete"));
  // The button is looked for inside the dialog, so a Delete button elsewhere on the screen cannot
  // be taken for it.
  screen.click(screen.within(screen.getByRole("dialog")).getByRole("button", "Delete"));
  ASSERT_TRUE(runUntil([&] { return shown("Invite deleted."); }, 30s));
  EXPECT_EQ(serverCount("SELECT count(*) FROM public.professional_invites WHERE professional_id = "
                        "$1::uuid"),
            0);
}

}  // namespace
}  // namespace kovra::ui::screens
