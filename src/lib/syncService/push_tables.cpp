/*
 * Builds the list that tells the push which local tables to send and how. Each entry pairs a table
 * name with a function that turns one stored row into the JSON sent to the server, and the four
 * routine-tree tables also get a test that tells deleted rows from live ones. The row functions
 * name the columns they send, so local bookkeeping such as pending_sync or deleted_at stays out of
 * the record. They work from the row alone, except the profile one, which also reads the clock.
 */
#include "src/lib/syncService/push_tables.h"

#include <cctype>

#include "base/async/scheduler.h"
#include "base/time/iso8601.h"
#include "src/lib/db/column_value.h"
#include "sync-engine/paging.h"

namespace kovra::sync_service {
namespace {

using nlohmann::json;
using sync::SqlRow;

// A stored value as JSON: NULL as null, integers and texts as they are.
json valueOf(const SqlRow& row, std::string_view column) {
  const auto* value = row.find(column);
  // A column the row does not have and a stored NULL look the same to callers: both give null.
  if (!value || native::sql::isNull(*value))
    return nullptr;
  if (const auto* integer = std::get_if<std::int64_t>(value))
    return *integer;
  if (const auto* real = std::get_if<double>(value))
    return *real;
  if (const auto* text = std::get_if<std::string>(value))
    return *text;
  return nullptr;
}

json secondsAsIso(const SqlRow& row, std::string_view column) {
  const json value = valueOf(row, column);
  if (value.is_null())
    return nullptr;
  // The null check above also covers a missing column, so find() cannot come back empty here.
  return sync::secondsToIso(db::fromSql<std::int64_t>(*row.find(column)));
}

json copyColumns(const SqlRow& row, std::initializer_list<std::string_view> columns) {
  json record = json::object();
  for (auto column : columns)
    record[std::string(column)] = valueOf(row, column);
  return record;
}

// A row without a deleted_at column counts as alive, because valueOf gives null for it.
bool tombstoned(const SqlRow& row) {
  return !valueOf(row, "deleted_at").is_null();
}

sync::PushTable table(std::string name, std::function<std::optional<json>(const SqlRow&)> map,
                      bool hasTombstones) {
  sync::PushTable push;
  push.tableName = std::move(name);
  push.mapRow = std::move(map);
  // Without tombstones isDelete stays unset, so callers have to test it before calling it.
  if (hasTombstones)
    push.isDelete = tombstoned;
  return push;
}

}  // namespace

std::int64_t targetRepsOf(std::string_view reps) {
  std::size_t start = 0;
  // The cast matters for non-ASCII text: isdigit is undefined for negative char values.
  while (start < reps.size() && !std::isdigit(static_cast<unsigned char>(reps[start])))
    ++start;
  std::int64_t value = 0;
  // Nine digits reach at most 999,999,999, so the sum cannot overflow. "8-10" stops at the dash
  // and gives 8.
  for (std::size_t i = start; i < reps.size() && i < start + 9; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(reps[i])))
      break;
    value = value * 10 + (reps[i] - '0');
  }
  return value;
}

std::vector<sync::PushTable> pushTables() {
  std::vector<sync::PushTable> tables;
  tables.push_back(table(
      "profiles",
      // What the trainer can change here; the e-mail and the role belong to
      // the account and never travel with a profile edit.
      [](const SqlRow& row) -> std::optional<json> {
        json record = copyColumns(row, {"id", "full_name", "avatar_url", "language"});
        // The time of mapping, not the row's stored updated_at, so mapping the same row twice
        // gives different records.
        record["updated_at"] = timefmt::formatIso8601(async::now());
        return record;
      },
      false));
  // Applies to the entry pushed last, so it must stay directly after the profiles entry.
  tables.back().updatesOnly = true;
  tables.push_back(table(
      "professional_clients",
      [](const SqlRow& row) -> std::optional<json> {
        json record = copyColumns(row, {"id", "professional_id", "client_id"});
        const json serviceType = valueOf(row, "service_type");
        // A relationship stored without a service type is sent as "training", never as null.
        record["service_type"] = serviceType.is_null() ? json("training") : serviceType;
        return record;
      },
      false));
  tables.push_back(table(
      "routines",
      [](const SqlRow& row) -> std::optional<json> {
        json record =
            copyColumns(row, {"id", "trainer_id", "client_id", "name", "progression_type"});
        // The server gets a boolean: a stored 1 gives true, while 0, NULL or a missing column
        // gives false.
        record["is_active"] = valueOf(row, "is_active") == json(1);
        record["created_at"] = secondsAsIso(row, "created_at");
        record["updated_at"] = secondsAsIso(row, "updated_at");
        return record;
      },
      true));
  tables.push_back(table(
      "routine_days",
      [](const SqlRow& row) -> std::optional<json> {
        return copyColumns(row, {"id", "routine_id", "day_name", "weekday", "order"});
      },
      true));
  tables.push_back(table(
      "exercises",
      [](const SqlRow& row) -> std::optional<json> {
        return copyColumns(row, {"id", "routine_day_id", "name", "youtube_url", "sets", "reps",
                                 "weight", "rest_seconds", "target_rpe", "notes", "order"});
      },
      true));
  tables.push_back(table(
      "exercise_sets",
      [](const SqlRow& row) -> std::optional<json> {
        json record = copyColumns(row, {"id", "exercise_id", "set_number", "reps", "target_weight",
                                        "target_rpe", "rest_seconds", "set_type", "notes"});
        const json reps = valueOf(row, "reps");
        // Sent beside the original text: reps "8-10" goes out unchanged, with target_reps 8.
        record["target_reps"] = targetRepsOf(reps.is_string() ? reps.get<std::string>() : "");
        return record;
      },
      true));
  return tables;
}

}  // namespace kovra::sync_service
