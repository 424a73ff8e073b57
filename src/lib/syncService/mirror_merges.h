#pragma once

// Server rows written into the mirror through the table objects: insert, or on
// a conflict update only the listed columns. Inserted rows are not pending;
// no merge changes the pending flag of a row that exists. Each merge throws
// MalformedRow for a row it cannot use, or the database's failure.

#include <nlohmann/json.hpp>

#include "src/lib/async/scheduler.h"
#include "src/lib/db/database.h"

namespace kovra::sync_service {

async::Task<void> mergeProfile(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeRelationship(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeRoutine(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeRoutineDay(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeExercise(db::Database& db, nlohmann::json row, async::TimeMs now);
// Replaces the exercise's sets by the pulled list, unless one of them carries
// local work (pending or tombstoned): then nothing changes.
async::Task<void> mergeExerciseSets(db::Database& db, std::string exerciseId, nlohmann::json sets,
                                    async::TimeMs now);
async::Task<void> mergeExerciseLog(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeSetLog(db::Database& db, nlohmann::json row, async::TimeMs now);

// The set type as the mirror keeps it: one of the four known, else "working".
std::string normalizedSetType(const std::optional<std::string>& setType);

}  // namespace kovra::sync_service
