#include "src/lib/syncService/mirror_pull.h"

#include <algorithm>
#include <array>
#include <set>

#include "backend/api/profiles_api.h"
#include "backend/api/sync_api.h"
#include "base/async/attempt.h"
#include "base/log/log.h"
#include "base/time/iso8601.h"
#include "src/lib/db/query.h"
#include "src/lib/db/set_log_watermark.h"
#include "src/lib/db/tables.h"
#include "src/lib/syncService/mirror_merges.h"
#include "src/lib/syncService/server_rows.h"
#include "sync-engine/paging.h"

namespace kovra::sync_service {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kSetLogWindow = std::chrono::hours(14 * 24);
constexpr auto kWatermarkOverlap = 5min;

std::string describe(const backend::ErrorObject& error) {
  return error.message.value_or("error");
}

void logFailure(const std::string& prefix, const std::exception_ptr& failure) {
  log::error(prefix, failure);
}

// The elements of a JSON array, taken over rather than copied.
std::vector<json> rowsOf(json array) {
  auto& elements = array.get_ref<json::array_t&>();
  return std::vector<json>(std::make_move_iterator(elements.begin()),
                           std::make_move_iterator(elements.end()));
}

// A list fetched in chunks of ids, each chunk paged by id.
struct ChunkedFetch {
  std::vector<json> rows;
  bool complete = true;
  std::optional<backend::ErrorObject> error;
};

using ChunkPageFetcher = std::function<async::Task<backend::Result<json>>(
    std::vector<std::string> chunk, std::optional<std::string> afterId, std::int64_t size)>;

async::Task<sync::Page> pageOf(ChunkPageFetcher fetch, std::vector<std::string> chunk,
                               std::optional<std::string> afterId, std::int64_t size) {
  auto answer = co_await fetch(std::move(chunk), std::move(afterId), size);
  if (!answer.ok())
    co_return sync::Page{std::nullopt, answer.error};
  if (!answer.data->is_array()) {
    co_return sync::Page{
        std::nullopt, backend::errorWithMessage("the server answered with something not a list")};
  }
  co_return sync::Page{rowsOf(std::move(*answer.data)), std::nullopt};
}

async::Task<ChunkedFetch> fetchChunked(const std::vector<std::string>& ids,
                                       ChunkPageFetcher fetch) {
  ChunkedFetch result;
  for (auto& chunk : sync::chunkIds(ids)) {
    sync::PageFetcher pages = [fetch, chunk](std::optional<std::string> afterId,
                                             std::int64_t size) {
      return pageOf(fetch, chunk, std::move(afterId), size);
    };
    auto paged = co_await sync::fetchAllPages(std::move(pages));
    for (auto& row : paged.rows)
      result.rows.push_back(std::move(row));
    if (!paged.complete) {
      if (result.complete && !result.error) {
        result.error = paged.error.value_or(
            backend::errorWithMessage("incomplete: " + paged.incompleteReason.value_or("unknown")));
      }
      result.complete = false;
    }
  }
  co_return result;
}

// As fetchChunked, but each page goes to `sink` while the next one is fetched,
// and no rows are kept. A sink that stops ends the whole list, incomplete and
// without a fetch error (the sink has logged its own). With `allOrNothing` the
// first incomplete chunk ends the list too: its rows would not be kept anyway.
async::Task<ChunkedFetch> streamChunked(const std::vector<std::string>& ids, ChunkPageFetcher fetch,
                                        sync::PageSink sink, bool allOrNothing) {
  ChunkedFetch result;
  for (auto& chunk : sync::chunkIds(ids)) {
    sync::PageFetcher pages = [fetch, chunk](std::optional<std::string> afterId,
                                             std::int64_t size) {
      return pageOf(fetch, chunk, std::move(afterId), size);
    };
    const auto paged = co_await sync::streamAllPages(std::move(pages), sink);
    if (paged.complete)
      continue;
    result.complete = false;
    if (paged.incompleteReason == "stopped")
      break;
    if (!result.error) {
      result.error = paged.error.value_or(
          backend::errorWithMessage("incomplete: " + paged.incompleteReason.value_or("unknown")));
    }
    if (allOrNothing)
      break;
  }
  co_return result;
}

void logRowFailures(const std::string& prefix, const MergedRows& merged) {
  for (const auto& [index, failure] : merged.malformed)
    logFailure(prefix, failure);
  for (const auto& [index, failure] : merged.failed)
    logFailure(prefix, failure);
}

// The rows that belong to one of `clients`; any other is skipped with a log line.
std::vector<json> ofClients(std::vector<json> rows, const std::vector<std::string>& clients,
                            const std::string& kind) {
  const std::set<std::string> wanted(clients.begin(), clients.end());
  std::vector<json> kept;
  kept.reserve(rows.size());
  for (auto& row : rows) {
    const auto clientId = optionalText(row, "client_id");
    if (clientId && !wanted.contains(*clientId)) {
      log::warn("[sync] skipped an " + kind + " row of another client");
      continue;
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

std::set<std::string> idsOf(const std::vector<json>& rows) {
  std::set<std::string> ids;
  for (const auto& row : rows) {
    if (auto id = optionalText(row, "id"))
      ids.insert(*id);
  }
  return ids;
}

}  // namespace

std::optional<async::TimeMs> MirrorPull::watermark(const std::string& userId) const {
  const auto found = watermarks_.find(userId);
  if (found == watermarks_.end())
    return std::nullopt;
  return found->second;
}

void MirrorPull::MergeMeasure::add(const MergedRows& merged) {
  rows += static_cast<std::int64_t>(merged.applied.size());
  buildMilliseconds += merged.buildMilliseconds;
  writeMilliseconds += merged.writeMilliseconds;
  milliseconds = buildMilliseconds + writeMilliseconds;
}

async::Task<void> MirrorPull::run(std::string userId) {
  merged_ = {};
  const std::uint64_t run = ++runs_;
  const auto started = std::chrono::steady_clock::now();
  co_await pullAll(std::move(userId), run);
  pullMilliseconds_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

async::Task<void> MirrorPull::pullAll(std::string userId, std::uint64_t run) {
  // 1. Own profile.
  const auto own = co_await backend::fetchProfileIfAny(client(), userId);
  if (superseded(run))
    co_return;
  if (!own.ok()) {
    log::error("[sync] pull own profile failed: " + describe(*own.error));
  } else if (own.data->is_object()) {
    co_await async::attempt(mergeProfile(database(), *own.data, async::now()),
                            "[sync] upsert profile failed:");
  }

  if (!window_->isOpen())
    co_return;
  // 2. Relationships, and the client list from them.
  const std::vector<std::string> clients = co_await pullRelationships(userId, run);

  // 3. Clients' profiles.
  if (!window_->isOpen())
    co_return;
  if (!clients.empty()) {
    auto profiles = co_await backend::fetchProfilesByIds(client(), clients);
    if (superseded(run))
      co_return;
    if (!profiles.ok()) {
      log::error("[sync] pull client profiles failed: " + describe(*profiles.error));
    } else if (profiles.data->is_array()) {
      std::vector<json> rows = rowsOf(std::move(*profiles.data));
      const MergedRows merged = co_await mergeProfiles(database(), std::move(rows), async::now());
      merged_.add(merged);
      logRowFailures("[sync] upsert profile failed:", merged);
    }
  }

  if (!window_->isOpen())
    co_return;
  // 4. Routine trees.
  co_await pullRoutines(userId, run);

  if (!window_->isOpen())
    co_return;
  // 5. Exercise logs, then the set logs whatever happened to them.
  if (!clients.empty()) {
    auto logs = co_await backend::fetchExerciseLogs(client(), clients);
    if (superseded(run))
      co_return;
    if (!logs.ok()) {
      log::error("[sync] pull exercise_logs failed: " + describe(*logs.error));
    } else if (logs.data->is_array()) {
      std::vector<json> rows = ofClients(rowsOf(std::move(*logs.data)), clients, "exercise_log");
      const MergedRows merged =
          co_await mergeExerciseLogs(database(), std::move(rows), async::now());
      merged_.add(merged);
      logRowFailures("[sync] upsert exercise_log failed:", merged);
    }
    co_await pullSetLogs(userId, clients);
  }
}

async::Task<std::vector<std::string>> MirrorPull::pullRelationships(std::string userId,
                                                                    std::uint64_t run) {
  std::vector<std::string> clients;
  const auto relationships = co_await backend::fetchRelationships(client(), userId);
  if (superseded(run))
    co_return clients;
  if (!relationships.ok()) {
    log::error("[sync] pull professional_clients failed: " + describe(*relationships.error));
    co_return clients;
  }
  if (!relationships.data->is_array())
    co_return clients;
  std::vector<json> own;
  for (const auto& row : *relationships.data) {
    // Only this trainer's own relationships belong in the mirror.
    if (optionalText(row, "professional_id") != userId) {
      log::warn("[sync] skipped a professional_clients row of another professional");
      continue;
    }
    own.push_back(row);
    if (auto clientId = optionalText(row, "client_id");
        clientId && std::find(clients.begin(), clients.end(), *clientId) == clients.end()) {
      clients.push_back(*clientId);
    }
  }
  const MergedRows merged =
      co_await mergeRelationships(database(), std::move(own), async::now(), *refused_);
  merged_.add(merged);
  logRowFailures("[sync] upsert professional_client failed:", merged);
  co_return clients;
}

async::Task<void> MirrorPull::pullRoutines(std::string userId, std::uint64_t run) {
  const auto routines = co_await backend::fetchRoutineTrees(client(), userId);
  if (superseded(run))
    co_return;
  if (!routines.ok()) {
    log::error("[sync] pull routines failed: " + describe(*routines.error));
    co_return;
  }
  if (!routines.data->is_array())
    co_return;
  std::vector<json> own;
  for (const auto& routine : *routines.data) {
    if (optionalText(routine, "trainer_id") != userId) {
      log::warn("[sync] skipped a routine of another trainer");
      continue;
    }
    own.push_back(routine);
  }
  // A failed bulk merge is not logged: the tree-by-tree merge below logs the
  // tree that fails.
  const async::FailureReport quiet;
  const auto merged =
      co_await async::attempt(mergeRoutineTrees(database(), own, async::now()), quiet);
  if (!merged || !*merged.value) {
    for (const auto& routine : own) {
      co_await async::attempt(mergeRoutineTree(routine, async::now()),
                              "[sync] upsert routine failed:");
    }
  }
}

async::Task<void> MirrorPull::mergeRoutineTree(json routine, async::TimeMs now) {
  const auto tombstoned = [this](const db::TableObject& table,
                                 const std::string& id) -> async::Task<bool> {
    const auto rows = co_await database().select(
        "SELECT deleted_at FROM " + std::string(table.name()) + " WHERE id = ?", id);
    co_return !rows.empty() && !native::sql::isNull(rows[0].at(0));
  };

  const std::string routineId = requireText(routine, "id");
  if (co_await tombstoned(db::routines(), routineId))
    co_return;
  co_await mergeRoutine(database(), routine, now);

  const auto days = routine.find("routine_days");
  if (days == routine.end() || !days->is_array())
    co_return;
  for (const auto& day : *days) {
    if (co_await tombstoned(db::routineDays(), requireText(day, "id")))
      continue;
    co_await mergeRoutineDay(database(), day, now);
    const auto exercises = day.find("exercises");
    if (exercises == day.end() || !exercises->is_array())
      continue;
    for (const auto& exercise : *exercises) {
      const std::string exerciseId = requireText(exercise, "id");
      if (co_await tombstoned(db::exercises(), exerciseId))
        continue;
      co_await mergeExercise(database(), exercise, now);
      const auto sets = exercise.find("exercise_sets");
      if (sets != exercise.end() && sets->is_array()) {
        co_await mergeExerciseSets(database(), exerciseId, *sets, now);
      }
    }
  }
}

async::Task<void> MirrorPull::pullSetLogs(std::string userId, std::vector<std::string> clients) {
  const auto& t = db::exerciseSetLogs();

  // 1. Watermark: remembered for the user, else the one stored by the last
  // complete pull. Never the newest row in the mirror: a pull cut short may
  // have written newer rows while older ones are still missing.
  std::optional<async::TimeMs> watermark = this->watermark(userId);
  if (!watermark)
    watermark = co_await db::readSetLogWatermark(database(), userId);
  // 2. Window start, in whole seconds as the mirror keeps times: the server and
  // the local side must see the same bound, or a row of the bound's own second
  // counts as inside locally but is not returned by the server.
  const async::TimeMs windowStart =
      std::chrono::floor<std::chrono::seconds>(async::now() - kSetLogWindow);

  // 3. Known clients have at least one local set log.
  std::vector<std::string> known;
  std::vector<std::string> fresh;
  for (const auto& chunk : sync::chunkIds(clients)) {
    const db::Condition inChunk = db::inList(t.clientId, chunk);
    db::Statement withLogs{"SELECT DISTINCT client_id FROM exercise_set_logs WHERE " + inChunk.sql,
                           inChunk.params};
    const auto rows = co_await database().select(std::move(withLogs));
    std::set<std::string> present;
    for (const auto& row : rows)
      present.insert(db::fromSql<std::string>(row.at(0)));
    for (const auto& clientId : chunk)
      (present.contains(clientId) ? known : fresh).push_back(clientId);
  }

  // 4. Fetch.
  std::optional<std::string> createdAfter;
  if (watermark)
    createdAfter = timefmt::formatIso8601(*watermark - kWatermarkOverlap);
  std::shared_ptr<WindowLink> window = window_;
  ChunkPageFetcher knownPages = [window, createdAfter](std::vector<std::string> chunk,
                                                       std::optional<std::string> afterId,
                                                       std::int64_t size) {
    return backend::fetchSetLogPage(
        window->client(),
        backend::SetLogPageRequest{std::move(chunk), createdAfter, std::move(afterId), size});
  };
  ChunkPageFetcher freshPages = [window](std::vector<std::string> chunk,
                                         std::optional<std::string> afterId, std::int64_t size) {
    return backend::fetchSetLogPage(
        window->client(),
        backend::SetLogPageRequest{std::move(chunk), std::nullopt, std::move(afterId), size});
  };
  // Applies rows in order until the first failing merge; malformed rows are skipped.
  std::optional<async::TimeMs> newest = watermark;
  const auto apply = [this, &newest, &clients](std::vector<json> rows) -> async::Task<bool> {
    std::vector<json> kept = ofClients(std::move(rows), clients, "exercise_set_log");
    std::vector<std::optional<async::TimeMs>> created;
    created.reserve(kept.size());
    for (const auto& row : kept)
      created.push_back(optionalTime(row, "created_at"));
    const MergedRows merged =
        co_await mergeSetLogs(database(), std::move(kept), async::now(), AfterAFailedRow::Stop);
    merged_.add(merged);
    for (const auto& [index, failure] : merged.malformed)
      logFailure("[sync] skipped an exercise_set_log row:", failure);
    for (const std::size_t index : merged.applied) {
      if (created[index] && (!newest || *created[index] > *newest))
        newest = created[index];
    }
    if (!merged.failed.empty()) {
      logFailure("[sync] upsert exercise_set_log failed:", merged.failed.front().second);
      co_return false;
    }
    co_return true;
  };

  // 5. Known clients' rows are written page by page as they arrive, also when
  // a later page fails; the first failing merge stops them.
  bool knownApplied = true;
  sync::PageSink knownSink = [&apply, &knownApplied](std::vector<json> rows) -> async::Task<bool> {
    knownApplied = co_await apply(std::move(rows));
    co_return knownApplied;
  };
  ChunkedFetch knownFetch;
  if (!known.empty())
    knownFetch = co_await streamChunked(known, knownPages, knownSink, false);

  // 7. New clients' rows: all of them or none, so that they stay new until a
  // pull brings them complete. They are written as they arrive and taken out
  // again if the fetch or a merge fails; before this pull these clients had
  // no set log here, so removing what it wrote restores that.
  std::vector<std::string> freshWritten;
  bool freshApplied = true;
  sync::PageSink freshSink = [&apply, &freshApplied,
                              &freshWritten](std::vector<json> rows) -> async::Task<bool> {
    for (const auto& row : rows) {
      if (auto id = optionalText(row, "id"))
        freshWritten.push_back(*id);
    }
    freshApplied = co_await apply(std::move(rows));
    co_return freshApplied;
  };
  ChunkedFetch freshFetch;
  if (!fresh.empty())
    freshFetch = co_await streamChunked(fresh, freshPages, freshSink, true);
  if (!freshFetch.complete || !freshApplied) {
    for (const auto& chunk : sync::chunkIds(freshWritten))
      co_await db::deleteRows(database(), t, db::inList(t.id, chunk));
  }

  // 6.
  const bool allGood = knownFetch.complete && freshFetch.complete && knownApplied && freshApplied;

  // 8. Window check: rows deleted on the server within the window go locally
  // too. New clients' rows were fetched in full just now (or not kept), so
  // asking again for theirs could delete nothing.
  const std::string windowFrom = timefmt::formatIso8601(windowStart);
  ChunkPageFetcher windowPages = [window, windowFrom](std::vector<std::string> chunk,
                                                      std::optional<std::string> afterId,
                                                      std::int64_t size) {
    return backend::fetchSetLogIdPage(window->client(), std::move(chunk), windowFrom,
                                      std::move(afterId), size);
  };
  ChunkedFetch windowFetch;
  if (!known.empty())
    windowFetch = co_await fetchChunked(known, windowPages);
  if (windowFetch.complete && !known.empty()) {
    const auto onServer = idsOf(windowFetch.rows);
    for (const auto& chunk : sync::chunkIds(known)) {
      db::Statement inWindow{"SELECT id FROM exercise_set_logs WHERE logged_at >= ? AND ", {}};
      inWindow.params.push_back(db::toEpochSeconds(windowStart));
      const db::Condition inChunk = db::inList(t.clientId, chunk);
      inWindow.sql += inChunk.sql;
      inWindow.params.insert(inWindow.params.end(), inChunk.params.begin(), inChunk.params.end());
      const auto local = co_await database().select(std::move(inWindow));
      for (const auto& row : local) {
        const std::string id = db::fromSql<std::string>(row.at(0));
        if (!onServer.contains(id))
          co_await db::deleteRows(database(), t, db::eq(t.id, id));
      }
    }
  }

  // 9. The watermark moves only after a pull that missed nothing.
  const std::optional<async::TimeMs> next = allGood ? newest : watermark;
  if (next && next != watermark)
    co_await db::storeSetLogWatermark(database(), userId, *next);
  if (next)
    watermarks_[userId] = *next;

  // 10.
  const std::array<const ChunkedFetch*, 3> fetches = {&knownFetch, &freshFetch, &windowFetch};
  for (const ChunkedFetch* fetch : fetches) {
    if (fetch->error) {
      log::error("[sync] pull exercise_set_logs failed: " + describe(*fetch->error));
      break;
    }
  }
}

}  // namespace kovra::sync_service
