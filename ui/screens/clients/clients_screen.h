#pragma once

// The clients screen ("/clients"): the trainer's roster with search, a status
// filter and each active client's training status; the pending direct
// invitations with their reminder and cancel; the invites by link or e-mail;
// and the "Add Client" dialog. The stores outlive it; its search, filter,
// statuses and dialogs start fresh on every visit. Loop thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/timer.h"
#include "ui/components/confirm_dialog.h"
#include "ui/components/sortable_table.h"
#include "ui/screens/clients/add_client_dialog.h"
#include "ui/screens/clients/link_invites_panel.h"
#include "ui/screens/clients/roster_filter.h"
#include "ui/screens/routed_screen.h"
#include "ui/stores/adherence.h"
#include "ui/stores/use_direct_invitation_store.h"

namespace kovra::ui::screens {

class ClientsScreen final : public RoutedScreen {
 public:
  explicit ClientsScreen(RoutedScreenContext context);
  ~ClientsScreen() override;
  ClientsScreen(const ClientsScreen&) = delete;
  ClientsScreen& operator=(const ClientsScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;

  const std::map<std::string, stores::TrainingStatus>& trainingStatuses() const {
    return statuses_;
  }

 private:
  void changed() { context_.common.invalidate(); }
  void load();
  void followClients();
  async::Task<void> loadStatuses(std::vector<std::string> clientIds, std::uint64_t round);
  async::Task<void> resend(std::string relationId);
  // The pending invitation the page shows for `relationId`, if any.
  const stores::PendingInvitationView* shownInvitation(const std::string& relationId) const;
  // Whether the page shows a reminder button for `relationId` that can be pressed.
  bool mayResend(const std::string& relationId) const;
  async::Task<void> cancelInvitation(std::string relationId);
  void askToCancel(const std::string& relationId);
  void tick();
  bool countingDown(std::int64_t now) const;

  Node renderHeader(std::size_t shownCount) const;
  std::optional<Node> renderPendingInvitations() const;
  Node renderReminder(const stores::PendingInvitationView& invitation) const;
  Node renderToolbar() const;
  Node renderContent(const std::vector<stores::ClientRelationView>& shown);
  std::string statusText(const std::string& status) const;
  std::optional<stores::TrainingStatus> trainingStatusOf(
      const stores::ClientRelationView& relation) const;

  RoutedScreenContext context_;
  std::string search_;
  clients::StatusFilter filter_ = clients::StatusFilter::All;
  std::size_t rowLimit_;  // how many of the passing rows are drawn
  std::map<std::string, stores::TrainingStatus> statuses_;
  std::vector<std::string> statusIds_;  // the client ids the statuses were asked for
  std::uint64_t statusRound_ = 0;
  components::SortableTable<stores::ClientRelationView> table_;
  clients::LinkInvitesPanel panel_;
  clients::AddClientDialog addDialog_;
  components::ConfirmDialog cancelConfirm_{"cl-cancel-invitation"};
  std::optional<std::string> cancelling_;
  async::Timer ticker_;
  bool wasCountingDown_ = false;
  stores::Subscription clientChanges_;
  stores::Subscription invitationChanges_;
  stores::Subscription linkChanges_;
  stores::Subscription authChanges_;
  std::optional<std::string> trainerId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<RoutedScreen> makeClientsScreen(RoutedScreenContext context);

}  // namespace kovra::ui::screens
