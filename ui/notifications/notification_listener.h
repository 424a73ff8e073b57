#pragma once

// The signed-in trainer's live notifications: the private channel
// "user:<profile id>", each broadcast rendered, stored in the inbox and shown
// on the desktop, and after every (re)join a backfill of what was missed,
// from the stored cursor. At most one listener runs; a stopped one drops
// whatever it was still waiting for. Loop thread only.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/backend_result.h"
#include "base/async/task.h"
#include "i18n/translator.h"
#include "ui/notifications/inbox_store.h"

namespace kovra::ui::notifications {

// A joined channel; destroying it leaves.
class LiveChannel {
 public:
  virtual ~LiveChannel() = default;
};

struct ListenerServices {
  // Gives the realtime connection the current session's access token.
  std::function<async::Task<void>()> refreshAccessToken;
  // Joins the private channel `name`, hands its "notification" broadcasts to
  // `onNotification` and tells `onSubscribed` each time the join succeeds.
  std::function<std::unique_ptr<LiveChannel>(
      const std::string& name, std::function<void(const nlohmann::json&)> onNotification,
      std::function<void()> onSubscribed)>
      joinChannel;
  // The user's notifications created at or after `since` (ISO 8601), newest
  // first, at most 200.
  std::function<async::Task<backend::Result<nlohmann::json>>(std::string userId, std::string since)>
      fetchSince;
  InboxStore& inbox;
  std::function<void(const std::string& title, const std::string& body)> showDesktop;
  const i18n::Translator& texts;
};

inline constexpr std::chrono::hours kBackfillWindow{720};
inline constexpr std::chrono::seconds kBackfillOverlap{300};

class NotificationListener {
 public:
  explicit NotificationListener(ListenerServices services);
  ~NotificationListener();
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;

  void start(const std::string& profileId);
  void stop();
  // The profile listened for, while running.
  std::optional<std::string> listeningFor() const;

  struct Run;

 private:
  void arrived(const std::shared_ptr<Run>& run, const nlohmann::json& payload);
  async::Task<void> backfillLoop(std::shared_ptr<Run> run);
  async::Task<void> backfillOnce(std::shared_ptr<Run> run);
  async::Task<void> connect(std::shared_ptr<Run> run);

  ListenerServices services_;
  std::shared_ptr<Run> current_;
};

}  // namespace kovra::ui::notifications
