#pragma once

// Listens on PostgreSQL's "kovra_realtime" channel, where every new
// notification row is announced, and hands each announcement on. Reconnects
// when the database goes away. Runs on the main loop.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/glib/glib_ptr.h"
#include "local-backend/db/pg_connection.h"

namespace kovra::localbackend {

class NotificationListener {
 public:
  using Handler = std::function<void(const std::string& payload)>;

  NotificationListener(std::map<std::string, std::string> settings, Handler handler);
  NotificationListener(const NotificationListener&) = delete;
  NotificationListener& operator=(const NotificationListener&) = delete;

 private:
  static int onReadable(int fd, unsigned condition, void* listener);
  static int onRetry(void* listener);
  void connect();
  void scheduleRetry();

  std::map<std::string, std::string> settings_;
  Handler handler_;
  std::optional<PgConnection> connection_;
  glib::SourceId watchSource_;
  glib::SourceId retrySource_;
};

}  // namespace kovra::localbackend
