#pragma once

#include <string_view>

namespace kovra::native::platform {

// The page client's entry point for messages from the shell (web/src/protocol.js
// installs it). The message arrives as the function argument `message`.
inline constexpr std::string_view kPageReceiverName = "__KOVRA_RECEIVE__";
inline constexpr std::string_view kPageReceiverCall =
    "if (window.__KOVRA_RECEIVE__) window.__KOVRA_RECEIVE__(message);";

}  // namespace kovra::native::platform
