/*
 * Shows the signed-in trainer's routines as a filtered, sortable table and turns page events into
 * store calls. A change in the client or routine store asks for a new render, and a change in auth
 * starts the loads for a new trainer id. Rendering reads the stores afresh, so no copy of their
 * data is kept between renders. Events are offered to the dialogs and the table before the
 * screen's own rt: actions, and row actions must name a routine that is on show. Duplicating,
 * assigning and deleting run as detached coroutines, which may resume after the screen is gone and
 * so check a shared flag before they touch it.
 */
#include "ui/screens/routines/routines_screen.h"

#include <map>
#include <set>

#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/button.h"
#include "ui/components/empty_state.h"
#include "ui/components/icon.h"
#include "ui/components/skeleton.h"
#include "ui/screens/routine_columns.h"
#include "ui/screens/routines/bulk_assign_outcome.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::screens {

namespace c = components;
namespace rt = routines;
using nlohmann::json;
using stores::RoutineView;

namespace {

// Skeleton rows drawn during a load, however many routines it brings in the end.
constexpr int kPlaceholderRows = 5;

// Event arguments come from the page, so their shape is checked first. Arguments that are no
// object, a missing name and a value that is not a string all give an empty string, which callers
// cannot tell from an empty value that was sent. The contains test has to come before the lookup,
// because [] on a const json object with a missing key is undefined behaviour.
std::string stringArg(const UiEvent& event, const char* name) {
  if (event.args.is_object() && event.args.contains(name) && event.args[name].is_string())
    return event.args[name].get<std::string>();
  return "";
}

}  // namespace

// The dialog callback, the column callbacks and the subscriptions capture this, so the object must
// stay at one address, which the deleted copy operations in the header ensure. The table starts
// without columns and gets them in the body.
RoutinesScreen::RoutinesScreen(RoutedScreenContext context)
    : context_(std::move(context)),
      table_("routines", {}),
      assignDialog_([this](std::vector<std::string> clientIds) {
        // The ids are moved into the coroutine's own parameter, since it can run on after this
        // callback has returned.
        async::spawnDetached(assign(std::move(clientIds)), "[routines] assign");
      }) {
  const auto& texts = context_.common.texts;
  table_ = c::SortableTable<RoutineView>(
      "routines", {routineNameColumn(texts),
                   {.key = "client",
                    .header = texts.translate("routine.assignTo"),
                    .cell =
                        [this](const RoutineView& routine) {
                          return h("span",
                                   {{"class", routine.client_id ? "" : "routines-table__template"}},
                                   {text(assignText(routine))});
                        },
                    .sortValue = [this](const RoutineView& routine) -> c::SortValue {
                      // Sorting by the text the cell shows keeps templates together under their
                      // badge text, and routines of unknown clients together under theirs.
                      return assignText(routine);
                    }},
                   routineStatusColumn(texts),
                   {.key = "actions",
                    .header = "",
                    .cell = [this](const RoutineView& routine) { return renderActions(routine); },
                    .className = "routines-table__actions"}});

  // Client changes need a render too, because the client column takes its names from that store.
  // The subscriptions are made before load(), so a change announced while the loads start is not
  // missed.
  clientChanges_ = context_.stores.clients.subscribe([this] { changed(); });
  routineChanges_ = context_.stores.routines.subscribe([this] { changed(); });
  // If no profile is there yet, the load() below returns at once and this subscription starts the
  // loads when the profile arrives.
  authChanges_ = context_.common.auth.subscribe([this] { load(); });
  load();
}

// Each store coroutine holds its own copy of the shared pointer, so the flag outlives the screen.
// One that resumes later reads false there instead of reaching for destroyed members.
RoutinesScreen::~RoutinesScreen() {
  *alive_ = false;
}

std::unique_ptr<RoutedScreen> makeRoutinesScreen(RoutedScreenContext context) {
  return std::make_unique<RoutinesScreen>(std::move(context));
}

