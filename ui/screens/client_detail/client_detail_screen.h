#pragma once

// The client detail ("/clients/:clientId", in the main window and in a
// client's own window): who the client is, how they keep up this week, their
// routines with activation and template assignment, what their nutritionist
// shares, and their exercise logs with a date filter and exports. Opening it
// marks the client's recent hard ratings seen. A client id that is not one of
// the trainer's clients shows "Resource not found.". The date filter, template
// choice and running toggle start fresh on every visit. Loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/components/sortable_table.h"
#include "ui/screens/client_detail/history_export.h"
#include "ui/screens/client_detail/nutrition_card.h"
#include "ui/screens/routed_screen.h"
#include "ui/stores/adherence.h"

namespace kovra::ui::screens {

class ClientDetailScreen final : public RoutedScreen {
 public:
  // `exportLogs` takes the filtered logs; none: they are exported to a file.
  explicit ClientDetailScreen(RoutedScreenContext context,
                              client_detail::ExportLogs exportLogs = {});
  ~ClientDetailScreen() override;
  ClientDetailScreen(const ClientDetailScreen&) = delete;
  ClientDetailScreen& operator=(const ClientDetailScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;

  const client_detail::NutritionCard& nutrition() const { return nutrition_; }
  // The logs shown: this client's, within the date filter.
  std::vector<stores::ExerciseLogView> filteredLogs() const;

 private:
  void changed() { context_.common.invalidate(); }
  void start();
  async::Task<void> loadClients(std::string trainerId);
  void followClients();
  void followRoutines();
  void followLogs();
  async::Task<void> loadPlanned(std::uint64_t round);
  async::Task<void> toggle(std::string routineId);
  async::Task<void> assignTemplate(std::string templateId);
  async::Task<void> reloadRoutines(std::string trainerId, bool templatesToo);
  void exportAs(exports::ExportFormat format);
  const stores::ClientRelationView* relation() const;
  std::vector<stores::AdherenceLog> adherenceLogs() const;
  std::vector<stores::RoutineView> clientRoutines() const;

  Node renderHeader(const stores::ClientRelationView& relation) const;
  Node renderAdherence() const;
  Node renderRoutines();
  Node renderLogs();

  RoutedScreenContext context_;
  client_detail::ExportLogs exportLogs_;
  std::string clientId_;
  std::optional<std::string> trainerId_;
  bool clientsLoaded_ = false;
  bool logsRequested_ = false;
  std::string from_;
  std::string to_;
  std::size_t logRowLimit_ = 0;  // how many of the filtered logs are drawn
  std::string templateChoice_;
  std::optional<std::string> toggling_;
  bool assigning_ = false;
  std::int64_t planned_ = 0;
  std::uint64_t plannedRound_ = 0;
  std::vector<stores::RoutineView> plannedFor_;  // the routine list the plan was read after
  std::string markedFor_;                        // what the hard ratings were last marked seen for
  client_detail::NutritionCard nutrition_;
  components::SortableTable<stores::RoutineView> routineTable_;
  components::SortableTable<stores::ExerciseLogView> logTable_;
  stores::Subscription clientChanges_;
  stores::Subscription routineChanges_;
  stores::Subscription logChanges_;
  stores::Subscription authChanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<RoutedScreen> makeClientDetailScreen(RoutedScreenContext context,
                                                     client_detail::ExportLogs exportLogs = {});

}  // namespace kovra::ui::screens
