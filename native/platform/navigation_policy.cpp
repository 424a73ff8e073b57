/*
 * Compares addresses by exact text and prefix, without parsing them, so letter case counts and
 * whatever matches no rule is refused.
 */
#include "native/platform/navigation_policy.h"

#include <string>

#include "native/platform/window_shell.h"

namespace kovra::native::platform {

bool isAppOriginPage(std::string_view uri) {
  const std::string pagePrefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(pagePrefix);
}

bool navigationStaysOnAppOrigin(std::string_view uri) {
  if (uri == kAppOrigin || isAppOriginPage(uri))
    return true;
  if (uri == "about:blank" || uri == "about:srcdoc")
    return true;
  constexpr std::string_view kBlob = "blob:";
  return uri.starts_with(kBlob) && isAppOriginPage(uri.substr(kBlob.size()));
}

}  // namespace kovra::native::platform
