#pragma once

#include <string>
#include <string_view>

namespace kovra::native::assets {

// The content type for a path, from its extension; unknown ones are binary.
std::string contentTypeFor(std::string_view path);

}  // namespace kovra::native::assets
