#pragma once

// What the server does not have yet: local edits still waiting to be pushed
// and edits the engine gave up on. Loop thread only.

#include <cstdint>
#include <optional>

#include "base/async/task.h"
#include "src/lib/db/database.h"

namespace kovra::ui::session {

// Pending rows of every push table plus dead-lettered rows; nothing when the
// pending rows could not be counted. Never fails.
async::Task<std::optional<std::int64_t>> countUndeliveredChanges(db::Database& database);

}  // namespace kovra::ui::session
