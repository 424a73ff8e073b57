#include "ui/stores/use_direct_invitation_store.h"

#include <map>
#include <stdexcept>

#include "backend/errors/user_message.h"
#include "base/async/scheduler.h"
#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

namespace {

const std::string kTraining = "training";
const std::string kPending = "pending";

}  // namespace

DirectInvitationState initialDirectInvitationState() {
  return DirectInvitationState{};
}

void useDirectInvitationStore::reset() {
  ++generation_;
  state_ = initialDirectInvitationState();
  changed();
}

void useDirectInvitationStore::finish(const std::shared_ptr<bool>& alive, std::uint64_t generation,
                                      const std::exception_ptr& failure) {
  if (!current(alive, generation))
    return;
  if (failure)
    state_.error = backend::userMessage(failure, services_.translator);
  state_.isLoading = false;
  changed();
}

async::Task<std::vector<PendingInvitationView>> readPendingInvitations(db::Database& database,
                                                                       std::string trainerId) {
  const auto& relations = db::professionalClients();
  const db::Condition where =
      db::allOf({db::eq(relations.professionalId, trainerId),
                 db::eq(relations.serviceType, kTraining), db::eq(relations.status, kPending)});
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
  if (clientIds.empty())
    co_return views;
  const auto& profiles = db::profiles();
  const auto profileRows =
      co_await db::selectRows(database, profiles, db::inList(profiles.id, clientIds));
  std::map<std::string, std::pair<std::string, std::optional<std::string>>> byId;
  for (const auto& row : profileRows)
    byId[row[profiles.id]] = {row[profiles.email], row[profiles.fullName]};
  for (auto& view : views) {
    if (const auto found = byId.find(view.client_id); found != byId.end()) {
      view.client_email = found->second.first;
      view.client_name = found->second.second;
    }
  }
  co_return views;
}

async::Task<void> mirrorInvitedClient(db::Database& database, std::string trainerId,
                                      backend::InvitedClient invited) {
  const auto& relations = db::professionalClients();
  const auto now = async::now();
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
  co_await db::insertRow(
      database, profiles,
      db::assignments(profiles.id(invited.clientId), profiles.email(invited.clientEmail),
                      profiles.fullName(noName), profiles.role(std::string("client")),
                      profiles.createdAt(now), profiles.syncedAt(now), profiles.pendingSync(false)),
      db::OnConflict::ignore());
}

async::Task<backend::InvitedClient> useDirectInvitationStore::inviteClient(std::string trainerId,
                                                                           std::string email) {
  const auto alive = alive_;
  const auto generation = generation_;
  state_.isLoading = true;
  state_.error.reset();
  changed();
  std::exception_ptr failure;
  backend::InvitedClient invited;
  try {
    auto answer = co_await backend::inviteClient(services_.client, std::move(email));
    if (!answer.ok())
      throw backend::BackendError(*answer.error);
    invited = *answer.data;
    co_await mirrorInvitedClient(services_.database, trainerId, invited);
    if (current(alive, generation)) {
      auto reloading = loadPendingInvitations(trainerId);
      co_await std::move(reloading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  finish(alive, generation, failure);
  if (failure)
    std::rethrow_exception(failure);
  co_return invited;
}

async::Task<CancelInvitationOutcome> useDirectInvitationStore::cancelInvitation(
    std::string relationId, std::string trainerId) {
  const auto alive = alive_;
  const auto generation = generation_;
  state_.isLoading = true;
  state_.error.reset();
  changed();
  std::exception_ptr failure;
  auto outcome = CancelInvitationOutcome::NotPending;
  try {
    auto answer = co_await backend::cancelInvitation(services_.client, relationId, trainerId);
    if (!answer.ok())
      throw backend::BackendError(*answer.error);
    if (*answer.data) {
      outcome = CancelInvitationOutcome::Cancelled;
      co_await db::hardDeleteRow(services_.database, "professional_clients", relationId);
      if (current(alive, generation)) {
        std::erase_if(state_.pendingInvitations, [&](const PendingInvitationView& invitation) {
          return invitation.id == relationId;
        });
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  finish(alive, generation, failure);
  if (failure)
    std::rethrow_exception(failure);
  co_return outcome;
}

async::Task<void> useDirectInvitationStore::loadPendingInvitations(std::string trainerId) {
  const auto alive = alive_;
  const auto generation = generation_;
  auto invitations = co_await readPendingInvitations(services_.database, std::move(trainerId));
  if (!current(alive, generation))
    co_return;
  state_.pendingInvitations = std::move(invitations);
  changed();
}

async::Task<void> useDirectInvitationStore::recordReminder(std::string relationId,
                                                           std::string invitedAt) {
  const auto time = timefmt::parseIso8601(invitedAt);
  if (!time)
    throw std::invalid_argument("the reminder time is not a time: " + invitedAt);
  const auto& relations = db::professionalClients();
  co_await db::updateRows(services_.database, relations,
                          db::assignments(relations.invitedAt(*time)),
                          db::eq(relations.id, relationId));
}

}  // namespace kovra::ui::stores
