#pragma once

// Server rows written into the mirror through the table objects: insert, or on
// a conflict update only the listed columns. Inserted rows are not pending;
// no merge changes the pending flag of a row that exists. Each merge throws
// MalformedRow for a row it cannot use, or the database's failure.

#include <cstddef>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/async/scheduler.h"
#include "src/lib/db/database.h"

namespace kovra::sync_service {

// Per table, the ids of locally pending rows whose push in this cycle the
// server refused. A merge never overwrites a pending row, whose values the
// trainer typed, except a relationship refused because the server holds its
// pair under another id: that row takes the server's id and values, staying
// pending.
using RefusedPushes = std::map<std::string, std::vector<std::string>>;

async::Task<void> mergeProfile(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeRelationship(db::Database& db, nlohmann::json row, async::TimeMs now,
                                    const RefusedPushes& refused);
async::Task<void> mergeRoutine(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeRoutineDay(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeExercise(db::Database& db, nlohmann::json row, async::TimeMs now);
// Replaces the exercise's sets by the pulled list, unless one of them carries
// local work (pending or tombstoned): then nothing changes.
async::Task<void> mergeExerciseSets(db::Database& db, std::string exerciseId, nlohmann::json sets,
                                    async::TimeMs now);
// Every pulled routine tree in a few statements: local tombstones and the
// exercises whose sets carry local work are read up front, then each level is
// written in one go. Returns false, having written nothing of a malformed
// payload, when a row is malformed or a write fails; the caller then merges
// tree by tree, which reports the failing tree. Levels written before a failed
// write hold server values only: the conditions that protect local work hold
// for every statement.
async::Task<bool> mergeRoutineTrees(db::Database& db, const std::vector<nlohmann::json>& routines,
                                    async::TimeMs now);
async::Task<void> mergeExerciseLog(db::Database& db, nlohmann::json row, async::TimeMs now);
async::Task<void> mergeSetLog(db::Database& db, nlohmann::json row, async::TimeMs now);

// How a list of pulled rows went into the mirror. Rows go in as one statement
// per batch; when a batch fails it is re-run row by row, so that the outcome
// is exactly that of merging the rows one at a time in order.
struct MergedRows {
  // Input positions of the rows written, in order.
  std::vector<std::size_t> applied;
  // Rows refused before any write (MalformedRow), with why; the others still go in.
  std::vector<std::pair<std::size_t, std::exception_ptr>> malformed;
  // Rows whose write failed, with the database's failure.
  std::vector<std::pair<std::size_t, std::exception_ptr>> failed;
  // Time spent by the merge's own jobs (measurements; nothing decides by
  // them): turning the rows into statements on a worker, then the writes.
  double buildMilliseconds = 0;
  double writeMilliseconds = 0;
};

enum class AfterAFailedRow { Continue, Stop };

// Each merges a page of rows as the one-row merge above would, row after row:
// with Stop, nothing after the first failing row is written.
// The rows are read on a worker, so the merge takes them over.
async::Task<MergedRows> mergeProfiles(db::Database& db, std::vector<nlohmann::json> rows,
                                      async::TimeMs now);
async::Task<MergedRows> mergeRelationships(db::Database& db, std::vector<nlohmann::json> rows,
                                           async::TimeMs now, const RefusedPushes& refused);
async::Task<MergedRows> mergeExerciseLogs(db::Database& db, std::vector<nlohmann::json> rows,
                                          async::TimeMs now);
async::Task<MergedRows> mergeSetLogs(db::Database& db, std::vector<nlohmann::json> rows,
                                     async::TimeMs now, AfterAFailedRow afterAFailedRow);

// The set type as the mirror keeps it: one of the four known, else "working".
std::string normalizedSetType(const std::optional<std::string>& setType);

}  // namespace kovra::sync_service
