/*
 * Runs the routine editor: it holds an editable working copy, turns page events into changes to
 * it, saves it through the routines store and draws it. Events enter at handleEvent, which offers
 * them to the dialogs first, then matches "rb:" actions and asks for a redraw through changed().
 * Edits go through markDirty(), which raises revision_; save() compares that count with the one it
 * started from to learn whether its snapshot is still current. Store data flows back through
 * followRoutineStore(), which leaves unsaved edits alone. The destructor sets the shared alive_
 * flag to false, which tells a finished task that the screen is gone.
 */
#include "ui/screens/routine_builder/routine_builder_screen.h"

#include <algorithm>

#include "base/async/detached.h"
#include "base/log/log.h"
#include "base/text/plain_text.h"
#include "routines/day_naming.h"
#include "routines/set_rules.h"
#include "src/lib/db/generate_id.h"
#include "ui/components/badge.h"
#include "ui/components/button.h"
#include "ui/components/field.h"
#include "ui/components/icon.h"
#include "ui/components/skeleton.h"
#include "ui/components/switch_control.h"
#include "ui/components/text_input.h"
#include "ui/export/exports.h"
#include "ui/screens/routine_builder/exercise_card.h"
#include "ui/screens/routine_builder/routine_for_export.h"
#include "ui/screens/routine_builder/routine_save.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens {

namespace c = components;
namespace rb = routine_builder;
using nlohmann::json;

namespace {

constexpr const char* kNameField = "rb-name";

// Missing arguments, a missing name and a value that is not a string all read as empty, so a
// malformed event does not throw. An argument {"set": 3} is read as empty too, since it is a
// number.
std::string argOf(const UiEvent& event, const char* name) {
  if (!event.args.is_object())
    return {};
  const auto found = event.args.find(name);
  return found != event.args.end() && found->is_string() ? found->get<std::string>() : "";
}

// Falls from the full name to the email to the client id, treating an empty text like a missing
// one, so the option has something to show even before a profile is there.
std::string clientLabel(const stores::ClientRelationView& relation) {
  if (relation.profile) {
    if (relation.profile->full_name && !relation.profile->full_name->empty())
      return *relation.profile->full_name;
    if (!relation.profile->email.empty())
      return relation.profile->email;
  }
  return relation.client_id;
}

// Accepts only the exact decimal spelling of a listed choice: "8" gives 8, while "08" or "8.0"
// give nullopt, which clears the target when assigned.
std::optional<std::int64_t> rpeOf(const std::string& value) {
  for (const auto rpe : rb::kRpeChoices) {
    if (value == std::to_string(rpe))
      return rpe;
  }
  return std::nullopt;
}

}  // namespace

// A routineId in the path parameters means editing that routine; without one the builder starts on
// a new copy. Callers that pass no id source get newLocalId.
RoutineBuilderScreen::RoutineBuilderScreen(RoutedScreenContext context, rb::IdSource newId)
    : context_(std::move(context)), newId_(newId ? std::move(newId) : rb::newLocalId) {
  if (auto id = context_.params.find("routineId"); id != context_.params.end())
    routineId_ = id->second;
  std::optional<std::string> clientId;
  if (auto id = context_.query.find("clientId"); id != context_.query.end())
    clientId = id->second;
  // The copy exists from the start, also while a routine is loading, so events and rendering have
  // something valid to work on. A clientId in the query is handed on for the new copy.
  copy_ = rb::newWorkingCopy(clientId);

  // Subscribed before the loads begin, so an answer that arrives quickly is not missed. The loaded
  // routine reaches the copy only through this subscription, not through load() itself.
  routineChanges_ = context_.stores.routines.subscribe([this] { followRoutineStore(); });
  // Client names are read from the store at each render and not kept here, so a change there needs
  // nothing but a redraw.
  clientChanges_ = context_.stores.clients.subscribe([this] { changed(); });
  if (const auto& profile = context_.common.auth.profile()) {
    async::spawnDetached(context_.stores.clients.loadClients(profile->id),
                         "[routineBuilder] loading clients");
  }
  if (routineId_) {
    // Set before the task starts, because load() is what clears it. In the other order a load that
    // finished at once would leave the skeleton showing.
    loading_ = true;
    async::spawnDetached(load(*routineId_), "[routineBuilder] loading the routine");
  }
}

// Clears the flag for tasks still under way, which hold their own reference to it. The leave
// prompt belongs to the window and outlasts the screen, so it is withdrawn here if this screen had
// raised it.
RoutineBuilderScreen::~RoutineBuilderScreen() {
  *alive_ = false;
  if (dirty_)
    context_.window.setLeavePrompt(false);
}

std::unique_ptr<RoutedScreen> makeRoutineBuilderScreen(RoutedScreenContext context) {
  return std::make_unique<RoutineBuilderScreen>(std::move(context));
}

void RoutineBuilderScreen::changed() {
  context_.common.invalidate();
}

// The early return keeps calls to the window to real changes of state; typing a long name raises
// the leave prompt once, not with each letter.
void RoutineBuilderScreen::setDirty(bool dirty) {
  if (dirty_ == dirty)
    return;
  dirty_ = dirty;
  context_.window.setLeavePrompt(dirty);
}

// The count goes up even when the copy is already dirty, as the flag alone could not show a second
// edit. If a save starts at revision 4 and one letter is typed meanwhile, the count is 5 and the
// save knows its snapshot is behind.
void RoutineBuilderScreen::markDirty() {
  ++revision_;
  setDirty(true);
}

