#pragma once

// /functions/v1/send-professional-invite: e-mails an open invite link, or in
// dry-run mode only answers with the link. Answers 401, 404, 409, 410 for a
// missing session and unknown, used or expired invites, and 429 with the
// reason "INVITE_SEND_LIMIT" after five sends or with Retry-After while the
// last send is under five minutes old.

#include "local-backend/auth/caller_identity.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

enum class InviteDelivery { DryRun, Send };

class InviteFunction {
 public:
  InviteFunction(Database& database, InviteDelivery delivery)
      : database_(database), delivery_(delivery) {}

  HttpResponse handle(const HttpRequest& request, const CallerIdentity& caller);

  void setDelivery(InviteDelivery delivery) { delivery_ = delivery; }
  InviteDelivery delivery() const { return delivery_; }

 private:
  Database& database_;
  InviteDelivery delivery_;
};

// "jane@example.com" → "j***@example.com".
std::string maskEmail(std::string_view email);

}  // namespace kovra::localbackend
