#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovra::localbackend {

struct AuthSettings {
  std::string jwtSecret;
  std::string publicUrl;  // e.g. http://127.0.0.1:54321
  std::int64_t accessTokenSeconds = 3600;
  // Redirect addresses an OAuth flow may return to: exact addresses, or
  // prefixes when they end in "*".
  std::vector<std::string> redirectAllowList;
};

}  // namespace kovra::localbackend
