/*
 * Keeps the failures in one vector, changes it in place and hands it to the listeners through
 * notify(). Recording turns the thrown value into text, drops an older entry of the same table and
 * row id, and appends the new one, so vector order is age order. The removing calls notify only if
 * something went. Listeners sit in a map behind a shared_ptr that subscriptions hold weakly.
 */
#include "sync-engine/sync_failures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/log/log.h"

namespace kovra::sync {

std::string failureMessage(const backend::ThrownValue& error) {
  if (const auto* object = std::get_if<backend::ErrorObject>(&error)) {
    return object->message.value_or("");
  }
  if (const auto* text = std::get_if<std::string>(&error))
    return *text;
  if (const auto* number = std::get_if<double>(&error)) {
    char buffer[32];
    // Whole numbers below 1e15 print in full: 1234567 stays "1234567", where %g would give
    // "1.23457e+06".
    if (std::isfinite(*number) && std::floor(*number) == *number && std::fabs(*number) < 1e15) {
      std::snprintf(buffer, sizeof buffer, "%.0f", *number);
    } else {
      std::snprintf(buffer, sizeof buffer, "%g", *number);
    }
    return buffer;
  }
  return "null";
}

void SyncFailureList::recordSyncFailure(const std::string& table, const native::sql::SqlRow& row,
                                        const backend::ThrownValue& error) {
  const auto* id = row.find("id");
  const std::string rowId =
      id && std::holds_alternative<std::string>(*id) ? std::get<std::string>(*id) : "(unknown)";
  // Rows without a text id share "(unknown)", so within one table a later such failure replaces
  // the earlier one.
  std::erase_if(failures_, [&](const SyncFailure& failure) {
    return failure.table == table && failure.rowId == rowId;
  });
  failures_.push_back({table, rowId, failureMessage(error), async::now()});
  if (failures_.size() > kMaxEntries) {
    failures_.erase(failures_.begin(), failures_.begin() + static_cast<std::ptrdiff_t>(
                                                               failures_.size() - kMaxEntries));
  }
  notify();
}

void SyncFailureList::retractSyncFailures(const std::string& table,
                                          const std::set<std::string>& stillPending) {
  const auto removed = std::erase_if(failures_, [&](const SyncFailure& failure) {
    return failure.table == table && !stillPending.contains(failure.rowId);
  });
  if (removed > 0)
    notify();
}

void SyncFailureList::removeSyncFailure(const std::string& table, const std::string& rowId) {
  const auto removed = std::erase_if(failures_, [&](const SyncFailure& failure) {
    return failure.table == table && failure.rowId == rowId;
  });
  if (removed > 0)
    notify();
}

void SyncFailureList::clearSyncFailures() {
  if (failures_.empty())
    return;
  failures_.clear();
  notify();
}

events::Subscription SyncFailureList::subscribeSyncFailures(Listener listener) {
  const auto id = nextListenerId_++;
  listeners_->emplace(id, std::move(listener));
  // Held weakly, so cancelling after the list is destroyed finds no map and does nothing.
  std::weak_ptr<Listeners> weak = listeners_;
  return events::Subscription([weak, id] {
    if (auto listeners = weak.lock())
      listeners->erase(id);
  });
}

void SyncFailureList::notify() {
  // Listeners may unsubscribe while being called.
  const Listeners listeners = *listeners_;
  // Walking the copy means a listener unsubscribed during this round is still called once more.
  // The catch keeps one throwing listener from silencing those after it.
  for (const auto& [id, listener] : listeners) {
    try {
      listener(failures_);
    } catch (...) {
      log::error("[sync] failure listener threw:", std::current_exception());
    }
  }
}

}  // namespace kovra::sync
