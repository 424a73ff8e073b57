#pragma once

#include <string>
#include <string_view>

#include "i18n/message.h"

namespace kovra::i18n {

// `text` with each `{{name}}` (blanks around the name allowed) replaced by the text of the
// parameter of that name. Unmatched braces and placeholders without a parameter stay as they
// are; inserted texts are not searched again.
std::string fillPlaceholders(std::string_view text, const Params& params);

}  // namespace kovra::i18n
