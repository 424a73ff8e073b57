#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "src/lib/db/database.h"
#include "src/lib/db/query.h"

namespace kovra::ui::stores {

// The mirror's profiles of these users by id, read in one statement; none
// (and no statement) for no ids. Rows are read with db::profiles().
async::Task<std::map<std::string, db::Record>> readProfilesById(db::Database& database,
                                                                std::vector<std::string> ids);

}  // namespace kovra::ui::stores
