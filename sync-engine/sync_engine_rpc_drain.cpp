// Queued remote procedure calls replayed in the order they were queued, before
// the push and again after it for those not ready before.

#include <algorithm>

#include "base/log/log.h"
#include "sync-engine/rejection.h"
#include "sync-engine/sync_engine_impl.h"

namespace kovra::sync {

using async::Task;

// Returns false when a failed call stopped the drain and is still queued, and true otherwise, also
// when the queue is missing or unreadable. Reading and counting failures are logged and contained;
// an exception from the call itself, from removal or from dead-lettering passes to the awaiting
// caller.
Task<bool> SyncEngine::Impl::drainRpcs(std::shared_ptr<Impl> self, DrainMode mode) {
  const auto& store = self->config.localStore;
  const auto& hooks = self->config.hooks;
  if (!store.getQueuedRpcs)
    co_return true;
  // Without removal, a call that succeeded would be sent again by the next drain.
  if (!store.removeQueuedRpc) {
    self->warn("getQueuedRpcs is implemented but removeQueuedRpc is missing — skipping RPC drain");
    co_return true;
  }
  const async::FailureReport readFailed = self->errorLine("failed to read RPC queue:");
  auto read = co_await async::attempt(store.getQueuedRpcs(), readFailed);
  if (!read)
    co_return true;
  std::vector<QueuedRpc> queue = std::move(*read.value);
  // Compares the times as text, so they must share a format that sorts by time, as "2024-01-01"
  // does before "2024-01-02". Equal times keep the store's order.
  std::stable_sort(queue.begin(), queue.end(), [](const QueuedRpc& a, const QueuedRpc& b) {
    return a.enqueuedAt < b.enqueuedAt;
  });

  const bool canCount = store.markRpcAttempt && store.deadLetterRpc;
  for (const auto& rpc : queue) {
    const auto rpcError = co_await self->config.supabase->rpc(rpc.fn, rpc.args);
    const std::string what = "RPC " + rpc.fn + " (" + rpc.id + ")";
    if (!rpcError) {
      // Comes after the server's acceptance, so a refused call stays queued.
      co_await store.removeQueuedRpc(rpc.id);
      if (hooks.onRpcReplayed)
        hooks.onRpcReplayed(rpc.fn);
      self->info("replayed " + what);
      continue;
    }
    // Not counted as an attempt, since the push may be what the call waits for. Stopping here also
    // keeps later calls from overtaking it.
    if (mode == DrainMode::BeforePush) {
      self->warn(what + " not ready before the push, deferring: " + messageOf(*rpcError));
      co_return false;
    }
    if (!canCount) {
      self->error(what + " failed, halting drain: " + messageOf(*rpcError));
      if (hooks.onRpcError)
        hooks.onRpcError(rpc, *rpcError);
      co_return false;
    }
    const async::FailureReport countFailed =
        self->errorLine("failed to record RPC attempt for " + rpc.id + ":");
    const auto counted = co_await async::attempt(store.markRpcAttempt(rpc.id), countFailed);
    if (!counted) {
      if (hooks.onRpcError)
        hooks.onRpcError(rpc, *rpcError);
      co_return false;
    }
    const std::int64_t attempts = *counted.value;
    // At the limit the call is set aside and the drain moves on to the next one; below it the
    // drain halts to keep the order.
    if (attempts >= kRpcRetryLimit) {
      self->error(what + " exhausted " + std::to_string(kRpcRetryLimit) +
                  " retries, dead-lettering: " + messageOf(*rpcError));
      co_await store.deadLetterRpc(rpc.id, *rpcError);
      if (hooks.onRpcDeadLetter)
        hooks.onRpcDeadLetter(rpc, *rpcError);
      continue;
    }
    self->error(what + " failed (attempt " + std::to_string(attempts) + "/" +
                std::to_string(kRpcRetryLimit) + "), halting drain: " + messageOf(*rpcError));
    if (hooks.onRpcError)
      hooks.onRpcError(rpc, *rpcError);
    co_return false;
  }
  co_return true;
}

}  // namespace kovra::sync
