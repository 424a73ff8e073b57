/*
 * Sends invitation requests to the backend and reduces the answers to typed outcomes. The
 * link-invite procedures share callInviteProcedure, which classifies errors and exceptions and
 * checks the row's fields before a caller converts them. Sending the e-mail goes through an edge
 * function instead, whose answer readInviteSendAnswer maps by HTTP status and then by the body.
 * The direct invitation, the cancellation and the list of open invites return a plain Result, with
 * the backend's error left unclassified.
 */
#include "backend/api/invites_api.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "backend/api/procedure_answer.h"
#include "backend/http/json_body.h"

namespace kovra::backend {
namespace {

template <class T>
InviteOutcome<T> inviteFailure(InviteErrorCode code,
                               std::optional<double> retryAfterSeconds = std::nullopt) {
  return {std::nullopt, InviteError{code, retryAfterSeconds}};
}

// Runs one invite procedure and checks that the named fields of its row are texts.
async::Task<InviteOutcome<nlohmann::json>> callInviteProcedure(BackendClient& client,
                                                               std::string procedure,
                                                               nlohmann::json args,
                                                               std::vector<std::string> fields) {
  Result<nlohmann::json> answer;
  std::optional<ThrownValue> thrown;
  try {
    answer = co_await client.rest().rpc(std::move(procedure), std::move(args));
  } catch (...) {
    thrown = thrownValueOf(std::current_exception());
  }
  // An exception leaves answer as it was default-constructed, with nothing from the backend in it,
  // so thrown has to be tested before answer is looked at.
  if (thrown)
    co_return InviteOutcome<nlohmann::json>{std::nullopt, classifyInviteError(*thrown)};
  if (!answer.ok()) {
    co_return InviteOutcome<nlohmann::json>{std::nullopt, classifyInviteError(*answer.error)};
  }
  const nlohmann::json row = firstRowOf(*answer.data);
  if (!row.is_object())
    co_return inviteFailure<nlohmann::json>(InviteErrorCode::Unknown);
  // Callers read these members from the row without testing them again. A member that a caller
  // converts therefore has to be named in its list; one that is missing or not a text turns the
  // whole answer into Unknown.
  for (const auto& field : fields) {
    if (!textMember(row, field.c_str())) {
      co_return inviteFailure<nlohmann::json>(InviteErrorCode::Unknown);
    }
  }
  co_return InviteOutcome<nlohmann::json>{row, std::nullopt};
}

InviteOutcome<InviteLink> asLink(const InviteOutcome<nlohmann::json>& outcome) {
  if (!outcome.ok())
    return {std::nullopt, outcome.error};
  const auto& row = *outcome.data;
  // The members are given by position, so their order has to follow the declaration of InviteLink.
  // Converting them to strings relies on the check against kLinkFields made earlier.
  return {InviteLink{row["invite_id"], row["token"], row["url"], row["expires_at"]}, std::nullopt};
}

// Has to cover each member that asLink reads. A field added there but not here would be converted
// unchecked.
const std::vector<std::string> kLinkFields = {"invite_id", "token", "url", "expires_at"};

// A wait read as a number of seconds: the value itself, or a text holding one.
std::optional<double> secondsFrom(const nlohmann::json& value) {
  if (value.is_number())
    return value.get<double>();
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The whole text has to be a number: "12" gives 12, while "12s" or an HTTP date gives nullopt.
    // strtod also accepts "inf" and "nan", so the caller still has to test that the result is
    // finite.
    if (end != text.c_str() && *end == '\0')
      return parsed;
  }
  return std::nullopt;
}

}  // namespace

// Does not go through callInviteProcedure: a refusal keeps its backend error with its message, and
// an exception from the call reaches the awaiting caller.
async::Task<Result<InvitedClient>> inviteClient(BackendClient& client, std::string email) {
  nlohmann::json args;
  args["p_client_email"] = email;
  auto answer = co_await client.rest().rpc("invite_client", std::move(args));
  if (!answer.ok())
    co_return Result<InvitedClient>::failure(*answer.error);
  const nlohmann::json row = firstRowOf(*answer.data);
  if (!row.is_object()) {
    co_return Result<InvitedClient>::failure(errorWithMessage("invite_client returned no row"));
  }
  // The ids become mirror rows: an answer without one invited nobody we can show.
  InvitedClient invited{textMember(row, "relation_id").value_or(""),
                        textMember(row, "client_id").value_or(""),
                        textMember(row, "client_email").value_or("")};
  // The defaults above make a missing member look like an empty one, so this single test covers
  // both.
  if (invited.relationId.empty() || invited.clientId.empty() || invited.clientEmail.empty()) {
    co_return Result<InvitedClient>::failure(
        errorWithMessage("invite_client returned an incomplete row"));
  }
  co_return Result<InvitedClient>::success(std::move(invited));
}

