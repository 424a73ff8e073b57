#pragma once

// Password storage for auth users: Argon2id through libsodium's string format.

#include <string>
#include <string_view>

namespace kovra::localbackend {

// Slow by design (tens of milliseconds and 64 MiB of memory).
std::string hashPassword(std::string_view password);

[[nodiscard]] bool passwordMatches(std::string_view hash, std::string_view password);

}  // namespace kovra::localbackend
