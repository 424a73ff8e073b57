/*
 * Runs sync cycles that push local changes to the backend and then pull, started by a timer, by
 * restored connectivity or by a direct call. startCycle launches runCycles, which repeats runCycle
 * while a follow-up is queued; runCycle brackets cycleSteps with state changes and notifications.
 * The steps share one deadline, and work abandoned by a timeout may still be running when the next
 * cycle begins, so the push loops compare cycleNumber and give way to a newer cycle. Coroutines
 * hold the shared Impl, whereas timer and connectivity callbacks hold it weakly.
 */
#include "sync-engine/sync_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/async/attempt.h"
#include "base/async/detached.h"
#include "base/async/timeout.h"
#include "base/async/timer.h"
#include "base/log/log.h"
#include "sync-engine/sync_engine_impl.h"

namespace kovra::sync {

using async::Milliseconds;
using async::Task;

namespace {

// Formats settings for messages: 30000 prints as "30000" and 0.5 as "0.5". Whole values below 1e15
// avoid %g, which keeps six significant digits and would print 1234567 as 1.23457e+06.
std::string numberText(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%g", value);
  }
  return buffer;
}

// Throws at the first setting that fails, so a message names one problem even when there are
// several.
void validate(const SyncEngineConfig& config) {
  const std::string prefix = "[" + config.label + "] ";
  // isfinite turns away NaN and infinity before either could reach the integer conversion in toMs.
  const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
  if (!positive(config.intervalMs)) {
    throw std::invalid_argument(prefix + "intervalMs must be a positive number (got " +
                                numberText(config.intervalMs) + ")");
  }
  if (!positive(config.userFetchTimeoutMs)) {
    throw std::invalid_argument(prefix + "userFetchTimeoutMs must be a positive number (got " +
                                numberText(config.userFetchTimeoutMs) + ")");
  }
  // Zero is allowed here, unlike for the other times: onConnectivity then syncs without a timer.
  if (!std::isfinite(config.connectivityDebounceMs) || config.connectivityDebounceMs < 0) {
    throw std::invalid_argument(prefix + "connectivityDebounceMs must be >= 0 (got " +
                                numberText(config.connectivityDebounceMs) + ")");
  }
  if (!positive(config.cycleTimeoutMs)) {
    throw std::invalid_argument(prefix + "cycleTimeoutMs must be a positive number (got " +
                                numberText(config.cycleTimeoutMs) + ")");
  }
  if (config.pushTables.empty() && !config.pull) {
    throw std::invalid_argument(prefix +
                                "config must provide at least one pushTable or a pull handler");
  }
}

// Drops the fraction, so 1500.9 becomes 1500 ms.
Milliseconds toMs(double value) {
  return Milliseconds(static_cast<std::int64_t>(value));
}

// Gives an empty string when the id is absent or not text; pushTombstones uses that to skip the
// row.
std::string rowIdOf(const SqlRow& row) {
  const auto* id = row.find("id");
  return id && std::holds_alternative<std::string>(*id) ? std::get<std::string>(*id) : "";
}

bool isBookkeepingColumn(const std::string& name) {
  return name == "pending_sync" || name == "pendingSync" || name == "synced_at" ||
         name == "syncedAt";
}

// True when `current` holds other values than `pushed`, apart from the flags
// the push itself changes.
bool changedSince(const SqlRow& pushed, const SqlRow& current) {
  // This pass finds columns that vanished or hold another value; the second finds columns that
  // were added. A row that differs only in pending_sync counts as unchanged, while a name edited
  // from "a" to "b" counts as changed.
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    const std::string& name = pushed.columnName(i);
    if (isBookkeepingColumn(name))
      continue;
    const auto* now = current.find(name);
    if (!now || *now != pushed.at(i))
      return true;
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    const std::string& name = current.columnName(i);
    if (!isBookkeepingColumn(name) && !pushed.find(name))
      return true;
  }
  return false;
}

// Whether a newer cycle began since `cycle` did; the older one's work was abandoned.
bool overtaken(const SyncEngine::Impl& impl, std::uint64_t cycle) {
  return impl.cycleNumber != cycle;
}

}  // namespace

// Reports a failure as one error line: "<context> <what it says>".
async::FailureReport SyncEngine::Impl::errorLine(std::string context) const {
  // The report keeps a plain this, so the Impl must live until it has run; the coroutines that use
  // it hold self for that.
  return [this, context = std::move(context)](const std::exception_ptr& failure) {
    error(context + " " + log::describe(failure));
  };
}

