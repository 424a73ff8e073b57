/*
 * Dispatches control requests by path and method to the fault rules, the realtime hub, the invite
 * function and the database. A request passes the secret check, then body parsing, then the first
 * matching branch; only the health answer comes before these. Branches that use the database open
 * a service-role transaction and commit it before they answer, so an exception from a statement
 * rolls the work back. Database and JSON exceptions become status 400, while a known path with the
 * wrong method falls through to 404.
 */
#include "local-backend/control/control_service.h"

#include "local-backend/common/random_token.h"
#include "local-backend/db/role_transaction.h"

namespace kovra::localbackend {
namespace {

HttpResponse controlError(int status, std::string message) {
  return HttpResponse::json(status, {{"message", std::move(message)}});
}

// An empty body counts as {}, so commands without input pass and the defaults below apply.
// Malformed JSON and valid JSON of another kind, such as [1], both give nullopt.
std::optional<nlohmann::json> controlBody(const HttpRequest& request) {
  if (request.body.empty())
    return nlohmann::json::object();
  // The false argument turns parse exceptions off; bad input comes back as a discarded value
  // instead.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return std::nullopt;
  return body;
}

}  // namespace

ControlService::ControlService(std::string secret, FaultControls& faults, RealtimeHub& realtime,
                               InviteFunction& inviteFunction, Database& database)
    : secret_(std::move(secret)),
      faults_(faults),
      realtime_(realtime),
      inviteFunction_(inviteFunction),
      database_(database) {}

HttpResponse ControlService::handle(const HttpRequest& request, std::string_view path) {
  if (path == "health")
    return HttpResponse::json(200, {{"status", "ok"}});
  if (!secretsEqual(request.header("x-kovra-control").value_or(""), secret_)) {
    return controlError(401, "The control secret is missing or wrong");
  }
  const auto body = controlBody(request);
  if (!body)
    return controlError(400, "The body must be a JSON object");
  // value() uses its default only for an absent key and throws on a wrong type, so {"count":
  // "two"} ends in the JSON handler below as a 400.
  try {
    if (path == "faults/fail" && request.method == "POST") {
      FailureRule rule;
      rule.pathPrefix = body->value("path", "");
      rule.remaining = body->value("count", 1);
      rule.status = body->value("status", 500);
      // A code or method that is not a string is ignored and leaves the rule without one, unlike a
      // message of the wrong type, which throws.
      if (body->contains("code") && (*body)["code"].is_string())
        rule.code = (*body)["code"];
      if (body->contains("method") && (*body)["method"].is_string())
        rule.method = (*body)["method"];
      rule.message = body->value("message", rule.message);
      // The count must be at least 1 because takeFailure answers first and counts down afterwards:
      // a rule armed with 0 would still fail one request.
      if (rule.pathPrefix.empty() || rule.pathPrefix.front() != '/' || rule.remaining < 1 ||
          rule.status < 400 || rule.status > 599) {
        return controlError(
            400, "Give a path starting with /, a count of 1 or more and a status from 400 to 599");
      }
      faults_.addFailure(std::move(rule));
      return HttpResponse::json(200, {{"status", "armed"}});
    }
    if (path == "faults/delay" && request.method == "POST") {
      const int milliseconds = body->value("ms", 0);
      if (milliseconds < 0 || milliseconds > 120000) {
        return controlError(400, "ms must be between 0 and 120000");
      }
      // Without a path the rule covers every path that starts with a slash. With ms absent or 0,
      // setDelay removes the delay for that exact prefix instead of adding one.
      faults_.setDelay({body->value("path", "/"), milliseconds});
      return HttpResponse::json(200, {{"status", "armed"}});
    }
    if (path == "faults" && request.method == "DELETE") {
      faults_.clear();
      return HttpResponse::json(200, {{"status", "cleared"}});
    }
    if (path == "realtime/drop" && request.method == "POST") {
      return HttpResponse::json(200, {{"dropped", realtime_.dropAll()}});
    }
    if (path == "jobs/run" && request.method == "POST") {
      RoleTransaction transaction(database_.connection(), DbRole::ServiceRole, "{}");
      // A missing or non-string "now" travels as NULL, so coalesce picks the database's own clock.
      // Text that is no timestamp fails the cast and is answered with 400.
      const SqlParam now = body->contains("now") && (*body)["now"].is_string()
                               ? SqlParam((*body)["now"].get<std::string>())
                               : SqlParam();
      auto result = transaction.exec(
          "SELECT kovra_local.run_notification_jobs(coalesce($1::timestamptz, now()))", {now});
      transaction.commit();
      // The result owns its rows, so the count can still be read after the commit.
      return HttpResponse::json(200, {{"created", std::stoi(std::string(result.value(0, 0)))}});
    }
    if (path == "clock/advance" && request.method == "POST") {
      // Rejects 1.5 and "60" alike. A whole number too large for the SQL integer, such as
      // 3000000000, passes here but fails the cast in the statement and also gives 400.
      if (!body->contains("seconds") || !(*body)["seconds"].is_number_integer())
        return controlError(400, "Give seconds as a whole number");
      RoleTransaction transaction(database_.connection(), DbRole::ServiceRole, "{}");
      auto result =
          transaction.exec("SELECT kovra_local.age_invitations($1::integer)::text",
                           {SqlParam(std::to_string((*body)["seconds"].get<long long>()))});
      transaction.commit();
      return HttpResponse::json(200, {{"aged", std::stoi(std::string(result.value(0, 0)))}});
    }
    if (path == "invite-delivery" && request.method == "POST") {
      const std::string mode = body->value("mode", "");
      // An absent mode reads as an empty string and is refused, so the delivery mode changes only
      // on an explicit choice.
      if (mode != "dry-run" && mode != "send")
        return controlError(400, "mode is dry-run or send");
      inviteFunction_.setDelivery(mode == "send" ? InviteDelivery::Send : InviteDelivery::DryRun);
      return HttpResponse::json(200, {{"mode", mode}});
    }
    if (path == "outbox" && request.method == "GET") {
      RoleTransaction transaction(database_.connection(), DbRole::ServiceRole, "{}");
      // json_agg over no rows is NULL, and coalesce turns that into an empty array. The bound is
      // exclusive: after=7 lists ids from 8 upwards, and a NULL parameter counts as 0.
      auto rows = transaction.exec(
          "SELECT coalesce(json_agg(o ORDER BY o.id), '[]')::text FROM kovra_local.outbox o "
          "WHERE o.id > coalesce($1::bigint, 0)",
          {request.queryValue("after")});
      transaction.commit();
      return HttpResponse::jsonText(200, std::string(rows.value(0, 0)));
    }
  } catch (const DbError& error) {
    // By the time a handler runs, unwinding has destroyed the branch's transaction, so uncommitted
    // work is already rolled back.
    return controlError(400, error.what());
  } catch (const nlohmann::json::exception& error) {
    return controlError(400, std::string("Unexpected value: ") + error.what());
  }
  return controlError(404, "Unknown control");
}

}  // namespace kovra::localbackend