// Runs at construction and on each auth change, so repeats must cost nothing: it returns when
// there is no profile or when the id was already taken up. Auth changes that bring ids A, A, B
// start loads for the first and the third only.
void RoutinesScreen::load() {
  const auto& profile = context_.common.auth.profile();
  if (!profile || trainerId_ == profile->id)
    return;
  // Set before the loads start: reloadRoutines() reads it, and another auth change during the
  // loads must not start them twice.
  trainerId_ = profile->id;
  reloadRoutines();
  async::spawnDetached(context_.stores.clients.loadClients(profile->id), "[routines] clients");
}

// Also serves the retry button and the end of an assignment. Does nothing until load() has stored
// a trainer id.
void RoutinesScreen::reloadRoutines() {
  if (trainerId_)
    async::spawnDetached(context_.stores.routines.loadRoutines(*trainerId_), "[routines] load");
}

// Searches the client list from the front and gives null when no relation has the id. The result
// points into the store's list, so use it at once and don't hold it across a wait or a store
// change.
const stores::ClientRelationView* RoutinesScreen::relationOf(const std::string& clientId) const {
  for (const auto& relation : context_.stores.clients.state().clients) {
    if (relation.client_id == clientId)
      return &relation;
  }
  return nullptr;
}

// Gives both the cell text and the sort key of the client column. A routine without a client shows
// the template badge. One whose client has no relation, no profile or no name still gets a row,
// under the unknown-client text.
std::string RoutinesScreen::assignText(const RoutineView& routine) const {
  const auto& texts = context_.common.texts;
  if (!routine.client_id)
    return texts.translate("kovraDesktop.templates.badge");
  const auto* relation = relationOf(*routine.client_id);
  // The order matters: each test guards the dereference in the next one.
  if (!relation || !relation->profile || !relation->profile->full_name ||
      relation->profile->full_name->empty())
    return texts.translate("routine.unknownClient");
  return *relation->profile->full_name;
}

// --- Actions -------------------------------------------------------------------

async::Task<void> RoutinesScreen::duplicate(std::string routineId) {
  // Copied before the wait, because afterwards this may be gone and only the local copy can tell.
  const auto alive = alive_;
  if (!trainerId_)
    co_return;
  // The routine id and this copy live in the coroutine's frame, so they last through the wait even
  // if the screen does not.
  const auto trainerId = *trainerId_;
  const auto& texts = context_.common.texts;
  try {
    auto duplicating = context_.stores.routines.duplicateRoutine(routineId, trainerId);
    co_await std::move(duplicating);
    if (*alive)
      context_.common.toaster.success(texts.translate("routine.actions.duplicated"));
  } catch (...) {
    // Logging needs nothing from the screen, so a failure is logged even after the screen has
    // closed. The toast is reached through context_ and has to wait for the flag.
    log::error("Failed to duplicate routine:", std::current_exception());
    if (*alive)
      context_.common.toaster.error(texts.translate("errors.generic"));
  }
}

