#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kovra::routines {

// The text of a catalog key in the interface's language. The rules here name keys; whoever shows
// the result (a screen, an export, a notification) decides which language answers.
using MessageLookup = std::function<std::string(std::string_view key)>;

}  // namespace kovra::routines