// Works on copies of the state and the listener map, so a listener may subscribe or unsubscribe
// during the round without upsetting the loop. One removed in mid-round is still called this time.
// A listener that throws is logged and the others are told all the same.
void SyncEngine::Impl::notify() {
  const SyncState snapshot = state;
  const auto current = listeners;
  for (const auto& [id, listener] : current) {
    try {
      listener(snapshot);
    } catch (...) {
      error("state listener threw " + log::describe(std::current_exception()));
    }
  }
}

// Never less than 1 ms: with a deadline of 5000 and a clock at 5200 the difference is -200 and the
// result is 1, so a late step still gets a valid limit.
Milliseconds SyncEngine::Impl::timeLeft(Milliseconds deadline) const {
  return std::max(Milliseconds(1), deadline - async::currentScheduler().monotonicNow());
}

std::string SyncEngine::Impl::timeoutMessage(const std::string& step, Milliseconds limit) {
  return "[sync] " + step + " timed out after " + std::to_string(limit.count()) + "ms";
}

// Takes one accepted row out of the pending set. Where the store can re-read rows, the row is
// first compared with the copy that was sent, because an edit made during the request has not
// reached the backend and would be lost from the next push if the flag were cleared.
Task<void> SyncEngine::Impl::afterPush(std::shared_ptr<Impl> self, std::string table,
                                       SqlRow pushed) {
  const auto& store = self->config.localStore;
  const std::string id = rowIdOf(pushed);
  if (store.readRow) {
    const async::FailureReport readFailed =
        self->errorLine("failed to re-read " + table + " " + id + " after push:");
    const auto read = co_await async::attempt(store.readRow(table, id), readFailed);
    // A row that is gone on the re-read is treated like a changed one.
    if (read && (!*read.value || changedSince(pushed, **read.value))) {
      self->warn(table + " " + id + " changed while its push was in flight; staying pending");
      co_return;
    }
  }
  co_await store.clearPendingSync(table, id);
}

// The after-push step for several accepted rows through the store's batch
// operation; the rows it did not clear changed while in flight.
Task<void> SyncEngine::Impl::settlePushed(std::shared_ptr<Impl> self, std::string table,
                                          std::vector<SqlRow> pushed) {
  // The ids are collected first because the rows are moved into clearPushedRows, and they are
  // needed afterwards to name those left pending.
  std::vector<std::string> ids;
  ids.reserve(pushed.size());
  for (const auto& row : pushed)
    ids.push_back(rowIdOf(row));
  const std::vector<std::string> cleared =
      co_await self->config.localStore.clearPushedRows(table, std::move(pushed));
  const std::set<std::string> settled(cleared.begin(), cleared.end());
  for (const auto& id : ids) {
    if (!settled.contains(id))
      self->warn(table + " " + id + " changed while its push was in flight; staying pending");
  }
}