void RoutineBuilderScreen::followRoutineStore() {
  const auto& current = context_.stores.routines.state().currentRoutine;
  // Unsaved edits are never replaced, not even by the answer to their own save.
  if (routineId_ && current && current->id == *routineId_ && !dirty_ && current != applied_) {
    // Remembering the routine taken last lets later notifications with the same content pass
    // without rebuilding the copy.
    applied_ = current;
    copy_ = rb::workingCopyOf(*current);
    // The stored routine may have fewer days than the copy it replaces. A selection of 3 with two
    // days left becomes 1, and with no days it becomes 0, which selectedWorkingDay() answers with
    // null.
    if (selectedDay_ >= copy_.days.size())
      selectedDay_ = copy_.days.empty() ? 0 : copy_.days.size() - 1;
  }
  changed();
}

// Takes the id by value because the coroutine's frame must own it across the wait; a reference
// could outlive what it points to.
async::Task<void> RoutineBuilderScreen::load(std::string routineId) {
  // A copy of the shared flag, held by the coroutine itself. Reading alive_ after the wait would
  // go through a screen that may no longer exist.
  const auto alive = alive_;
  try {
    auto loading = context_.stores.routines.loadRoutineDetail(std::move(routineId));
    co_await std::move(loading);
  } catch (...) {
    // The store keeps the user message; the screen shows the empty copy.
  }
  if (!*alive)
    co_return;
  // Reached after a failed load as well, or the skeleton would stay up for good.
  loading_ = false;
  changed();
}

// The shortcut takes the same path as the Save button. The button is drawn disabled offline, but
// the key is not, so requestSave() has to do its own checks. The action captures this and must not
// be called after the screen is gone.
std::vector<c::ShortcutBinding> RoutineBuilderScreen::shortcuts() {
  return {{.key = "s",
           .meta = true,
           .description = context_.common.texts.translate("settings.shortcutSave"),
           .action = [this] { requestSave(); }}};
}

// --- Saving ------------------------------------------------------------------

void RoutineBuilderScreen::requestSave() {
  // One save at a time. While a new routine is being created routineId_ is still empty, so a
  // second save started then would create another routine.
  if (saving_)
    return;
  const auto& texts = context_.common.texts;
  auto& toaster = context_.common.toaster;
  // Gives the reason for refusing, or nothing when the copy may be saved. A reason ends this
  // method before saving_ is touched, so the user can correct the copy and try again.
  const auto check = rb::checkBeforeSave(copy_, context_.common.auth.profile().has_value(),
                                         context_.connectivity.isOnline());
  if (check) {
    switch (check->refusal) {
      case rb::SaveRefusal::NameRequired:
        toaster.error(texts.translate("errors.routineNameRequired"));
        break;
      // Ends without a message or a redraw, unlike the other refusals.
      case rb::SaveRefusal::NoProfile:
        return;
      case rb::SaveRefusal::DayNeedsName:
        toaster.error(texts.translate("errors.allDaysNeedName"));
        break;
      case rb::SaveRefusal::RepsInvalid:
        // Brings the offending field into view: its day is selected and its card opened, since a
        // collapsed card does not draw its sets and the red cell could not be seen.
        selectedDay_ = check->dayIndex;
        expanded_.insert(check->exerciseId);
        toaster.error(
            texts.translate("errors.repsInvalid",
                            {{"max", static_cast<std::int64_t>(routines::kMaxTargetRepsLength)}}));
        break;
      case rb::SaveRefusal::Offline:
        toaster.error(texts.translate("errors.offlineSave"));
        break;
    }
    changed();
    return;
  }
  saving_ = true;
  changed();
  // The task gets its own copy of the working copy together with its revision. Typing can go on in
  // copy_ meanwhile without changing what is being written.
  async::spawnDetached(save(copy_, revision_), "[routineBuilder] save");
}