async::Task<InviteOutcome<InviteLink>> createProfessionalInvite(BackendClient& client,
                                                                std::string email,
                                                                std::string serviceType) {
  nlohmann::json args;
  args["p_email"] = email;
  args["p_service_type"] = serviceType;
  co_return asLink(co_await callInviteProcedure(client, "create_professional_invite",
                                                std::move(args), kLinkFields));
}

async::Task<InviteOutcome<InviteLink>> updateProfessionalInviteEmail(BackendClient& client,
                                                                     std::string inviteId,
                                                                     std::string email) {
  nlohmann::json args;
  args["p_invite_id"] = inviteId;
  args["p_email"] = email;
  co_return asLink(co_await callInviteProcedure(client, "update_professional_invite_email",
                                                std::move(args), kLinkFields));
}

async::Task<InviteOutcome<std::string>> deleteProfessionalInvite(BackendClient& client,
                                                                 std::string inviteId) {
  nlohmann::json args;
  args["p_invite_id"] = inviteId;
  std::vector<std::string> fields{"invite_id"};
  // The deletion counts as done only when the answered row names the invite; an answer without a
  // row gives Unknown.
  const auto outcome = co_await callInviteProcedure(client, "delete_professional_invite",
                                                    std::move(args), std::move(fields));
  if (!outcome.ok())
    co_return InviteOutcome<std::string>{std::nullopt, outcome.error};
  co_return InviteOutcome<std::string>{(*outcome.data)["invite_id"].get<std::string>(),
                                       std::nullopt};
}

async::Task<InviteOutcome<ResentInvitation>> resendInvitation(BackendClient& client,
                                                              std::string relationId) {
  nlohmann::json args;
  args["p_relation_id"] = relationId;
  std::vector<std::string> fields{"relation_id", "invited_at"};
  const auto outcome =
      co_await callInviteProcedure(client, "resend_invitation", std::move(args), std::move(fields));
  if (!outcome.ok())
    co_return InviteOutcome<ResentInvitation>{std::nullopt, outcome.error};
  const auto& row = *outcome.data;
  co_return InviteOutcome<ResentInvitation>{ResentInvitation{row["relation_id"], row["invited_at"]},
                                            std::nullopt};
}

