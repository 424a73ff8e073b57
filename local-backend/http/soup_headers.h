#pragma once

// Reads libsoup's headers with their names lower-cased, as every comparison
// here wants them.

#include <string>
#include <utility>
#include <vector>

struct _SoupMessageHeaders;

namespace kovra::localbackend {

// Each header in the order received, a name repeated as often as it was sent.
std::vector<std::pair<std::string, std::string>> lowerCasedHeaders(_SoupMessageHeaders* headers);

}  // namespace kovra::localbackend
