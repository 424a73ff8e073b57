#pragma once

// The routine builder ("/routines/new", with an optional `clientId` query
// parameter, and "/routines/:routineId"): the trainer edits a working copy of
// the routine (its settings, days, exercises and set rows) and saves the whole
// structure at once. Nothing reaches the store before saving, and saving
// needs a connection. While the copy has unsaved work the window asks before
// it is closed or reloaded, and Back asks before leaving.
//
// Days and cards move by dragging their handle (the page's drag_reorder.js
// sends "rb:move-day" / "rb:move-exercise" with {from, to}) or, focused, with
// Alt+Arrow Up / Arrow Down. Loop thread only.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "ui/components/confirm_dialog.h"
#include "ui/export/exports.h"
#include "ui/screens/routed_screen.h"
#include "ui/screens/routine_builder/day_dialog.h"
#include "ui/screens/routine_builder/working_copy.h"

namespace kovra::ui::screens {

class RoutineBuilderScreen final : public RoutedScreen {
 public:
  // `newId` makes the local ids of new items (routine_builder::newLocalId when empty).
  explicit RoutineBuilderScreen(RoutedScreenContext context, routine_builder::IdSource newId = {});
  ~RoutineBuilderScreen() override;
  RoutineBuilderScreen(const RoutineBuilderScreen&) = delete;
  RoutineBuilderScreen& operator=(const RoutineBuilderScreen&) = delete;

  Node render() override;
  bool handleEvent(const UiEvent& event) override;
  // Ctrl+S (⌘S on macOS): save, even while the save button is disabled.
  std::vector<components::ShortcutBinding> shortcuts() override;
  bool holdsLeaving(std::function<void()> proceed) override;
  bool continuesAt(const std::map<std::string, std::string>& params) const override;

  bool hasUnsavedWork() const { return dirty_; }
  const routine_builder::WorkingCopy& workingCopy() const { return copy_; }
  std::size_t selectedDay() const { return selectedDay_; }
  bool isExpanded(const std::string& exerciseId) const { return expanded_.count(exerciseId) > 0; }
  bool isSaving() const { return saving_; }
  // Saves as the button and the shortcut do.
  void requestSave();

 private:
  bool editing() const { return routineId_.has_value(); }
  void markDirty();
  void setDirty(bool dirty);
  void changed();
  void followRoutineStore();
  async::Task<void> load(std::string routineId);
  async::Task<void> save(routine_builder::WorkingCopy copy, std::uint64_t revision);
  async::Task<void> deleteRoutine();
  // From the working copy as it stands, saved or not.
  void exportRoutine(exports::ExportFormat format);
  void printRoutine();
  void askToLeave();
  void askToDeleteDay(const std::string& dayId);
  void askToDeleteExercise(const std::string& exerciseId);
  void saveDayDialog();
  bool handleCardEvent(const UiEvent& event);
  bool handleMoveKey(const UiEvent& event);
  routine_builder::WorkingDay* selectedWorkingDay();
  routine_builder::WorkingExercise* exerciseById(const std::string& exerciseId);

  Node renderHeader() const;
  Node renderSettings();
  Node renderDayList() const;
  Node renderSelectedDay();
  std::string dayLabel(const routine_builder::WorkingDay& day, std::size_t position) const;

  RoutedScreenContext context_;
  routine_builder::IdSource newId_;
  std::optional<std::string> routineId_;
  bool createdUnsynced_ = false;  // created here; its structure not saved yet
  routine_builder::WorkingCopy copy_;
  std::optional<stores::RoutineDetail> applied_;  // the stored routine the copy was built from
  std::size_t selectedDay_ = 0;
  std::set<std::string> expanded_;
  routine_builder::DayDialog dayDialog_;
  components::ConfirmDialog confirm_{"rb-confirm"};
  // Each card as last rendered and what it was rendered from: a card whose
  // inputs are unchanged is reused as it is, so a keystroke rebuilds only its
  // own card.
  struct CardInputs {
    routine_builder::WorkingExercise exercise;
    std::size_t position = 0;
    std::string dayId;
    bool expanded = false;
    bool operator==(const CardInputs&) const = default;
  };
  struct RenderedCard {
    CardInputs inputs;
    Node node;
  };
  std::map<std::string, RenderedCard> cards_;
  bool dirty_ = false;
  std::uint64_t revision_ = 0;  // raised by every edit
  bool saving_ = false;
  bool loading_ = false;
  stores::Subscription routineChanges_;
  stores::Subscription clientChanges_;
  // Lets work still running notice that the screen is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<RoutedScreen> makeRoutineBuilderScreen(RoutedScreenContext context);

}  // namespace kovra::ui::screens