// "es-MX" gives "es" and "EN_us" gives "en", while "de" and "eng" give nullopt. The cast to
// unsigned char is needed because std::tolower is undefined for negative char values.
std::optional<std::string> inviteLocale(const std::string& language) {
  std::string locale;
  for (char c : language) {
    if (c == '-' || c == '_')
      break;
    locale += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (locale == "en" || locale == "es" || locale == "it")
    return locale;
  return std::nullopt;
}

// Looks at the error before the data. A failure without a status is classified from its error
// object, one with a known status gets a fixed code, and other statuses, such as 500, go back to
// the classification. Without an error, the body still has to name a known delivery to count as a
// success.
InviteOutcome<InviteSendResult> readInviteSendAnswer(const FunctionResult& answer) {
  if (answer.error) {
    const FunctionError& failure = *answer.error;
    if (!failure.status) {
      return {std::nullopt, classifyInviteError(ThrownValue(failure.error))};
    }
    switch (*failure.status) {
      case 429: {
        // An absent or non-object body is replaced by an empty object, so the lookups below simply
        // find nothing and the wait can still come from retryAfter.
        const nlohmann::json body =
            failure.body && failure.body->is_object() ? *failure.body : nlohmann::json::object();
        // Status 429 covers two cases, and the reason tells them apart. This one is tested first
        // and is returned without a wait, even if the answer carries one.
        if (textMember(body, "reason") == "INVITE_SEND_LIMIT") {
          return inviteFailure<InviteSendResult>(InviteErrorCode::InviteSendLimit);
        }
        std::optional<double> wait;
        // A number in the body wins over retryAfter, which is consulted only when the body has no
        // numeric value. A body value of 0 is therefore not replaced by retryAfter; it leads to a
        // throttled error without a wait.
        if (body.contains("retryAfterSeconds") && body["retryAfterSeconds"].is_number()) {
          wait = body["retryAfterSeconds"].get<double>();
        } else if (failure.retryAfter) {
          wait = secondsFrom(nlohmann::json(*failure.retryAfter));
        }
        // Rounding up keeps the wait from being shorter than asked: 12.2 becomes 13. Zero,
        // negative and non-finite values are dropped, and the error then carries no wait.
        if (wait && std::isfinite(*wait) && *wait > 0) {
          return inviteFailure<InviteSendResult>(InviteErrorCode::SendThrottled, std::ceil(*wait));
        }
        return inviteFailure<InviteSendResult>(InviteErrorCode::SendThrottled);
      }
      case 401:
        return inviteFailure<InviteSendResult>(InviteErrorCode::NotAuthenticated);
      case 404:
        return inviteFailure<InviteSendResult>(InviteErrorCode::InviteNotFound);
      case 409:
        return inviteFailure<InviteSendResult>(InviteErrorCode::InviteAlreadyUsed);
      case 410:
        return inviteFailure<InviteSendResult>(InviteErrorCode::InviteExpired);
      default:
        return {std::nullopt, classifyInviteError(ThrownValue(failure.error))};
    }
  }
  if (!answer.data || !answer.data->is_object()) {
    return inviteFailure<InviteSendResult>(InviteErrorCode::Unknown);
  }
  const auto& body = *answer.data;
  const auto delivery = textMember(body, "delivery");
  // Sent is only a starting value. The result is returned for "resend" as it is and for "dry-run"
  // after the change below; a missing or different delivery discards it and gives Unknown.
  InviteSendResult result{InviteDelivery::Sent, textMember(body, "recipientMasked"),
                          textMember(body, "url")};
  if (delivery == "resend")
    return {result, std::nullopt};
  if (delivery == "dry-run") {
    result.delivery = InviteDelivery::DryRun;
    return {result, std::nullopt};
  }
  return inviteFailure<InviteSendResult>(InviteErrorCode::Unknown);
}

async::Task<InviteOutcome<InviteSendResult>> sendProfessionalInvite(BackendClient& client,
                                                                    std::string inviteId,
                                                                    std::string language) {
  nlohmann::json body;
  body["inviteId"] = inviteId;
  // For an unsupported language the locale member is left out of the request altogether, not sent
  // as null.
  if (auto locale = inviteLocale(language))
    body["locale"] = *locale;
  FunctionResult answer;
  std::optional<ThrownValue> thrown;
  try {
    answer = co_await client.functions().invoke("send-professional-invite", std::move(body));
  } catch (...) {
    thrown = thrownValueOf(std::current_exception());
  }
  if (thrown)
    co_return InviteOutcome<InviteSendResult>{std::nullopt, classifyInviteError(*thrown)};
  co_return readInviteSendAnswer(answer);
}

async::Task<Result<bool>> cancelInvitation(BackendClient& client, std::string relationId,
                                           std::string trainerId) {
  // The select makes the deletion answer the rows it removed: [{"id":"r1"}] gives true and []
  // gives false. Having the status filter in the deletion itself, and not in a read before it,
  // leaves no gap in which an accepted relationship could still be deleted.
  auto answer = co_await client.rest().execute(RestQuery("professional_clients")
                                                   .remove()
                                                   .select("id")
                                                   .eq("id", relationId)
                                                   .eq("status", "pending")
                                                   .eq("professional_id", trainerId));
  if (!answer.ok())
    co_return Result<bool>::failure(*answer.error);
  co_return Result<bool>::success(answer.data->is_array() && !answer.data->empty());
}

async::Task<Result<nlohmann::json>> fetchOpenInvites(BackendClient& client) {
  // Open means that claimed_at is null. Expiry is not filtered, so the list can hold invites past
  // their expires_at, which is selected along with them.
  co_return co_await client.rest().execute(
      RestQuery("professional_invites")
          .select("id, email, service_type, created_at, expires_at, sent_at, send_count")
          .is("claimed_at", "null")
          .order("created_at", false));
}

}  // namespace kovra::backend
