/*
 * Turns relation rows of the mirror into views for the client list. loadClients hands the reading
 * coroutine to the store's load and tells it which flag and which field of ClientState it serves.
 * readClientRelations first selects the relations, then fetches the profiles for them in one go
 * and joins the two in memory.
 */
#include "ui/stores/use_client_store.h"

#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "ui/stores/profiles_by_id.h"

namespace kovra::ui::stores {

ClientState initialClientState() {
  return ClientState{};
}

async::Task<std::vector<ClientRelationView>> readClientRelations(db::Database& database,
                                                                 std::string trainerId) {
  const auto& relations = db::professionalClients();
  const std::vector<std::string> shownStatuses{"active", "inactive", "pending"};
  // Other service types and statuses are left out here, so a nutrition relation with the same
  // client does not show as a second entry.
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
  const auto byId = co_await readProfilesById(database, std::move(clientIds));
  const auto& profiles = db::profiles();
  for (auto& view : views) {
    // A client without a mirrored profile keeps profile empty; the relation is still listed.
    if (auto found = byId.find(view.client_id); found != byId.end()) {
      const db::Record& row = found->second;
      view.profile = ClientProfileView{row[profiles.id], row[profiles.email],
                                       row[profiles.fullName], row[profiles.role]};
    }
  }
  co_return views;
}

async::Task<void> useClientStore::loadClients(std::string trainerId) {
  // With InPlaceOnceHeld the first read raises isLoadingClients, while a reload of a held list
  // does not.
  return load(&ClientState::isLoadingClients, &ClientState::clients,
              readClientRelations(services_.database, std::move(trainerId)),
              Shown::InPlaceOnceHeld);
}

}  // namespace kovra::ui::stores
