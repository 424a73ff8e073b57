#pragma once

#include <vector>

#include "native/services/sql/migration.h"

namespace kovra::native {

// The local database's six migrations, in ascending version order, with the
// embedded text of each file.
std::vector<sql::Migration> migrationList();

}  // namespace kovra::native
