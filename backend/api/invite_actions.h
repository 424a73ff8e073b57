#pragma once

// The invitation actions as the screens call them: offline, nothing is sent
// and each fails at once with NETWORK ("nothing is queued"); online, they are
// the calls of invites_api.h.

#include <nlohmann/json.hpp>
#include <string>

#include "backend/api/invites_api.h"
#include "backend/connectivity/connectivity_source.h"

namespace kovra::backend {

// The failure of an invitation action tried offline.
InviteError offlineInviteError();

async::Task<InviteOutcome<InviteLink>> createProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string email,
    std::string serviceType);
async::Task<InviteOutcome<InviteLink>> updateProfessionalInviteEmail(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId,
    std::string email);
async::Task<InviteOutcome<std::string>> deleteProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId);
async::Task<InviteOutcome<ResentInvitation>> resendInvitation(
    BackendClient& client, const ConnectivitySource& connectivity, std::string relationId);
async::Task<InviteOutcome<InviteSendResult>> sendProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId,
    std::string language);
// The open invites; offline NETWORK, a refused read classified like the actions.
async::Task<InviteOutcome<nlohmann::json>> fetchOpenInvites(BackendClient& client,
                                                            const ConnectivitySource& connectivity);

}  // namespace kovra::backend