// Two paths lead to the structure save. An existing routine goes there directly; a new one is
// first created and synced. structureToSave fills assigned with pairs of local and saved ids,
// which are needed afterwards to bring open cards and later edits in line with the stored rows.
async::Task<void> RoutineBuilderScreen::save(rb::WorkingCopy copy, std::uint64_t revision) {
  const auto alive = alive_;
  auto& store = context_.stores.routines;
  auto& toaster = context_.common.toaster;
  const auto& texts = context_.common.texts;
  std::optional<std::string> failure;
  std::optional<std::string> createdId;
  std::map<std::string, std::string> assigned;
  try {
    if (routineId_) {
      const std::string id = *routineId_;
      // Created by an earlier attempt that failed before its structure was saved.
      const bool finishingCreation = createdUnsynced_;
      if (finishingCreation) {
        auto cycle = context_.sync.sync();
        co_await cycle;
      }
      auto structure = rb::structureToSave(copy, id, db::generateId, &assigned);
      auto saving = store.saveRoutineStructure(std::move(structure));
      co_await std::move(saving);
      // A resumed creation ends like one that worked the first time, with the "created" message
      // and the move to the routine's own address.
      if (finishingCreation)
        createdId = id;
    } else {
      // The profile can be dereferenced because requestSave() passes its presence to
      // checkBeforeSave, whose NoProfile refusal stops the save before this point. An empty client
      // becomes nullopt, a routine that belongs to nobody.
      stores::NewRoutine routine{
          .trainerId = context_.common.auth.profile()->id,
          .clientId = copy.client.empty() ? std::nullopt : std::optional<std::string>(copy.client),
          .name = std::string(text::trimmed(copy.name)),
          .progressionType = copy.progression_type};
      auto creating = store.createRoutine(std::move(routine));
      const std::string id = co_await std::move(creating);
      // From here on this builder edits that routine: a save retried after a
      // failure below goes on with it instead of creating another.
      if (*alive) {
        routineId_ = id;
        createdUnsynced_ = true;
      }
      // The structure save needs the routine row on the server first.
      auto cycle = context_.sync.sync();
      co_await cycle;
      auto structure = rb::structureToSave(copy, id, db::generateId, &assigned);
      auto saving = store.saveRoutineStructure(std::move(structure));
      co_await std::move(saving);
      createdId = id;
    }
  } catch (const std::exception& e) {
    // current_exception() gives the exception only while its handler is running, so the logging
    // has to happen here and not after the try block.
    log::error("Failed to save routine:", std::current_exception());
    failure = e.what();
  } catch (...) {
    log::error("Failed to save routine:", std::current_exception());
    // Setting the optional is what marks the save as failed, whatever text it holds. The code
    // below tests for its presence before using the message.
    failure = "";
  }
  if (!*alive)
    co_return;
  // Cleared before the outcome is looked at, so that Save works again after a failure as well as
  // after a success.
  saving_ = false;
  if (failure) {
    toaster.error(texts.translate(rb::saveFailureMessageKey(*failure)));
    changed();
    co_return;
  }
  // The saved rows came back under their new ids; open cards stay open.
  for (const auto& [local, saved] : assigned) {
    // erase() returns how many ids it removed, so only cards that were open are entered under
    // their new id; closed ones stay closed.
    if (expanded_.erase(local))
      expanded_.insert(saved);
  }
  // Only a saved structure ends the creation. After a failure the flag stays, and the next attempt
  // syncs before it writes the structure.
  createdUnsynced_ = false;
  toaster.success(texts.translate(createdId ? "trainer.routineCreated" : "trainer.routineUpdated"));
  // Equal counts mean nothing was edited while the save ran. The dirty flag has to fall first,
  // because followRoutineStore() ignores the store as long as it is set.
  if (revision == revision_) {
    setDirty(false);
    followRoutineStore();
  } else {
    // Edits typed while it saved stay, still unsaved, on the rows as saved.
    rb::renameIds(copy_, assigned);
  }
  changed();
  // Replace keeps the address of the empty builder out of the history, so Back does not lead to a
  // second new routine. It comes last, when the flags and ids already describe the saved state.
  if (createdId)
    context_.window.navigate("/routines/" + *createdId, HistoryMode::Replace);
}

// True when the parameters name the routine already being edited here. That is the case after a
// creation, once the address has changed to the routine's own while this screen holds its copy.
bool RoutineBuilderScreen::continuesAt(const std::map<std::string, std::string>& params) const {
  const auto routine = params.find("routineId");
  return routineId_ && routine != params.end() && routine->second == *routineId_;
}

// Dereferences routineId_ without a test, so it may run only for a routine that has an id; the
// delete action checks this before it asks for confirmation.
async::Task<void> RoutineBuilderScreen::deleteRoutine() {
  const auto alive = alive_;
  bool deleted = false;
  try {
    auto deleting = context_.stores.routines.deleteRoutine(*routineId_);
    co_await std::move(deleting);
    deleted = true;
  } catch (...) {
    log::error("Failed to delete routine:", std::current_exception());
  }
  if (!*alive)
    co_return;
  // The failure is reported here and not in the handler, because texts and toaster are reached
  // through context_, which may be used only after the alive check.
  const auto& texts = context_.common.texts;
  if (!deleted) {
    context_.common.toaster.error(texts.translate("errors.generic"));
    co_return;
  }
  context_.common.toaster.success(texts.translate("trainer.routineDeleted"));
  // Lowered before navigating, or leaving would raise the question about unsaved changes to a
  // routine that no longer exists.
  setDirty(false);
  context_.window.navigate("/routines", HistoryMode::Replace);
}

// --- Exports -----------------------------------------------------------------

void RoutineBuilderScreen::exportRoutine(exports::ExportFormat format) {
  const bool workbook = format == exports::ExportFormat::Workbook;
  // Hands over the alive flag, since the export runs as a detached task and may finish after the
  // screen has closed. The content comes from the working copy, so unsaved edits are part of the
  // export.
  exports::ExportContext exporting{.window = context_.window,
                                   .toaster = context_.common.toaster,
                                   .texts = context_.common.texts,
                                   .alive = alive_};
  async::spawnDetached(exports::exportRoutine(exporting, format, rb::routineForExport(copy_),
                                              rb::exportFileName(copy_, workbook ? "xlsx" : "csv")),
                       "[routineBuilder] export");
}

// The subtitle is the client's full name and nothing else: without one, or for a routine with no
// client, it stays unset instead of falling back to the email as clientLabel does. Unsaved edits
// are printed too.
void RoutineBuilderScreen::printRoutine() {
  std::optional<std::string> subtitle;
  for (const auto& relation : context_.stores.clients.state().clients) {
    if (!copy_.client.empty() && relation.client_id == copy_.client && relation.profile &&
        relation.profile->full_name && !relation.profile->full_name->empty())
      subtitle = *relation.profile->full_name;
  }
  exports::printRoutine(context_.window, rb::routineForExport(copy_), subtitle,
                        context_.common.texts);
}

// --- Events ------------------------------------------------------------------

void RoutineBuilderScreen::askToLeave() {
  // With nothing unsaved holdsLeaving() returns false and the navigation happens here; otherwise
  // it returns true and the same step waits for the user's answer. It is carried out on one of the
  // two paths, not both.
  if (!holdsLeaving([this] { context_.common.navigate("/routines"); }))
    context_.common.navigate("/routines");
}

