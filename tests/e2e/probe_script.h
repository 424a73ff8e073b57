#pragma once

// The probe scripts under tests/e2e/probes/, embedded at build time: the
// JavaScript the end-to-end tests run in a real window's page. Each file but
// the frame script holds one function; probeCall() calls it with arguments
// passed as JSON, so no test quotes JavaScript by hand.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kovra_e2e_probes.h"
#include "native/bridge/json.h"

namespace kovra::testing {

// The text of the probe file `name`.
inline std::string probeText(std::string_view name) {
  const auto text = probes::findEmbeddedFile(name);
  if (!text)
    throw std::invalid_argument("no probe script named " + std::string(name));
  return std::string(*text);
}

// A script that calls the function of the probe file `name` with `args`.
template <class... Args>
std::string probeCall(std::string_view name, const Args&... args) {
  const std::vector<native::bridge::Json> values{native::bridge::Json(args)...};
  std::string call = "(" + probeText(name) + ")(";
  for (std::size_t i = 0; i < values.size(); ++i)
    call += (i == 0 ? "" : ", ") + values[i].dump();
  return call + ")";
}

}  // namespace kovra::testing
