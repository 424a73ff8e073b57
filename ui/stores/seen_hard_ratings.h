#pragma once

// Which hard-rated lifts the trainer has already looked at, per client, kept in
// local storage under "hard-ratings-seen-ids:<trainer id>" as a JSON object of
// client id -> list of exercise-log ids. Survives restarts and sign-outs.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "native/local_storage/local_storage.h"
#include "ui/stores/adherence.h"

namespace kovra::ui::stores {

using SeenHardRatings = std::map<std::string, std::vector<std::string>>;

std::string seenHardRatingsKey(const std::string& trainerId);

// The stored record; anything unreadable counts as empty, and only the text
// entries of each client's list are kept.
SeenHardRatings readSeenHardRatings(const native::LocalStorage& storage,
                                    const std::string& trainerId);

// The client's recent hard logs (0 to 6 days old) not in its seen list.
std::int64_t unseenHardCount(const std::vector<AdherenceLog>& logs,
                             const std::vector<std::string>& seen, TimeMs now);

// Makes the client's seen list exactly its recent hard logs (older ids drop
// out) and writes the whole record back. A failed write is logged.
void markHardRatingsSeen(native::LocalStorage& storage, const std::string& trainerId,
                         const std::string& clientId, const std::vector<AdherenceLog>& logs,
                         TimeMs now);

}  // namespace kovra::ui::stores
