#pragma once

// /_kovra: the local backend's own controls for tests and demos. Everything
// but /_kovra/health needs the instance's control secret in the
// "X-Kovra-Control" header.
//
//   GET    /_kovra/health                  {"status": "ok"}
//   POST   /_kovra/faults/fail             {"path", "count", "status", "code"?, "message"?,
//   "method"?} POST   /_kovra/faults/delay            {"path"?, "ms"} DELETE /_kovra/faults clears
//   failures and delays POST   /_kovra/realtime/drop           {"dropped": n} POST /_kovra/jobs/run
//   {"now"?: ISO time} → {"created": n} POST   /_kovra/invite-delivery         {"mode": "dry-run" |
//   "send"} GET    /_kovra/outbox?after=<id>       the mail the platform would have sent
//   POST   /_kovra/clock/advance  {"seconds"}  → {"aged": n}: invitations age as if that
//   much time had passed (expiry, send cooldowns, the daily reminder)

#include <functional>
#include <string>
#include <string_view>

#include "local-backend/control/fault_controls.h"
#include "local-backend/db/database.h"
#include "local-backend/functions/invite_function.h"
#include "local-backend/http/http_types.h"
#include "local-backend/realtime/realtime_hub.h"

namespace kovra::localbackend {

class ControlService {
 public:
  ControlService(std::string secret, FaultControls& faults, RealtimeHub& realtime,
                 InviteFunction& inviteFunction, Database& database);

  // `path` is what follows "/_kovra/".
  HttpResponse handle(const HttpRequest& request, std::string_view path);

 private:
  std::string secret_;
  FaultControls& faults_;
  RealtimeHub& realtime_;
  InviteFunction& inviteFunction_;
  Database& database_;
};

}  // namespace kovra::localbackend
