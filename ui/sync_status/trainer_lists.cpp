/*
 * Loads two lists side by side and reports a failure only after both loads have ended.
 */
#include "ui/sync_status/trainer_lists.h"

#include "base/async/detached.h"

namespace kovra::ui::sync_status {

async::Task<void> reloadTrainerLists(stores::WindowStores& stores,
                                     std::optional<std::string> trainerId) {
  if (!trainerId)
    co_return;
  // Both start before either is awaited.
  async::Promise<void> routines = async::share(stores.routines.loadRoutines(*trainerId));
  async::Promise<void> clients = async::share(stores.clients.loadClients(*trainerId));
  std::exception_ptr failure;
  try {
    co_await routines;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await clients;
  } catch (...) {
    // When both loads fail, the routines error is kept and this one dropped. Rethrowing inside
    // either handler would skip or overtake the other wait.
    if (!failure)
      failure = std::current_exception();
  }
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace kovra::ui::sync_status
