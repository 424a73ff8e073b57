/*
 * Puts a connectivity check in front of each invitation call: offline it answers the shared
 * network error without touching the client, online it awaits the overload of the same name. The
 * inner calls leave out the connectivity argument, and that alone selects the direct overload;
 * passing it on would make a wrapper call itself. Connectivity is read once at the start, so a
 * connection lost during the call is not noticed here.
 */
#include "backend/api/invite_actions.h"

namespace kovra::backend {
namespace {

template <class T>
InviteOutcome<T> offline() {
  // T appears in no parameter and cannot be deduced, so each caller names the result type of its
  // own action.
  return InviteOutcome<T>{std::nullopt, offlineInviteError()};
}

}  // namespace

InviteError offlineInviteError() {
  return InviteError{InviteErrorCode::Network, std::nullopt};
}

async::Task<InviteOutcome<InviteLink>> createProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string email,
    std::string serviceType) {
  if (!connectivity.isOnline())
    co_return offline<InviteLink>();
  co_return co_await createProfessionalInvite(client, std::move(email), std::move(serviceType));
}

async::Task<InviteOutcome<InviteLink>> updateProfessionalInviteEmail(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId,
    std::string email) {
  if (!connectivity.isOnline())
    co_return offline<InviteLink>();
  co_return co_await updateProfessionalInviteEmail(client, std::move(inviteId), std::move(email));
}

async::Task<InviteOutcome<std::string>> deleteProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId) {
  if (!connectivity.isOnline())
    co_return offline<std::string>();
  co_return co_await deleteProfessionalInvite(client, std::move(inviteId));
}

async::Task<InviteOutcome<ResentInvitation>> resendInvitation(
    BackendClient& client, const ConnectivitySource& connectivity, std::string relationId) {
  if (!connectivity.isOnline())
    co_return offline<ResentInvitation>();
  co_return co_await resendInvitation(client, std::move(relationId));
}

async::Task<InviteOutcome<InviteSendResult>> sendProfessionalInvite(
    BackendClient& client, const ConnectivitySource& connectivity, std::string inviteId,
    std::string language) {
  if (!connectivity.isOnline())
    co_return offline<InviteSendResult>();
  co_return co_await sendProfessionalInvite(client, std::move(inviteId), std::move(language));
}

async::Task<InviteOutcome<nlohmann::json>> fetchOpenInvites(
    BackendClient& client, const ConnectivitySource& connectivity) {
  if (!connectivity.isOnline())
    co_return offline<nlohmann::json>();
  // The direct read answers a plain Result with the general backend error, unlike the other direct
  // calls, which already answer an InviteOutcome. Its error is therefore classified here, so that
  // screens handle one error type for all the actions.
  auto answer = co_await fetchOpenInvites(client);
  if (!answer.ok())
    co_return InviteOutcome<nlohmann::json>{std::nullopt,
                                            classifyInviteError(ThrownValue(*answer.error))};
  co_return InviteOutcome<nlohmann::json>{std::move(answer.data), std::nullopt};
}

}  // namespace kovra::backend