// Every way out asks while the copy is unsaved: Back, the sidebar, the
// palette, a shortcut, the tray, the history.
bool RoutineBuilderScreen::holdsLeaving(std::function<void()> proceed) {
  // False tells the caller to go ahead itself. True means the step has been taken over and runs
  // only on confirmation, so the caller must drop it.
  if (!dirty_)
    return false;
  const auto& texts = context_.common.texts;
  confirm_.ask({.title = texts.translate("routine.leaveConfirmTitle"),
                .description = texts.translate("routine.leaveConfirm"),
                .confirmText = texts.translate("routine.leaveConfirmAction")},
               [this, proceed = std::move(proceed)] {
                 // The flag falls before the step runs. proceed() may come back through this same
                 // check, and a copy still marked dirty would raise the question again.
                 setDirty(false);
                 proceed();
               });
  changed();
  return true;
}

// Keeps the day's id and looks its index up only on confirmation, because days can be reordered or
// replaced while the question is open. If the id is gone by then, nothing is deleted. deleteDay
// returns the selection that fits the shortened list.
void RoutineBuilderScreen::askToDeleteDay(const std::string& dayId) {
  const auto& texts = context_.common.texts;
  confirm_.ask({.title = texts.translate("routine.deleteDay"),
                .description = texts.translate("routine.deleteDayConfirm"),
                .confirmText = texts.translate("common.delete")},
               [this, dayId] {
                 if (const auto index = rb::dayIndexOf(copy_, dayId)) {
                   selectedDay_ = rb::deleteDay(copy_, *index, selectedDay_);
                   markDirty();
                 }
               });
}

// Searches all days on confirmation, not just the selected one, as the selection may have changed
// while the question was open.
void RoutineBuilderScreen::askToDeleteExercise(const std::string& exerciseId) {
  const auto& texts = context_.common.texts;
  confirm_.ask({.title = texts.translate("routine.removeExercise"),
                .description = texts.translate("routine.deleteExerciseConfirm"),
                .confirmText = texts.translate("common.delete")},
               [this, exerciseId] {
                 for (auto& day : copy_.days) {
                   if (rb::findExercise(day, exerciseId)) {
                     rb::deleteExercise(day, exerciseId);
                     expanded_.erase(exerciseId);
                     markDirty();
                     // Leaves as soon as the exercise is removed: an exercise belongs to one day,
                     // and further searching could find nothing.
                     return;
                   }
                 }
               });
}

void RoutineBuilderScreen::saveDayDialog() {
  // A second submit (a held Enter, a double click) can arrive before the page
  // saw the dialog close.
  if (!dayDialog_.isOpen() || !dayDialog_.isValid())
    return;
  // A new day becomes the selected one. An edit applies to the selected day, the same one whose
  // name and weekday the dialog was opened with.
  if (dayDialog_.mode() == rb::DayDialogMode::Add) {
    selectedDay_ = rb::addDay(copy_, dayDialog_.savedName(), dayDialog_.weekday(), newId_);
  } else {
    rb::editDay(copy_, selectedDay_, dayDialog_.savedName(), dayDialog_.weekday());
  }
  dayDialog_.close();
  markDirty();
}

// Null when there is no day to show. The pointer leads into copy_.days, so adding, moving or
// deleting a day makes it unusable; fetch it again afterwards.
rb::WorkingDay* RoutineBuilderScreen::selectedWorkingDay() {
  return selectedDay_ < copy_.days.size() ? &copy_.days[selectedDay_] : nullptr;
}

// Looks through all days, so a card's event finds its exercise whichever day is selected. The
// pointer is good only until the day's list of exercises changes.
rb::WorkingExercise* RoutineBuilderScreen::exerciseById(const std::string& exerciseId) {
  for (auto& day : copy_.days) {
    if (auto* exercise = rb::findExercise(day, exerciseId))
      return exercise;
  }
  return nullptr;
}

// Moves a day or an exercise one place with Alt and an arrow key, the keyboard's counterpart to
// dragging. It returns true for such a key even when the entry is already at the end and nothing
// moves, and false for other keys.
bool RoutineBuilderScreen::handleMoveKey(const UiEvent& event) {
  const std::string key = event.key.value_or("");
  if (!event.modifiers.alt || (key != "ArrowUp" && key != "ArrowDown"))
    return false;
  const bool up = key == "ArrowUp";
  if (event.action == "rb:day-key") {
    const auto from = rb::dayIndexOf(copy_, argOf(event, "day"));
    // Indexes are unsigned, so stepping up from 0 would wrap round to a huge number; this test
    // stops it. With three days, moving index 2 down stops as well, because 2 + 1 >= 3.
    if (!from || (up && *from == 0) || (!up && *from + 1 >= copy_.days.size()))
      return true;
    // Copied before the move, since a reference into the list would point at another day once the
    // order has changed.
    const std::string dayId = copy_.days[*from].id;
    if (const auto to = rb::moveDay(copy_, *from, up ? *from - 1 : *from + 1)) {
      selectedDay_ = *to;
      markDirty();
      // Focus follows the moved entry, so the key can be pressed again to move it further. The id
      // must match the one renderDayList() gives the entry.
      context_.window.focus("rb-day-" + dayId);
    }
    return true;
  }
  auto* day = selectedWorkingDay();
  const std::string exerciseId = argOf(event, "exercise");
  if (!day)
    return true;
  const auto& exercises = day->exercises;
  const auto at = std::find_if(exercises.begin(), exercises.end(),
                               [&](const auto& exercise) { return exercise.id == exerciseId; });
  // The end test comes first, so at + 1 is not formed from the end iterator when the exercise is
  // not in the selected day.
  if (at == exercises.end() || (up && at == exercises.begin()) ||
      (!up && at + 1 == exercises.end()))
    return true;
  // moveExercise works with two ids, as it does for a drop, so the neighbour is named by its id.
  // It is copied because the move rearranges the list it comes from.
  const std::string neighbour = up ? (at - 1)->id : (at + 1)->id;
  if (rb::moveExercise(*day, exerciseId, neighbour)) {
    markDirty();
    context_.window.focus(rb::exerciseHeaderId(exerciseId));
  }
  return true;
}

