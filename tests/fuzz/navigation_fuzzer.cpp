// Addresses a page may try to navigate to: only the application's own origin
// stays in the window.

#include <cstdint>
#include <string_view>

#include "native/platform/navigation_policy.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  if (kovra::native::platform::isAppOriginPage(uri))
    kovra::fuzz::check(kovra::native::platform::navigationStaysOnAppOrigin(uri),
                       "an application page that navigation would leave");
  return 0;
}