// Gives the dialog's routine to the chosen clients, as the original or as copies according to the
// dialog's mode. What the store call and the message need from the client list is gathered before
// the wait.
async::Task<void> RoutinesScreen::assign(std::vector<std::string> clientIds) {
  const auto alive = alive_;
  if (!trainerId_)
    co_return;
  const auto& texts = context_.common.texts;
  auto& toaster = context_.common.toaster;
  // Set after the early return above, so it can't get stuck. On a screen that is still alive,
  // success and failure both run on to setBusy(false) at the end, as the catch block returns only
  // when the screen is gone.
  assignDialog_.setBusy(true);
  changed();
  // Whether a client's relation carries a gym decides whether activating
  // switches its other routines off.
  std::set<std::string> inGym;
  for (const auto& relation : context_.stores.clients.state().clients) {
    if (relation.gym_id)
      inGym.insert(relation.client_id);
  }
  // Taken before the wait, so the message can still name a client whose relation changes or goes
  // while the store works. If an id came twice, emplace would keep the first name.
  std::map<std::string, std::string> names;
  for (const auto& choice : rt::clientChoices(context_.stores.clients.state().clients))
    names.emplace(choice.clientId, choice.name);
  // The callback holds its own copy of the set, so it does not depend on this frame once the
  // options are moved into the store call. With Ana in a gym and Bea in none, it gives true for
  // Ana and false for Bea.
  stores::AssignOptions options{
      .trainerId = *trainerId_,
      .mode = assignDialog_.mode(),
      .replaceActive = [inGym](const std::string& clientId) { return inGym.contains(clientId); }};
  try {
    auto assigning = context_.stores.routines.assignRoutineToClients(assignDialog_.routineId(),
                                                                     clientIds, std::move(options));
    const auto results = co_await std::move(assigning);
    // Must come before the toaster, the dialog or the texts are used. The assignment itself has
    // finished by now; only its report is dropped.
    if (!*alive)
      co_return;
    // A client without an entry in names is reported by id.
    const auto outcome = rt::bulkAssignOutcome(results, [&names](const std::string& id) {
      const auto found = names.find(id);
      return found == names.end() ? id : found->second;
    });
    const auto message = rt::bulkAssignMessage(outcome, results.size(), texts);
    if (message.isError)
      toaster.error(message.text);
    else
      toaster.success(message.text);
    // A partly failed assignment closes the dialog as well. When nobody got the routine it stays
    // open with its selection, ready for another try.
    if (outcome.closeDialog) {
      assignDialog_.close();
      reloadRoutines();
    }
  } catch (...) {
    log::error("Failed to copy/assign routine:", std::current_exception());
    if (!*alive)
      co_return;
    toaster.error(texts.translate("errors.generic"));
  }
  assignDialog_.setBusy(false);
  changed();
}

// Deletes nothing yet: the confirm dialog holds the callback, and remove() starts once the trainer
// confirms. The id is captured by value because the caller's string is gone by then. The dialog is
// a member, so its callback does not outlive the screen.
void RoutinesScreen::askToDelete(const std::string& routineId) {
  const auto& texts = context_.common.texts;
  deleteConfirm_.ask(
      {.title = texts.translate("routine.deleteRoutine"),
       .description = texts.translate("routine.deleteConfirm"),
       .confirmText = texts.translate("common.delete")},
      [this, routineId] { async::spawnDetached(remove(routineId), "[routines] delete"); });
}

// Follows the same pattern as duplicate(): copy the flag, wait, then report only if the screen is
// still there. It asks for no reload, as the table follows the routine store through the
// subscription.
async::Task<void> RoutinesScreen::remove(std::string routineId) {
  const auto alive = alive_;
  const auto& texts = context_.common.texts;
  try {
    auto deleting = context_.stores.routines.deleteRoutine(routineId);
    co_await std::move(deleting);
    if (*alive)
      context_.common.toaster.success(texts.translate("trainer.routineDeleted"));
  } catch (...) {
    log::error("Failed to delete routine:", std::current_exception());
    if (*alive)
      context_.common.toaster.error(texts.translate("errors.generic"));
  }
}

// --- Events --------------------------------------------------------------------

// A row action names a routine the list shows under its filter; any other id
// (forged, or from a row gone since) is ignored.
std::optional<std::string> RoutinesScreen::listedRoutine(const UiEvent& event) const {
  const std::string id = stringArg(event, "id");
  for (const auto& routine : context_.stores.routines.state().routines) {
    // Checked against the filter of this moment, so a click sent just before a filter change is
    // refused if its row is now hidden.
    if (routine.id == id && rt::passesFilter(filter_, routine))
      return id;
  }
  log::warn("[routines] ignored " + event.action + ": it names no routine the list shows");
  return std::nullopt;
}