// Handles the actions of a card and its sets. False is kept for actions it does not know; an id
// that is no longer there returns true without marking the copy dirty, as happens when an event
// was sent before the page saw a deletion.
bool RoutineBuilderScreen::handleCardEvent(const UiEvent& event) {
  const std::string& action = event.action;
  const std::string exerciseId = argOf(event, "exercise");
  if (action == "rb:toggle-exercise") {
    // erase() returning 0 means the card was closed, so it is opened. Being open is not part of
    // the routine, hence no markDirty().
    if (!expanded_.erase(exerciseId))
      expanded_.insert(exerciseId);
    return true;
  }
  if (action == "rb:delete-exercise") {
    askToDeleteExercise(exerciseId);
    return true;
  }
  // Null when the id is unknown. The lookup comes after the two actions above because they work on
  // the id alone.
  auto* exercise = exerciseById(exerciseId);
  if (action == "rb:exercise-field") {
    if (!exercise)
      return true;
    const std::string field = argOf(event, "field");
    const std::string value = event.value.value_or("");
    if (field == "name")
      exercise->name = value;
    else if (field == "youtube")
      exercise->youtube_url = value;
    else if (field == "notes")
      exercise->notes = value;
    else
      return true;
  } else if (action == "rb:add-set") {
    if (!exercise)
      return true;
    rb::addSetRow(*exercise, newId_);
  } else if (action == "rb:set-field" || action == "rb:set-type" || action == "rb:set-rpe" ||
             action == "rb:set-duplicate" || action == "rb:set-delete") {
    if (!exercise)
      return true;
    const std::string setId = argOf(event, "set");
    // Points into the exercise's list of sets. Duplicating or deleting a set can move that list,
    // so the row must not be used after those calls.
    auto* row = rb::findSet(*exercise, setId);
    if (!row)
      return true;
    const std::string value = event.value.value_or("");
    if (action == "rb:set-field") {
      const std::string field = argOf(event, "field");
      if (field == "reps")
        row->reps_text = value;
      else if (field == "weight")
        row->target_weight = value;
      else if (field == "rest")
        row->rest_seconds = value;
      else
        return true;
    } else if (action == "rb:set-type") {
      row->set_type = routines::setTypeFromStored(value);
    } else if (action == "rb:set-rpe") {
      row->target_rpe = rpeOf(value);
    } else if (action == "rb:set-duplicate") {
      rb::duplicateSetRow(*exercise, setId, newId_);
    } else if (!rb::deleteSetRow(*exercise, setId)) {
      // A refused deletion changed nothing, so it leaves before the copy is marked as edited.
      return true;
    }
  } else {
    return false;
  }
  // Only branches that changed the copy get here; the others have returned already. One edit
  // therefore raises the revision by one.
  markDirty();
  return true;
}

