#pragma once

#include <string>

namespace kovra::backend {

// Where the hosted backend is and the public key that identifies the project.
// Build settings; a development run may override them with the environment
// variables KOVRA_BACKEND_URL and KOVRA_BACKEND_ANON_KEY (the local backend
// makes its key when it starts).
struct BackendSettings {
  std::string url;      // origin without a trailing slash
  std::string anonKey;  // a public key, not a secret
};

BackendSettings backendSettings();

}  // namespace kovra::backend
