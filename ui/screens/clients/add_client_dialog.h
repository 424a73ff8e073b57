#pragma once

// The "Add Client" dialog: a direct invitation of an existing account by
// e-mail, and, when the address has no account, an invite by link or e-mail
// made on the spot. Closing it by any means forgets everything it held and
// makes a late answer of "Create invite" harmless. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/async/timer.h"
#include "ui/components/modal.h"
#include "ui/screens/clients/link_invites_panel.h"
#include "ui/screens/routed_screen.h"

namespace kovra::ui::screens::clients {

class AddClientDialog {
 public:
  AddClientDialog(RoutedScreenContext& context, const LinkInvitesPanel& panel);
  ~AddClientDialog();
  AddClientDialog(const AddClientDialog&) = delete;
  AddClientDialog& operator=(const AddClientDialog&) = delete;

  void open();
  bool isOpen() const { return modal_.isOpen(); }
  std::optional<Node> render() const;
  bool handleEvent(const UiEvent& event);

 private:
  struct ReadyInvite {
    std::string id;
    std::string email;
    std::string expiresAt;
  };

  void close();
  async::Task<void> submit(std::string email);
  async::Task<void> createInvite();
  Node renderForm() const;
  Node renderReady(const ReadyInvite& ready) const;
  void changed() const { context_.common.invalidate(); }

  RoutedScreenContext& context_;
  const LinkInvitesPanel& panel_;
  components::Modal modal_{"cl-add-client"};
  std::string email_;
  std::string error_;
  bool noAccount_ = false;
  bool creating_ = false;
  bool sending_ = false;
  std::optional<ReadyInvite> ready_;
  // Raised by every close: work started before it leaves the dialog alone.
  std::uint64_t session_ = 0;
  async::Timer closeLater_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::screens::clients