// True means the event was this screen's and a redraw has been asked for, even if the copy did not
// change. The long chain ends in handleCardEvent(), which decides about the remaining actions.
bool RoutineBuilderScreen::handleEvent(const UiEvent& event) {
  // The dialogs come first because their events need not start with "rb:" and would be turned away
  // just below. The confirmation is asked before the day dialog, and once it takes an event the
  // other does not see it.
  if (confirm_.handleEvent(event) || dayDialog_.handleEvent(event)) {
    changed();
    return true;
  }
  const std::string& action = event.action;
  if (!action.starts_with("rb:"))
    return false;
  if (action == "rb:back") {
    askToLeave();
  } else if (action == "rb:save") {
    requestSave();
  } else if (action == "rb:open-window") {
    context_.windows.openRoutineWindow(routineId_);
  } else if (action == "rb:export-csv" || action == "rb:export-xlsx") {
    // The same condition under which renderHeader() draws these buttons, repeated for actions that
    // arrive without one being on the page.
    if (editing())
      exportRoutine(action == "rb:export-xlsx" ? exports::ExportFormat::Workbook
                                               : exports::ExportFormat::Csv);
  } else if (action == "rb:print") {
    if (editing())
      printRoutine();
  } else if (action == "rb:delete-routine") {
    if (routineId_) {
      const auto& texts = context_.common.texts;
      confirm_.ask({.title = texts.translate("routine.deleteRoutine"),
                    .description = texts.translate("routine.deleteConfirm"),
                    .confirmText = texts.translate("common.delete")},
                   [this] { async::spawnDetached(deleteRoutine(), "[routineBuilder] delete"); });
    }
  } else if (action == "rb:name") {
    copy_.name = event.value.value_or("");
    markDirty();
  } else if (action == "rb:client") {
    rb::chooseClient(copy_, event.value.value_or(""));
    markDirty();
  } else if (action == "rb:progression") {
    const std::string value = event.value.value_or("");
    // A value outside the known list is dropped, so the copy cannot take on a type the select does
    // not offer.
    if (std::find(rb::kProgressionTypes.begin(), rb::kProgressionTypes.end(), value) !=
        rb::kProgressionTypes.end()) {
      copy_.progression_type = value;
      markDirty();
    }
  } else if (action == "rb:active") {
    // The state reported by the switch wins; only when the event carries none is the current value
    // flipped.
    copy_.active = event.checked.value_or(!copy_.active);
    markDirty();
  } else if (action == "rb:add-day") {
    dayDialog_.open(rb::DayDialogMode::Add, "", rb::suggestedWeekdayForNewDay(copy_));
  } else if (action == "rb:edit-day") {
    if (const auto* day = selectedWorkingDay())
      dayDialog_.open(rb::DayDialogMode::Edit, day->day_name, day->weekday);
  } else if (action == "rb:day-save") {
    saveDayDialog();
  } else if (action == "rb:select-day") {
    // A change of view, not of the routine, so the copy is not marked as edited.
    if (const auto index = rb::dayIndexOf(copy_, argOf(event, "day")))
      selectedDay_ = *index;
  } else if (action == "rb:delete-day") {
    askToDeleteDay(argOf(event, "day"));
  } else if (action == "rb:move-day") {
    const auto from = rb::dayIndexOf(copy_, argOf(event, "from"));
    const auto to = rb::dayIndexOf(copy_, argOf(event, "to"));
    if (from && to) {
      // moveDay returns the index to select from now on, or nothing when no move took place. The
      // selected day has to be tracked this way because a move can shift it even when another day
      // was dragged.
      if (const auto selected = rb::moveDay(copy_, *from, *to)) {
        selectedDay_ = *selected;
        markDirty();
      }
    }
  } else if (action == "rb:move-exercise") {
    auto* day = selectedWorkingDay();
    // Drops onto a card of another day are ignored: both must be in the shown day.
    if (day && rb::moveExercise(*day, argOf(event, "from"), argOf(event, "to")))
      markDirty();
  } else if (action == "rb:day-key" || action == "rb:exercise-key") {
    handleMoveKey(event);
  } else if (action == "rb:add-exercise") {
    if (auto* day = selectedWorkingDay()) {
      // Keeps the id as a string of its own, as it is used several times after the call.
      const std::string added = rb::addExercise(*day, newId_).id;
      // Opened before the focus is requested, because the name field is drawn only in an expanded
      // card.
      expanded_.insert(added);
      markDirty();
      // It may land below the fold: bring it up, ready for its name.
      context_.window.scrollIntoView("rb-ex-" + added);
      context_.window.focus(rb::exerciseFieldId(added, "name"));
    }
  } else if (!handleCardEvent(event)) {
    // An "rb:" action nobody knows is handed back to the caller without a redraw.
    return false;
  }
  changed();
  return true;
}

// --- Rendering ---------------------------------------------------------------

std::string RoutineBuilderScreen::dayLabel(const rb::WorkingDay& day, std::size_t position) const {
  // The numbered fallback counts from 1, so the first day without a name or weekday passes n = 1.
  // The choice between name, weekday and fallback is made by routines::dayLabel.
  const auto& texts = context_.common.texts;
  const std::string fallback =
      texts.translate("routine.dayNumber", {{"n", static_cast<std::int64_t>(position + 1)}});
  return routines::dayLabel(day.day_name, day.weekday, fallback,
                            [&](std::string_view key) { return texts.translate(key); });
}

// Save is there in both modes; the second window, the exports, printing and deletion appear only
// while editing.
Node RoutineBuilderScreen::renderHeader() const {
  const auto& texts = context_.common.texts;
  Node left = h("div", {{"class", "rb-header__left"}});
  left.append(c::button({.label = texts.translate("common.back"),
                         .action = c::Action{"rb:back"},
                         .variant = c::ButtonVariant::Ghost,
                         .icon = c::Icon::ArrowUp,
                         .id = "rb-back"}));
  left.append(h("h1", {{"class", "rb-header__title"}},
                {text(texts.translate(editing() ? "routine.editRoutine" : "trainer.newRoutine"))}));
  if (dirty_)
    left.append(c::badge(texts.translate("routine.unsavedChanges"), c::BadgeTone::Warning));

  Node right = h("div", {{"class", "rb-header__right"}});
  if (editing()) {
    right.append(c::button({.label = "",
                            .action = c::Action{"rb:open-window"},
                            .variant = c::ButtonVariant::Ghost,
                            .icon = c::Icon::Eye,
                            .id = "rb-open-window",
                            .ariaLabel = texts.translate("common.openInNewWindow")}));
    // Each entry gives the action, the translation key, the icon and the element id. The buttons
    // show no text, so the translated label is used both as the accessible name and as the
    // tooltip.
    const std::tuple<const char*, const char*, c::Icon, const char*> exportButtons[] = {
        {"rb:export-csv", "common.exportCsv", c::Icon::Download, "rb-export-csv"},
        {"rb:export-xlsx", "export.exportXlsx", c::Icon::Table, "rb-export-xlsx"},
        {"rb:print", "common.print", c::Icon::Printer, "rb-print"}};
    for (const auto& [action, label, icon, id] : exportButtons) {
      Node button = c::button({.label = "",
                               .action = c::Action{action},
                               .variant = c::ButtonVariant::Ghost,
                               .icon = icon,
                               .id = id,
                               .ariaLabel = texts.translate(label)});
      button.set("title", texts.translate(label));
      right.append(std::move(button));
    }
    right.append(c::button({.label = texts.translate("routine.deleteRoutine"),
                            .action = c::Action{"rb:delete-routine"},
                            .variant = c::ButtonVariant::DangerGhost,
                            .icon = c::Icon::Trash,
                            .id = "rb-delete-routine"}));
    right.append(h("span", {{"class", "rb-header__separator"}, {"aria-hidden", "true"}}));
  }
  // Offline the reason is written next to the button that it disables, so the user can see why
  // Save does not respond.
  const bool online = context_.connectivity.isOnline();
  if (!online) {
    right.append(h("p", {{"class", "rb-header__offline"}, {"role", "note"}},
                   {text(texts.translate("offline.needsConnection"))}));
  }
  right.append(c::button({.label = texts.translate("routine.saveRoutine"),
                          .action = c::Action{"rb:save"},
                          .icon = c::Icon::Check,
                          .loading = saving_,
                          .disabled = !online,
                          .id = "rb-save"}));
  return h("header", {{"class", "rb-header"}}, {std::move(left), std::move(right)});
}

