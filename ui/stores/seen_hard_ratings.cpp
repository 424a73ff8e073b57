/*
 * Keeps each trainer's record of seen hard ratings as JSON in local storage. Both counting and
 * marking use the same test for a recent hard log, so marking a list and counting it again at the
 * same time gives 0. Marking reads the whole record, replaces one client's list and writes
 * everything back.
 */
#include "ui/stores/seen_hard_ratings.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/log/log.h"

namespace kovra::ui::stores {

std::string seenHardRatingsKey(const std::string& trainerId) {
  return "hard-ratings-seen-ids:" + trainerId;
}

SeenHardRatings readSeenHardRatings(const native::LocalStorage& storage,
                                    const std::string& trainerId) {
  SeenHardRatings record;
  const auto stored = storage.getItem(seenHardRatingsKey(trainerId));
  if (!stored)
    return record;
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
  // ends in the empty record below.
  const auto parsed = nlohmann::json::parse(*stored, nullptr, false);
  if (!parsed.is_object())
    return record;
  for (const auto& [clientId, ids] : parsed.items()) {
    // The entry is made before the array check, so a client whose value is not a list still
    // appears, with nothing seen.
    auto& seen = record[clientId];
    if (!ids.is_array())
      continue;
    for (const auto& id : ids) {
      if (id.is_string())
        seen.push_back(id.get<std::string>());
    }
  }
  return record;
}

std::int64_t unseenHardCount(const std::vector<AdherenceLog>& logs,
                             const std::vector<std::string>& seen, TimeMs now) {
  return std::count_if(logs.begin(), logs.end(), [&](const AdherenceLog& log) {
    return isRecentHardLog(log, now) && std::find(seen.begin(), seen.end(), log.id) == seen.end();
  });
}

void markHardRatingsSeen(native::LocalStorage& storage, const std::string& trainerId,
                         const std::string& clientId, const std::vector<AdherenceLog>& logs,
                         TimeMs now) {
  SeenHardRatings record = readSeenHardRatings(storage, trainerId);
  // Starts empty instead of adding to the old list, so ids outside the recent window fall away and
  // the list stays small.
  std::vector<std::string> seen;
  for (const auto& log : logs) {
    if (isRecentHardLog(log, now))
      seen.push_back(log.id);
  }
  record[clientId] = std::move(seen);
  const nlohmann::json stored(record);
  if (!storage.setItem(seenHardRatingsKey(trainerId), stored.dump()))
    log::warn("Persisting seen hard ratings failed: the local store could not be written");
}

}  // namespace kovra::ui::stores