// Sends the mapped rows as one batch and, if the batch is refused, sends them again one at a time
// so that one bad row does not hold back the others. A row for which mapRow gives nothing is left
// out and its pending flag is not touched here.
Task<void> SyncEngine::Impl::pushUpserts(std::shared_ptr<Impl> self, const PushTable& table,
                                         std::vector<SqlRow> rows) {
  // Each record stays paired with its local row, since the steps after the push compare and clear
  // by the row, not by the record.
  std::vector<std::pair<SqlRow, nlohmann::json>> mapped;
  for (auto& row : rows) {
    auto record = table.mapRow(row);
    if (record)
      mapped.emplace_back(std::move(row), std::move(*record));
  }
  if (mapped.empty())
    co_return;
  // Read before the requests below are awaited, so a different number in the per-row pass means
  // that a newer cycle began meanwhile.
  const std::uint64_t cycle = self->cycleNumber;
  if (table.updatesOnly) {
    co_await pushUpdates(self, table, std::move(mapped));
    co_return;
  }

  const std::string conflictTarget = table.conflictTarget.empty() ? "id" : table.conflictTarget;
  nlohmann::json batch = nlohmann::json::array();
  for (const auto& [row, record] : mapped)
    batch.push_back(record);
  const auto batchError =
      co_await self->config.supabase->upsert(table.tableName, std::move(batch), conflictTarget);

  if (!batchError) {
    // The store's batch operation is preferred; without it each row goes through afterPush in
    // turn.
    if (self->config.localStore.clearPushedRows) {
      std::vector<SqlRow> accepted;
      accepted.reserve(mapped.size());
      for (const auto& [row, record] : mapped)
        accepted.push_back(row);
      co_await settlePushed(self, table.tableName, std::move(accepted));
    } else {
      for (const auto& [row, record] : mapped)
        co_await afterPush(self, table.tableName, row);
    }
    if (self->config.hooks.onPushed) {
      self->config.hooks.onPushed(table.tableName, static_cast<std::int64_t>(mapped.size()));
    }
    self->info("pushed " + std::to_string(mapped.size()) + " " + table.tableName + " records");
    co_return;
  }

  self->warn("batch upsert " + table.tableName +
             " failed, falling back to per-row: " + messageOf(*batchError));
  for (const auto& [row, record] : mapped) {
    // Checked before each send, because this pass may go on after its cycle timed out. Without the
    // check, two cycles could send the same rows side by side.
    if (overtaken(*self, cycle)) {
      self->warn("per-row pass of " + table.tableName +
                 " stopped: a newer cycle sends what is still pending");
      co_return;
    }
    nlohmann::json single = nlohmann::json::array();
    single.push_back(record);
    const auto rowError =
        co_await self->config.supabase->upsert(table.tableName, std::move(single), conflictTarget);
    if (!rowError && self->config.localStore.clearPushedRows) {
      std::vector<SqlRow> accepted;
      accepted.push_back(row);
      co_await settlePushed(self, table.tableName, std::move(accepted));
    } else if (!rowError) {
      co_await afterPush(self, table.tableName, row);
    } else {
      // A rejected row does not end the pass; the next one is tried after it.
      co_await handleRejection(self, table.tableName, "record", row, rowIdOf(row), *rowError);
    }
  }
}

// Sends one update per row for tables marked updatesOnly. A rejected row goes to handleRejection
// and the loop continues: with three rows and the second rejected, onPushed is told 2.
Task<void> SyncEngine::Impl::pushUpdates(std::shared_ptr<Impl> self, const PushTable& table,
                                         std::vector<std::pair<SqlRow, nlohmann::json>> mapped) {
  const std::uint64_t cycle = self->cycleNumber;
  std::int64_t pushed = 0;
  for (auto& [row, record] : mapped) {
    if (overtaken(*self, cycle)) {
      self->warn("updates of " + table.tableName +
                 " stopped: a newer cycle sends what is still pending");
      // Leaves the loop rather than the method, so rows accepted before the newer cycle began are
      // still reported to onPushed.
      break;
    }
    const std::string id = rowIdOf(row);
    // The id selects the row in updateById, so it is taken out of the values to be written.
    record.erase("id");
    const auto error =
        co_await self->config.supabase->updateById(table.tableName, id, std::move(record));
    if (error) {
      co_await handleRejection(self, table.tableName, "record", row, id, *error);
    } else if (self->config.localStore.clearPushedRows) {
      ++pushed;
      std::vector<SqlRow> accepted;
      accepted.push_back(row);
      co_await settlePushed(self, table.tableName, std::move(accepted));
    } else {
      ++pushed;
      co_await afterPush(self, table.tableName, row);
    }
  }
  if (pushed > 0 && self->config.hooks.onPushed)
    self->config.hooks.onPushed(table.tableName, pushed);
}

// Deletes each row at the backend first and removes the local copy only after that succeeds, so a
// failed delete keeps the local row as the record of what is still to be deleted.
Task<void> SyncEngine::Impl::pushTombstones(std::shared_ptr<Impl> self, const PushTable& table,
                                            std::vector<SqlRow> rows) {
  const auto& store = self->config.localStore;
  // Checked before anything is sent: without this operation the local tombstones could not be
  // removed after the backend delete.
  if (!store.hardDeleteRow) {
    self->warn(table.tableName +
               " has isDelete() but localStore.hardDeleteRow is missing — skipping tombstone "
               "push");
    co_return;
  }
  std::int64_t deleted = 0;
  std::int64_t failed = 0;
  const std::uint64_t cycle = self->cycleNumber;
  for (const auto& row : rows) {
    if (overtaken(*self, cycle)) {
      self->warn(table.tableName + " deletes stopped: a newer cycle sends what is still pending");
      co_return;
    }
    const std::string id = rowIdOf(row);
    // Skipped rows are not counted as failed, so they do not hold back the report at the end.
    if (id.empty()) {
      self->warn(table.tableName + " tombstone missing id, skipping");
      continue;
    }
    const auto deleteError = co_await self->config.supabase->deleteById(table.tableName, id);
    if (deleteError) {
      ++failed;
      co_await handleRejection(self, table.tableName, "tombstone", row, id, *deleteError);
      continue;
    }
    co_await store.hardDeleteRow(table.tableName, id);
    ++deleted;
  }
  // A single failure suppresses both the hook and the log line, even when other deletes went
  // through.
  if (failed == 0) {
    if (self->config.hooks.onPushed)
      self->config.hooks.onPushed(table.tableName, deleted);
    self->info("pushed " + std::to_string(deleted) + " " + table.tableName + " deletes");
  }
}

