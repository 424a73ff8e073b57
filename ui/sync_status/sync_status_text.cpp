/*
 * Turns the sync counts and flags into what the pill and popover show. pillState() reduces the
 * inputs to one state, pillText() words that state as a label with an optional detail, and
 * joinedPillText() makes one string of the two. The popover's lists come from pendingSummary() and
 * problemRows(). The current time is passed in, so equal inputs give equal results.
 */
#include "ui/sync_status/sync_status_text.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace kovra::ui::sync_status {

// The names also complete the "sync.pill." translation keys, so changing one means changing its
// key.
std::string_view pillStateName(PillState state) {
  switch (state) {
    case PillState::Attention:
      return "attention";
    case PillState::Offline:
      return "offline";
    case PillState::Syncing:
      return "syncing";
    case PillState::Pending:
      return "pending";
    case PillState::Synced:
      return "synced";
  }
  return "synced";
}

PillState pillState(const PillInputs& inputs) {
  // A row we gave up on outranks being offline: it will not go out on reconnecting either.
  if (inputs.deadLettered > 0)
    return PillState::Attention;
  // Ranks above plain failures: offline with two refused rows and none given up is Offline, and
  // the same rows show Attention once online.
  if (!inputs.online)
    return PillState::Offline;
  if (inputs.failures > 0)
    return PillState::Attention;
  if (inputs.isSyncing)
    return PillState::Syncing;
  // An unknown count is treated as pending, so the pill does not claim that everything is synced.
  if (inputs.pendingTotal > 0 || inputs.pendingUnknown)
    return PillState::Pending;
  return PillState::Synced;
}

std::string relativeSyncTime(std::optional<async::TimeMs> at, async::TimeMs now,
                             const i18n::Translator& texts) {
  if (!at)
    return texts.translate("kovraDesktop.sync.never");
  // Floor rounds down, so 59 s is 0 minutes and 90 s is 1. A moment later than now gives a
  // negative number and reads as "just now".
  const auto minutes = std::chrono::floor<std::chrono::minutes>(now - *at).count();
  if (minutes < 1)
    return texts.translate("kovraDesktop.sync.justNow");
  if (minutes < 60)
    return texts.translate("kovraDesktop.sync.minutesAgo", {{"count", minutes}});
  // Whole units only: 60 minutes is 1 hour, 1439 minutes is 23 hours, and 47 hours is 1 day.
  const auto hours = minutes / 60;
  if (hours < 24)
    return texts.translate("kovraDesktop.sync.hoursAgo", {{"count", hours}});
  return texts.translate("kovraDesktop.sync.daysAgo", {{"count", hours / 24}});
}

PillText pillText(PillState state, const PillInputs& inputs,
                  std::optional<async::TimeMs> lastSyncAt, async::TimeMs now,
                  const i18n::Translator& texts) {
  PillText out;
  // Two cases replace the state's usual label: synced without any recorded sync, and pending with
  // a count that could not be determined.
  if (state == PillState::Synced && !lastSyncAt)
    out.label = texts.translate("kovraDesktop.sync.never");
  else if (state == PillState::Pending && inputs.pendingUnknown)
    out.label = texts.translate("kovraDesktop.sync.unknown");
  else
    out.label = texts.translate("sync.pill." + std::string(pillStateName(state)));

  switch (state) {
    case PillState::Attention:
      if (inputs.deadLettered > 0)
        out.detail = texts.translate("sync.pill.notSent",
                                     {{"count", static_cast<std::int64_t>(inputs.deadLettered)}});
      break;
    case PillState::Pending:
    case PillState::Offline:
      // A number appears only when it is known and above zero: offline with 4 pending gives the
      // detail for 4, offline with none gives just the label.
      if (!inputs.pendingUnknown && inputs.pendingTotal > 0)
        out.detail = texts.translate("sync.pill.waiting", {{"count", inputs.pendingTotal}});
      break;
    case PillState::Synced:
      if (lastSyncAt)
        out.detail = relativeSyncTime(lastSyncAt, now, texts);
      break;
    case PillState::Syncing:
      break;
  }
  return out;
}

// Joined through a translation, so a language can choose its own separator and order.
std::string joinedPillText(const PillText& text, const i18n::Translator& texts) {
  if (!text.detail)
    return text.label;
  return texts.translate("sync.pill.joined", {{"label", text.label}, {"detail", *text.detail}});
}

std::vector<PendingLine> pendingSummary(const db::PendingCounts& counts) {
  std::vector<PendingLine> lines;
  for (const auto& [table, count] : counts) {
    if (count > 0)
      lines.push_back({table, count});
  }
  // For example, exercises 1, routines 3 and days 0 become routines 3, exercises 1.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const PendingLine& a, const PendingLine& b) { return a.count > b.count; });
  return lines;
}

std::int64_t pendingTotal(const db::PendingCounts& counts) {
  std::int64_t total = 0;
  for (const auto& entry : counts)
    total += entry.second;
  return total;
}

std::vector<ProblemRow> problemRows(const std::vector<db::DeadLetteredRow>& deadLettered,
                                    const std::vector<sync::SyncFailure>& failures) {
  std::vector<ProblemRow> rows;
  // Keyed by table and row id together, since the same id may occur in two tables. A row that is
  // both given up and failed is listed once, as given up.
  std::set<std::pair<std::string, std::string>> given;
  for (const auto& row : deadLettered) {
    rows.push_back({row.table, row.rowId, true});
    given.emplace(row.table, row.rowId);
  }
  for (const auto& failure : failures) {
    if (!given.contains({failure.table, failure.rowId}))
      rows.push_back({failure.table, failure.rowId, false});
  }
  return rows;
}

// A new push table needs a text under this prefix and another under the reason prefix below.
std::string tableLabel(std::string_view table, const i18n::Translator& texts) {
  return texts.translate("kovraDesktop.sync.table." + std::string(table));
}

std::string tableReason(std::string_view table, const i18n::Translator& texts) {
  return texts.translate("kovraDesktop.sync.failures.reason." + std::string(table));
}

}  // namespace kovra::ui::sync_status
