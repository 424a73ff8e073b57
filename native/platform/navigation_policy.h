#pragma once

// Every window stays on the application origin: a navigation of a page, or of
// any frame in it, to an address of another origin is refused. What a page
// makes for itself stays allowed: empty frames, frames with inline content
// (the print frame) and the blob: addresses of its own downloads.

#include <string_view>

namespace kovra::native::platform {

bool navigationStaysOnAppOrigin(std::string_view uri);

// Whether `uri` is a page of the app origin ("kovra://app/...").
bool isAppOriginPage(std::string_view uri);

}  // namespace kovra::native::platform
