/*
 * Runs one listening session at a time, each held in a shared Run that start() creates and stop()
 * cancels. connect() refreshes the token and joins the channel; from then on broadcasts go through
 * arrived(), which checks, renders, stores and announces them, and each successful join starts
 * backfillLoop(), which fetches what was missed. These coroutines can outlast the session, so
 * after a wait they ask whether their Run is still the current one before acting on a result.
 */
#include "ui/notifications/notification_listener.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/async/detached.h"
#include "base/time/iso8601.h"
#include "ui/notifications/notification_text.h"

namespace kovra::ui::notifications {

// State of one session, shared with its coroutines. `cancelled` only ever goes from false to true,
// and lets a coroutine see the end of its session without touching the listener.
struct NotificationListener::Run {
  std::string userId;
  bool cancelled = false;
  std::unique_ptr<LiveChannel> channel;
  // True while a loop runs; a join in that time sets backfillAgain instead of starting a second
  // loop.
  bool backfilling = false;
  bool backfillAgain = false;
};

namespace {

// Callers pass a null value for a missing member, which gives nullopt just as a number would.
std::optional<async::TimeMs> timeOf(const nlohmann::json& value) {
  if (!value.is_string())
    return std::nullopt;
  return timefmt::parseIso8601(value.get<std::string>());
}

bool nonEmptyText(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() && !found->get<std::string>().empty();
}

// Data of the wrong kind becomes an empty object rather than costing the whole notification.
nlohmann::json plainObject(const nlohmann::json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_object())
    return nlohmann::json::object();
  return *found;
}

}  // namespace

NotificationListener::NotificationListener(ListenerServices services)
    : services_(std::move(services)) {}

NotificationListener::~NotificationListener() {
  stop();
}

std::optional<std::string> NotificationListener::listeningFor() const {
  if (!current_ || current_->cancelled)
    return std::nullopt;
  return current_->userId;
}

void NotificationListener::start(const std::string& profileId) {
  // Starting again for the same profile keeps the running session and its channel.
  if (current_ && !current_->cancelled && current_->userId == profileId)
    return;
  stop();
  // A fresh Run each time, so late work of an earlier session cannot pass for the current one even
  // when the profile is the same.
  auto run = std::make_shared<Run>();
  run->userId = profileId;
  current_ = run;
  async::spawnDetached(connect(run), "[notifications] connect");
}

void NotificationListener::stop() {
  if (!current_)
    return;
  // current_ is emptied and the Run cancelled before the channel goes, so a callback during
  // leaving already finds the session over.
  const std::shared_ptr<Run> run = std::exchange(current_, nullptr);
  run->cancelled = true;
  run->channel.reset();
}

async::Task<void> NotificationListener::connect(std::shared_ptr<Run> run) {
  try {
    co_await services_.refreshAccessToken();
  } catch (...) {
    // The channel joins with whatever token the connection has.
  }
  // Stopped during the refresh: joining now would leave a channel open for a finished session.
  if (run->cancelled)
    co_return;
  // The Run owns the channel and the channel holds these callbacks; a strong pointer here would
  // form a cycle and keep both alive.
  std::weak_ptr<Run> weak = run;
  run->channel = services_.joinChannel(
      "user:" + run->userId,
      [this, weak](const nlohmann::json& payload) {
        if (auto current = weak.lock())
          arrived(current, payload);
      },
      [this, weak] {
        if (auto current = weak.lock(); current && !current->cancelled)
          async::spawnDetached(backfillLoop(current), "[notifications] backfill");
      });
}

