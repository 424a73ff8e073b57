/*
 * Works out which backend address and key this process uses. The environment is read into
 * overrides, and a pure resolving step applies them to the built-in values when the build is a
 * development one. Keeping that step free of the environment lets both kinds of build be checked
 * from one binary.
 */
#include "backend/settings/backend_settings.h"

#include <cstdlib>

#include "backend_build_settings.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

std::optional<std::string> fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void replaceWhenGiven(std::string& setting, const std::optional<std::string>& override) {
  // A variable that is set but empty counts as not given, so it cannot blank out a built value.
  if (override && !override->empty())
    setting = *override;
}

}  // namespace

bool developmentBuild() {
  return built::kDevelopmentBuild;
}

BackendSettings resolveBackendSettings(BackendSettings built,
                                       const BackendSettingsOverrides& overrides,
                                       bool developmentBuild) {
  BackendSettings settings = std::move(built);
  if (developmentBuild) {
    replaceWhenGiven(settings.url, overrides.url);
    replaceWhenGiven(settings.anonKey, overrides.anonKey);
  }
  // Request paths are appended with their own leading slash, so one left here would double it. The
  // empty check comes first because back() needs at least one character.
  while (!settings.url.empty() && settings.url.back() == '/')
    settings.url.pop_back();
  return settings;
}

BackendSettings backendSettings() {
  const BackendSettingsOverrides overrides{fromEnvironment(kBackendUrlVariable),
                                           fromEnvironment(kBackendAnonKeyVariable)};
  if (!developmentBuild()) {
    for (const char* variable : {kBackendUrlVariable, kBackendAnonKeyVariable}) {
      // This asks whether the variable is set at all, so an empty one is reported too.
      if (std::getenv(variable))
        log::warn(std::string("[settings] ") + variable +
                  " is ignored: this build talks only to the backend it was built for");
    }
  }
  return resolveBackendSettings(
      BackendSettings{std::string(built::kBackendUrl), std::string(built::kBackendAnonKey)},
      overrides, developmentBuild());
}

}  // namespace kovra::backend
