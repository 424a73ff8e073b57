/*
 * Turns relations, routines, workout logs and seen marks into a ranked list of clients to look at.
 * attentionInputs boils each active relation down to a few facts, attentionReasons maps those
 * facts to reasons, and attentionList drops clients without reasons and sorts the rest. The
 * current time comes in as an argument.
 */
#include "ui/screens/dashboard/attention.h"

#include <algorithm>
#include <set>

#include "ui/components/sort_order.h"

namespace kovra::ui::screens::dashboard {

std::vector<AttentionReason> attentionReasons(const AttentionInput& input) {
  std::vector<AttentionReason> reasons;
  // The chain makes these three reasons exclusive, and a missing routine hides how long the client
  // has been silent. The day count is dereferenced only after the branch above it has ruled out an
  // empty value.
  if (!input.hasActiveRoutine) {
    reasons.push_back({ReasonKind::NoRoutine});
  } else if (!input.lastWorkoutDaysAgo) {
    reasons.push_back({ReasonKind::NeverLogged});
  } else if (*input.lastWorkoutDaysAgo >= stores::kQuietThresholdDays) {
    reasons.push_back({ReasonKind::Quiet, *input.lastWorkoutDaysAgo});
  }
  // Outside the chain, so Hard can join one of the others: a client has at most two reasons, with
  // Hard last.
  if (input.hardCount > 0)
    reasons.push_back({ReasonKind::Hard, input.hardCount});
  return reasons;
}

std::vector<AttentionEntry> attentionList(const std::vector<AttentionInput>& inputs) {
  std::vector<AttentionEntry> entries;
  for (const auto& input : inputs) {
    auto reasons = attentionReasons(input);
    if (!reasons.empty())
      entries.push_back({input.id, input.name, std::move(reasons)});
  }
  // Being stable, the sort leaves clients with equal counts and equal names in input order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AttentionEntry& a, const AttentionEntry& b) {
                     if (a.reasons.size() != b.reasons.size())
                       return a.reasons.size() > b.reasons.size();
                     return components::compareNaturalText(a.name, b.name) < 0;
                   });
  return entries;
}

std::string attentionName(const stores::ClientRelationView& relation) {
  if (!relation.profile)
    return "";
  if (relation.profile->full_name && !relation.profile->full_name->empty())
    return *relation.profile->full_name;
  return relation.profile->email;
}

std::vector<AttentionInput> attentionInputs(
    const std::vector<stores::ClientRelationView>& relations,
    const std::vector<stores::RoutineView>& routines,
    const std::map<std::string, std::vector<stores::AdherenceLog>>& logs,
    const stores::SeenHardRatings& seen, stores::TimeMs now) {
  // A set, so several active routines for one client count once. Routines without a client give
  // nobody a routine.
  std::set<std::string> withActiveRoutine;
  for (const auto& routine : routines) {
    if (routine.is_active && routine.client_id)
      withActiveRoutine.insert(*routine.client_id);
  }
  // Named empty vectors let the conditionals below bind references; a temporary there would force
  // a copy of each client's logs.
  static const std::vector<stores::AdherenceLog> kNoLogs;
  static const std::vector<std::string> kNoneSeen;
  std::vector<AttentionInput> inputs;
  for (const auto& relation : relations) {
    if (relation.status != "active")
      continue;
    const auto foundLogs = logs.find(relation.client_id);
    const auto& clientLogs = foundLogs == logs.end() ? kNoLogs : foundLogs->second;
    const auto foundSeen = seen.find(relation.client_id);
    const auto& clientSeen = foundSeen == seen.end() ? kNoneSeen : foundSeen->second;
    inputs.push_back({relation.client_id, attentionName(relation),
                      withActiveRoutine.contains(relation.client_id),
                      stores::adherenceStats(clientLogs, now, 0).lastWorkoutDaysAgo,
                      stores::unseenHardCount(clientLogs, clientSeen, now)});
  }
  return inputs;
}

}  // namespace kovra::ui::screens::dashboard
