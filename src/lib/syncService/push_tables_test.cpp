/*
 * Checks the push table list without a database or a server. Rows are built in memory, the table
 * is looked up by name, and its mapRow or isDelete is called directly. Most records are compared
 * as whole JSON objects, so a column that is added, lost or renamed in a mapper fails the test
 * just as a wrong value does. A virtual clock stands in for the real one where a record carries
 * the current time.
 */
#include "src/lib/syncService/push_tables.h"

#include <gtest/gtest.h>

#include "base/async/virtual_clock.h"

namespace kovra::sync_service {
namespace {

using native::sql::SqlValue;
using nlohmann::json;

// Builds a row from name and value pairs. Names and values go into two parallel vectors, so the
// value at an index belongs to the name at the same index, and both must be filled in the same
// loop.
sync::SqlRow row(std::vector<std::pair<std::string, SqlValue>> columns) {
  auto names = std::make_shared<std::vector<std::string>>();
  std::vector<SqlValue> values;
  for (auto& [name, value] : columns) {
    names->push_back(name);
    values.push_back(std::move(value));
  }
  return sync::SqlRow(names, std::move(values));
}

// The result points into the vector passed in, so callers keep that vector in a local variable for
// as long as they use the table.
const sync::PushTable& tableNamed(const std::vector<sync::PushTable>& tables,
                                  const std::string& name) {
  for (const auto& table : tables) {
    if (table.tableName == name)
      return table;
  }
  // A misspelt or removed table name ends the test with an exception that carries the name,
  // instead of a reference to nothing.
  throw std::out_of_range(name);
}

// The cases cover each way the scan can end: at a non-digit ("8-10" gives 8), at the end of the
// text ("12"), with no digit found ("AMRAP" gives 0), and at the nine-digit limit, where
// "1234567890" loses its last digit. "x5y" and the indented text show that whatever stands before
// the first digit is skipped.
TEST(TargetReps, TakesTheFirstRunOfUpToNineDigits) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {{"12", 12},
                                                                   {"8-10", 8},
                                                                   {"AMRAP", 0},
                                                                   {"", 0},
                                                                   {"x5y", 5},
                                                                   {"1234567890", 123456789},
                                                                   {"  15 each side", 15}};
  for (const auto& [reps, expected] : cases)
    EXPECT_EQ(targetRepsOf(reps), expected) << reps;
}

// The vectors are compared element by element, so a changed order fails as well as a missing or
// extra table. A child pushed ahead of its parent would refer to a row the server may not have
// yet.
TEST(PushTables, AreTheSixTablesParentsFirst) {
  std::vector<std::string> names;
  for (const auto& table : pushTables())
    names.push_back(table.tableName);
  EXPECT_EQ(names, (std::vector<std::string>{"profiles", "professional_clients", "routines",
                                             "routine_days", "exercises", "exercise_sets"}));
}

TEST(PushTables, MapRowsToTheirServerRecords) {
  // The profile mapper asks async::now(), so the clock has to be installed before any row is
  // mapped and stay in scope until the profile check. 1,700,000,000,000 ms is
  // 2023-11-14T22:13:20Z, the updated_at expected there.
  async::VirtualClock clock(async::TimeMs(std::chrono::milliseconds(1'700'000'000'000)));
  async::ScopedScheduler use(clock);
  const auto tables = pushTables();

  // The row carries synced_at, pending_sync and deleted_at as a stored row would; the comparison
  // below proves that none of them reaches the record.
  const auto routine = tableNamed(tables, "routines")
                           .mapRow(row({{"id", std::string("r1")},
                                        {"trainer_id", std::string("t")},
                                        {"client_id", SqlValue()},
                                        {"name", std::string("Legs")},
                                        {"is_active", std::int64_t{1}},
                                        {"progression_type", SqlValue()},
                                        {"created_at", std::int64_t{1'600'000'000}},
                                        {"updated_at", std::int64_t{1'600'000'060}},
                                        {"synced_at", SqlValue()},
                                        {"pending_sync", std::int64_t{1}},
                                        {"deleted_at", SqlValue()}}));
  // Stored seconds become ISO text with milliseconds: 1,600,000,000 is 12:26:40, and the 60
  // seconds more in updated_at give 12:27:40. The integer 1 in is_active has to arrive as true,
  // and the NULL columns stay in the record as null.
  EXPECT_EQ(*routine, (json{{"id", "r1"},
                            {"trainer_id", "t"},
                            {"client_id", nullptr},
                            {"name", "Legs"},
                            {"progression_type", nullptr},
                            {"is_active", true},
                            {"created_at", "2020-09-13T12:26:40.000Z"},
                            {"updated_at", "2020-09-13T12:27:40.000Z"}}));

  // gym_id and status are set so that their absence from the record is tested, and service_type is
  // NULL to bring out the default.
  const auto relationship = tableNamed(tables, "professional_clients")
                                .mapRow(row({{"id", std::string("pc")},
                                             {"professional_id", std::string("t")},
                                             {"client_id", std::string("c")},
                                             {"gym_id", std::string("g")},
                                             {"status", std::string("active")},
                                             {"service_type", SqlValue()},
                                             {"pending_sync", std::int64_t{1}}}));
  EXPECT_EQ(*relationship, (json{{"id", "pc"},
                                 {"professional_id", "t"},
                                 {"client_id", "c"},
                                 {"service_type", "training"}}));

  // updated_at holds text here on purpose: the mapper takes the time from the clock and does not
  // look at the stored value.
  const auto profile = tableNamed(tables, "profiles")
                           .mapRow(row({{"id", std::string("u")},
                                        {"email", std::string("a@b.c")},
                                        {"full_name", SqlValue()},
                                        {"role", std::string("trainer")},
                                        {"avatar_url", SqlValue()},
                                        {"language", std::string("es")},
                                        {"created_at", std::int64_t{0}},
                                        {"updated_at", std::string("stored text is not sent")}}));
  // Only what the trainer changes here: the account's e-mail and role stay
  // out, and the row is updated on the server, never inserted.
  EXPECT_EQ(*profile, (json{{"id", "u"},
                            {"full_name", nullptr},
                            {"avatar_url", nullptr},
                            {"language", "es"},
                            {"updated_at", "2023-11-14T22:13:20.000Z"}}));
  EXPECT_TRUE(tableNamed(tables, "profiles").updatesOnly);

  const auto set = tableNamed(tables, "exercise_sets")
                       .mapRow(row({{"id", std::string("s")},
                                    {"exercise_id", std::string("e")},
                                    {"set_number", std::int64_t{1}},
                                    {"reps", std::string("8-10")},
                                    {"target_weight", SqlValue()},
                                    {"target_rpe", std::int64_t{8}},
                                    {"rest_seconds", SqlValue()},
                                    {"set_type", std::string("working")},
                                    {"notes", SqlValue()},
                                    {"deleted_at", SqlValue()}}));
  // Only the derived number and the missing deletion time are checked for this table, not the
  // whole record.
  EXPECT_EQ((*set)["target_reps"], 8);
  EXPECT_FALSE(set->contains("deleted_at"));
}

// Any non-null deletion time marks a row as deleted, even one as small as 5. The two rows differ
// in nothing else, so the result can only come from deleted_at.
TEST(PushTables, TombstonesAreRowsWithADeletionTime) {
  const auto tables = pushTables();
  const auto deleted = row({{"id", std::string("d")}, {"deleted_at", std::int64_t{5}}});
  const auto alive = row({{"id", std::string("d")}, {"deleted_at", SqlValue()}});
  for (const char* name : {"routines", "routine_days", "exercises", "exercise_sets"}) {
    EXPECT_TRUE(tableNamed(tables, name).isDelete(deleted)) << name;
    EXPECT_FALSE(tableNamed(tables, name).isDelete(alive)) << name;
  }
  // These two tables have no deletion test at all, which is not the same as one that answers
  // false: the function itself is unset.
  EXPECT_FALSE(tableNamed(tables, "profiles").isDelete);
  EXPECT_FALSE(tableNamed(tables, "professional_clients").isDelete);
}

}  // namespace
}  // namespace kovra::sync_service
