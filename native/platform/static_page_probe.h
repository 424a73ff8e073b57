#pragma once

// A bare WebKitGTK window that loads one static page and nothing else: the
// baseline the start-up benchmark compares the application against.

#include <functional>
#include <string>

namespace kovra::native::platform {

// Shows `html` in a plain window and runs the loop until the page posts any
// message to the handler "probe" (the page does so once it has painted).
// `afterPaint` then runs with the window still shown. Returns false when there
// is no display.
bool runStaticPageProbe(const std::string& html, const std::function<void()>& afterPaint = {});

}  // namespace kovra::native::platform
