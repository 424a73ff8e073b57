/*
 * Sums up the results of giving a routine to several clients and words them as one message.
 * bulkAssignOutcome comes first and sorts the clients, picks the kind and joins the names;
 * bulkAssignMessage works from that outcome alone and never sees the single results.
 */
#include "ui/screens/routines/bulk_assign_outcome.h"

#include <optional>

namespace kovra::ui::screens::routines {

namespace {

std::string joinedNames(const std::vector<std::string>& ids,
                        const std::function<std::string(const std::string&)>& nameOf) {
  std::string joined;
  for (const auto& id : ids) {
    if (!joined.empty())
      joined += ", ";
    joined += nameOf(id);
  }
  return joined;
}

}  // namespace

BulkAssignOutcome bulkAssignOutcome(const std::vector<stores::AssignResult>& results,
                                    const std::function<std::string(const std::string&)>& nameOf) {
  BulkAssignOutcome outcome;
  for (const auto& result : results) {
    if (result.ok) {
      outcome.succeeded.push_back(result.clientId);
      // Warned clients are a subset of the succeeded ones; a warning on a failed result is
      // ignored.
      if (result.warning)
        outcome.warned.push_back(result.clientId);
    } else {
      outcome.failed.push_back(result.clientId);
    }
  }
  // Checked first, so an empty list of results is None and not All.
  if (outcome.succeeded.empty())
    outcome.kind = BulkAssignOutcome::Kind::None;
  else if (outcome.failed.empty())
    outcome.kind = BulkAssignOutcome::Kind::All;
  else
    outcome.kind = BulkAssignOutcome::Kind::Partial;
  outcome.failedNames = joinedNames(outcome.failed, nameOf);
  outcome.warnedNames = joinedNames(outcome.warned, nameOf);
  // One success is enough to close the dialog; the failed clients remain in retryIds.
  outcome.closeDialog = !outcome.succeeded.empty();
  outcome.retryIds = outcome.failed;
  return outcome;
}

BulkAssignMessage bulkAssignMessage(const BulkAssignOutcome& outcome, std::size_t total,
                                    const i18n::Translator& texts) {
  // Stays empty without warnings. Partial appends it to its own text, while All is replaced by it.
  std::optional<std::string> activation;
  if (!outcome.warned.empty())
    activation = texts.translate("bulkAssign.activateFailed", {{"names", outcome.warnedNames}});
  const auto done = static_cast<std::int64_t>(outcome.succeeded.size());
  switch (outcome.kind) {
    case BulkAssignOutcome::Kind::None:
      return {true, texts.translate("bulkAssign.noneAssigned")};
    case BulkAssignOutcome::Kind::Partial: {
      auto message =
          texts.translate("bulkAssign.partial", {{"done", done},
                                                 {"total", static_cast<std::int64_t>(total)},
                                                 {"names", outcome.failedNames}});
      if (activation)
        message += " " + *activation;
      return {true, std::move(message)};
    }
    case BulkAssignOutcome::Kind::All:
      break;
  }
  // Everyone got the routine, but a failed activation still makes the message an error.
  if (activation)
    return {true, std::move(*activation)};
  return {false, texts.translate("bulkAssign.allAssigned", {{"count", done}})};
}

}  // namespace kovra::ui::screens::routines
