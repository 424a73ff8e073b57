#pragma once

// The six push tables of this application, parents before children, with the
// record each pending local row becomes on the server.

#include <cstdint>
#include <string_view>
#include <vector>

#include "sync-engine/sync_engine_config.h"

namespace kovra::sync_service {

std::vector<sync::PushTable> pushTables();

// The first run of 1 to 9 digits of a reps text, as an integer; 0 without digits.
std::int64_t targetRepsOf(std::string_view reps);

}  // namespace kovra::sync_service
