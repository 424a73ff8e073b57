/*
 * Shows one client to the signed-in trainer: header, adherence, routines, nutrition and a
 * filterable log table. The constructor builds the tables, subscribes to the stores and starts the
 * loads; a store change then runs a follow method, which may start a dependent read and asks for a
 * redraw. Rendering reads the stores afresh, so the screen itself keeps only choices, limits and
 * progress flags. Events go to the tables and the nutrition part first, then to the screen's own
 * actions, the longer of which run as detached coroutines. These hold a shared alive flag, because
 * the screen may close while they wait.
 */
#include "ui/screens/client_detail/client_detail_screen.h"

#include <algorithm>

#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "base/log/log.h"
#include "base/text/plain_text.h"
#include "base/time/iso8601.h"
#include "ui/components/avatar.h"
#include "ui/components/badge.h"
#include "ui/components/button.h"
#include "ui/components/card.h"
#include "ui/components/empty_state.h"
#include "ui/components/icon.h"
#include "ui/components/select_field.h"
#include "ui/components/skeleton.h"
#include "ui/components/text_input.h"
#include "ui/screens/client_detail/adherence_summary.h"
#include "ui/screens/client_detail/log_filter.h"
#include "ui/screens/clients/medium_date.h"
#include "ui/screens/routine_columns.h"
#include "ui/stores/adherence_queries.h"
#include "ui/stores/seen_hard_ratings.h"

