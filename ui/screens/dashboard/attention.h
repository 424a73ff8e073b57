#pragma once

// Who needs the trainer's attention: active clients without an active
// routine, who never logged a workout, who went quiet, or who rated lifts
// hard this week that the trainer has not looked at yet. Pure functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/stores/adherence.h"
#include "ui/stores/routine_views.h"
#include "ui/stores/seen_hard_ratings.h"
#include "ui/stores/use_client_store.h"

namespace kovra::ui::screens::dashboard {

struct AttentionInput {
  std::string id;    // the client's profile id
  std::string name;  // full name, else e-mail, else empty
  bool hasActiveRoutine = false;
  std::optional<std::int64_t> lastWorkoutDaysAgo;  // none without logs
  std::int64_t hardCount = 0;                      // unseen hard ratings

  bool operator==(const AttentionInput&) const = default;
};

enum class ReasonKind { NoRoutine, NeverLogged, Quiet, Hard };

struct AttentionReason {
  ReasonKind kind = ReasonKind::NoRoutine;
  std::int64_t value = 0;  // days for Quiet, the count for Hard

  bool operator==(const AttentionReason&) const = default;
};

struct AttentionEntry {
  std::string clientId;
  std::string name;
  std::vector<AttentionReason> reasons;  // at most one of the first three kinds, then Hard

  bool operator==(const AttentionEntry&) const = default;
};

std::vector<AttentionReason> attentionReasons(const AttentionInput& input);

// The clients with reasons: more reasons first, equal counts by name
// (case and accents ignored, digits by value).
std::vector<AttentionEntry> attentionList(const std::vector<AttentionInput>& inputs);

// The display name of a relation: full name, else e-mail, else empty.
std::string attentionName(const stores::ClientRelationView& relation);

// One input per active relation, from what the stores and the mirror hold at `now`.
std::vector<AttentionInput> attentionInputs(
    const std::vector<stores::ClientRelationView>& relations,
    const std::vector<stores::RoutineView>& routines,
    const std::map<std::string, std::vector<stores::AdherenceLog>>& logs,
    const stores::SeenHardRatings& seen, stores::TimeMs now);

}  // namespace kovra::ui::screens::dashboard
