// Auth server answers: a session or user object is read or refused, and a
// session read has its tokens.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "backend/auth/session.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded())
    return 0;
  try {
    (void)kovra::backend::AuthUser::fromJson(json);
    if (const auto session = kovra::backend::Session::fromJson(json, 1'700'000'000))
      kovra::fuzz::check(!session->accessToken.empty(), "a session without an access token");
  } catch (const std::exception&) {
  }
  return 0;
}
