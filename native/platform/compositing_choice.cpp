/*
 * Looks through a device folder for an entry whose name starts with renderD; a missing or
 * unreadable folder counts as having none.
 */
#include "native/platform/compositing_choice.h"

#include <system_error>

namespace kovra::native::platform {

bool hasGpuRenderNode(const std::filesystem::path& driDirectory) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(driDirectory, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0)
      return true;
  }
  return false;
}

}  // namespace kovra::native::platform
