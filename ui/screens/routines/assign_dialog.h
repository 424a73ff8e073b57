#pragma once

// The dialog that gives a routine to several clients, as the routine itself
// ("assign", templates only) or as copies ("copy"). It opens with an empty
// selection every time; the selection keeps the order of the client list,
// whatever the order of ticking. Every control is disabled while busy.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "i18n/translator.h"
#include "ui/components/modal.h"
#include "ui/stores/use_client_store.h"
#include "ui/stores/use_routine_store.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::screens::routines {

struct ClientChoice {
  std::string clientId;
  std::string name;  // full name, else e-mail, else the client id

  bool operator==(const ClientChoice&) const = default;
};

// The active relations, in the store's order.
std::vector<ClientChoice> clientChoices(const std::vector<stores::ClientRelationView>& relations);

class AssignDialog {
 public:
  using Confirm = std::function<void(std::vector<std::string> clientIds)>;

  explicit AssignDialog(Confirm onConfirm) : onConfirm_(std::move(onConfirm)) {}

  void open(std::string routineId, stores::AssignMode mode);
  void close();
  bool isOpen() const { return modal_.isOpen(); }
  const std::string& routineId() const { return routineId_; }
  stores::AssignMode mode() const { return mode_; }
  void setBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }

  // The ticked clients among `choices`, in their order.
  std::vector<std::string> selection(const std::vector<ClientChoice>& choices) const;

  bool handleEvent(const UiEvent& event, const std::vector<ClientChoice>& choices);
  Node render(const std::vector<ClientChoice>& choices, const i18n::Translator& texts) const;

 private:
  components::Modal modal_{"routine-assign"};
  Confirm onConfirm_;
  std::string routineId_;
  stores::AssignMode mode_ = stores::AssignMode::Assign;
  std::set<std::string> ticked_;
  bool busy_ = false;
};

}  // namespace kovra::ui::screens::routines