Task<void> SyncEngine::Impl::pushTable(std::shared_ptr<Impl> self, const PushTable& table) {
  SqlRows rows = co_await self->config.localStore.getPendingSync(table.tableName);
  if (rows.empty()) {
    // An empty table is reported as 0, so the hook also hears of tables with nothing to send.
    if (self->config.hooks.onPushed)
      self->config.hooks.onPushed(table.tableName, 0);
    co_return;
  }
  std::vector<SqlRow> tombstones;
  std::vector<SqlRow> upserts;
  for (auto& row : rows) {
    (table.isDelete && table.isDelete(row) ? tombstones : upserts).push_back(std::move(row));
  }
  // Deletes go out before upserts. An exception here skips the upserts of this table for the
  // cycle; pushAll logs it and goes on.
  if (!tombstones.empty())
    co_await pushTombstones(self, table, std::move(tombstones));
  if (!upserts.empty())
    co_await pushUpserts(self, table, std::move(upserts));
}

// Pushes the tables one after another in the order of the config, so that order decides which
// table's rows reach the backend first.
Task<void> SyncEngine::Impl::pushAll(std::shared_ptr<Impl> self) {
  const std::uint64_t cycle = self->cycleNumber;
  for (const auto& table : self->config.pushTables) {
    // An abandoned push stops between tables too, and leaves the remaining ones to the newer
    // cycle.
    if (overtaken(*self, cycle))
      co_return;
    const async::FailureReport pushFailed =
        self->errorLine("error pushing " + table.tableName + ":");
    // A table that fails is logged and the next one is pushed all the same.
    co_await async::attempt(pushTable(self, table), pushFailed);
  }
}

Task<void> SyncEngine::Impl::cycleSteps(std::shared_ptr<Impl> self) {
  auto& scheduler = async::currentScheduler();
  // One deadline covers the whole cycle. With a cycleTimeoutMs of 60000, a user fetch that takes
  // 2000 leaves 58000 for the steps after it.
  const Milliseconds deadline = scheduler.monotonicNow() + toMs(self->config.cycleTimeoutMs);
  if (self->config.hooks.onSyncStart)
    self->config.hooks.onSyncStart();

  // The smaller of the fetch's own limit and the time left, but at least 1 ms: a setting of 0.5 is
  // valid and toMs turns it into 0.
  const Milliseconds userLimit = std::max(
      Milliseconds(1), std::min(toMs(self->config.userFetchTimeoutMs), self->timeLeft(deadline)));
  const auto userId =
      co_await async::withTimeout(self->config.supabase->currentUserId(), userLimit,
                                  timeoutMessage("supabase.auth.getUser", userLimit));
  // Ends the cycle without an error, but also without a new lastSyncAt or a call to onSyncSuccess.
  if (!userId) {
    self->info("no user logged in, skipping sync");
    if (self->config.hooks.onNoUser)
      self->config.hooks.onNoUser();
    co_return;
  }

  // Worked out again before each step, because the step before has used up part of the time.
  Milliseconds limit = self->timeLeft(deadline);
  const bool drained = co_await async::withTimeout(drainRpcs(self, DrainMode::BeforePush), limit,
                                                   timeoutMessage("rpc drain", limit));
  limit = self->timeLeft(deadline);
  co_await async::withTimeout(pushAll(self), limit, timeoutMessage("push", limit));
  // A drain that did not finish before the push gets a second turn now that the rows have been
  // sent.
  if (!drained) {
    limit = self->timeLeft(deadline);
    co_await async::withTimeout(drainRpcs(self, DrainMode::AfterPush), limit,
                                timeoutMessage("rpc drain after push", limit));
  }
  // Pulling comes after the push, so local changes have had their turn to be sent before remote
  // rows are fetched.
  if (self->config.pull) {
    limit = self->timeLeft(deadline);
    co_await async::withTimeout(self->config.pull(*userId), limit, timeoutMessage("pull", limit));
  }
  // Reached when no step threw. Tables that failed inside pushAll were only logged there, so this
  // time does not prove that every row was accepted.
  self->state.lastSyncAt = async::now();
  if (self->config.hooks.onSyncSuccess)
    self->config.hooks.onSyncSuccess();
  self->info("sync completed");
}