Node RoutineBuilderScreen::renderSettings() {
  {
    const auto& texts = context_.common.texts;
    Node settings = h("section", {{"id", "rb-settings"}, {"class", "rb-settings"}});
    settings.append(c::textInput({.id = kNameField,
                                  .label = texts.translate("routine.routineName"),
                                  .value = copy_.name,
                                  .onInput = c::Action{"rb:name"},
                                  .placeholder = texts.translate("routine.namePlaceholder")},
                                 texts));

    // The placeholder and "Templates" both stand for no client; the placeholder shows.
    Node client = h("select", {{"id", "rb-client"}, {"class", "select__field"}});
    c::bindAction(client, protocol::kOnChange, c::Action{"rb:client"});
    Node placeholder = h("option", {{"value", ""}, {"disabled", ""}},
                         {text(texts.translate("routine.selectClient"))});
    if (copy_.client.empty())
      placeholder.set("selected");
    client.append(std::move(placeholder));
    client.append(
        h("option", {{"value", ""}}, {text(texts.translate("kovraDesktop.templates.tab"))}));
    const auto& relations = context_.stores.clients.state().clients;
    // A routine without a client counts as listed, since the placeholder already stands for it and
    // no extra option is wanted.
    bool clientListed = copy_.client.empty();
    for (const auto& relation : relations) {
      // Clients that are not active cannot be newly chosen. The one this routine already has is
      // added back after the loop.
      if (relation.status != "active")
        continue;
      Node option = h("option", {{"value", relation.client_id}}, {text(clientLabel(relation))});
      if (relation.client_id == copy_.client) {
        option.set("selected");
        clientListed = true;
      }
      client.append(std::move(option));
    }
    // The routine's client may no longer be active: still the one it belongs to.
    if (!clientListed) {
      // Searches the full list, inactive relations included, to find a name. If the relation is
      // gone altogether the bare id is shown, and the select still holds the right value.
      const auto former = std::find_if(relations.begin(), relations.end(),
                                       [&](const auto& r) { return r.client_id == copy_.client; });
      client.append(h("option", {{"value", copy_.client}, {"selected", ""}},
                      {text(former != relations.end() ? clientLabel(*former) : copy_.client)}));
    }
    settings.append(c::field("rb-client", texts.translate("routine.selectClient"),
                             h("div", {{"class", "select"}}, {std::move(client)}), ""));

    Node progression = h("select", {{"id", "rb-progression"}, {"class", "select__field"}});
    c::bindAction(progression, protocol::kOnChange, c::Action{"rb:progression"});
    for (const auto type : rb::kProgressionTypes) {
      Node option = h("option", {{"value", std::string(type)}},
                      {text(texts.translate("exercise.progressionTypes." + std::string(type)))});
      if (copy_.progression_type == type)
        option.set("selected");
      progression.append(std::move(option));
    }
    settings.append(c::field("rb-progression", texts.translate("exercise.progression"),
                             h("div", {{"class", "select"}}, {std::move(progression)}), ""));

    Node active = c::switchControl(
        {.id = "rb-active", .checked = copy_.active, .action = c::Action{"rb:active"}});
    settings.append(h("div", {{"class", "field rb-settings__active"}},
                      {h("label", {{"for", "rb-active"}, {"class", "field__label"}},
                         {text(texts.translate("status.active"))}),
                       std::move(active)}));
    settings.asRegion();
    return settings;
  }
}

// Entries carry the day id three times: in the element id for focusing, as the drag key for moves,
// and in the arguments of click and key actions. Indexes are used only for the highlight and the
// label, since they change with the order.
Node RoutineBuilderScreen::renderDayList() const {
  const auto& texts = context_.common.texts;
  // Regions of their own, as are the cards: adding or moving an exercise then
  // sends the lists and the new card, not the whole builder.
  Node list = h("ul", {{"id", "rb-days-list"}, {"class", "rb-days__list"}});
  for (std::size_t i = 0; i < copy_.days.size(); ++i) {
    const auto& day = copy_.days[i];
    const json args = {{"day", day.id}};
    // tabindex lets the entry take focus, which both keyboard selection and moving with Alt and an
    // arrow depend on.
    Node entry = h("li", {{"id", "rb-day-" + day.id},
                          {"class", i == selectedDay_ ? "rb-day rb-day--selected" : "rb-day"},
                          {"tabindex", "0"},
                          {"aria-current", i == selectedDay_ ? "true" : "false"},
                          {"data-drag-action", "rb:move-day"},
                          {"data-drag-group", "days"},
                          {"data-drag-key", day.id},
                          {std::string(protocol::kKeyActivate), ""}});
    c::bindAction(entry, protocol::kOnClick, c::Action{"rb:select-day", args});
    c::bindAction(entry, protocol::kOnKeydown, c::Action{"rb:day-key", args});
    entry.append(h("span",
                   {{"class", "rb-drag-handle"}, {"data-drag-handle", ""}, {"aria-hidden", "true"}},
                   {text("⋮⋮")}));
    entry.append(h("span", {{"class", "rb-day__label"}}, {text(dayLabel(day, i))}));
    entry.append(
        h("span", {{"class", "rb-day__count"}}, {text(std::to_string(day.exercises.size()))}));
    entry.append(c::button({.label = "",
                            .action = c::Action{"rb:delete-day", args},
                            .variant = c::ButtonVariant::DangerGhost,
                            .size = c::ButtonSize::Small,
                            .icon = c::Icon::Trash,
                            .id = "rb-day-" + day.id + "-delete",
                            .ariaLabel = texts.translate("routine.deleteDay")}));
    list.append(std::move(entry));
  }
  list.asRegion();
  return h("aside", {{"class", "rb-days"}},
           {h("div", {{"class", "rb-days__heading"}},
              {h("h2", {}, {text(texts.translate("routine.days"))}),
               c::button({.label = "",
                          .action = c::Action{"rb:add-day"},
                          .variant = c::ButtonVariant::Ghost,
                          .size = c::ButtonSize::Small,
                          .icon = c::Icon::Plus,
                          .id = "rb-add-day-plus",
                          .ariaLabel = texts.translate("routine.addDay")})}),
            std::move(list)});
}

