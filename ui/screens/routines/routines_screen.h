#pragma once

// The routines list ("/routines"): every routine of the trainer with a status
// filter; per routine, giving a template to clients, copying a routine to
// clients, duplicating and deleting it; a row opens the builder. The filter
// and the dialogs start fresh on every visit. Loop thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/components/confirm_dialog.h"
#include "ui/components/sortable_table.h"
#include "ui/screens/routed_screen.h"
#include "ui/screens/routines/assign_dialog.h"
#include "ui/screens/routines/routine_filter.h"

namespace kovra::ui::screens {

class RoutinesScreen final : public RoutedScreen {
 public:
  explicit RoutinesScreen(RoutedScreenContext context);
  ~RoutinesScreen() override;
  RoutinesScreen(const RoutinesScreen&) = delete;
  RoutinesScreen& operator=(const RoutinesScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;

 private:
  void changed() { context_.common.invalidate(); }
  void load();
  void reloadRoutines();
  async::Task<void> duplicate(std::string routineId);
  async::Task<void> assign(std::vector<std::string> clientIds);
  async::Task<void> remove(std::string routineId);
  void askToDelete(const std::string& routineId);
  std::optional<std::string> listedRoutine(const UiEvent& event) const;
  const stores::ClientRelationView* relationOf(const std::string& clientId) const;
  std::string assignText(const stores::RoutineView& routine) const;

  Node renderHeader() const;
  Node renderFilter() const;
  Node renderContent(const std::vector<stores::RoutineView>& shown);
  Node renderActions(const stores::RoutineView& routine) const;

  RoutedScreenContext context_;
  routines::RoutineFilter filter_ = routines::RoutineFilter::All;
  components::SortableTable<stores::RoutineView> table_;
  routines::AssignDialog assignDialog_;
  components::ConfirmDialog deleteConfirm_{"rt-delete"};
  stores::Subscription clientChanges_;
  stores::Subscription routineChanges_;
  stores::Subscription authChanges_;
  std::optional<std::string> trainerId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<RoutedScreen> makeRoutinesScreen(RoutedScreenContext context);

}  // namespace kovra::ui::screens
