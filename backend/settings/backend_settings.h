#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovra::backend {

// Where the hosted backend is and the public key that identifies the project.
// Both are build settings. Only a development build (the CMake option
// KOVRA_DEVELOPMENT_BUILD) lets the environment variables KOVRA_BACKEND_URL and
// KOVRA_BACKEND_ANON_KEY replace them, since the local backend makes its key
// when it starts; a release build cannot be pointed elsewhere at run time.
struct BackendSettings {
  std::string url;      // origin without a trailing slash
  std::string anonKey;  // a public key, not a secret
};

inline constexpr const char* kBackendUrlVariable = "KOVRA_BACKEND_URL";
inline constexpr const char* kBackendAnonKeyVariable = "KOVRA_BACKEND_ANON_KEY";

// What the environment holds for the run-time overrides; nullopt where unset.
struct BackendSettingsOverrides {
  std::optional<std::string> url;
  std::optional<std::string> anonKey;
};

// Whether this build takes run-time overrides of its settings (the backend's
// and the error-report address).
bool developmentBuild();

// The settings in force: the built ones, each replaced by a non-empty override
// when `developmentBuild` allows overrides at all. The url loses trailing slashes.
BackendSettings resolveBackendSettings(BackendSettings built,
                                       const BackendSettingsOverrides& overrides,
                                       bool developmentBuild);

// The settings for this process: the build's, resolved against the environment.
// Logs a "[settings]" line for each override a release build ignores.
BackendSettings backendSettings();

}  // namespace kovra::backend
