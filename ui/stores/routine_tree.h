#pragma once

// A routine with its days, exercises and sets, read from the mirror in four
// statements, and the plan of a copy of it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "src/lib/db/database.h"
#include "ui/stores/routine_views.h"

namespace kovra::ui::stores {

// The routine unless it is missing or deleted; its days, exercises and sets
// that are not deleted, in order. Throws the failure of a statement.
async::Task<std::optional<RoutineDetail>> readRoutineTree(db::Database& database,
                                                          std::string routineId);

// The name of a copy: `name` itself for a client; otherwise "<name> (copy)",
// then "(copy 2)", "(copy 3)" ... while the name is taken.
std::string copyName(const std::string& name, bool forClient,
                     const std::vector<std::string>& takenNames);

// The copy of `source` with a fresh id for every row: not active, for
// `trainerId` and `clientId`, named `name`. Times are left for the insert.
RoutineDetail planRoutineCopy(const RoutineDetail& source, const std::string& trainerId,
                              const std::optional<std::string>& clientId, const std::string& name,
                              const std::function<std::string()>& newId);

}  // namespace kovra::ui::stores
