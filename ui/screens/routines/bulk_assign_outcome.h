#pragma once

// What giving a routine to several clients came to, and the one message the
// trainer sees about it. Pure functions.

#include <functional>
#include <string>
#include <vector>

#include "i18n/translator.h"
#include "ui/stores/use_routine_store.h"

namespace kovra::ui::screens::routines {

struct BulkAssignOutcome {
  enum class Kind { All, None, Partial };

  std::vector<std::string> succeeded;
  std::vector<std::string> failed;
  Kind kind = Kind::None;
  std::string failedNames;          // joined with ", "
  std::vector<std::string> warned;  // succeeded, but not made the active routine
  std::string warnedNames;
  bool closeDialog = false;
  std::vector<std::string> retryIds;

  bool operator==(const BulkAssignOutcome&) const = default;
};

BulkAssignOutcome bulkAssignOutcome(const std::vector<stores::AssignResult>& results,
                                    const std::function<std::string(const std::string&)>& nameOf);

struct BulkAssignMessage {
  bool isError = false;
  std::string text;

  bool operator==(const BulkAssignMessage&) const = default;
};

BulkAssignMessage bulkAssignMessage(const BulkAssignOutcome& outcome, std::size_t total,
                                    const i18n::Translator& texts);

}  // namespace kovra::ui::screens::routines
