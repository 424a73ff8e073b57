/*
 * Keeps one PostgreSQL connection subscribed to kovra_realtime and passes each payload to the
 * handler. connect registers the socket with the GLib main loop, and onReadable drains it. A lost
 * connection or a DbError while connecting leads through scheduleRetry and onRetry back to connect
 * a second later. The callbacks hold a raw `this`, so the object must stay at its address.
 */
#include "local-backend/realtime/notification_listener.h"

#include <glib-unix.h>
#include <glib.h>

#include "base/log/log.h"

namespace kovra::localbackend {

NotificationListener::NotificationListener(std::map<std::string, std::string> settings,
                                           Handler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)) {
  connect();
}

void NotificationListener::connect() {
  try {
    connection_.emplace(PgConnection::open(settings_));
    connection_->exec("LISTEN kovra_realtime");
    watchSource_ = glib::SourceId(g_unix_fd_add(
        connection_->socket(), G_IO_IN,
        reinterpret_cast<GUnixFDSourceFunc>(&NotificationListener::onReadable), this));
  } catch (const DbError& error) {
    log::warn(std::string("[local-backend] realtime listener could not connect: ") + error.what());
    // LISTEN can fail on a connection that is already open; dropping it makes the retry start
    // afresh.
    connection_.reset();
    scheduleRetry();
  }
}

void NotificationListener::scheduleRetry() {
  if (!retrySource_) {
    retrySource_ = glib::SourceId(g_timeout_add_seconds(
        1, reinterpret_cast<GSourceFunc>(&NotificationListener::onRetry), this));
  }
}

int NotificationListener::onRetry(void* listener) {
  auto* self = static_cast<NotificationListener*>(listener);
  // GLib removes the source on return, so the handle must let go of it. This comes before connect,
  // because scheduleRetry does nothing while retrySource_ is set.
  self->retrySource_.forget();
  self->connect();
  return G_SOURCE_REMOVE;
}

int NotificationListener::onReadable(int, unsigned, void* listener) {
  auto* self = static_cast<NotificationListener*>(listener);
  if (!self->connection_->consumeInput()) {
    log::warn("[local-backend] realtime listener lost PostgreSQL; reconnecting");
    self->watchSource_.forget();
    self->connection_.reset();
    self->scheduleRetry();
    return G_SOURCE_REMOVE;
  }
  for (const auto& notification : self->connection_->takeNotifications()) {
    // An exception must not pass through GLib's C code, and one failure should not hold up the
    // remaining notifications.
    try {
      self->handler_(notification.payload);
    } catch (const std::exception& failure) {
      log::warn(std::string("[local-backend] a realtime announcement failed: ") + failure.what());
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace kovra::localbackend
