/*
 * Selects the profiles with the given ids in one query and keys the rows by id, so an id without a
 * profile has no entry and a repeated id still gives one.
 */
#include "ui/stores/profiles_by_id.h"

#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

async::Task<std::map<std::string, db::Record>> readProfilesById(db::Database& database,
                                                                std::vector<std::string> ids) {
  std::map<std::string, db::Record> byId;
  if (ids.empty())
    co_return byId;
  const auto& profiles = db::profiles();
  const auto rows = co_await db::selectRows(database, profiles, db::inList(profiles.id, ids));
  for (const auto& row : rows)
    byId.emplace(row[profiles.id], row);
  co_return byId;
}

}  // namespace kovra::ui::stores
