/*
 * Draws the sync pill with its popover and turns the page's "sync:" events into calls on the sync
 * store. Rendering reads the store and the connectivity afresh, and adds three pieces of state of
 * its own: whether the popover is open, which row is being asked about, and the last action error.
 * Events change that state or start a detached task, then call invalidate so that the window
 * renders again. Row events are matched against the problem rows currently listed before anything
 * is done with them.
 */
#include "ui/sync_status/sync_indicator.h"

#include <chrono>
#include <utility>

#include "backend/errors/user_message.h"
#include "base/async/detached.h"
#include "base/log/log.h"
#include "ui/components/button.h"
#include "ui/sync_status/sync_icons.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::sync_status {

namespace c = components;
namespace p = protocol;
using native::bridge::Json;

namespace {

// These names travel to the page as button actions and come back in events. They must keep the
// "sync:" prefix, because handleEvent turns away anything without it.
constexpr const char* kToggle = "sync:toggle";
constexpr const char* kClose = "sync:close";
constexpr const char* kRetryRow = "sync:retry-row";
constexpr const char* kDiscard = "sync:discard";
constexpr const char* kConfirmDiscard = "sync:confirm-discard";
constexpr const char* kKeep = "sync:keep";
constexpr const char* kRetryAll = "sync:retry-all";
constexpr const char* kSyncNow = "sync:now";
// Ten seconds, the longest a local write normally waits before the pending count catches up.
constexpr std::chrono::milliseconds kRefreshEvery{10000};

// Writes the arguments that rowOf reads back when the button is pressed, so the two key names must
// stay the same in both.
Json rowArgs(const ProblemRow& row) {
  return Json{{"table", row.table}, {"rowId", row.rowId}};
}

// The arguments come from the page, so shape and types are checked before get() is used, which
// would throw on a wrong type. Anything unexpected gives nullopt.
std::optional<ProblemRow> rowOf(const UiEvent& event) {
  if (!event.args.is_object() || !event.args.contains("table") || !event.args.contains("rowId") ||
      !event.args["table"].is_string() || !event.args["rowId"].is_string())
    return std::nullopt;
  return ProblemRow{event.args["table"].get<std::string>(), event.args["rowId"].get<std::string>()};
}

// Compares identity only. A row rebuilt from an event carries no gaveUp value from the store, so
// comparing that as well could make equal rows differ.
bool sameRow(const ProblemRow& a, const ProblemRow& b) {
  return a.table == b.table && a.rowId == b.rowId;
}

// Makes the button ids unique for each row by using both parts; a row id alone could occur in two
// tables.
std::string rowKey(const ProblemRow& row) {
  return row.table + "-" + row.rowId;
}

}  // namespace

SyncIndicator::SyncIndicator(SyncIndicatorServices services) : services_(std::move(services)) {
  // Copied so that the subscription's callback does not need this object to reach the function.
  auto invalidate = services_.invalidate;
  storeSubscription_ = services_.store.subscribe([invalidate] { invalidate(); });
  // The window re-renders when the page reports going on- or offline. });
  // Pending counts change with every local write, which the store does not hear about.
  async::spawnDetached(services_.store.refreshPending(), "[sync] refresh pending");
  // Repeats the refresh made just above, which fills the counts at once instead of after the first
  // ten seconds.
  refreshTimer_.startRepeating(kRefreshEvery, [this] {
    async::spawnDetached(services_.store.refreshPending(), "[sync] refresh pending");
  });
}

// Row actions may still be running. They share this flag and check it after their wait, so
// clearing it keeps them from using the destroyed object.
SyncIndicator::~SyncIndicator() {
  *alive_ = false;
}

// Gathers what decides the pill's state in one value. Failures and given-up rows are passed as
// counts, since the pill does not name them.
PillInputs SyncIndicator::inputs() const {
  const auto& state = services_.store.state();
  return PillInputs{.online = services_.connectivity.isOnline(),
                    .isSyncing = state.isSyncing,
                    .pendingTotal = pendingTotal(state.pendingCounts),
                    .pendingUnknown = state.pendingUnknown,
                    .failures = state.failures.size(),
                    .deadLettered = state.deadLettered.size()};
}

PillState SyncIndicator::state() const {
  return pillState(inputs());
}

