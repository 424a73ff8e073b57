/*
 * Answers a signed-in caller's POST asking to e-mail one invite. The request is checked from cheap
 * to costly: method, session, body, then a single SQL call in a RoleTransaction built from the
 * caller's role and claims. The database function decides the outcome and returns it as JSON,
 * whose status is mapped here to an HTTP answer.
 */
#include "local-backend/functions/invite_function.h"

#include <cctype>

#include "base/log/log.h"
#include "local-backend/db/role_transaction.h"

namespace kovra::localbackend {
namespace {

HttpResponse functionError(int status, std::string error, std::string message) {
  return HttpResponse::json(status, {{"error", std::move(error)}, {"message", std::move(message)}});
}

// Checks the 8-4-4-4-12 shape: 36 characters, dashes at indexes 8, 13, 18 and 23, hex digits
// elsewhere. An id that fails gets a 400 here instead of making the ::uuid cast fail in the
// database.
bool isUuid(std::string_view text) {
  if (text.size() != 36)
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (text[i] == '-'))
      return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string maskEmail(std::string_view email) {
  const auto at = email.find('@');
  // Text without an @, or with nothing before it, is hidden whole, so an empty address also gives
  // "***".
  if (at == std::string_view::npos || at == 0)
    return "***";
  return std::string(email.substr(0, 1)) + "***" + std::string(email.substr(at));
}

HttpResponse InviteFunction::handle(const HttpRequest& request, const CallerIdentity& caller) {
  if (request.method != "POST") {
    return functionError(405, "METHOD_NOT_ALLOWED", "Call this function with POST");
  }
  if (!caller.isSignedIn()) {
    return functionError(401, "NOT_AUTHENTICATED", "You must be authenticated to send invites");
  }
  // With exceptions off, malformed JSON comes back as a discarded value and ends in the same 400
  // as a missing or non-text inviteId. The tests run left to right, so body["inviteId"] is read
  // only once it is known to exist.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object() || !body.contains("inviteId") ||
      !body["inviteId"].is_string() || !isUuid(body["inviteId"].get<std::string>())) {
    return functionError(400, "INVALID_REQUEST", "Send {\"inviteId\": \"<invite id>\"}");
  }
  std::string locale = "en";
  if (body.contains("locale")) {
    if (!body["locale"].is_string())
      return functionError(400, "INVALID_REQUEST", "locale must be text");
    const std::string requested = body["locale"];
    // Other text, such as "fr", keeps "en" and is no error; only a locale that is not text is
    // refused.
    if (requested == "es" || requested == "it" || requested == "en")
      locale = requested;
  }

  try {
    RoleTransaction transaction(database_.connection(), caller.role, caller.claims.dump());
    const auto outcome = nlohmann::json::parse(
        transaction
            .exec("SELECT kovra_local.send_invite_email($1::uuid, $2::boolean, $3)::text",
                  {body["inviteId"].get<std::string>(),
                   std::string(delivery_ == InviteDelivery::Send ? "true" : "false"), locale})
            .value(0, 0));
    // Commits before looking at the status, so what the SQL function wrote is kept for refusals
    // too.
    transaction.commit();
    const std::string status = outcome.value("status", "");
    if (status == "not_found")
      return functionError(404, "INVITE_NOT_FOUND", "No invite of yours has that id");
    if (status == "claimed")
      return functionError(409, "INVITE_ALREADY_USED", "This invite was already used");
    if (status == "expired")
      return functionError(410, "INVITE_EXPIRED", "This invite expired");
    if (status == "limit") {
      return HttpResponse::json(429, {{"error", "INVITE_SEND_LIMIT"},
                                      {"reason", "INVITE_SEND_LIMIT"},
                                      {"message", "This invite was e-mailed five times already"}});
    }
    if (status == "throttled") {
      const int wait = outcome.value("retryAfterSeconds", 300);
      HttpResponse response =
          HttpResponse::json(429, {{"error", "SEND_THROTTLED"},
                                   {"reason", "SEND_THROTTLED"},
                                   {"message", "This invite was e-mailed moments ago"},
                                   {"retryAfterSeconds", wait}});
      return response.withHeader("Retry-After", std::to_string(wait));
    }
    if (status == "dry-run") {
      return HttpResponse::json(200, {{"delivery", "dry-run"}, {"url", outcome.value("url", "")}});
    }
    return HttpResponse::json(
        200, {{"delivery", "resend"}, {"recipientMasked", maskEmail(outcome.value("email", ""))}});
  } catch (const DbError& error) {
    log::error(std::string("[local-backend] send-professional-invite failed: ") + error.what());
    // SQLSTATE class 08 covers connection failures, so 08006 gives 503 while other database errors
    // give 500. The details go to the log, not to the caller.
    return functionError(error.fields().code.rfind("08", 0) == 0 ? 503 : 500, "INTERNAL",
                         "The invite could not be processed");
  }
}

}  // namespace kovra::localbackend
