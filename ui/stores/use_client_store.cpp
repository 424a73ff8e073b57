#include "ui/stores/use_client_store.h"

#include <map>

#include "backend/errors/user_message.h"
#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

ClientState initialClientState() {
  return ClientState{};
}

void useClientStore::reset() {
  ++generation_;
  state_ = initialClientState();
  changed();
}

async::Task<std::vector<ClientRelationView>> readClientRelations(db::Database& database,
                                                                 std::string trainerId) {
  const auto& relations = db::professionalClients();
  const std::vector<std::string> shownStatuses{"active", "inactive", "pending"};
  const db::Condition where = db::allOf({db::eq(relations.professionalId, trainerId),
                                         db::eq(relations.serviceType, std::string("training")),
                                         db::inList(relations.status, shownStatuses)});
  const auto rows = co_await db::selectRows(database, relations, where);

  std::vector<ClientRelationView> views;
  std::vector<std::string> clientIds;
  views.reserve(rows.size());
  for (const auto& row : rows) {
    const auto acceptedAt = row[relations.acceptedAt];
    views.push_back(ClientRelationView{
        row[relations.id], row[relations.professionalId], row[relations.clientId],
        row[relations.gymId], row[relations.serviceType], row[relations.status],
        row[relations.shareCrossData], timefmt::formatIso8601(row[relations.invitedAt]),
        acceptedAt ? std::optional<std::string>(timefmt::formatIso8601(*acceptedAt)) : std::nullopt,
        std::nullopt});
    clientIds.push_back(views.back().client_id);
  }
  if (clientIds.empty())
    co_return views;

  const auto& profiles = db::profiles();
  const auto profileRows =
      co_await db::selectRows(database, profiles, db::inList(profiles.id, clientIds));
  std::map<std::string, ClientProfileView> byId;
  for (const auto& row : profileRows) {
    byId.emplace(row[profiles.id], ClientProfileView{row[profiles.id], row[profiles.email],
                                                     row[profiles.fullName], row[profiles.role]});
  }
  for (auto& view : views) {
    if (auto found = byId.find(view.client_id); found != byId.end())
      view.profile = found->second;
  }
  co_return views;
}

async::Task<void> useClientStore::loadClients(std::string trainerId) {
  const auto alive = alive_;
  const auto generation = generation_;
  state_.isLoadingClients = true;
  state_.error.reset();
  changed();

  std::exception_ptr failure;
  std::vector<ClientRelationView> clients;
  try {
    clients = co_await readClientRelations(services_.database, std::move(trainerId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive && generation == generation_) {
    if (failure) {
      state_.error = backend::userMessage(failure, services_.translator);
    } else {
      state_.clients = std::move(clients);
    }
    state_.isLoadingClients = false;
    changed();
  }
  if (failure)
    std::rethrow_exception(failure);
}

}  // namespace kovra::ui::stores
