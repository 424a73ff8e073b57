/*
 * Reads logs and planned sessions for a list of clients and groups the rows in maps keyed by
 * client id. One log read returns the full history, the other only what the statistics and the
 * strip use, and both keep each client's logs newest first. Planned sessions take two statements:
 * the newest active routine of each client, then the live days of those routines. A client without
 * matching rows has no entry in the result, so callers must look up ids with that in mind.
 */
#include "ui/stores/adherence_queries.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

// The ids are taken by value because the coroutine keeps its parameters across its suspension;
// `database` is a reference and must outlive the task.
async::Task<std::map<std::string, std::vector<AdherenceLog>>> readLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds) {
  std::map<std::string, std::vector<AdherenceLog>> byClient;
  if (clientIds.empty())
    co_return byClient;
  const auto& logs = db::exerciseLogs();
  const db::Condition where = db::inList(logs.clientId, clientIds);
  db::Statement statement{
      "SELECT id, client_id, completed_at, difficulty_level FROM exercise_logs WHERE " + where.sql +
          " ORDER BY completed_at DESC",
      where.params};
  const auto rows = co_await database.select(std::move(statement));
  // Rows arrive newest first over all clients, and appending keeps that order within each client.
  for (const auto& row : rows) {
    byClient[db::fromSql<std::string>(row.at(1))].push_back(
        AdherenceLog{db::fromSql<std::string>(row.at(0)), db::fromSql<TimeMs>(row.at(2)),
                     db::fromSql<std::string>(row.at(3))});
  }
  co_return byClient;
}

async::Task<std::map<std::string, std::vector<AdherenceLog>>> readAdherenceLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds, TimeMs now) {
  std::map<std::string, std::vector<AdherenceLog>> byClient;
  if (clientIds.empty())
    co_return byClient;
  const auto today = std::chrono::sys_days(localDateOf(now));
  const TimeMs sixDaysAgo =
      localMidnight(std::chrono::year_month_day(today - std::chrono::days(kRecentDays - 1)));
  // On Thursday 7 March 2024 the week began on Monday 4 March but the strip begins on Friday 1
  // March, so the read starts at 1 March.
  const TimeMs since = std::min(startOfWeek(now), sixDaysAgo);

  // One pass over the clients' logs: with a single MAX(), SQLite takes the bare
  // columns from the latest row; the recent logs come as one JSON array per client.
  const auto& logs = db::exerciseLogs();
  const db::Condition clients = db::inList(logs.clientId, clientIds);
  db::Statement statement{
      "SELECT client_id, id, MAX(completed_at), difficulty_level, "
      "json_group_array(json_array(id, completed_at, difficulty_level)) "
      "FILTER (WHERE completed_at >= ?) FROM exercise_logs WHERE " +
          clients.sql + " GROUP BY client_id",
      {}};
  // Placeholders bind by position: the one in the FILTER stands before the id list, so `since`
  // must be pushed before the ids.
  statement.params.push_back(db::toSql(since));
  for (const auto& param : clients.params)
    statement.params.push_back(param);
  const auto rows = co_await database.select(std::move(statement));
  for (const auto& row : rows) {
    auto& mine = byClient[db::fromSql<std::string>(row.at(0))];
    // With exceptions turned off, unreadable JSON gives a discarded value, which is not an array,
    // so the client's recent logs are skipped and the read goes on.
    const auto recent = nlohmann::json::parse(db::fromSql<std::string>(row.at(4)), nullptr, false);
    if (recent.is_array()) {
      for (const auto& entry : recent) {
        // An entry with another shape, such as a null difficulty, is left out by itself. The types
        // must be checked before the get calls below, which throw on a mismatch.
        if (!entry.is_array() || entry.size() != 3 || !entry[0].is_string() ||
            !entry[1].is_number_integer() || !entry[2].is_string())
          continue;
        mine.push_back(AdherenceLog{entry[0].get<std::string>(),
                                    db::fromEpochSeconds(entry[1].get<std::int64_t>()),
                                    entry[2].get<std::string>()});
      }
    }
    const TimeMs latest = db::fromSql<TimeMs>(row.at(2));
    // A latest log at or after `since` is already in the JSON array; adding it again would count a
    // hard log twice.
    if (latest < since) {
      mine.push_back(AdherenceLog{db::fromSql<std::string>(row.at(1)), latest,
                                  db::fromSql<std::string>(row.at(3))});
    }
    // The order inside the aggregated array is not fixed by the SQL, so the newest-first rule is
    // established here.
    std::sort(mine.begin(), mine.end(), [](const AdherenceLog& a, const AdherenceLog& b) {
      return a.completedAt > b.completedAt;
    });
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
  // emplace keeps the first value for a key, and the rows come newest first, so later rows of the
  // same client are ignored. The rowid settles equal update times.
  for (const auto& row : rows)
    newestByClient.emplace(db::fromSql<std::string>(row.at(0)),
                           db::fromSql<std::string>(row.at(1)));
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
    daysByRoutine.emplace(db::fromSql<std::string>(row.at(0)),
                          db::fromSql<std::int64_t>(row.at(1)));
  for (const auto& [client, routine] : newestByClient) {
    const auto found = daysByRoutine.find(routine);
    // GROUP BY gives no row for a routine without live days, so a missing count means 0 and the
    // client still gets an entry.
    planned.emplace(client, found != daysByRoutine.end() ? found->second : 0);
  }
  co_return planned;
}

}  // namespace kovra::ui::stores
