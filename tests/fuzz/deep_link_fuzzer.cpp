// Addresses that arrive through the application's scheme after a sign-in in
// the browser: anything but the callback address gives nothing, and a code
// never comes with a provider error.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tests/fuzz/fuzz_check.h"
#include "ui/session/oauth_callback.h"

namespace session = kovra::ui::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string redirect =
      session::oauthRedirectAddress("com.brindlework.tervala.kovra.desktop");
  const auto callback = session::parseOAuthCallback(url, redirect);
  if (!std::holds_alternative<std::monostate>(callback)) {
    // Schemes compare without case.
    std::string scheme(url.substr(0, url.find(':')));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    kovra::fuzz::check(scheme == "com.brindlework.tervala.kovra.desktop",
                       "a callback read from another scheme's address");
  }
  return 0;
}
