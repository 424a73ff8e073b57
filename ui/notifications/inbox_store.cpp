/*
 * Keeps one user's inbox in memory in step with the database. Arrivals, stored rows and backfilled
 * entries all pass through mergeIn, which merges, recounts the unread and tells the listeners.
 * Anything may change while a coroutine waits for the database, so those that update the state
 * afterwards first note the alive flag and the generation and compare them on return. A wipe
 * raises the generation, which makes work begun before it drop its result.
 */
#include "ui/notifications/inbox_store.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/async/detached.h"
#include "base/log/log.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/db/inbox_store.h"

namespace kovra::ui::notifications {

// Joins two lists by id; `at` maps each id to its index in `merged`, which stays valid because
// entries are only appended until the sort. An id repeated within `incoming` keeps its first place
// but takes the later content. An incoming entry replaces the existing one, except that a known
// read time is carried over if the incoming one has none. Sorting before the cut makes the oldest
// entries fall off.
std::vector<InboxEntry> mergeEntries(const std::vector<InboxEntry>& existing,
                                     std::vector<InboxEntry> incoming) {
  // Incoming entries go first, so that among equal times the newest news stays under the cap.
  std::vector<InboxEntry> merged;
  merged.reserve(incoming.size() + existing.size());
  std::unordered_map<std::string, std::size_t> at;
  for (auto& entry : incoming) {
    const auto found = at.find(entry.id);
    if (found != at.end()) {
      merged[found->second] = std::move(entry);
      continue;
    }
    // Must come before the move below, which may empty the entry's id.
    at.emplace(entry.id, merged.size());
    merged.push_back(std::move(entry));
  }
  for (const auto& entry : existing) {
    const auto found = at.find(entry.id);
    if (found == at.end()) {
      at.emplace(entry.id, merged.size());
      merged.push_back(entry);
      continue;
    }
    // Reading it elsewhere and hearing of it again must not make it unread.
    auto& replacing = merged[found->second];
    if (entry.readAt && !replacing.readAt)
      replacing.readAt = entry.readAt;
  }
  std::stable_sort(merged.begin(), merged.end(), [](const InboxEntry& a, const InboxEntry& b) {
    return a.receivedAt > b.receivedAt;
  });
  if (merged.size() > kInboxCap)
    merged.resize(kInboxCap);
  return merged;
}

namespace {

std::int64_t unreadIn(const std::vector<InboxEntry>& entries) {
  return std::count_if(entries.begin(), entries.end(),
                       [](const InboxEntry& entry) { return !entry.readAt; });
}

// Passes on no read time, so a row starts out as unread.
db::NewInboxNotification toRow(const std::string& userId, const InboxEntry& entry) {
  return db::NewInboxNotification{entry.id, userId, entry.type, entry.data, entry.receivedAt};
}

}  // namespace

InboxStore::InboxStore(db::Database& database) : database_(database) {}

// Suspended coroutines hold their own share of this flag and test it before touching a member, as
// the store may be gone when they resume.
InboxStore::~InboxStore() {
  *alive_ = false;
}

events::Subscription InboxStore::subscribe(std::function<void()> listener) {
  return listeners_.subscribe(std::move(listener));
}

// The unread are counted after the merge because the cap may have dropped some. Listeners are told
// last, so they find the entries and the count in agreement.
void InboxStore::mergeIn(std::vector<InboxEntry> incoming) {
  state_.entries = mergeEntries(state_.entries, std::move(incoming));
  state_.unreadCount = unreadIn(state_.entries);
  listeners_.notify();
}

// The first user to deliver something becomes the owner; another is refused until a wipe clears
// the owner or load replaces it.
bool InboxStore::claim(const std::string& userId) {
  if (state_.ownerId && *state_.ownerId != userId)
    return false;
  state_.ownerId = userId;
  return true;
}

// Reads members, so callers test the alive flag first. An empty currency test counts as passed.
bool InboxStore::unchanged(std::uint64_t generation, const std::string& userId,
                           const CurrencyTest& current) const {
  return generation == generation_ && state_.ownerId == userId && (!current || current());
}

// Holds new writes back until a running wipe has ended, as the wipe could otherwise delete them.
// The caller's test is repeated after the wait because its answer may have changed meanwhile.
async::Task<bool> InboxStore::stillCurrentAfterWipe(CurrencyTest current) {
  const std::shared_ptr<bool> alive = alive_;
  if (current && !current())
    co_return false;
  if (wiping_) {
    // A copy, because runWipe resets the member when it finishes, while this coroutine is still
    // waiting on it.
    const async::Promise<void> wiping = *wiping_;
    co_await wiping;
    if (!*alive || (current && !current()))
      co_return false;
  }
  co_return *alive;
}

// Takes over the inbox for this user without asking claim. The previous user's entries are cleared
// before the query, so they are not shown while it runs. A failed query is not caught here and
// reaches the caller.
async::Task<void> InboxStore::load(std::string userId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  if (state_.ownerId != userId) {
    state_ = InboxState{{}, 0, userId};
    listeners_.notify();
  }
  auto stored = co_await db::listInboxNotifications(database_, userId);
  if (!*alive || !unchanged(generation, userId, {}))
    co_return;
  std::vector<InboxEntry> entries;
  entries.reserve(stored.size());
  for (auto& row : stored)
    entries.push_back(
        {std::move(row.id), std::move(row.type), std::move(row.data), row.receivedAt, row.readAt});
  // Merged rather than assigned, so that entries received during the query are kept.
  mergeIn(std::move(entries));
}

// Returns true when the entry is news: the insert reported a new row, or the insert failed and the
// entry lives in memory only. A row already present is merged but gives false, as does any early
// exit.
async::Task<bool> InboxStore::receive(std::string userId, std::string type, nlohmann::json data,
                                      CurrencyTest current, std::optional<ArrivalDetails> arrival) {
  const std::shared_ptr<bool> alive = alive_;
  if (!co_await stillCurrentAfterWipe(current))
    co_return false;
  if (!claim(userId))
    co_return false;
  const std::uint64_t generation = generation_;
  InboxEntry entry{arrival ? arrival->id : db::generateId(), std::move(type), std::move(data),
                   arrival ? arrival->createdAt : async::now(), std::nullopt};

  // `stored` records that this call created the row and so may delete it again. `news` starts as
  // true so that a failed insert still counts as news.
  bool stored = false;
  bool news = true;
  try {
    news = co_await db::insertInboxNotification(database_, toRow(userId, entry));
    stored = news;
  } catch (...) {
    log::warn("[inbox] could not persist notification", std::current_exception());
  }
  if (!*alive)
    co_return false;
  // A wipe or a change of user came during the insert. The row just written would outlast it, so
  // it is removed, but not one that was there before.
  if (!unchanged(generation, userId, current)) {
    if (stored) {
      try {
        co_await db::deleteInboxNotification(database_, userId, entry.id);
      } catch (...) {
        log::warn("[inbox] could not remove a late notification", std::current_exception());
      }
    }
    co_return false;
  }
  std::vector<InboxEntry> incoming;
  incoming.push_back(std::move(entry));
  mergeIn(std::move(incoming));
  co_return news;
}

// Stores a batch of past entries, shows the new ones and then moves the cursor. An empty batch
// with a cursor only moves the cursor.
async::Task<void> InboxStore::backfill(std::string userId, std::vector<InboxEntry> entries,
                                       CurrencyTest current, std::optional<async::TimeMs> cursor) {
  const std::shared_ptr<bool> alive = alive_;
  if (entries.empty() && !cursor)
    co_return;
  if (!co_await stillCurrentAfterWipe(current))
    co_return;
  if (!claim(userId))
    co_return;
  const std::uint64_t generation = generation_;

  bool storedAll = true;
  std::vector<std::string> inserted;
  // The entries to show: those the database reports as newly inserted, or the whole batch if the
  // insert failed.
  std::vector<InboxEntry> continuing;
  if (!entries.empty()) {
    std::vector<db::NewInboxNotification> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
      rows.push_back(toRow(userId, entry));
    try {
      inserted =
          co_await db::insertBackfilledInboxNotifications(database_, userId, std::move(rows));
      const std::set<std::string> fresh(inserted.begin(), inserted.end());
      for (auto& entry : entries) {
        if (fresh.contains(entry.id))
          continuing.push_back(std::move(entry));
      }
    } catch (...) {
      log::warn("[inbox] could not persist backfilled notifications", std::current_exception());
      storedAll = false;
      continuing = std::move(entries);
    }
  }
  if (!*alive)
    co_return;
  if (!unchanged(generation, userId, current)) {
    for (const auto& id : inserted) {
      try {
        co_await db::deleteInboxNotification(database_, userId, id);
      } catch (...) {
        log::warn("[inbox] could not remove a late notification", std::current_exception());
      }
    }
    co_return;
  }
  // The rows were written without a read time, so the entries in memory start as unread too.
  for (auto& entry : continuing)
    entry.readAt.reset();
  // Latest handed over first, as the mirror orders equal times.
  std::reverse(continuing.begin(), continuing.end());
  if (!continuing.empty())
    mergeIn(std::move(continuing));

  // After a failed insert the cursor stays put, so it never moves past entries that were not
  // stored.
  if (!storedAll || !cursor)
    co_return;
  try {
    co_await db::advanceBackfillCursor(database_, userId, *cursor);
    // If a wipe came while the cursor was being saved, the cursor is deleted again; otherwise it
    // would outlive the entries it accounts for.
    if (*alive && !unchanged(generation, userId, current))
      co_await db::deleteBackfillCursor(database_, userId);
  } catch (...) {
    log::warn("[inbox] could not save the backfill cursor", std::current_exception());
  }
}

async::Task<std::optional<async::TimeMs>> InboxStore::backfillCursor(std::string userId) {
  co_return co_await db::getBackfillCursor(database_, std::move(userId));
}

// Writes to the database first, so a failure leaves the entry unread in memory as well. One time,
// taken before the write, is used for both, and an entry already read keeps its earlier time.
async::Task<void> InboxStore::markRead(std::string userId, std::string entryId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  const async::TimeMs at = async::now();
  try {
    co_await db::markInboxNotificationRead(database_, userId, entryId, at);
  } catch (...) {
    log::warn("[inbox] could not mark notification read", std::current_exception());
    co_return;
  }
  if (!*alive || generation != generation_)
    co_return;
  for (auto& entry : state_.entries) {
    if (entry.id == entryId && !entry.readAt)
      entry.readAt = at;
  }
  state_.unreadCount = unreadIn(state_.entries);
  listeners_.notify();
}

// Follows the same order as markRead: database first, then memory, and no change in memory if the
// write fails.
async::Task<void> InboxStore::markAllRead(std::string userId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::uint64_t generation = generation_;
  const async::TimeMs at = async::now();
  try {
    co_await db::markAllInboxNotificationsRead(database_, userId, at);
  } catch (...) {
    log::warn("[inbox] could not mark notifications read", std::current_exception());
    co_return;
  }
  if (!*alive || generation != generation_)
    co_return;
  for (auto& entry : state_.entries) {
    if (!entry.readAt)
      entry.readAt = at;
  }
  state_.unreadCount = 0;
  listeners_.notify();
}

// Empties the memory at once and the database afterwards. Callers arriving during a wipe share the
// running one instead of starting another.
async::Promise<void> InboxStore::wipe() {
  if (wiping_)
    return *wiping_;
  ++generation_;
  state_ = InboxState{};
  listeners_.notify();
  // runWipe may finish before share returns, and its reset of `wiping_` has then already happened.
  // Storing the promise after that would leave it there for good, and later calls would return it
  // without wiping anything.
  async::Promise<void> wiping = async::share(runWipe());
  // A wipe that finished at once leaves nothing for later callers to share.
  if (!wiping.settled())
    wiping_ = wiping;
  return wiping;
}

// A failure is logged and not passed on, so those waiting for the wipe continue either way, and a
// later call can start a new one.
async::Task<void> InboxStore::runWipe() {
  const std::shared_ptr<bool> alive = alive_;
  try {
    co_await db::clearNotificationInbox(database_);
  } catch (...) {
    log::warn("[inbox] wipe failed", std::current_exception());
  }
  if (*alive)
    wiping_.reset();
}

}  // namespace kovra::ui::notifications
