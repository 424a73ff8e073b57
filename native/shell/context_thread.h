#pragma once

// Builds the application context on a thread of its own with an 8 MiB stack,
// and waits for it. Start-up failures here end the process with status 101.

#include <functional>
#include <string_view>

#include "native/shell/app_context.h"

namespace kovra::native {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadName = "kovra-context";
inline constexpr std::string_view kContextThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextBuildFailure =
    "failed to build the generated application context";

// Runs `build` on the context thread and returns what it built. When the
// thread cannot be created, or `build` fails, writes one line to standard
// error and exits with status 101.
AppContext buildContextOnThread(const std::function<AppContext()>& build);

}  // namespace kovra::native
