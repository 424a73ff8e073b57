// The inbox taking in a backfill of 1,000 notifications: into a mirror that
// already holds a full inbox (stored, then merged under the cap), and the
// merge alone. Medians of repeated runs, each on fresh ids.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "tests/support/temp_directory.h"
#include "ui/notifications/inbox_store.h"

namespace {

using namespace kovra;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBackfilled = 1000;
// Odd, so the median is the middle one of nine sorted times, at index 4.
constexpr int kRuns = 9;

// Makes one batch with ids unique to the run, such as "run3-n0". Entries lie one second apart, so
// n0 is at newest and n999 is 999 seconds earlier.
std::vector<ui::notifications::InboxEntry> backfillOf(int run, async::TimeMs newest) {
  std::vector<ui::notifications::InboxEntry> entries;
  entries.reserve(kBackfilled);
  // Oldest first, as the listener hands them over.
  for (int i = kBackfilled - 1; i >= 0; --i)
    entries.push_back({"run" + std::to_string(run) + "-n" + std::to_string(i),
                       "client_hard_rating",
                       {{"clientName", "Client " + std::to_string(i % 40)},
                        {"exerciseName", "Back Squat"},
                        {"clientId", "c" + std::to_string(i % 40)}},
                       newest - milliseconds(i * 1000),
                       std::nullopt});
  return entries;
}

template <class Work>
double medianMs(Work work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    // The run number goes to the work so that it can make fresh ids. Building the batch happens
    // inside the call, so it is part of both measured times.
    work(run);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  testing::TempDirectory directory;
  native::sql::SqlService service(directory.path());
  service.addMigrations("sqlite:vantelo.db", native::migrationList());
  db::Database database(service);
  db::DatabaseBootstrap bootstrap(database);
  // Without the migrated tables there is nothing to measure, so the program ends before printing
  // figures.
  if (!async::blockOn(bootstrap.initializeDatabase()))
    return 1;

  ui::notifications::InboxStore inbox(database);
  async::blockOn(inbox.load("trainer"));
  const async::TimeMs start = async::now();
  // Runs are shifted by 10,000 seconds while a batch spans 999, so batches don't overlap and a
  // later run brings newer notifications. The first run meets a new database; the following ones
  // add to what it left.
  const double storedMs = medianMs([&](int run) {
    async::blockOn(inbox.backfill("trainer",
                                  backfillOf(run, start + milliseconds(run * 10'000'000)), {},
                                  start + milliseconds(run * 10'000'000)));
  });
  // Confirms that the backfills filled the inbox exactly to its cap; otherwise the merge below
  // would not be measured against a full one.
  if (inbox.state().entries.size() != ui::notifications::kInboxCap)
    return 2;

  // A copy, so the merges start from the same entries.
  const auto existing = inbox.state().entries;
  // Ids continue from kRuns, run9 to run17, so they can't collide with the stored run0 to run8.
  // The result is discarded because the time alone matters here.
  const double mergeMs = medianMs([&](int run) {
    (void)ui::notifications::mergeEntries(existing,
                                          backfillOf(kRuns + run, start + milliseconds(1)));
  });

  std::printf("notify.backfill.notifications: %d notifications\n", kBackfilled);
  std::printf("notify.backfill.stored_and_merged_median: %.2f ms\n", storedMs);
  std::printf("notify.backfill.merge_median: %.2f ms\n", mergeMs);
  return 0;
}
