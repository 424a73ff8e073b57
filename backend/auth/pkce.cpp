/*
 * Draws a random verifier with libsodium and derives its challenge by hashing and encoding it;
 * makePkcePair initialises the library before either step.
 */
#include "backend/auth/pkce.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace kovra::backend {

std::string pkceChallenge(const std::string& verifier) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  // 32 digest bytes encode to 43 characters; the macro adds one for the terminating zero that the
  // return below relies on.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES,
                                             sodium_base64_VARIANT_URLSAFE_NO_PADDING)>
      encoded{};
  sodium_bin2base64(encoded.data(), encoded.size(), digest.data(), digest.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return encoded.data();
}

PkcePair makePkcePair() {
  // A repeated call returns 1, so only negative values are failures.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium could not be initialised");
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  std::string verifier;
  verifier.reserve(64);
  for (int i = 0; i < 64; ++i) {
    // randombytes_uniform picks among the 66 characters without modulo bias.
    verifier += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return {verifier, pkceChallenge(verifier)};
}

}  // namespace kovra::backend
