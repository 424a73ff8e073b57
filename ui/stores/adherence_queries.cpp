#include "ui/stores/adherence_queries.h"

#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

async::Task<std::map<std::string, std::vector<AdherenceLog>>> readLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds) {
  std::map<std::string, std::vector<AdherenceLog>> byClient;
  if (clientIds.empty())
    co_return byClient;
  const auto& logs = db::exerciseLogs();
  const db::Condition where = db::inList(logs.clientId, clientIds);
  db::Statement statement{
      "SELECT id, client_id, completed_at, difficulty_level FROM exercise_logs WHERE " +
          where.sql + " ORDER BY completed_at DESC",
      where.params};
  const auto rows = co_await database.select(std::move(statement));
  for (const auto& row : rows) {
    byClient[db::fromSql<std::string>(row.at(1))].push_back(
        AdherenceLog{db::fromSql<std::string>(row.at(0)), db::fromSql<TimeMs>(row.at(2)),
                     db::fromSql<std::string>(row.at(3))});
  }
  co_return byClient;
}

async::Task<std::map<std::string, std::int64_t>> readPlannedSessions(
    db::Database& database, std::vector<std::string> clientIds) {
  std::map<std::string, std::int64_t> planned;
  if (clientIds.empty())
    co_return planned;
  const auto& routines = db::routines();
  const db::Condition clients = db::inList(routines.clientId, clientIds);
  db::Statement activeRoutines{
      "SELECT client_id, id FROM routines WHERE " + clients.sql +
          " AND is_active = 1 AND deleted_at IS NULL ORDER BY updated_at DESC, rowid DESC",
      clients.params};
  const auto rows = co_await database.select(std::move(activeRoutines));
  std::map<std::string, std::string> newestByClient;
  for (const auto& row : rows)
    newestByClient.emplace(db::fromSql<std::string>(row.at(0)), db::fromSql<std::string>(row.at(1)));
  if (newestByClient.empty())
    co_return planned;

  std::vector<std::string> routineIds;
  for (const auto& [client, routine] : newestByClient)
    routineIds.push_back(routine);
  const auto& days = db::routineDays();
  const db::Condition ofRoutines = db::inList(days.routineId, routineIds);
  db::Statement dayCounts{"SELECT routine_id, COUNT(*) FROM routine_days WHERE " + ofRoutines.sql +
                              " AND deleted_at IS NULL GROUP BY routine_id",
                          ofRoutines.params};
  const auto counts = co_await database.select(std::move(dayCounts));
  std::map<std::string, std::int64_t> daysByRoutine;
  for (const auto& row : counts)
    daysByRoutine.emplace(db::fromSql<std::string>(row.at(0)), db::fromSql<std::int64_t>(row.at(1)));
  for (const auto& [client, routine] : newestByClient) {
    const auto found = daysByRoutine.find(routine);
    planned.emplace(client, found != daysByRoutine.end() ? found->second : 0);
  }
  co_return planned;
}

}  // namespace kovra::ui::stores