Task<void> SyncEngine::Impl::runCycle(std::shared_ptr<Impl> self) {
  // Raised before any work starts; from here on, push loops left over from an earlier cycle see
  // themselves as overtaken.
  ++self->cycleNumber;
  self->state.isSyncing = true;
  self->state.lastError = nullptr;
  self->notify();
  // Holding self by reference is enough, because the report is used while this coroutine is still
  // waiting for the attempt.
  const async::FailureReport cycleFailed = [&self](const std::exception_ptr& failure) {
    self->state.lastError = failure;
    if (self->config.hooks.onSyncError)
      self->config.hooks.onSyncError(failure);
    self->error("sync failed: " + log::describe(failure));
  };
  co_await async::attempt(cycleSteps(self), cycleFailed);
  // Reached after failure as well as success, since attempt hands the exception to the report.
  // Listeners then see isSyncing false together with lastError.
  self->state.isSyncing = false;
  self->notify();
}

// Runs cycles back to back while follow-ups are queued, settling each
// cycle's completion as it ends.
Task<void> SyncEngine::Impl::runCycles(std::shared_ptr<Impl> self,
                                       async::Promise<void> completion) {
  for (;;) {
    co_await runCycle(self);
    for (;;) {
      // The follow-up becomes the cycle in progress before anyone is woken, so
      // that a caller resumed below joins it instead of starting a rival cycle.
      std::optional<async::Promise<void>> next = std::move(self->followUp);
      // Read before resolve(), because a caller woken there may queue a new follow-up and
      // overwrite this field.
      const std::uint64_t queuedAt = self->followUpGeneration;
      self->followUp.reset();
      self->inProgress = next;
      completion.resolve();
      // inProgress is already empty at this point, so the next syncOnce starts a fresh cycle.
      if (!next)
        co_return;
      completion = *next;
      // A follow-up queued at generation 2 runs only if the number is still 2. If a woken caller
      // stopped the engine, it is now 3, and the inner loop settles this follow-up without a
      // cycle.
      if (self->stopGeneration == queuedAt)
        break;
      // Released by a stop: it settles without running.
    }
  }
}

async::Promise<void> SyncEngine::Impl::startCycle() {
  async::Promise<void> completion;
  // Set before the cycles are spawned, so a syncOnce made from a listener or hook during the cycle
  // queues a follow-up instead of starting a second run.
  inProgress = completion;
  // The shared pointer keeps the Impl alive until the cycles end, even if the SyncEngine is
  // destroyed first.
  auto cycles = runCycles(shared_from_this(), completion);
  async::spawnDetached(std::move(cycles), "[" + config.label + "] cycle");
  return completion;
}

// A call during a cycle waits for a further one, since the running cycle may already have passed
// the caller's change. Callers share that follow-up: three calls during one cycle lead to one
// extra cycle, not three.
async::Promise<void> SyncEngine::Impl::syncOnce() {
  if (!inProgress)
    return startCycle();
  if (!followUp) {
    followUp = async::Promise<void>();
    // Remembers which stop count the follow-up belongs to, for the comparison in runCycles.
    followUpGeneration = stopGeneration;
  }
  return *followUp;
}

Task<void> SyncEngine::Impl::syncIfConnected(std::shared_ptr<Impl> self) {
  const ConnectivityState connectivity = co_await self->config.connectivity->fetch();
  if (!connectivity.online()) {
    self->info("offline, skipping sync");
    co_return;
  }
  const async::Promise<void> cycle = self->joinOrStart();
  co_await cycle;
}

// Turns a failed connectivity check or sync into one log line, because the detached tasks that use
// it have no caller to receive an exception.
Task<void> SyncEngine::Impl::triggeredSync(std::shared_ptr<Impl> self, std::string failureLine) {
  const async::FailureReport syncFailed = self->errorLine(std::move(failureLine));
  co_await async::attempt(syncIfConnected(self), syncFailed);
}

