/*
 * Hashes and checks passwords with libsodium; the stored text carries its own salt and cost
 * settings, so checking needs nothing else.
 */
#include "local-backend/auth/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace kovra::localbackend {

std::string hashPassword(std::string_view password) {
  // Repeated calls are harmless: sodium_init returns 1 once the library is set up, and only a
  // negative result means failure.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium could not be initialised");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return hash;
}

bool passwordMatches(std::string_view hash, std::string_view password) {
  if (sodium_init() < 0)
    return false;
  // The stored text must be NUL-terminated for libsodium.
  const std::string stored(hash);
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kovra::localbackend