// Used twice for the same rule: to disable buttons while rendering, and again in handleEvent,
// because a press may arrive from a page drawn before the state changed.
bool SyncIndicator::actionsBlocked() const {
  return !services_.connectivity.isOnline() || services_.store.state().isSyncing;
}

Node SyncIndicator::render() const {
  const auto& texts = services_.texts;
  // Taken once and used for both the state and the text, so the two cannot disagree within one
  // rendering.
  const PillInputs in = inputs();
  const PillState current = pillState(in);
  const std::string shown = joinedPillText(
      pillText(current, in, services_.store.state().lastSyncAt, async::now(), texts), texts);
  const std::string stateName(pillStateName(current));

  // The same text serves as label, tooltip and visible content; the accessible label puts the
  // title in front, so it makes sense when read on its own.
  Node pill = h("button",
                {{"type", "button"},
                 {"id", "sync-pill"},
                 {"class", "sync-pill sync-pill--" + stateName},
                 {"data-state", stateName},
                 {"aria-label", texts.translate("kovraDesktop.sync.title") + ": " + shown},
                 {"title", shown},
                 {"aria-haspopup", "dialog"},
                 {"aria-expanded", open_ ? "true" : "false"},
                 {std::string(p::kOnClick), kToggle}},
                {stateIcon(current), h("span", {{"class", "sync-pill__text"}}, {text(shown)})});

  Node root = h("div", {{"class", "sync-indicator"}}, {std::move(pill)});
  if (open_) {
    // A press anywhere outside the pill and the popover lands here.
    root.append(
        h("div", {{"class", "sync-popover__backdrop"}, {std::string(p::kOnClick), kClose}}));
    root.append(renderPopover());
  }
  return root;
}

// Builds the dialog from top to bottom: last sync, a note, problems, pending counts and the sync
// button. The problem section is left out when there are no rows to show.
Node SyncIndicator::renderPopover() const {
  const auto& texts = services_.texts;
  const auto& state = services_.store.state();
  const bool online = services_.connectivity.isOnline();

  Node popover = h("div", {{"id", "sync-popover"},
                           {"class", "sync-popover"},
                           {"role", "dialog"},
                           {"aria-labelledby", "sync-popover-title"},
                           {"tabindex", "-1"},
                           {std::string(p::kModal), ""},
                           {std::string(p::kOnClose), kClose}});
  popover.append(h("h2", {{"id", "sync-popover-title"}, {"class", "sync-popover__title"}},
                   {text(texts.translate("kovraDesktop.sync.title"))}));
  popover.append(h("p", {{"class", "sync-popover__last"}},
                   {text(texts.translate(
                       "kovraDesktop.sync.lastSync",
                       {{"when", relativeSyncTime(state.lastSyncAt, async::now(), texts)}}))}));
  // Being offline takes precedence over an earlier error, so the two notes never appear together.
  if (!online)
    popover.append(h("p", {{"class", "sync-popover__note"}},
                     {text(texts.translate("kovraDesktop.sync.offlineNote"))}));
  else if (state.lastError)
    popover.append(h("p", {{"class", "sync-popover__note sync-popover__note--danger"}},
                     {text(texts.translate("kovraDesktop.sync.failed"))}));

  const auto problems = problemRows(state.deadLettered, state.failures);
  if (!problems.empty()) {
    Node list = h("ul", {{"class", "sync-problems__list"}});
    for (const auto& row : problems)
      list.append(renderProblem(row));
    Node alert = h("div", {{"class", "sync-problems"}, {"role", "alert"}},
                   {h("h3", {{"class", "sync-problems__title"}},
                      {text(texts.translate("kovraDesktop.sync.failures.title"))}),
                    h("p", {{"class", "sync-problems__hint"}},
                      {text(texts.translate("kovraDesktop.sync.failures.hint"))}),
                    std::move(list)});
    // The message lives inside the problem section, so it is visible only while at least one
    // problem row is listed.
    if (actionMessage_)
      alert.append(h("p", {{"class", "sync-problems__error"}, {"data-testid", "sync-action-error"}},
                     {text(*actionMessage_)}));
    Node retry = c::button({.label = texts.translate("kovraDesktop.sync.failures.retry"),
                            .action = c::Action{kRetryAll},
                            .variant = c::ButtonVariant::Outline,
                            .size = c::ButtonSize::Small,
                            .disabled = actionsBlocked(),
                            .id = "sync-retry-all"});
    // The class is written out in full, base classes included, to add the wide one; a change of
    // variant or size above has to be repeated here.
    retry.set("class", "button button--outline button--sm sync-popover__wide");
    alert.append(std::move(retry));
    popover.append(std::move(alert));
  }

  Node pending = h("div", {{"class", "sync-pending"}});
  // When the counts could not be determined, a note replaces them. Otherwise an empty summary
  // would claim that everything is saved.
  if (state.pendingUnknown) {
    pending.append(h("p", {}, {text(texts.translate("kovraDesktop.sync.unknownNote"))}));
  } else {
    const auto summary = pendingSummary(state.pendingCounts);
    if (summary.empty()) {
      pending.append(h("p", {}, {text(texts.translate("kovraDesktop.sync.allSaved"))}));
    } else {
      pending.append(h("p", {{"class", "sync-pending__title"}},
                       {text(texts.translate("kovraDesktop.sync.waiting"))}));
      Node lines = h("ul", {{"class", "sync-pending__list"}});
      for (const auto& line : summary)
        lines.append(
            h("li", {{"class", "sync-pending__line"}},
              {h("span", {}, {text(tableLabel(line.table, texts))}),
               h("span", {{"class", "sync-pending__count"}}, {text(std::to_string(line.count))})}));
      pending.append(std::move(lines));
    }
  }
  popover.append(std::move(pending));

  Node syncNow = c::button({.label = texts.translate("kovraDesktop.sync.syncNow"),
                            .action = c::Action{kSyncNow},
                            .variant = c::ButtonVariant::Primary,
                            .disabled = actionsBlocked(),
                            .id = "sync-now"});
  syncNow.set("class", "button button--primary button--md sync-popover__wide");
  popover.append(std::move(syncNow));
  return popover;
}

