#pragma once

#include <string>
#include <string_view>

namespace kovra::backend {

// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~,
// so that any text is safe as one query value or path segment.
std::string percentEncode(std::string_view text);

// The query part and fragment removed from an address.
std::string withoutQueryAndFragment(std::string_view address);

}  // namespace kovra::backend
