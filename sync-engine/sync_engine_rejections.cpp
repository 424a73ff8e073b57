// A push the server refused: counted towards setting the row aside, or
// logged and retried, by the class of the refusal.

#include "base/log/log.h"
#include "sync-engine/rejection.h"
#include "sync-engine/sync_engine_impl.h"

namespace kovra::sync {

using async::Task;

// Ends in one of two reports: onRowDeadLetter when the row was set aside, onPushError on the other
// paths. The arguments are taken by value and `self` is shared because the coroutine suspends on
// store calls; `store` and `hooks` refer into `self` and stay valid through it.
Task<void> SyncEngine::Impl::handleRejection(std::shared_ptr<Impl> self, std::string table,
                                             std::string kind, SqlRow row, std::string id,
                                             ErrorObject rejection) {
  const auto& store = self->config.localStore;
  const auto& hooks = self->config.hooks;
  const std::string what = table + " " + kind + " " + id;
  const auto reportPushError = [&] {
    if (hooks.onPushError)
      hooks.onPushError(table, row, rejection);
  };
  // Counting needs both functions: a count with no way to set the row aside would lead nowhere.
  if (!store.markRowAttempt || !store.deadLetterRow) {
    self->error(what + " failed: " + messageOf(rejection));
    reportPushError();
    co_return;
  }
  const RejectionClass rejectionClass = classifyRejection(rejection.code);
  // Returns before markRowAttempt, so refusals of this class bring the row no closer to being set
  // aside.
  if (rejectionClass == RejectionClass::NotCounted) {
    self->warn(what + " failed (not counted, will retry): " + messageOf(rejection));
    reportPushError();
    co_return;
  }
  const std::int64_t threshold = thresholdOf(rejectionClass);

  const async::FailureReport countFailed =
      self->errorLine("failed to record push attempt for " + table + " " + id + ":");
  const auto counted = co_await async::attempt(store.markRowAttempt(table, id), countFailed);
  if (!counted) {
    reportPushError();
    co_return;
  }
  const std::int64_t attempts = *counted.value;
  // The count includes this refusal. With a threshold of 10, attempts 1 to 9 stop here and the
  // tenth goes on to the dead letter.
  if (attempts < threshold) {
    self->warn(what + " rejected (attempt " + std::to_string(attempts) + "/" +
               std::to_string(threshold) + "): " + messageOf(rejection));
    reportPushError();
    co_return;
  }

  self->error(what + " exhausted " + std::to_string(threshold) +
              " attempts, dead-lettering: " + messageOf(rejection));
  const async::FailureReport deadLetterFailed =
      self->errorLine("failed to dead-letter " + table + " " + id + ":");
  const auto deadLettered =
      co_await async::attempt(store.deadLetterRow(table, id, rejection), deadLetterFailed);
  // The attempt is already recorded, so if the store keeps counting up, the next refusal passes
  // the threshold again and retries this step.
  if (!deadLettered) {
    reportPushError();
    co_return;
  }
  if (hooks.onRowDeadLetter)
    hooks.onRowDeadLetter(table, row, rejection);
}

}  // namespace kovra::sync
