/*
 * Assembles the local backend and runs it until SIGTERM or SIGINT. ServerApp owns the services and
 * the HTTP server; route() sends each request to a service by its path prefix, after the injected
 * faults and the key check where these apply. Database announcements are relayed to the realtime
 * hub, and a timer runs the notification jobs. GLib's main loop, started in runServer, drives the
 * timer, the signals and the HTTP callbacks.
 */
#include "local-backend/server/server_app.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>
#include <ctime>

#include "base/glib/glib_ptr.h"
#include "base/log/log.h"
#include "local-backend/auth/auth_service.h"
#include "local-backend/auth/caller_identity.h"
#include "local-backend/control/control_service.h"
#include "local-backend/control/fault_controls.h"
#include "local-backend/db/database.h"
#include "local-backend/db/role_transaction.h"
#include "local-backend/pages/html_page.h"
#include "local-backend/realtime/notification_listener.h"
#include "local-backend/realtime/realtime_hub.h"
#include "local-backend/rest/rest_error.h"
#include "local-backend/rest/rest_service.h"
#include "local-backend/server/http_server.h"
#include "local-backend/storage/storage_service.h"

namespace kovra::localbackend {
namespace {

constexpr unsigned kJobIntervalSeconds = 300;

std::int64_t wallClockSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// Browsers send a preflight without the API key, so route() answers it before any check. A request
// header missing from this list is blocked by the browser in cross-origin calls. The result may be
// cached for 3600 seconds, one hour.
HttpResponse preflight() {
  return HttpResponse::empty(200)
      .withHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS")
      .withHeader("Access-Control-Allow-Headers",
                  "authorization, apikey, content-type, prefer, accept, accept-profile, "
                  "content-profile, range, x-client-info, x-upsert, x-kovra-control")
      .withHeader("Access-Control-Max-Age", "3600");
}

// The invite link's landing page: without the app, the next step is to install it.
HttpResponse invitePage(std::string_view token) {
  HttpResponse response;
  response.contentType = "text/html; charset=utf-8";
  response.body = renderPage("invite_page.html", {{"token", token}});
  return response;
}

class ServerApp {
 public:
  explicit ServerApp(const ServerConfig& config)
      : publicUrl_("http://127.0.0.1:" + std::to_string(config.port)),
        verifier_(config.jwtSecret, &wallClockSeconds),
        database_(config.database),
        realtime_(verifier_),
        rest_(database_),
        auth_(database_, verifier_,
              AuthSettings{config.jwtSecret, publicUrl_, config.accessTokenSeconds,
                           config.redirectAllowList}),
        storage_(database_, config.objectDirectory),
        inviteFunction_(database_, config.inviteDelivery),
        control_(config.controlSecret, faults_, realtime_, inviteFunction_, database_),
        listener_(config.database,
                  [this](const std::string& payload) { relayNotification(payload); }),
        http_(HttpServer::Routes{
                  [this](const HttpRequest& request) { return route(request); },
                  [this](const HttpRequest& request) {
                    // Control calls are never held back, so a configured delay can be changed or
                    // lifted without waiting for it.
                    return request.path.starts_with("/_kovra/") ? 0
                                                                : faults_.delayFor(request.path);
                  },
                  "/realtime/v1/websocket",
                  [this](const HttpRequest& request) { return gateSocket(request); },
                  [this](SoupWebsocketConnection* connection, const HttpRequest& request) {
                    // Only "2.0.0" selects V2. A missing vsn counts as "1.0.0" and gives V1, as
                    // does any other value.
                    const bool arrays = request.queryValue("vsn").value_or("1.0.0") == "2.0.0";
                    realtime_.accept(connection, arrays ? PhoenixVersion::V2 : PhoenixVersion::V1);
                  }},
              config.maxBodyBytes) {
    // Listening starts in the constructor body, when all the services that route() uses exist. If
    // the port cannot be opened this throws, and the app is never completed.
    http_.listenOnLoopback(config.port);
    // The first run comes after one full interval of 300 seconds, not at startup.
    jobSource_ =
        glib::SourceId(g_timeout_add_seconds(kJobIntervalSeconds, &ServerApp::onJobTimer, this));
  }

 private:
  static gboolean onJobTimer(gpointer app) {
    static_cast<ServerApp*>(app)->runJobs();
    return G_SOURCE_CONTINUE;
  }

  // Runs from a GLib timer, so a database error is caught here and logged; the timer stays
  // installed and the next tick tries again.
  void runJobs() {
    try {
      RoleTransaction transaction(database_.connection(), DbRole::ServiceRole, "{}");
      transaction.exec("SELECT kovra_local.run_notification_jobs(now())");
      transaction.commit();
    } catch (const DbError& error) {
      log::warn(std::string("[local-backend] notification jobs failed: ") + error.what());
    }
  }

