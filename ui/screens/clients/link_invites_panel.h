#pragma once

// The panel "Invites by link or email" of the clients screen: the open link
// invites with their actions (copy, send, renew), and the dialogs to fix an
// address or delete an invite. Online only: offline it shows what an earlier
// load brought and blocks the actions. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/components/confirm_dialog.h"
#include "ui/components/modal.h"
#include "ui/screens/clients/invite_rules.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::clients {

class LinkInvitesPanel {
 public:
  // `context` is the screen's and outlives the panel.
  explicit LinkInvitesPanel(RoutedScreenContext& context);
  ~LinkInvitesPanel();
  LinkInvitesPanel(const LinkInvitesPanel&) = delete;
  LinkInvitesPanel& operator=(const LinkInvitesPanel&) = delete;

  // Loads the list when online; the connection coming back loads it again.
  void start();
  // The panel, or nothing while it has nothing to show.
  std::optional<Node> render() const;
  // Its dialogs, while open.
  std::vector<Node> renderDialogs() const;
  // The copy / send buttons (or the renewal of an expired invite) with the hint.
  Node actionRow(const stores::OpenInvite& invite, const std::string& idPrefix) const;
  bool handleEvent(const UiEvent& event);
  // Whether a row counts down at `now`, so the screen ticks every second.
  bool countingDown(std::int64_t now) const;

 private:
  std::optional<std::int64_t> cooldownOf(const std::string& id) const;
  InviteStatus statusOf(const stores::OpenInvite& invite, std::int64_t now) const;
  const stores::OpenInvite* find(const std::string& id) const;
  Node row(const stores::OpenInvite& invite, std::int64_t now) const;
  async::Task<void> copyLink(std::string id);
  async::Task<void> send(std::string id);
  async::Task<void> renew(std::string id);
  async::Task<void> remove(std::string id);
  async::Task<void> saveEmail();
  void openEditDialog(const std::string& id);
  void askToDelete(const std::string& id);
  void changed() const { context_.common.invalidate(); }

  RoutedScreenContext& context_;
  components::Modal editDialog_{"cl-edit-email"};
  std::string editId_;
  std::string editEmail_;
  std::string editError_;
  components::ConfirmDialog deleteConfirm_{"cl-delete-invite"};
  std::string deleteId_;
  events::Subscription connectivityChanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::clients