// Draws one problem row in one of two forms: the usual buttons, or the discard question with its
// two answers.
Node SyncIndicator::renderProblem(const ProblemRow& row) const {
  const auto& texts = services_.texts;
  const std::string key = rowKey(row);
  Node item =
      h("li", {{"class", "sync-problem"}, {"data-testid", "sync-problem"}},
        {h("span", {{"class", "sync-problem__label"}}, {text(tableLabel(row.table, texts))}),
         h("span", {{"class", "sync-problem__reason"}}, {text(tableReason(row.table, texts))})});
  if (row.gaveUp)
    item.append(h("span", {{"class", "sync-problem__gave-up"}},
                  {text(texts.translate("kovraDesktop.sync.failures.gaveUp"))}));

  Node actions = h("div", {{"class", "sync-problem__actions"}});
  // Holds at most one row, so asking about a second row closes the question on the first.
  if (asking_ && sameRow(*asking_, row)) {
    actions.append(h("p", {{"class", "sync-problem__question"}},
                     {text(texts.translate("kovraDesktop.sync.failures.discardConfirm"))}));
    actions.append(
        c::button({.label = texts.translate("kovraDesktop.sync.failures.discardConfirmAction"),
                   .action = c::Action{kConfirmDiscard, rowArgs(row)},
                   .variant = c::ButtonVariant::Danger,
                   .size = c::ButtonSize::Small,
                   .id = "sync-confirm-" + key}));
    actions.append(c::button({.label = texts.translate("kovraDesktop.sync.failures.keep"),
                              .action = c::Action{kKeep},
                              .variant = c::ButtonVariant::Ghost,
                              .size = c::ButtonSize::Small,
                              .id = "sync-keep-" + key}));
  } else {
    // A single retry is offered just for rows that were given up. Discard is offered for both
    // kinds and is not disabled while offline or syncing.
    if (row.gaveUp)
      actions.append(c::button({.label = texts.translate("kovraDesktop.sync.failures.retryRow"),
                                .action = c::Action{kRetryRow, rowArgs(row)},
                                .variant = c::ButtonVariant::Outline,
                                .size = c::ButtonSize::Small,
                                .disabled = actionsBlocked(),
                                .id = "sync-retry-" + key}));
    actions.append(c::button({.label = texts.translate("kovraDesktop.sync.failures.discard"),
                              .action = c::Action{kDiscard, rowArgs(row)},
                              .variant = c::ButtonVariant::DangerGhost,
                              .size = c::ButtonSize::Small,
                              .id = "sync-discard-" + key}));
  }
  item.append(std::move(actions));
  return item;
}

