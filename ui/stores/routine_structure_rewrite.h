#pragma once

// The local side of a successful structure save: the routine's days,
// exercises and sets replaced by the saved ones, all marked synchronised.

#include <string>
#include <vector>

#include "backend/api/routine_structure.h"
#include "base/async/task.h"
#include "src/lib/db/database.h"

namespace kovra::ui::stores {

// Deletes every local day of the routine (deleted ones too) with their
// exercises and sets, writes the patch onto the routine, and inserts the
// saved days, exercises (with the summary of their sets) and sets, numbered
// by position. Throws the failure of a statement.
async::Task<void> rewriteRoutineStructure(db::Database& database, std::string routineId,
                                          backend::StructurePatch patch,
                                          std::vector<backend::StructureDay> days);

// Copies the server's activation flags onto the local routines that are not
// deleted, without marking them pending.
async::Task<void> applyActivations(db::Database& database,
                                   std::vector<backend::RoutineActivation> activations);

}  // namespace kovra::ui::stores
