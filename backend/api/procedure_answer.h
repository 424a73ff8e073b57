#pragma once

#include <nlohmann/json.hpp>

namespace kovra::backend {

// A procedure's answer read as one row: the first element of an array (null
// when empty), else the answer itself.
inline nlohmann::json firstRowOf(const nlohmann::json& answer) {
  if (answer.is_array())
    return answer.empty() ? nlohmann::json() : answer.front();
  return answer;
}

}  // namespace kovra::backend