// Runs a store action for one row in the background and shows the outcome. The old message is
// cleared and drawn away first, so an error seen later belongs to this attempt. Pass
// closesQuestion as true when success should also end the discard question.
void SyncIndicator::runRowAction(std::function<async::Task<void>()> action, bool closesQuestion) {
  actionMessage_.reset();
  services_.invalidate();
  const std::shared_ptr<bool> alive = alive_;
  // The lambda captures nothing and takes everything as parameters. A coroutine copies its
  // parameters into its own frame, whereas captures would stay in the temporary lambda object,
  // which is gone once this statement ends while the task may still be waiting.
  async::spawnDetached(
      [](SyncIndicator* self, std::shared_ptr<bool> alive,
         std::function<async::Task<void>()> action, bool closesQuestion) -> async::Task<void> {
        std::exception_ptr failure;
        try {
          co_await action();
        } catch (...) {
          // Kept for later instead of being handled here, because even building the message reads
          // self, which must first be known to exist.
          failure = std::current_exception();
        }
        // This check has to come before any use of self: the indicator may have been destroyed
        // during the wait.
        if (!*alive)
          co_return;
        // On failure the question stays open next to the message, so the user can try again or
        // keep the row.
        if (failure)
          self->actionMessage_ = backend::userMessage(failure, self->services_.texts);
        else if (closesQuestion)
          self->asking_.reset();
        self->services_.invalidate();
      }(this, alive, std::move(action), closesQuestion),
      "[sync] row action");
}

// Only a row the popover lists can be retried or discarded: a forged event
// naming any other row (a routine that is merely pending, say) is ignored.
std::optional<ProblemRow> SyncIndicator::listedRow(const UiEvent& event) const {
  // Looks the row up in the store's present state, not in what was last drawn. A press on a row
  // that has been resolved in the meantime is therefore logged and dropped as well.
  const auto row = rowOf(event);
  if (row) {
    const auto& state = services_.store.state();
    for (const auto& listed : problemRows(state.deadLettered, state.failures))
      if (sameRow(listed, *row))
        return row;
  }
  log::warn("[sync] ignored " + event.action + ": it names no row the list shows");
  return std::nullopt;
}

// Returns false just for actions without the "sync:" prefix, leaving them to other handlers. An
// unknown action with the prefix counts as handled and merely causes a new rendering.
bool SyncIndicator::handleEvent(const UiEvent& event) {
  if (!event.action.starts_with("sync:"))
    return false;
  auto& store = services_.store;
  if (event.action == kToggle) {
    open_ = !open_;
  } else if (event.action == kClose) {
    open_ = false;
  } else if (event.action == kRetryRow) {
    // The row is copied into the action because the event and the local variable are gone by the
    // time the task resumes. The false leaves any open discard question alone.
    if (auto row = listedRow(event); row && !actionsBlocked())
      runRowAction([&store, row = *row] { return store.retryFailure(row.table, row.rowId); },
                   false);
  } else if (event.action == kDiscard) {
    // Discards nothing yet: it only opens the question for this row and clears an error left by an
    // earlier action.
    if (auto row = listedRow(event)) {
      actionMessage_.reset();
      asking_ = *row;
    }
  } else if (event.action == kConfirmDiscard) {
    // A discard is confirmed only for the row whose question is open.
    if (auto row = listedRow(event); row && asking_ && sameRow(*asking_, *row))
      runRowAction([&store, row = *row] { return store.discardFailure(row.table, row.rowId); },
                   true);
  } else if (event.action == kKeep) {
    // Clears the error together with the question, since it may stem from the discard the user has
    // now given up.
    actionMessage_.reset();
    asking_.reset();
  } else if (event.action == kRetryAll) {
    // A blocked press is ignored without a message; the button is drawn disabled in the same
    // situation.
    if (!actionsBlocked())
      // Its failure is not shown: the cycle's own outcome is.
      async::spawnDetached(store.retryFailures(), "[sync] retry failures");
  } else if (event.action == kSyncNow) {
    if (!actionsBlocked())
      async::spawnDetached(store.syncNow(), "[sync] sync now");
  }
  // Runs for each handled event, including ignored ones, so a page showing outdated buttons is
  // brought up to date.
  services_.invalidate();
  return true;
}

}  // namespace kovra::ui::sync_status