// Returns true when the event was taken, and a taken event leads to a render. The || chain stops
// at the first component that accepts it. A row action with a refused id still counts as taken,
// though it changes nothing.
bool RoutinesScreen::handleEvent(const UiEvent& event) {
  const auto choices = rt::clientChoices(context_.stores.clients.state().clients);
  if (assignDialog_.handleEvent(event, choices) || deleteConfirm_.handleEvent(event) ||
      table_.handleEvent(event)) {
    changed();
    return true;
  }
  if (event.action == "rt:filter") {
    filter_ = rt::routineFilterNamed(stringArg(event, "filter"));
  } else if (event.action == "rt:clear-filter") {
    filter_ = rt::RoutineFilter::All;
  } else if (event.action == "rt:go") {
    context_.common.navigate(stringArg(event, "path"));
  } else if (event.action == "rt:retry") {
    reloadRoutines();
  } else if (event.action == "rt:assign") {
    // Assign and copy share one dialog and differ only in the mode, which assign() reads back when
    // the trainer submits.
    if (const auto id = listedRoutine(event))
      assignDialog_.open(*id, stores::AssignMode::Assign);
  } else if (event.action == "rt:copy") {
    if (const auto id = listedRoutine(event))
      assignDialog_.open(*id, stores::AssignMode::Copy);
  } else if (event.action == "rt:duplicate") {
    if (const auto id = listedRoutine(event))
      async::spawnDetached(duplicate(*id), "[routines] duplicate");
  } else if (event.action == "rt:delete") {
    if (const auto id = listedRoutine(event))
      askToDelete(*id);
  } else {
    // Returns before changed(), so an unknown action causes no render.
    return false;
  }
  changed();
  return true;
}

// --- Rendering -----------------------------------------------------------------

Node RoutinesScreen::renderActions(const RoutineView& routine) const {
  const auto& texts = context_.common.texts;
  Node actions = h("div", {{"class", "routine-actions"}});
  // Builds one icon-only button. The verb gives both the action and the element id: "copy" on
  // routine a1 becomes rt:copy and rt-copy-a1. With no visible label, the translated text goes
  // into the aria label and the tooltip.
  const auto add = [&](const char* key, const char* verb, c::Icon icon, c::ButtonVariant variant) {
    const auto label = texts.translate(key);
    Node button =
        c::button({.label = "",
                   .action = c::Action{std::string("rt:") + verb, json{{"id", routine.id}}},
                   .variant = variant,
                   .size = c::ButtonSize::Small,
                   .icon = icon,
                   .id = std::string("rt-") + verb + "-" + routine.id,
                   .ariaLabel = label});
    button.set("title", label);
    actions.append(std::move(button));
  };
  // Only a template can be assigned; a routine that already has a client can be copied to others.
  if (!routine.client_id)
    add("routine.actions.assign", "assign", c::Icon::User, c::ButtonVariant::Ghost);
  add("routine.actions.copyToClient", "copy", c::Icon::Send, c::ButtonVariant::Ghost);
  add("routine.actions.duplicate", "duplicate", c::Icon::Clipboard, c::ButtonVariant::Ghost);
  add("routine.actions.delete", "delete", c::Icon::Trash, c::ButtonVariant::DangerGhost);
  return actions;
}

// The count covers the whole list, not the filtered rows, and gives way to the loading text during
// a load.
Node RoutinesScreen::renderHeader() const {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.routines.state();
  const auto subtitle =
      state.isLoadingRoutines
          ? texts.translate("common.loading")
          : texts.translate("count.routines",
                            {{"count", static_cast<std::int64_t>(state.routines.size())}});
  return h("header", {{"class", "routines-header"}},
           {h("div", {},
              {h("h1", {{"class", "screen__title"}}, {text(texts.translate("trainer.routines"))}),
               h("p", {{"class", "routines-header__count"}, {"data-testid", "routines-count"}},
                 {text(subtitle)})}),
            c::button({.label = texts.translate("trainer.newRoutine"),
                       .action = c::Action{"rt:go", json{{"path", "/routines/new"}}},
                       .icon = c::Icon::Plus,
                       .id = "rt-new"})});
}

Node RoutinesScreen::renderFilter() const {
  const auto& texts = context_.common.texts;
  Node filters = h(
      "div",
      {{"class", "segmented"}, {"role", "group"}, {"aria-label", texts.translate("status.label")}});
  const std::pair<rt::RoutineFilter, const char*> choices[] = {
      {rt::RoutineFilter::All, "common.all"},
      {rt::RoutineFilter::Active, "common.active"},
      {rt::RoutineFilter::Backlog, "kovraDesktop.templates.tab"},
      {rt::RoutineFilter::Inactive, "common.inactive"}};
  for (const auto& [choice, key] : choices) {
    // The same name goes into the element id and the action, and handleEvent() turns it back into
    // a filter with routineFilterNamed().
    const std::string name(rt::routineFilterName(choice));
    Node option = h("button",
                    {{"type", "button"},
                     {"id", "rt-filter-" + name},
                     {"class", choice == filter_ ? "segmented__option segmented__option--on"
                                                 : "segmented__option"},
                     {"aria-pressed", choice == filter_ ? "true" : "false"}},
                    {text(texts.translate(key))});
    c::bindAction(option, protocol::kOnClick, c::Action{"rt:filter", json{{"filter", name}}});
    filters.append(std::move(option));
  }
  return h("div", {{"class", "routines-toolbar"}}, {std::move(filters)});
}

