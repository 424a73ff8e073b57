#pragma once

#include <nlohmann/json.hpp>

namespace kovra::native::bridge {

// Bridge payloads keep object keys in insertion order, so that a row's
// columns reach the page in result-column order.
using Json = nlohmann::ordered_json;

}  // namespace kovra::native::bridge
