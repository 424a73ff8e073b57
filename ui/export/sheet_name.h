#pragma once

// The worksheet name spreadsheets accept, from a client's or a routine's
// name. Pure.

#include <string>
#include <string_view>

namespace kovra::ui::exports {

inline constexpr std::size_t kMaxSheetNameCharacters = 31;

// `name` (or `fallback` when empty) without \ / ? * [ ] :, cut to its first 31
// characters; `fallback` when nothing remains. Apostrophes at either end go
// too: spreadsheets refuse a sheet name that starts or ends with one.
std::string sheetName(std::string_view name, std::string_view fallback);

}  // namespace kovra::ui::exports
