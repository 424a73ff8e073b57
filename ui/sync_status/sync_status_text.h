#pragma once

// What the sync pill and its popover say, computed from the status model's
// fields: the pill's state and texts, relative times, the pending summary and
// the list of problem rows. Pure functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/scheduler.h"
#include "i18n/translator.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "sync-engine/sync_failures.h"

namespace kovra::ui::sync_status {

// In priority order: the first that applies wins.
enum class PillState { Attention, Offline, Syncing, Pending, Synced };

// "attention", "offline", "syncing", "pending", "synced".
std::string_view pillStateName(PillState state);

struct PillInputs {
  bool online = true;
  bool isSyncing = false;
  std::int64_t pendingTotal = 0;
  bool pendingUnknown = false;
  std::size_t failures = 0;
  std::size_t deadLettered = 0;
};

PillState pillState(const PillInputs& inputs);

// "just now", "5 min ago" ... or "Not synced yet" without a moment.
std::string relativeSyncTime(std::optional<async::TimeMs> at, async::TimeMs now,
                             const i18n::Translator& texts);

struct PillText {
  std::string label;
  std::optional<std::string> detail;
};

PillText pillText(PillState state, const PillInputs& inputs,
                  std::optional<async::TimeMs> lastSyncAt, async::TimeMs now,
                  const i18n::Translator& texts);
// The label, or the label, " · " and the detail.
std::string joinedPillText(const PillText& text, const i18n::Translator& texts);

struct PendingLine {
  std::string table;
  std::int64_t count = 0;
};
// The tables with something pending, largest count first; ties keep push order.
std::vector<PendingLine> pendingSummary(const db::PendingCounts& counts);
std::int64_t pendingTotal(const db::PendingCounts& counts);

struct ProblemRow {
  std::string table;
  std::string rowId;
  bool gaveUp = false;

  bool operator==(const ProblemRow&) const = default;
};
// Dead-lettered rows first (as given), then the failures of other rows, oldest first.
std::vector<ProblemRow> problemRows(const std::vector<db::DeadLetteredRow>& deadLettered,
                                    const std::vector<sync::SyncFailure>& failures);

// The words for a push table in the problem list and the pending summary.
std::string tableLabel(std::string_view table, const i18n::Translator& texts);
std::string tableReason(std::string_view table, const i18n::Translator& texts);

}  // namespace kovra::ui::sync_status
