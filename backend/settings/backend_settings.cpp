#include "backend/settings/backend_settings.h"

#include <cstdlib>

#include "backend_build_settings.h"

namespace kovra::backend {
namespace {

std::string fromEnvironment(const char* name, const char* built) {
  const char* value = std::getenv(name);
  return value && *value ? value : built;
}

}  // namespace

BackendSettings backendSettings() {
  BackendSettings settings{fromEnvironment("KOVRA_BACKEND_URL", KOVRA_BUILD_BACKEND_URL),
                           fromEnvironment("KOVRA_BACKEND_ANON_KEY", KOVRA_BUILD_BACKEND_ANON_KEY)};
  while (!settings.url.empty() && settings.url.back() == '/')
    settings.url.pop_back();
  return settings;
}

}  // namespace kovra::backend
