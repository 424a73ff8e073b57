#pragma once

// The mirror reads behind adherence of many clients at once: their logs in
// one statement, and their planned sessions from their active routines.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "src/lib/db/database.h"
#include "ui/stores/adherence.h"

namespace kovra::ui::stores {

// The logs of each given client, newest first. No ids: nothing, without a statement.
async::Task<std::map<std::string, std::vector<AdherenceLog>>> readLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds);

// What adherence at `now` needs of each client's logs, in one statement: the
// logs since the earlier of this week's start and six days before today, and
// the latest log, newest first. Statistics and strips computed from it equal those from
// every log; far less crosses from the database for a long history.
async::Task<std::map<std::string, std::vector<AdherenceLog>>> readAdherenceLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds, TimeMs now);

// Per client, the number of days (not deleted) of its active, not deleted
// routine updated most recently. A client without one is left out (0 planned).
async::Task<std::map<std::string, std::int64_t>> readPlannedSessions(
    db::Database& database, std::vector<std::string> clientIds);

}  // namespace kovra::ui::stores
