/*
 * Builds the list of database migrations by pairing a version number and a name with SQL text
 * looked up by file name. The text is fetched while the list is built, so one missing file makes
 * the whole call throw.
 */
#include "native/migration_list.h"

#include <stdexcept>
#include <string>

#include "kovra_migration_files.h"

namespace kovra::native {
namespace {

std::string_view fileText(std::string_view name) {
  const auto text = migrations::findEmbeddedFile(name);
  // Only a broken build gets here: the files are embedded by name at compile time.
  if (!text)
    throw std::logic_error("migration file not embedded: " + std::string(name));
  return *text;
}

}  // namespace

std::vector<sql::Migration> migrationList() {
  // The version matches the number at the front of the file name, but the name may differ: 1 is
  // create_vantelo_db from 0001_init.sql.
  return {
      {1, "create_vantelo_db", fileText("0001_init.sql")},
      {2, "professional_clients_service_type_unique",
       fileText("0002_professional_clients_service_type_unique.sql")},
      {3, "notification_inbox", fileText("0003_notification_inbox.sql")},
      {4, "sync_dead_letters", fileText("0004_sync_dead_letters.sql")},
      {5, "exercise_sets", fileText("0005_exercise_sets.sql")},
      {6, "notification_backfill_cursor", fileText("0006_notification_backfill_cursor.sql")},
      {7, "set_log_watermarks", fileText("0007_set_log_watermarks.sql")},
      {8, "exercise_logs_client_completed_index",
       fileText("0008_exercise_logs_client_completed_index.sql")},
  };
}

}  // namespace kovra::native
