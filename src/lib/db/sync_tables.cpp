/*
 * Checks a table name by exact, case-sensitive search of the push list.
 */
#include "src/lib/db/sync_tables.h"

#include <algorithm>

namespace kovra::db {

void requireSyncTable(std::string_view table) {
  if (std::find(SYNC_TABLES.begin(), SYNC_TABLES.end(), table) == SYNC_TABLES.end()) {
    throw InvalidSyncTableError(table);
  }
}

}  // namespace kovra::db
