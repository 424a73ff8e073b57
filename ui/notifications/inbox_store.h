#pragma once

// The window's notification inbox: the newest 200 entries of one user, kept
// in the mirror and merged by id. Three guards keep late results out: the
// caller's currency test (is its listener still the current one?), the owner
// (entries for another user are refused) and the generation, which every
// wipe moves on, so that work straddling a sign-out leaves nothing behind.
// Loop thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/async/promise.h"
#include "base/async/task.h"
#include "base/events/listeners.h"
#include "src/lib/db/database.h"

namespace kovra::ui::notifications {

struct InboxEntry {
  std::string id;
  std::string type;
  nlohmann::json data = nlohmann::json::object();
  async::TimeMs receivedAt;
  std::optional<async::TimeMs> readAt;

  bool operator==(const InboxEntry&) const = default;
};

struct InboxState {
  std::vector<InboxEntry> entries;  // newest first
  std::int64_t unreadCount = 0;
  std::optional<std::string> ownerId;
};

// Whether the caller (a listener) is still the current one.
using CurrencyTest = std::function<bool()>;

// The server's id and creation time of a live notification.
struct ArrivalDetails {
  std::string id;
  async::TimeMs createdAt;
};

inline constexpr std::size_t kInboxCap = 200;

// Incoming entries replace existing ones of the same id, except that a read
// entry stays read; newest first, at most `kInboxCap`.
std::vector<InboxEntry> mergeEntries(const std::vector<InboxEntry>& existing,
                                     std::vector<InboxEntry> incoming);

class InboxStore {
 public:
  explicit InboxStore(db::Database& database);
  ~InboxStore();
  InboxStore(const InboxStore&) = delete;
  InboxStore& operator=(const InboxStore&) = delete;

  const InboxState& state() const { return state_; }
  [[nodiscard]] events::Subscription subscribe(std::function<void()> listener);

  async::Task<void> load(std::string userId);
  // True when the notification is news on this device: every window of the
  // process hears it, and only the one that stored it first (or could not
  // store it) says so. False for an arrival no longer current.
  async::Task<bool> receive(std::string userId, std::string type, nlohmann::json data,
                            CurrencyTest current = {},
                            std::optional<ArrivalDetails> arrival = std::nullopt);
  // `entries` oldest first; the cursor is saved once they are stored.
  async::Task<void> backfill(std::string userId, std::vector<InboxEntry> entries,
                             CurrencyTest current = {},
                             std::optional<async::TimeMs> cursor = std::nullopt);
  async::Task<std::optional<async::TimeMs>> backfillCursor(std::string userId);
  async::Task<void> markRead(std::string userId, std::string entryId);
  async::Task<void> markAllRead(std::string userId);
  // Empties the inbox and every stored row and cursor; callers during a
  // running wipe share it.
  async::Promise<void> wipe();

 private:
  // Waits out a running wipe; false when the caller is no longer current.
  async::Task<bool> stillCurrentAfterWipe(CurrencyTest current);
  bool claim(const std::string& userId);
  bool unchanged(std::uint64_t generation, const std::string& userId,
                 const CurrencyTest& current) const;
  void mergeIn(std::vector<InboxEntry> incoming);
  async::Task<void> runWipe();

  db::Database& database_;
  InboxState state_;
  std::uint64_t generation_ = 0;
  std::optional<async::Promise<void>> wiping_;
  events::Listeners<> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::notifications
