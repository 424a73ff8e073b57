#pragma once

// The mirror reads behind adherence of many clients at once: their logs in
// one statement, and their planned sessions from their active routines.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/lib/async/task.h"
#include "src/lib/db/database.h"
#include "ui/stores/adherence.h"

namespace kovra::ui::stores {

// The logs of each given client, newest first. No ids: nothing, without a statement.
async::Task<std::map<std::string, std::vector<AdherenceLog>>> readLogsOfClients(
    db::Database& database, std::vector<std::string> clientIds);

// Per client, the number of days (not deleted) of its active, not deleted
// routine updated most recently. A client without one is left out (0 planned).
async::Task<std::map<std::string, std::int64_t>> readPlannedSessions(
    db::Database& database, std::vector<std::string> clientIds);

}  // namespace kovra::ui::stores
