#pragma once

// The exercise-log table's date filter: a log's local date as "YYYY-MM-DD"
// compared as text with the chosen days, both ends inclusive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/stores/use_exercise_log_store.h"

namespace kovra::ui::screens::client_detail {

// The local date of an ISO 8601 time, zero-padded; none when it is not a time.
std::optional<std::string> localDateText(std::string_view iso);

// The logs on or after `from` and on or before `to`; an empty bound does not
// limit. A log whose time does not read is left out once a bound is chosen.
std::vector<stores::ExerciseLogView> logsBetween(const std::vector<stores::ExerciseLogView>& logs,
                                                 const std::string& from, const std::string& to);

}  // namespace kovra::ui::screens::client_detail