// Picks one view, and the order of the tests decides which. Loading comes first, so a reload
// replaces even a filled table with skeletons.
Node RoutinesScreen::renderContent(const std::vector<RoutineView>& shown) {
  const auto& texts = context_.common.texts;
  const auto& state = context_.stores.routines.state();
  if (state.isLoadingRoutines) {
    Node placeholders = h("div", {{"class", "routines-loading"}, {"aria-busy", "true"}});
    for (int i = 0; i < kPlaceholderRows; ++i)
      placeholders.append(c::skeletonTableRow(4));
    return placeholders;
  }
  // The error view needs an empty list, so a failed reload that leaves rows in the store still
  // shows them. It must precede the plain empty case below, which would otherwise hide the error.
  if (state.error && state.routines.empty()) {
    return c::emptyState({.icon = c::Icon::AlertCircle,
                          .title = texts.translate("errors.loadRoutinesFailed"),
                          .description = texts.translate("errors.generic"),
                          .primary = c::ButtonProps{.label = texts.translate("common.tryAgain"),
                                                    .action = c::Action{"rt:retry"},
                                                    .id = "rt-retry"}});
  }
  // Routines exist but the filter hides them all, so the way out is to clear the filter, not to
  // create a routine.
  if (!state.routines.empty() && shown.empty()) {
    return c::emptyState(
        {.icon = c::Icon::Search,
         .title = texts.translate("kovraDesktop.routines.noMatch"),
         .description = texts.translate("kovraDesktop.routines.noMatchHint"),
         .primary = c::ButtonProps{.label = texts.translate("kovraDesktop.filters.clear"),
                                   .action = c::Action{"rt:clear-filter"},
                                   .id = "rt-clear-filter"}});
  }
  if (state.routines.empty()) {
    return c::emptyState(
        {.icon = c::Icon::Dumbbell,
         .title = texts.translate("trainer.noRoutines"),
         .description = texts.translate("trainer.createFirstRoutine"),
         .primary = c::ButtonProps{.label = texts.translate("trainer.newRoutine"),
                                   .action = c::Action{"rt:go", json{{"path", "/routines/new"}}},
                                   .id = "rt-empty-new"}});
  }
  return h("div", {{"class", "routines-table"}},
           {table_.render(shown,
                          {.rowKey = [](const RoutineView& routine) { return routine.id; },
                           .rowAction = [](const RoutineView& routine) -> std::optional<c::Action> {
                             return c::Action{"rt:go", json{{"path", "/routines/" + routine.id}}};
                           },
                           .label = texts.translate("trainer.routines")})});
}

// Filters into a fresh list on each call, so the rows match the store and filter of the moment. A
// dialog adds a node only while it is open, and the assign dialog gets the current client choices
// each time.
Node RoutinesScreen::render() {
  std::vector<RoutineView> shown;
  for (const auto& routine : context_.stores.routines.state().routines) {
    if (rt::passesFilter(filter_, routine))
      shown.push_back(routine);
  }
  Node screen = h("div", {{"class", "screen routines-screen"}, {"data-testid", "routines-screen"}},
                  {renderHeader(), renderFilter(), renderContent(shown)});
  if (assignDialog_.isOpen()) {
    screen.append(assignDialog_.render(rt::clientChoices(context_.stores.clients.state().clients),
                                       context_.common.texts));
  }
  if (deleteConfirm_.isOpen())
    screen.append(deleteConfirm_.render(context_.common.texts));
  return screen;
}

}  // namespace kovra::ui::screens