void NotificationListener::arrived(const std::shared_ptr<Run>& run, const nlohmann::json& payload) {
  if (run->cancelled || run != current_)
    return;
  if (!payload.is_object() || !payload.contains("type") || !payload["type"].is_string())
    return;
  // The server routes by topic; a payload naming someone else is not ours either way.
  if (const auto owner = payload.find("profile_id");
      owner != payload.end() && (!owner->is_string() || owner->get<std::string>() != run->userId))
    return;
  const std::string type = payload["type"].get<std::string>();
  nlohmann::json data = plainObject(payload, "data");
  // A type that cannot be rendered is dropped here, before anything is stored.
  const auto rendered = renderNotification(type, data, services_.texts);
  if (!rendered)
    return;
  std::optional<ArrivalDetails> arrival;
  // Id and time count only as a pair: an id with an unreadable time is passed on as no details at
  // all.
  if (nonEmptyText(payload, "id")) {
    if (const auto createdAt = timeOf(payload.value("created_at", nlohmann::json())))
      arrival = ArrivalDetails{payload["id"].get<std::string>(), *createdAt};
  }
  std::weak_ptr<Run> weak = run;
  CurrencyTest current = [this, weak] {
    auto locked = weak.lock();
    return locked && !locked->cancelled && locked == current_;
  };
  // The lambda captures nothing because its closure is gone after this statement, while parameters
  // are kept in the coroutine's frame. Only the inbox is passed by reference.
  async::spawnDetached(
      [](InboxStore& inbox, std::string userId, std::string type, nlohmann::json data,
         CurrencyTest current, std::optional<ArrivalDetails> arrival,
         std::function<void(const std::string&, const std::string&)> showDesktop,
         RenderedNotification rendered) -> async::Task<void> {
        // Every window hears the event; the desktop shows it once.
        bool news = true;
        try {
          news = co_await inbox.receive(std::move(userId), std::move(type), std::move(data),
                                        current, std::move(arrival));
        } catch (...) {
          // A failed inbox still announces it: the desktop may be all the trainer sees.
        }
        // Asked again, since the session may have ended while the entry was being stored.
        if (news && current())
          showDesktop(rendered.title, rendered.body);
      }(services_.inbox, run->userId, type, std::move(data), current, std::move(arrival),
                                        services_.showDesktop, *rendered),
      "[notifications] receive");
}

async::Task<void> NotificationListener::backfillLoop(std::shared_ptr<Run> run) {
  if (run->backfilling) {
    run->backfillAgain = true;
    co_return;
  }
  run->backfilling = true;
  do {
    // Cleared before the pass, so a join during it is noticed; three joins during one pass still
    // cause just one more.
    run->backfillAgain = false;
    try {
      co_await backfillOnce(run);
    } catch (...) {
      // A failed backfill is retried at the next join.
    }
  } while (run->backfillAgain && !run->cancelled);
  run->backfilling = false;
}

async::Task<void> NotificationListener::backfillOnce(std::shared_ptr<Run> run) {
  // `cancelled` is tested first, so once the listener has stopped for good its current_ is not
  // read.
  auto isCurrent = [this, run] { return !run->cancelled && run == current_; };
  const auto cursor = co_await services_.inbox.backfillCursor(run->userId);
  if (!isCurrent())
    co_return;
  const async::TimeMs now = async::now();
  // Without a cursor the whole window of 720 hours is read. A cursor two hours old moves the start
  // to five minutes before it; one 40 days old lies outside the window and changes nothing.
  async::TimeMs from =
      std::chrono::time_point_cast<std::chrono::milliseconds>(now - kBackfillWindow);
  if (cursor)
    from = std::max(from, *cursor - std::chrono::milliseconds(kBackfillOverlap));

  auto answer = co_await services_.fetchSince(run->userId, timefmt::formatIso8601(from));
  if (!answer.ok() || !answer.data || !isCurrent())
    co_return;
  if (!answer.data->is_array())
    co_return;

  std::vector<InboxEntry> valid;
  std::optional<async::TimeMs> newest;
  for (const auto& row : *answer.data) {
    if (!row.is_object() || !nonEmptyText(row, "id") || !row.contains("type") ||
        !row["type"].is_string())
      continue;
    const auto createdAt = timeOf(row.value("created_at", nlohmann::json()));
    if (!createdAt)
      continue;
    // Taken before unknown types are removed, so they move the cursor too; rows without a readable
    // time do not.
    if (!newest || *createdAt > *newest)
      newest = *createdAt;
    valid.push_back({row["id"].get<std::string>(), row["type"].get<std::string>(),
                     plainObject(row, "data"), *createdAt, std::nullopt});
  }
  if (valid.empty())
    co_return;
  // This may empty the list, yet the call below still goes ahead to save the cursor.
  std::erase_if(valid, [](const InboxEntry& entry) { return !isKnownType(entry.type); });
  // The rows come newest first but the inbox wants them oldest first.
  std::stable_sort(valid.begin(), valid.end(), [](const InboxEntry& a, const InboxEntry& b) {
    return a.receivedAt < b.receivedAt;
  });
  std::weak_ptr<Run> weak = run;
  CurrencyTest current = [this, weak] {
    auto locked = weak.lock();
    return locked && !locked->cancelled && locked == current_;
  };
  co_await services_.inbox.backfill(run->userId, std::move(valid), std::move(current), newest);
}

}  // namespace kovra::ui::notifications
