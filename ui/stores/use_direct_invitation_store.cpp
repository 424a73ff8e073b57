/*
 * Keeps the mirror and the list of pending invitations in step with what the server answers.
 * Inviting and cancelling follow one path: the public method wraps a private coroutine in tracked,
 * and that coroutine calls the backend, throws on a refusal, then writes the mirror and at last
 * the shown state. The mirror is written whether or not the request is still current, as the
 * server has already acted; only state_ depends on that check.
 */
#include "ui/stores/use_direct_invitation_store.h"

#include <stdexcept>

#include "base/async/scheduler.h"
#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/tables.h"
#include "ui/stores/profiles_by_id.h"

namespace kovra::ui::stores {

namespace {

const std::string kTraining = "training";
const std::string kPending = "pending";

}  // namespace

DirectInvitationState initialDirectInvitationState() {
  return DirectInvitationState{};
}

async::Task<std::vector<PendingInvitationView>> readPendingInvitations(db::Database& database,
                                                                       std::string trainerId) {
  const auto& relations = db::professionalClients();
  const db::Condition where =
      db::allOf({db::eq(relations.professionalId, trainerId),
                 db::eq(relations.serviceType, kTraining), db::eq(relations.status, kPending)});
  // recordReminder changes invited_at, so a reminded invitation can climb in this order at the
  // next load.
  std::vector<db::OrderBy> order{db::descending(relations.invitedAt)};
  const auto rows = co_await db::selectRows(database, relations, where, std::move(order));
  std::vector<PendingInvitationView> views;
  std::vector<std::string> clientIds;
  for (const auto& row : rows) {
    views.push_back(PendingInvitationView{row[relations.id], row[relations.professionalId],
                                          row[relations.clientId], row[relations.status],
                                          timefmt::formatIso8601(row[relations.invitedAt]),
                                          std::nullopt, std::nullopt});
    clientIds.push_back(views.back().client_id);
  }
  const auto byId = co_await readProfilesById(database, std::move(clientIds));
  const auto& profiles = db::profiles();
  for (auto& view : views) {
    if (const auto found = byId.find(view.client_id); found != byId.end()) {
      view.client_email = found->second[profiles.email];
      view.client_name = found->second[profiles.fullName];
    }
  }
  co_return views;
}

async::Task<void> mirrorInvitedClient(db::Database& database, std::string trainerId,
                                      backend::InvitedClient invited) {
  const auto& relations = db::professionalClients();
  // One reading of the clock serves all the writes, so a new relation's invited_at equals its
  // synced_at.
  const auto now = async::now();
  // Matched by trainer, client and service rather than by id, because the server may have given
  // the relation a new id: an inactive rel-old becomes a pending rel-new in the same row.
  const db::Condition sameRelation = db::allOf({db::eq(relations.professionalId, trainerId),
                                                db::eq(relations.clientId, invited.clientId),
                                                db::eq(relations.serviceType, kTraining)});
  // Update first: a former relation with this client takes the new id. A pull
  // of the server's new row may land at any moment, so the insert gives way to it.
  const auto updated = co_await db::updateRows(
      database, relations,
      db::assignments(relations.id(invited.relationId), relations.status(kPending),
                      relations.invitedAt(now), relations.syncedAt(now),
                      relations.pendingSync(false)),
      sameRelation);
  if (updated.rowsAffected == 0) {
    // syncedAt is set and pendingSync is false because the row already exists on the server and is
    // not a change to push.
    co_await db::insertRow(
        database, relations,
        db::assignments(relations.id(invited.relationId), relations.professionalId(trainerId),
                        relations.clientId(invited.clientId), relations.serviceType(kTraining),
                        relations.status(kPending), relations.shareCrossData(true),
                        relations.invitedAt(now), relations.syncedAt(now),
                        relations.pendingSync(false)),
        db::OnConflict::ignore());
  }
  const auto& profiles = db::profiles();
  const std::optional<std::string> noName;
  // Runs on both paths above. An existing profile wins, so a known name is not replaced by the
  // empty one written here.
  co_await db::insertRow(
      database, profiles,
      db::assignments(profiles.id(invited.clientId), profiles.email(invited.clientEmail),
                      profiles.fullName(noName), profiles.role(std::string("client")),
                      profiles.createdAt(now), profiles.syncedAt(now), profiles.pendingSync(false)),
      db::OnConflict::ignore());
}

async::Task<backend::InvitedClient> useDirectInvitationStore::inviteClient(std::string trainerId,
                                                                           std::string email) {
  // tracked looks after isLoading and error around doInvite; a failure still reaches the caller.
  return tracked(&DirectInvitationState::isLoading,
                 doInvite(std::move(trainerId), std::move(email)));
}

async::Task<backend::InvitedClient> useDirectInvitationStore::doInvite(std::string trainerId,
                                                                       std::string email) {
  // Taken before the first wait, so that after it current can tell whether the result still
  // belongs in the state.
  const StoreRequest asked = request();
  auto answer = co_await backend::inviteClient(services_.client, std::move(email));
  // Checked before data is dereferenced; a throw here leaves the mirror untouched.
  if (!answer.ok())
    throw backend::BackendError(*answer.error);
  backend::InvitedClient invited = *answer.data;
  co_await mirrorInvitedClient(services_.database, trainerId, invited);
  // Rereading the mirror rather than adding to the list keeps the newest-first order and picks up
  // the client's name if the profile was already there.
  if (current(asked)) {
    auto reloading = loadPendingInvitations(trainerId);
    co_await std::move(reloading);
  }
  co_return invited;
}

async::Task<CancelInvitationOutcome> useDirectInvitationStore::cancelInvitation(
    std::string relationId, std::string trainerId) {
  return tracked(&DirectInvitationState::isLoading,
                 doCancel(std::move(relationId), std::move(trainerId)));
}

async::Task<CancelInvitationOutcome> useDirectInvitationStore::doCancel(std::string relationId,
                                                                        std::string trainerId) {
  const StoreRequest asked = request();
  auto answer = co_await backend::cancelInvitation(services_.client, relationId, trainerId);
  if (!answer.ok())
    throw backend::BackendError(*answer.error);
  // A false answer means the server deleted nothing, so the mirror row and the list are both kept.
  if (!*answer.data)
    co_return CancelInvitationOutcome::NotPending;
  // The server's row is gone by now, so the mirror's is removed too, even if the request is no
  // longer current.
  co_await db::hardDeleteRow(services_.database, "professional_clients", relationId);
  if (current(asked)) {
    std::erase_if(state_.pendingInvitations, [&](const PendingInvitationView& invitation) {
      return invitation.id == relationId;
    });
  }
  co_return CancelInvitationOutcome::Cancelled;
}

// Does not go through tracked: by itself it changes neither isLoading nor error, and a failed read
// goes to the caller as an exception.
async::Task<void> useDirectInvitationStore::loadPendingInvitations(std::string trainerId) {
  const StoreRequest asked = request();
  auto invitations = co_await readPendingInvitations(services_.database, std::move(trainerId));
  // A late result is dropped, neither stored nor announced.
  if (!current(asked))
    co_return;
  state_.pendingInvitations = std::move(invitations);
  changed();
}

async::Task<void> useDirectInvitationStore::recordReminder(std::string relationId,
                                                           std::string invitedAt) {
  // Parsed before anything is written, so a bad time throws with the mirror unchanged.
  const auto time = timefmt::parseIso8601(invitedAt);
  if (!time)
    throw std::invalid_argument("the reminder time is not a time: " + invitedAt);
  const auto& relations = db::professionalClients();
  // Only invited_at is set; pending_sync keeps its value. The list in state_ is not touched, so
  // the new time appears after the next load, and an id without a row changes nothing.
  co_await db::updateRows(services_.database, relations,
                          db::assignments(relations.invitedAt(*time)),
                          db::eq(relations.id, relationId));
}

}  // namespace kovra::ui::stores
