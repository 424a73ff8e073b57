#pragma once

// A date as people read it in the interface language, of medium length:
// "Jan 15, 2026", "15 ene 2026", "15 gen 2026". Local calendar day.

#include <optional>
#include <string>
#include <string_view>

namespace kovra::ui::screens::clients {

// None when `iso` is not a time.
std::optional<std::string> mediumDate(std::string_view iso, std::string_view language);

}  // namespace kovra::ui::screens::clients