namespace kovra::ui::screens {

namespace c = components;
namespace cd = client_detail;
using nlohmann::json;
using stores::ExerciseLogView;
using stores::RoutineView;

namespace {

// Gives an empty string when the arguments are not an object, or the entry is missing or not a
// string, so callers need no error path of their own.
std::string argOf(const UiEvent& event, const char* name) {
  if (!event.args.is_object())
    return {};
  const auto found = event.args.find(name);
  return found != event.args.end() && found->is_string() ? found->get<std::string>() : "";
}

// Empty when the profile or the name is missing. Callers pick their own fallback: the header shows
// a "no name" text, and the export file name uses the client id.
std::string fullNameOf(const stores::ClientRelationView& relation) {
  return relation.profile && relation.profile->full_name ? *relation.profile->full_name : "";
}

// Other values fall to Neutral, in step with the header, which labels them "inactive".
c::BadgeTone statusTone(const std::string& status) {
  if (status == "active")
    return c::BadgeTone::Success;
  if (status == "pending")
    return c::BadgeTone::Warning;
  return c::BadgeTone::Neutral;
}

// Unknown levels count as hard, as they do in the table's difficulty column and its sort order.
c::BadgeTone difficultyTone(const std::string& level) {
  if (level == "easy")
    return c::BadgeTone::Success;
  if (level == "medium")
    return c::BadgeTone::Warning;
  return c::BadgeTone::Danger;
}

// Three sets of "10" at "60" read "3x10 @ 60". With nothing programmed only the "x" is left.
std::string programmedText(const ExerciseLogView& log) {
  std::string text = (log.sets_programmed ? std::to_string(*log.sets_programmed) : "") + "x" +
                     log.reps_programmed.value_or("");
  if (log.weight_programmed && !log.weight_programmed->empty())
    text += " @ " + *log.weight_programmed;
  return text;
}

// Unlike the programmed text, gaps show as dashes: a log without sets or reps reads "-x-". The
// weight part is left out when it is absent or empty.
std::string actualText(const ExerciseLogView& log) {
  std::string text = (log.sets_completed > 0 ? std::to_string(log.sets_completed) : "-") + "x" +
                     (log.reps_completed.empty() ? "-" : log.reps_completed);
  if (log.weight_used && !log.weight_used->empty())
    text += " @ " + *log.weight_used;
  return text;
}

// Log rows drawn at once: a long history grows by this many on request, so
// opening a client never lays out thousands of rows.
constexpr std::size_t kLogRowsPerPage = 50;

// Notes of nothing but blanks come out empty, so both the cell and its sort value treat them as no
// notes.
std::string trimmedNotes(const ExerciseLogView& log) {
  return log.notes ? std::string(kovra::text::trimmed(*log.notes)) : "";
}

}  // namespace

// The tables start without columns and are replaced in the body, where the translator is at hand.
// The toggle column captures this, so the screen must stay at one address for as long as it lives;
// moving it would leave that lambda pointing at the old object.
ClientDetailScreen::ClientDetailScreen(RoutedScreenContext context, cd::ExportLogs exportLogs)
    : context_(std::move(context)),
      exportLogs_(std::move(exportLogs)),
      clientId_(context_.params.count("clientId") ? context_.params.at("clientId") : ""),
      logRowLimit_(kLogRowsPerPage),
      nutrition_(context_, clientId_),
      routineTable_("cd-routines", {}),
      logTable_("cd-logs", {}) {
  // The cells keep a reference to this translator, so it must outlive both tables. Column headers
  // are translated once, here, whereas the cells translate when they are drawn.
  const auto& texts = context_.common.texts;
  routineTable_ = c::SortableTable<RoutineView>(
      "cd-routines",
      {routineNameColumn(texts),
       routineStatusColumn(texts),
       {.key = "toggle",
        .header = "",
        .cell =
            [this, &texts](const RoutineView& routine) {
              // Only the row being changed shows progress, but the buttons of the other rows are
              // disabled as well, since toggle() refuses a second change while one is running.
              return c::button(
                  {.label = texts.translate(routine.is_active ? "routine.deactivateRoutine"
                                                              : "routine.activateRoutine"),
                   .action = c::Action{"cd:toggle", json{{"id", routine.id}}},
                   .variant =
                       routine.is_active ? c::ButtonVariant::Outline : c::ButtonVariant::Primary,
                   .size = c::ButtonSize::Small,
                   .loading = toggling_ == routine.id,
                   .disabled = toggling_.has_value(),
                   .id = "cd-toggle-" + routine.id});
            },
        .unsortable = true,
        .className = "detail-routines__toggle"}});

  logTable_ = c::SortableTable<ExerciseLogView>(
      "cd-logs",
      {{.key = "date",
        .header = texts.translate("common.date"),
        .cell =
            [&texts](const ExerciseLogView& log) {
              // A time that cannot be read leaves the cell empty instead of showing the raw text.
              return text(clients::mediumDate(log.logged_at, texts.language()).value_or(""));
            },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue {
          // Sorts by the instant and not by the displayed date, whose text order would follow the
          // language's format. An unreadable time has no sort value.
          const auto time = timefmt::parseIso8601(log.logged_at);
          if (!time)
            return std::monostate{};
          return static_cast<double>(time->time_since_epoch().count());
        },
        .className = "detail-logs__date"},
       {.key = "exercise",
        .header = texts.translate("exercise.name"),
        .cell = [](const ExerciseLogView& log) { return text(log.exercise_name); },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue { return log.exercise_name; }},
       {.key = "programmed",
        .header = texts.translate("exercise.programmed"),
        .cell = [](const ExerciseLogView& log) { return text(programmedText(log)); },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue {
          // The sort key is the shown text without its "@", so "3x10 @ 60" sorts as "3x10  60". It
          // is a text key: "10x5" comes before "3x10" when compared character by character.
          std::string value = programmedText(log);
          value.erase(std::remove(value.begin(), value.end(), '@'), value.end());
          return std::string(kovra::text::trimmed(value));
        }},
       {.key = "actual",
        .header = texts.translate("exercise.actual"),
        .cell =
            [&texts](const ExerciseLogView& log) {
              Node cell = h("div", {{"class", "detail-logs__actual"}},
                            {h("span", {}, {text(actualText(log))})});
              // Logs without recorded sets show the summary line alone, with no empty list under
              // it.
              if (!log.set_logs.empty()) {
                Node sets = h("ul", {{"class", "detail-logs__sets"}});
                for (const auto& set : log.set_logs) {
                  // A set of 10 reps at "60" reads as the set's label followed by ": 10 × 60";
                  // without a weight the line ends after the reps.
                  std::string line = texts.translate("exercise.setN", {{"n", set.set_number}}) +
                                     ": " + std::to_string(set.actual_reps);
                  if (set.actual_weight && !set.actual_weight->empty())
                    line += " × " + *set.actual_weight;
                  sets.append(h("li", {}, {text(line)}));
                }
                cell.append(std::move(sets));
              }
              return cell;
            },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue {
          // Zero sets show as a dash, so they get no sort value either. Reps and weight play no
          // part in this order.
          if (log.sets_completed <= 0)
            return std::monostate{};
          return static_cast<double>(log.sets_completed);
        }},
       {.key = "difficulty",
        .header = texts.translate("client.difficulty.label"),
        .cell =
            [&texts](const ExerciseLogView& log) {
              // The level becomes part of a translation key, so an unknown one is mapped to "hard"
              // first; otherwise the lookup would ask for a key built from arbitrary data.
              const std::string level =
                  log.difficulty_level == "easy" || log.difficulty_level == "medium"
                      ? log.difficulty_level
                      : "hard";
              return c::badge(texts.translate("client.difficulty." + level), difficultyTone(level));
            },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue {
          // Ranks 0, 1 and 2 give the order of effort. As text, "hard" would come between "easy"
          // and "medium".
          if (log.difficulty_level == "easy")
            return 0.0;
          return log.difficulty_level == "medium" ? 1.0 : 2.0;
        }},
       {.key = "notes",
        .header = texts.translate("exercise.notes"),
        .cell =
            [&texts](const ExerciseLogView& log) {
              // The full notes also go into the title, so they can be read when the layout
              // shortens the visible text.
              const auto notes = trimmedNotes(log);
              if (notes.empty())
                return text("—");
              return h(
                  "span", {{"class", "detail-logs__notes"}, {"title", notes}},
                  {h("span", {{"role", "img"}, {"aria-label", texts.translate("exercise.notes")}},
                     {c::icon(c::Icon::Note)}),
                   h("span", {{"class", "detail-logs__notes-text"}}, {text(notes)})});
            },
        .sortValue = [](const ExerciseLogView& log) -> c::SortValue {
          const auto notes = trimmedNotes(log);
          if (notes.empty())
            return std::monostate{};
          return notes;
        }}});

  // Subscribing comes before the loads begin, so a change they cause cannot slip past the screen.
  // The callbacks capture this and the returned handles are kept in members.
  clientChanges_ = context_.stores.clients.subscribe([this] { followClients(); });
  routineChanges_ = context_.stores.routines.subscribe([this] { followRoutines(); });
  logChanges_ = context_.stores.exerciseLogs.subscribe([this] { followLogs(); });
  // The profile may not be known yet. start() then does nothing, and this subscription gives it
  // another chance.
  authChanges_ = context_.common.auth.subscribe([this] { start(); });
  start();
  // Also starts the first read of the planned sessions, because no round has been counted yet.
  followRoutines();
  // A relation the store already holds needs no reload before the logs load.
  followClients();
}

// Coroutines still waiting hold their own share of the flag, so they can read it after the
// screen's memory is gone.
ClientDetailScreen::~ClientDetailScreen() {
  *alive_ = false;
}

std::unique_ptr<RoutedScreen> makeClientDetailScreen(RoutedScreenContext context,
                                                     cd::ExportLogs exportLogs) {
  return std::make_unique<ClientDetailScreen>(std::move(context), std::move(exportLogs));
}

// --- Loading -------------------------------------------------------------------

void ClientDetailScreen::start() {
  // Runs at construction and on auth changes. Without a profile, or with the trainer already
  // loaded, it returns, so repeated auth notifications do not reload everything.
  const auto& profile = context_.common.auth.profile();
  if (!profile || trainerId_ == profile->id)
    return;
  trainerId_ = profile->id;
  // These belong to the previous trainer. Clearing them brings back the loading state, lets
  // followClients() ask for the logs again and lets followLogs() mark ratings anew.
  clientsLoaded_ = false;
  logsRequested_ = false;
  markedFor_.clear();
  async::spawnDetached(loadClients(profile->id), "[clientDetail] load clients");
  async::spawnDetached(context_.stores.routines.loadRoutines(profile->id),
                       "[clientDetail] load routines");
  async::spawnDetached(context_.stores.routines.loadBacklogRoutines(profile->id),
                       "[clientDetail] load templates");
  nutrition_.load(profile->id);
}

async::Task<void> ClientDetailScreen::loadClients(std::string trainerId) {
  // Copied before the first suspension, because alive_ itself belongs to the screen and cannot be
  // read once that is destroyed.
  const auto alive = alive_;
  try {
    auto loading = context_.stores.clients.loadClients(trainerId);
    co_await std::move(loading);
  } catch (...) {
    log::warn("[clientDetail] clients could not be read:", std::current_exception());
  }
  // An answer for a trainer who has since been replaced is dropped, or it would end the loading
  // state of the newer load.
  if (!*alive || trainerId_ != trainerId)
    co_return;
  // Set after a failure too, so that render() can leave the skeleton and show "not found" instead
  // of waiting without end.
  clientsLoaded_ = true;
  followClients();
}

void ClientDetailScreen::followClients() {
  // Logs are asked for only once the client is known to belong to this trainer. The flag is set
  // before the load starts, so store notifications arriving meanwhile do not start a second one.
  if (!logsRequested_ && relation()) {
    logsRequested_ = true;
    async::spawnDetached(context_.stores.exerciseLogs.loadExerciseLogs(clientId_),
                         "[clientDetail] load logs");
  }
  changed();
}

void ClientDetailScreen::followRoutines() {
  const auto& routines = context_.stores.routines.state().routines;
  // The store also notifies for changes outside the list, such as its loading flag, and comparing
  // the lists avoids a database read for those. The check for round 0 forces the first read even
  // when both lists are empty.
  if (routines != plannedFor_ || plannedRound_ == 0) {
    plannedFor_ = routines;
    // The higher round number makes any read still under way out of date.
    async::spawnDetached(loadPlanned(++plannedRound_), "[clientDetail] planned sessions");
  }
  changed();
}

async::Task<void> ClientDetailScreen::loadPlanned(std::uint64_t round) {
  const auto alive = alive_;
  // The screen may be gone when the read answers: nothing of it is read after.
  const std::string clientId = clientId_;
  // Stays 0 when the read fails or has no entry for this client. The card then uses the wording
  // without a plan.
  std::int64_t planned = 0;
  try {
    std::vector<std::string> ids{clientId};
    auto reading = stores::readPlannedSessions(context_.stores.invitations.database(), ids);
    const auto byClient = co_await std::move(reading);
    const auto found = byClient.find(clientId);
    planned = found == byClient.end() ? 0 : found->second;
  } catch (...) {
    log::warn("[clientDetail] planned sessions could not be read:", std::current_exception());
  }
  // Reads may finish out of order: if round 2 has begun, a late answer from round 1 must not
  // overwrite it.
  if (!*alive || round != plannedRound_)
    co_return;
  planned_ = planned;
  changed();
}

void ClientDetailScreen::followLogs() {
  const auto& state = context_.stores.exerciseLogs.state();
  // Opening the client counts as seeing its hard ratings. Waiting until loading has ended keeps a
  // list still being fetched from being marked.
  if (trainerId_ && !state.isLoadingLogs && relation()) {
    const auto logs = adherenceLogs();
    if (!logs.empty()) {
      // Trainer "t", client "c" and logs "a" and "b" give "t|c|a|b". The same signature means this
      // list was marked already, so further notifications write nothing to storage; a new log
      // changes it and marks again.
      std::string signature = *trainerId_ + "|" + clientId_;
      for (const auto& log : logs)
        signature += "|" + log.id;
      if (signature != markedFor_) {
        markedFor_ = std::move(signature);
        stores::markHardRatingsSeen(context_.window.storage(), *trainerId_, clientId_, logs,
                                    async::now());
      }
    }
  }
  changed();
}

// The pointer leads into the store's own list and holds only until that list changes. Coroutines
// must take what they need from it before they wait. Null means the client is not in the trainer's
// list.
const stores::ClientRelationView* ClientDetailScreen::relation() const {
  for (const auto& relation : context_.stores.clients.state().clients) {
    if (relation.client_id == clientId_)
      return &relation;
  }
  return nullptr;
}

// Keeps the store's order and leaves out logs whose time cannot be read, since the statistics and
// the day strip need an instant. Those logs can still appear in the table.
std::vector<stores::AdherenceLog> ClientDetailScreen::adherenceLogs() const {
  std::vector<stores::AdherenceLog> logs;
  for (const auto& log : context_.stores.exerciseLogs.state().exerciseLogs) {
    if (log.client_id != clientId_)
      continue;
    if (const auto time = timefmt::parseIso8601(log.logged_at))
      logs.push_back({log.id, *time, log.difficulty_level});
  }
  return logs;
}

// Returns copies, so the caller's list stays intact when the store reloads.
std::vector<RoutineView> ClientDetailScreen::clientRoutines() const {
  std::vector<RoutineView> routines;
  for (const auto& routine : context_.stores.routines.state().routines) {
    if (routine.client_id == clientId_)
      routines.push_back(routine);
  }
  return routines;
}

// Feeds both the table and the export, so the two follow the same date range. An empty bound
// leaves that side open, and the client check comes first because the store may hold other
// clients' logs.
std::vector<ExerciseLogView> ClientDetailScreen::filteredLogs() const {
  std::vector<ExerciseLogView> own;
  for (const auto& log : context_.stores.exerciseLogs.state().exerciseLogs) {
    if (log.client_id == clientId_)
      own.push_back(log);
  }
  return cd::logsBetween(own, from_, to_);
}

// --- Actions -------------------------------------------------------------------

async::Task<void> ClientDetailScreen::toggle(std::string routineId) {
  const auto alive = alive_;
  const auto* client = relation();
  // One change at a time: a second click while toggling_ is set ends here, as does a click before
  // the trainer or the client is known.
  if (toggling_ || !trainerId_ || !client)
    co_return;
  // Taken before the first wait, because client points into the store's list, which can change in
  // the meantime.
  const auto trainerId = *trainerId_;
  const bool replaceActive = client->gym_id.has_value();
  const auto routines = clientRoutines();
  // Searches only this client's routines, so an empty or foreign id from the event ends without a
  // change.
  const auto routine = std::find_if(routines.begin(), routines.end(),
                                    [&](const RoutineView& r) { return r.id == routineId; });
  if (routine == routines.end())
    co_return;
  // The state before the change decides the direction: an active routine is switched off by a
  // patch, an inactive one goes through activateRoutine().
  const bool active = routine->is_active;
  // Set before the wait so that the redraw shows the progress and the guard above takes effect.
  toggling_ = routineId;
  changed();
  auto& store = context_.stores.routines;
  bool done = false;
  try {
    if (active) {
      stores::RoutinePatch patch;
      patch.is_active = false;
      auto updating = store.updateRoutine(routineId, std::move(patch));
      co_await std::move(updating);
    } else {
      auto activating = store.activateRoutine(routineId, clientId_, replaceActive);
      co_await std::move(activating);
    }
    // Reached only when the change went through; a throw skips it, and with it the reload below.
    done = true;
  } catch (...) {
    log::warn("Failed to toggle routine active state:", std::current_exception());
    if (*alive)
      context_.common.toaster.error(context_.common.texts.translate("errors.generic"));
  }
  // The reload stays outside the try block, so a list that fails to refresh is not reported to the
  // user as a failed toggle.
  if (done && *alive)
    co_await reloadRoutines(trainerId, false);
  // Checked again because the reload was another wait during which the screen could close.
  if (!*alive)
    co_return;
  toggling_.reset();
  changed();
}

// The change itself is in the mirror already; a list that fails to reload is
// only stale, and the store says so itself.
async::Task<void> ClientDetailScreen::reloadRoutines(std::string trainerId, bool templatesToo) {
  // Bound to a local before the first wait. Nothing after that reads a member, so the screen may
  // close while the lists reload.
  auto& store = context_.stores.routines;
  try {
    auto reloading = store.loadRoutines(trainerId);
    co_await std::move(reloading);
    // An assignment also changes which templates remain, a toggle does not. If the first load
    // throws, this one is skipped.
    if (templatesToo) {
      auto reloadingTemplates = store.loadBacklogRoutines(trainerId);
      co_await std::move(reloadingTemplates);
    }
  } catch (...) {
    log::warn("Failed to reload the routines after a change:", std::current_exception());
  }
}

async::Task<void> ClientDetailScreen::assignTemplate(std::string templateId) {
  const auto alive = alive_;
  const auto* client = relation();
  // An empty id means no template has been chosen. This method does not test assigning_ itself;
  // handleEvent() turns away a second request before calling it.
  if (templateId.empty() || !trainerId_ || !client)
    co_return;
  const auto trainerId = *trainerId_;
  const bool replaceActive = client->gym_id.has_value();
  auto& store = context_.stores.routines;
  const auto& texts = context_.common.texts;
  assigning_ = true;
  changed();
  bool done = false;
  try {
    auto assigning = store.assignRoutineToClient(templateId, clientId_);
    co_await std::move(assigning);
    auto activating = store.activateRoutine(templateId, clientId_, replaceActive);
    co_await std::move(activating);
    done = true;
    if (*alive) {
      // Emptied on success only, so after a failure the select still holds the choice for another
      // try.
      templateChoice_.clear();
      context_.common.toaster.success(texts.translate("trainer.routineUpdated"));
    }
  } catch (...) {
    log::warn("Failed to assign routine:", std::current_exception());
    if (*alive)
      context_.common.toaster.error(texts.translate("errors.generic"));
  }
  // Templates are reloaded too, so the select stops offering one that is no longer free.
  if (done && *alive)
    co_await reloadRoutines(trainerId, true);
  if (!*alive)
    co_return;
  assigning_ = false;
  changed();
}

void ClientDetailScreen::exportAs(exports::ExportFormat format) {
  const auto* client = relation();
  if (!client)
    return;
  const auto name = fullNameOf(*client);
  // Exports the whole filtered range, including rows the table has not drawn yet, in the order of
  // the store and not of the table's sorting.
  auto rows = cd::trainingHistoryRows(filteredLogs());
  auto fileName = exports::trainingHistoryFileName(
      name, clientId_, format == exports::ExportFormat::Csv ? "csv" : "xlsx");
  // A function handed to the constructor takes the place of the window's own export and receives
  // the finished rows and file name.
  if (exportLogs_) {
    exportLogs_(format, std::move(rows), name, std::move(fileName));
    return;
  }
  // The flag goes along because the export runs detached and can outlast the screen.
  exports::ExportContext exporting{.window = context_.window,
                                   .toaster = context_.common.toaster,
                                   .texts = context_.common.texts,
                                   .alive = alive_};
  async::spawnDetached(
      exports::exportTrainingHistory(exporting, format, std::move(rows), name, std::move(fileName)),
      "[clientDetail] export");
}

bool ClientDetailScreen::handleEvent(const UiEvent& event) {
  // The tables and the nutrition part get the event first; when one of them takes it, the actions
  // below are not looked at. True tells the caller the event was used, false that it was not meant
  // for this screen.
  if (routineTable_.handleEvent(event) || logTable_.handleEvent(event) ||
      nutrition_.handleEvent(event)) {
    changed();
    return true;
  }
  const auto& action = event.action;
  if (action == "cd:back") {
    context_.common.navigate("/clients");
  } else if (action == "cd:open-window") {
    context_.windows.openClientWindow(clientId_);
  } else if (action == "cd:from") {
    // Clearing the date field gives no value or an empty one, which opens that side of the range.
    // A new range starts again with the first page of rows.
    from_ = event.value.value_or("");
    logRowLimit_ = kLogRowsPerPage;
  } else if (action == "cd:to") {
    to_ = event.value.value_or("");
    logRowLimit_ = kLogRowsPerPage;
  } else if (action == "cd:more-logs") {
    // May grow past the number of logs; renderLogs() caps it when drawing.
    logRowLimit_ += kLogRowsPerPage;
  } else if (action == "cd:choose-template") {
    templateChoice_ = event.value.value_or("");
  } else if (action == "cd:assign") {
    // Still counts as handled, but starts nothing and needs no redraw.
    if (assigning_)
      return true;
    async::spawnDetached(assignTemplate(templateChoice_), "[clientDetail] assign");
  } else if (action == "cd:toggle") {
    async::spawnDetached(toggle(argOf(event, "id")), "[clientDetail] toggle");
  } else if (action == "cd:new-routine") {
    context_.common.navigate("/routines/new?clientId=" + clientId_);
  } else if (action == "cd:open-routine") {
    context_.common.navigate("/routines/" + argOf(event, "id"));
  } else if (action == "cd:export-csv") {
    exportAs(exports::ExportFormat::Csv);
  } else if (action == "cd:export-xlsx") {
    exportAs(exports::ExportFormat::Workbook);
  } else {
    return false;
  }
  changed();
  return true;
}

// --- Rendering -----------------------------------------------------------------

Node ClientDetailScreen::renderHeader(const stores::ClientRelationView& relation) const {
  const auto& texts = context_.common.texts;
  const auto name = fullNameOf(relation);
  // The fallback also goes to the avatar, which therefore never gets an empty name.
  const auto shown = name.empty() ? texts.translate("settings.noName") : name;
  const auto email = relation.profile ? relation.profile->email : "";
  return h(
      "header", {{"class", "detail-header"}},
      {h("div", {{"class", "detail-header__nav"}},
         {c::button({.label = texts.translate("common.back"),
                     .action = c::Action{"cd:back"},
                     .variant = c::ButtonVariant::Ghost,
                     .icon = c::Icon::ArrowUp,
                     .id = "cd-back"}),
          c::button({.label = texts.translate("common.openInNewWindow"),
                     .action = c::Action{"cd:open-window"},
                     .variant = c::ButtonVariant::Ghost,
                     .icon = c::Icon::Link,
                     .id = "cd-open-window"})}),
       h("div", {{"class", "detail-header__who"}},
         {c::avatar({.name = shown, .size = c::AvatarSize::Large}),
          h("div", {{"class", "detail-header__text"}},
            {h("h1", {{"class", "screen__title"}, {"data-testid", "client-name"}}, {text(shown)}),
             h("p", {{"class", "detail-header__email"}}, {text(email)})}),
          c::badge(texts.translate("status." +
                                   (relation.status == "active" || relation.status == "pending"
                                        ? relation.status
                                        : std::string("inactive"))),
                   statusTone(relation.status))})});
}

Node ClientDetailScreen::renderAdherence() const {
  const auto& texts = context_.common.texts;
  // One instant serves both the statistics and the strip, so they cannot disagree about today when
  // midnight passes during the drawing.
  const auto now = async::now();
  const auto logs = adherenceLogs();
  // planned_ stays at its earlier value until a new read ends; the redraw after that read corrects
  // the line.
  const auto stats = stores::adherenceStats(logs, now, planned_);
  const auto summary = cd::adherenceSummary(stats, texts);
  Node line = h("p", {{"class", "adherence__summary"}, {"data-testid", "adherence-summary"}},
                {h("span", {}, {text(summary.week)}), text(" · "),
                 h("span", {}, {text(summary.lastWorkout)})});
  if (summary.hard) {
    line.append(text(" · "));
    line.append(h("strong", {{"class", "adherence__hard"}}, {text(*summary.hard)}));
  }
  Node strip = h("ol", {{"class", "adherence__strip"}, {"data-testid", "adherence-strip"}});
  for (const auto& marker : stores::sevenDayStrip(logs, now)) {
    // Used for both the class name and data-state, so styling and tests see the same word.
    // Anything but Hard and Trained counts as rest.
    const char* state = marker.state == stores::DayState::Hard      ? "hard"
                        : marker.state == stores::DayState::Trained ? "trained"
                                                                    : "rest";
    Node letters = h("span", {{"class", "adherence__day-letters"}},
                     {text(cd::weekdayLetters(marker.date, texts.language()))});
    // Today's letters are set in a strong element in place of the span; the text is the same.
    if (marker.isToday)
      letters = h("strong", {{"class", "adherence__day-letters"}},
                  {text(cd::weekdayLetters(marker.date, texts.language()))});
    // Two letters say little when read aloud, so the entry acts as an image whose label holds the
    // weekday and the state in words. The coloured marker is hidden from assistive technology.
    strip.append(h("li",
                   {{"class", std::string("adherence__day adherence__day--") + state},
                    {"role", "img"},
                    {"aria-label", cd::dayMarkerLabel(marker, texts)},
                    {"data-state", state}},
                   {h("span", {{"class", "adherence__marker"}, {"aria-hidden", "true"}}),
                    std::move(letters)}));
  }
  return c::card({.body = {std::move(line), std::move(strip)},
                  .header = {h("h2", {{"class", "detail-card__title"}},
                               {text(texts.translate("kovraDesktop.adherence.title"))})},
                  .testId = "adherence-card"});
}

Node ClientDetailScreen::renderRoutines() {
  const auto& texts = context_.common.texts;
  std::vector<Node> header{
      h("h2", {{"class", "detail-card__title"}}, {text(texts.translate("trainer.routines"))})};
  Node controls = h("div", {{"class", "detail-card__controls"}});
  const auto& templates = context_.stores.routines.state().backlogRoutines;
  // With no templates to offer, both the select and its button are left out, and only the create
  // button remains.
  if (!templates.empty()) {
    std::vector<c::SelectOption> options;
    for (const auto& routine : templates)
      options.push_back({routine.id, routine.name});
    controls.append(c::selectField({.id = "cd-template",
                                    .options = std::move(options),
                                    .value = templateChoice_,
                                    .placeholder = texts.translate("trainer.assignRoutine"),
                                    .onChange = c::Action{"cd:choose-template"},
                                    .ariaLabel = texts.translate("trainer.assignRoutine")}));
    // Disabled in the same cases in which the event handler or assignTemplate() would do nothing:
    // an assignment under way, or no choice made.
    controls.append(c::button({.label = texts.translate("common.assign"),
                               .action = c::Action{"cd:assign"},
                               .variant = c::ButtonVariant::Outline,
                               .size = c::ButtonSize::Small,
                               .loading = assigning_,
                               .disabled = assigning_ || templateChoice_.empty(),
                               .id = "cd-assign"}));
  }
  controls.append(c::button({.label = texts.translate("trainer.createRoutine"),
                             .action = c::Action{"cd:new-routine"},
                             .size = c::ButtonSize::Small,
                             .icon = c::Icon::Plus,
                             .id = "cd-create-routine"}));
  header.push_back(std::move(controls));

  const auto routines = clientRoutines();
  // An empty list gets an invitation to create a routine, whose button sends the same action as
  // the one in the header. Otherwise a click on a row opens its routine.
  Node body =
      routines.empty()
          ? c::emptyState({.icon = c::Icon::Dumbbell,
                           .title = texts.translate("trainer.noRoutines"),
                           .description = texts.translate("trainer.createFirstRoutine"),
                           .primary = c::ButtonProps{.label = texts.translate("trainer.newRoutine"),
                                                     .action = c::Action{"cd:new-routine"},
                                                     .id = "cd-empty-new-routine"}})
          : routineTable_.render(
                routines, {.rowKey = [](const RoutineView& routine) { return routine.id; },
                           .rowAction = [](const RoutineView& routine) -> std::optional<c::Action> {
                             return c::Action{"cd:open-routine", json{{"id", routine.id}}};
                           },
                           .label = texts.translate("trainer.routines")});
  return c::card(
      {.body = {std::move(body)}, .header = std::move(header), .testId = "routines-card"});
}

Node ClientDetailScreen::renderLogs() {
  const auto& texts = context_.common.texts;
  const auto logs = filteredLogs();
  // Ignores the date range on purpose of the two empty cases: a client with no logs gets the empty
  // state, while a range that matches nothing gets the table with its message.
  const bool anyLogs =
      std::any_of(context_.stores.exerciseLogs.state().exerciseLogs.begin(),
                  context_.stores.exerciseLogs.state().exerciseLogs.end(),
                  [&](const ExerciseLogView& log) { return log.client_id == clientId_; });
  Node controls =
      h("div", {{"class", "detail-card__controls detail-logs__filter"}},
        {c::textInput({.id = "cd-from",
                       .value = from_,
                       .type = c::InputType::Date,
                       .onInput = c::Action{"cd:from"},
                       .ariaLabel = texts.translate("kovraDesktop.clientDetail.fromDate")},
                      texts),
         h("span", {{"class", "detail-logs__dash"}, {"aria-hidden", "true"}}, {text("-")}),
         c::textInput({.id = "cd-to",
                       .value = to_,
                       .type = c::InputType::Date,
                       .onInput = c::Action{"cd:to"},
                       .ariaLabel = texts.translate("kovraDesktop.clientDetail.toDate")},
                      texts)});
  // Depends on the filtered list, so an empty range offers no export.
  if (!logs.empty()) {
    controls.append(c::button({.label = texts.translate("trainer.exportCSV"),
                               .action = c::Action{"cd:export-csv"},
                               .variant = c::ButtonVariant::Outline,
                               .size = c::ButtonSize::Small,
                               .icon = c::Icon::Download,
                               .id = "cd-export-csv"}));
    controls.append(c::button({.label = texts.translate("export.exportXlsx"),
                               .action = c::Action{"cd:export-xlsx"},
                               .variant = c::ButtonVariant::Outline,
                               .size = c::ButtonSize::Small,
                               .icon = c::Icon::Download,
                               .id = "cd-export-xlsx"}));
  }
  // The date fields stay in the header here too, so the card keeps its shape when the first log
  // arrives.
  if (!anyLogs) {
    return c::card({.body = {c::emptyState(
                        {.icon = c::Icon::Clipboard, .title = texts.translate("trainer.noLogs")})},
                    .header = {h("h2", {{"class", "detail-card__title"}},
                                 {text(texts.translate("trainer.exerciseLogs"))}),
                               std::move(controls)},
                    .testId = "logs-card"});
  }
  // Sorting covers the whole filtered list before it is cut, so the first page holds the first
  // rows of the full history and not a sorted slice of it.
  const auto order = logTable_.order(logs);
  const std::size_t drawn = std::min(logRowLimit_, logs.size());
  std::vector<ExerciseLogView> visible;
  visible.reserve(drawn);
  // order holds positions in logs, so the rows are picked through it and reach the table already
  // sorted.
  for (std::size_t i = 0; i < drawn; ++i)
    visible.push_back(logs[order[i]]);
  std::vector<Node> body{
      logTable_.render(visible, {.emptyMessage = texts.translate("trainer.noLogs"),
                                 .rowKey = [](const ExerciseLogView& log) { return log.id; },
                                 .label = texts.translate("trainer.exerciseLogs")})};
  if (drawn < logs.size()) {
    // The button names what the next click adds. With 120 logs and 50 drawn it says 50, with 100
    // drawn it says 20, and with 120 drawn it is gone.
    const auto more = static_cast<std::int64_t>(std::min(kLogRowsPerPage, logs.size() - drawn));
    body.push_back(
        h("div", {{"class", "detail-logs__more"}},
          {c::button({.label = texts.translate("kovraDesktop.clients.showMore", {{"count", more}}),
                      .action = c::Action{"cd:more-logs"},
                      .variant = c::ButtonVariant::Outline,
                      .id = "cd-more-logs"})}));
  }
  return c::card({.body = std::move(body),
                  .header = {h("h2", {{"class", "detail-card__title"}},
                               {text(texts.translate("trainer.exerciseLogs"))}),
                             std::move(controls)},
                  .testId = "logs-card"});
}

Node ClientDetailScreen::render() {
  const auto& texts = context_.common.texts;
  const auto* client = relation();
  if (!client) {
    // A missing client means "not found" only once loading is over. clientsLoaded_ covers the time
    // before the first load has ended, when the store's own flag may not be set yet.
    const bool loading = !clientsLoaded_ || context_.stores.clients.state().isLoadingClients ||
                         context_.stores.routines.state().isLoadingRoutines;
    if (loading) {
      return h("div",
               {{"class", "screen client-detail"},
                {"aria-busy", "true"},
                {"data-testid", "client-detail-loading"}},
               {c::skeleton(c::SkeletonShape::TextLine), c::skeleton(c::SkeletonShape::Card, 2)});
    }
    // Offers a way back, since none of the sections can be drawn without the relation.
    return h("div", {{"class", "screen client-detail"}, {"data-testid", "client-detail"}},
             {c::emptyState({.icon = c::Icon::Dumbbell,
                             .title = texts.translate("errors.notFound"),
                             .primary = c::ButtonProps{.label = texts.translate("common.back"),
                                                       .action = c::Action{"cd:back"},
                                                       .id = "cd-not-found-back"}})});
  }
  return h("div", {{"class", "screen client-detail"}, {"data-testid", "client-detail"}},
           {renderHeader(*client), renderAdherence(), renderRoutines(), nutrition_.render(),
            renderLogs()});
}

}  // namespace kovra::ui::screens
