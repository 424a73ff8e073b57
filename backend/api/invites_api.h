#pragma once

// Invitations: the direct invitation of an existing account, the link-invite
// procedures (through one wrapper that never throws and reduces every failure
// to an invitation error code), the e-mail sending function, and cancelling a
// pending relationship.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/backend_client.h"
#include "backend/errors/invite_error.h"

namespace kovra::backend {

template <class T>
using InviteOutcome = Result<T, InviteError>;

struct InviteLink {
  std::string inviteId;
  std::string token;
  std::string url;
  std::string expiresAt;
};

struct ResentInvitation {
  std::string relationId;
  std::string invitedAt;
};

struct InvitedClient {
  std::string relationId;
  std::string clientId;
  std::string clientEmail;
};

enum class InviteDelivery { Sent, DryRun };

struct InviteSendResult {
  InviteDelivery delivery;
  std::optional<std::string> recipientMasked;
  std::optional<std::string> url;
};

// invite_client: the new relationship; an empty answer is the error
// "invite_client returned no row". Refusals come back as error objects
// (CLIENT_NOT_FOUND, CLIENT_ALREADY_INVITED in their messages).
async::Task<Result<InvitedClient>> inviteClient(BackendClient& client, std::string email);

async::Task<InviteOutcome<InviteLink>> createProfessionalInvite(BackendClient& client,
                                                                std::string email,
                                                                std::string serviceType);
// The link-invite store's updateInviteEmail (the invite's "Edit email" dialog).
async::Task<InviteOutcome<InviteLink>> updateProfessionalInviteEmail(BackendClient& client,
                                                                     std::string inviteId,
                                                                     std::string email);
async::Task<InviteOutcome<std::string>> deleteProfessionalInvite(BackendClient& client,
                                                                 std::string inviteId);
async::Task<InviteOutcome<ResentInvitation>> resendInvitation(BackendClient& client,
                                                              std::string relationId);

// The locale member of the send request: the interface language lower-cased
// and cut at the first "-" or "_", when that is "en", "es" or "it".
std::optional<std::string> inviteLocale(const std::string& language);
// send-professional-invite for one invite, in the interface language.
async::Task<InviteOutcome<InviteSendResult>> sendProfessionalInvite(BackendClient& client,
                                                                    std::string inviteId,
                                                                    std::string language);
// Reads a send answer; exposed for tests.
InviteOutcome<InviteSendResult> readInviteSendAnswer(const FunctionResult& answer);

// Deletes a pending relationship of the trainer. False when nothing was
// deleted: the client accepted meanwhile, so it is no longer pending.
async::Task<Result<bool>> cancelInvitation(BackendClient& client, std::string relationId,
                                           std::string trainerId);

// The trainer's open link invites, newest first.
async::Task<Result<nlohmann::json>> fetchOpenInvites(BackendClient& client);

}  // namespace kovra::backend