  void relayNotification(const std::string& payload) {
    // With exceptions turned off, invalid JSON yields a discarded value. The checks below run in
    // order: the object test and contains() must precede the indexing, because a const object may
    // not be indexed by a missing key.
    const auto message = nlohmann::json::parse(payload, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("topic") ||
        !message["topic"].is_string()) {
      log::warn("[local-backend] ignored a malformed realtime announcement");
      return;
    }
    // Only the topic is required: {"topic":"a"} is broadcast as event "notification" with an empty
    // object as payload.
    realtime_.broadcast(message["topic"], message.value("event", "notification"),
                        message.value("payload", nlohmann::json::object()));
  }

  std::optional<HttpResponse> gateSocket(const HttpRequest& request) {
    if (auto failure = faults_.takeFailure(request))
      return failure;
    // The key comes from the query string because a browser's WebSocket API cannot set request
    // headers. A missing key is checked as an empty string.
    const IdentityCheck check = verifier_.checkApiKey(request.queryValue("apikey").value_or(""));
    if (!check.identity)
      return apiKeyRefusal(*check.problem);
    return std::nullopt;
  }

  // The order of the branches matters: each one relies on the earlier ones having returned. The
  // numbers given to substr are the lengths of the matched prefixes, so "/_kovra/health" reaches
  // the control service as "health".
  HttpResponse route(const HttpRequest& request) {
    const std::string& path = request.path;
    if (request.method == "OPTIONS")
      return preflight();
    if (path.starts_with("/_kovra/"))
      return control_.handle(request, path.substr(8));
    // Comes after the control branch, so an injected failure cannot block the calls that manage
    // the failures.
    if (auto failure = faults_.takeFailure(request))
      return *failure;
    if (path.starts_with("/invite/"))
      return invitePage(path.substr(8));

    // Pages a browser opens, and public files, need no API key.
    if (path.starts_with("/auth/v1/authorize") || path.starts_with("/auth/v1/local-consent")) {
      return auth_.handle(request, path.substr(9));
    }
    const bool publicRead = (request.method == "GET" || request.method == "HEAD") &&
                            path.starts_with("/storage/v1/object/public/");
    // Passes a default identity, since no credentials have been examined. Cutting 12 characters
    // leaves "object/public/" and the rest.
    if (publicRead)
      return storage_.handle(request, CallerIdentity{}, path.substr(12));

    const IdentityCheck check = verifier_.check(request);
    // Only API key problems are refused here. A bad or expired token passes on, because each
    // service reports it in its own format.
    if (check.problem == IdentityProblem::NoApiKey || check.problem == IdentityProblem::BadApiKey) {
      return apiKeyRefusal(*check.problem);
    }
    if (path.starts_with("/auth/v1/"))
      return auth_.handle(request, path.substr(9));
    if (path.starts_with("/rest/v1/")) {
      if (!check.identity) {
        const bool expired = check.problem == IdentityProblem::ExpiredToken;
        // Expiry has its own code and fixed text, which lets a client tell a token to renew from
        // one that is invalid.
        return restError(401, expired ? "PGRST303" : "PGRST301",
                         expired ? "JWT expired" : check.detail);
      }
      return rest_.handle(request, *check.identity, std::string_view(path).substr(9));
    }
    if (path.starts_with("/storage/v1/")) {
      if (!check.identity)
        return HttpResponse::json(
            400, {{"statusCode", "403"}, {"error", "Unauthorized"}, {"message", check.detail}});
      return storage_.handle(request, *check.identity, std::string_view(path).substr(12));
    }
    if (path == "/functions/v1/send-professional-invite") {
      if (!check.identity)
        return HttpResponse::json(401, {{"code", 401}, {"message", "Invalid JWT"}});
      return inviteFunction_.handle(request, *check.identity);
    }
    // Reached only with an accepted key; without one, an unknown path gets the key refusal
    // instead.
    return HttpResponse::json(404, {{"message", "no Route matched with those values"}});
  }

  // Members are built in this order and destroyed in reverse. Those that are handed others, such
  // as control_ with faults_ and realtime_, must stay below them, and http_ stays below all the
  // services so that it goes before they do.
  std::string publicUrl_;
  IdentityVerifier verifier_;
  Database database_;
  FaultControls faults_;
  RealtimeHub realtime_;
  RestService rest_;
  AuthService auth_;
  StorageService storage_;
  InviteFunction inviteFunction_;
  ControlService control_;
  NotificationListener listener_;
  HttpServer http_;
  glib::SourceId jobSource_;
};

// The source stays installed after the signal, so runServer can still remove it by its id.
gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int runServer(const ServerConfig& config, const std::function<void()>& onListening) {
  const glib::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
  // Declared after the loop, so the app is destroyed first. Its constructor already opens the
  // port, so a failure there leaves before onListening is called.
  ServerApp app(config);
  glib::SourceId termSource(g_unix_signal_add(SIGTERM, &quitLoop, loop.get()));
  glib::SourceId intSource(g_unix_signal_add(SIGINT, &quitLoop, loop.get()));
  // The port is open by now, but requests are handled only once the loop below runs; earlier
  // connections wait in the listen queue.
  onListening();
  log::info("[local-backend] serving on http://127.0.0.1:" + std::to_string(config.port));
  g_main_loop_run(loop.get());
  termSource.remove();
  intSource.remove();
  log::info("[local-backend] stopped");
  return 0;
}

}  // namespace kovra::localbackend