void SyncEngine::Impl::onConnectivity(const ConnectivityState& connectivity) {
  if (!connectivity.online())
    return;
  const double debounceMs = config.connectivityDebounceMs;
  if (debounceMs == 0) {
    info("connectivity restored, syncing");
    joinOrStart();
    return;
  }
  // A weak pointer, so that a waiting timer does not keep a discarded engine alive.
  std::weak_ptr<Impl> weak = weak_from_this();
  debounce.startOnce(toMs(debounceMs), [weak, debounceMs] {
    auto self = weak.lock();
    if (!self)
      return;
    self->info("connectivity restored (debounced " + numberText(debounceMs) + "ms), syncing");
    self->joinOrStart();
  });
}

// A second call while running does nothing, which prevents a double subscription.
void SyncEngine::Impl::start() {
  if (state.isRunning)
    return;
  state.isRunning = true;
  std::weak_ptr<Impl> weak = weak_from_this();
  unsubscribeConnectivity = config.connectivity->subscribe([weak](const ConnectivityState& s) {
    if (auto self = weak.lock())
      self->onConnectivity(s);
  });
  interval.startRepeating(toMs(config.intervalMs), [weak] {
    if (auto self = weak.lock()) {
      async::spawnDetached(triggeredSync(self, self->prefix() + "scheduled sync failed:"));
    }
  });
  // The first sync does not wait for a whole interval to pass.
  async::spawnDetached(triggeredSync(shared_from_this(), prefix() + "initial sync failed:"));
  notify();
}

// Ends the timers and the subscription but does not cancel a running cycle, which finishes by
// itself. Callers waiting for a follow-up are released without a sync having run for them.
void SyncEngine::Impl::stop() {
  // Raised even when no follow-up is queued here, because runCycles may already have taken one
  // over and must notice the stop.
  ++stopGeneration;
  interval.stop();
  debounce.stop();
  if (unsubscribeConnectivity) {
    // Moved out and cleared before the call, so a stop() made from inside it does not unsubscribe
    // twice.
    auto unsubscribe = std::move(unsubscribeConnectivity);
    unsubscribeConnectivity = nullptr;
    unsubscribe();
  }
  if (followUp) {
    auto released = *followUp;
    // Emptied before resolve(), so a woken caller that syncs again cannot join the promise just
    // settled.
    followUp.reset();
    released.resolve();
  }
  state.isRunning = false;
  notify();
}

SyncEngine::SyncEngine(SyncEngineConfig config) {
  validate(config);
  // These are needed in every setup. The store's readRow, clearPushedRows and hardDeleteRow are
  // optional and are tested where they are used.
  if (!config.supabase || !config.connectivity || !config.localStore.getPendingSync ||
      !config.localStore.clearPendingSync) {
    throw std::invalid_argument("[" + config.label +
                                "] config must provide supabase, connectivity and a localStore "
                                "with getPendingSync and clearPendingSync");
  }
  impl_ = std::make_shared<Impl>(std::move(config));
}

// A cycle still running holds its own pointer to the Impl and may outlast this object. Clearing
// the listeners means that its later notifications reach nobody.
SyncEngine::~SyncEngine() {
  if (!impl_)
    return;
  impl_->interval.stop();
  impl_->debounce.stop();
  if (impl_->unsubscribeConnectivity)
    impl_->unsubscribeConnectivity();
  impl_->listeners.clear();
}

void SyncEngine::start() {
  impl_->start();
}
void SyncEngine::stop() {
  impl_->stop();
}
async::Promise<void> SyncEngine::syncOnce() {
  return impl_->syncOnce();
}
Task<void> SyncEngine::untilIdle() {
  const std::shared_ptr<Impl> impl = impl_;
  // Loops because a finished cycle may have been replaced by its follow-up. The promise is copied
  // before the wait, as runCycles overwrites inProgress meanwhile.
  while (impl->inProgress) {
    const async::Promise<void> running = *impl->inProgress;
    co_await running;
  }
}
Task<void> SyncEngine::syncIfConnected() {
  return Impl::syncIfConnected(impl_);
}
SyncState SyncEngine::getState() const {
  return impl_->state;
}

// The listener is not called with the present state, only on later notifications. The subscription
// holds the Impl weakly, so it may be released after the engine is gone.
events::Subscription SyncEngine::subscribe(Listener listener) {
  const auto id = impl_->nextListenerId++;
  impl_->listeners.emplace(id, std::move(listener));
  std::weak_ptr<Impl> weak = impl_;
  return events::Subscription([weak, id] {
    if (auto impl = weak.lock())
      impl->listeners.erase(id);
  });
}

std::unique_ptr<SyncEngine> createSyncEngine(SyncEngineConfig config) {
  return std::make_unique<SyncEngine>(std::move(config));
}

}  // namespace kovra::sync