// Not const, because drawing the cards also renews cards_, the store of finished nodes from the
// previous render. Without a selected day it offers only the button to add one and leaves that
// store as it is.
Node RoutineBuilderScreen::renderSelectedDay() {
  const auto& texts = context_.common.texts;
  Node panel = h("section", {{"class", "rb-day-panel"}});
  const auto* day = selectedWorkingDay();
  if (!day) {
    panel.append(c::button({.label = texts.translate("routine.addDay"),
                            .action = c::Action{"rb:add-day"},
                            .variant = c::ButtonVariant::Outline,
                            .icon = c::Icon::Plus,
                            .id = "rb-add-day"}));
    return panel;
  }
  panel.append(h("div", {{"class", "rb-day-panel__heading"}},
                 {h("h2", {}, {text(dayLabel(*day, selectedDay_))}),
                  c::button({.label = texts.translate("routine.editDay"),
                             .action = c::Action{"rb:edit-day"},
                             .variant = c::ButtonVariant::Ghost,
                             .size = c::ButtonSize::Small,
                             .icon = c::Icon::Edit,
                             .id = "rb-edit-day"})}));
  // The legend explains the colours of the RPE selects, which are drawn only inside open cards.
  const bool anyExpanded =
      std::any_of(day->exercises.begin(), day->exercises.end(),
                  [&](const auto& exercise) { return isExpanded(exercise.id); });
  if (anyExpanded)
    panel.append(rb::rpeLegend(texts));
  Node cards = h("div", {{"id", "rb-cards"}, {"class", "rb-cards"}});
  // Collects the cards of this pass and replaces cards_ at the end.
  std::map<std::string, RenderedCard> rendered;
  for (std::size_t i = 0; i < day->exercises.size(); ++i) {
    const auto& exercise = day->exercises[i];
    // These must cover everything exerciseCard draws from: the position sets the number of an
    // unnamed card, the day id its drag group, and the flag its body. A new prop left out here
    // would keep showing the old card.
    CardInputs inputs{exercise, i, day->id, isExpanded(exercise.id)};
    if (const auto known = cards_.find(exercise.id);
        known != cards_.end() && known->second.inputs == inputs) {
      cards.append(known->second.node);
      // extract() takes the entry over without copying its node. It comes after the append, which
      // still reads from that entry.
      rendered.insert(cards_.extract(known));
      continue;
    }
    Node card = rb::exerciseCard(
        {.exercise = exercise, .position = i, .dayId = day->id, .expanded = inputs.expanded},
        texts);
    // Appended as a copy, because the original is moved into the store on the next line.
    cards.append(card);
    rendered.emplace(exercise.id, RenderedCard{std::move(inputs), std::move(card)});
  }
  // Drops the cards that were not drawn this time, such as deleted ones or those of another day.
  // The store thus stays no larger than the shown day, and returning to a day builds its cards
  // again.
  cards_ = std::move(rendered);
  cards.asRegion();
  panel.append(std::move(cards));
  panel.append(c::button({.label = texts.translate("routine.addExercise"),
                          .action = c::Action{"rb:add-exercise"},
                          .variant = c::ButtonVariant::Outline,
                          .icon = c::Icon::Plus,
                          .id = "rb-add-exercise"}));
  return panel;
}

// Draws the header in both states, so Back works while the routine is loading; settings and days
// wait until loading_ falls. Open dialogs are appended after the content, the confirmation last.
Node RoutineBuilderScreen::render() {
  Node screen = h("div", {{"class", "routine-builder"},
                          {"id", "routine-builder"},
                          {"data-testid", "routine-builder"}});
  screen.append(renderHeader());
  if (loading_) {
    screen.append(c::skeleton(c::SkeletonShape::TextLine));
    screen.append(c::skeleton(c::SkeletonShape::Card, 3));
  } else {
    screen.append(renderSettings());
    screen.append(h("div", {{"class", "rb-columns"}}, {renderDayList(), renderSelectedDay()}));
  }
  if (dayDialog_.isOpen())
    screen.append(dayDialog_.render(context_.common.texts));
  if (confirm_.isOpen())
    screen.append(confirm_.render(context_.common.texts));
  return screen;
}

}  // namespace kovra::ui::screens
