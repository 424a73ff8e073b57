/*
 * Wraps libsodium to make random tokens, convert bytes to hex or base64url text, hash them and
 * compare secrets. Random, base64 and hash calls pass through ensureSodium first, so callers need
 * no start-up step. Raw bytes travel in std::string and may contain zeros, so the size marks their
 * end, not a terminator.
 */
#include "local-backend/common/random_token.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace kovra::localbackend {
namespace {

void ensureSodium() {
  // sodium_init returns 1 when the library is already set up, so repeated calls are harmless and
  // only a negative result is a failure.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium could not be initialised");
}

std::string randomBytes(std::size_t byteCount) {
  ensureSodium();
  std::string bytes(byteCount, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string toHex(std::string_view bytes) {
  // sodium_bin2hex also writes a terminating zero: 3 bytes need 7 characters here, and pop_back
  // leaves the 6 hex digits.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  hex.pop_back();
  return hex;
}

}  // namespace

std::string randomHex(std::size_t byteCount) {
  return toHex(randomBytes(byteCount));
}

std::string randomBase64Url(std::size_t byteCount) {
  return base64UrlEncode(randomBytes(byteCount));
}

std::string base64UrlEncode(std::string_view bytes) {
  ensureSodium();
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length counts a terminating zero: 4 bytes give 7, and the resize below leaves 6
  // characters.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  text.resize(text.size() - 1);
  return text;
}

bool base64UrlDecode(std::string_view text, std::string& bytes) {
  ensureSodium();
  // Four characters carry three bytes, and the extra 3 covers the division rounding down.
  std::vector<unsigned char> buffer(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length,
                        &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return false;
  }
  // Given an end pointer, libsodium stops at the first foreign character without failing, so this
  // check rejects trailing text. On either failure `bytes` keeps its old value.
  if (end != text.data() + text.size())
    return false;
  bytes.assign(reinterpret_cast<const char*>(buffer.data()), length);
  return true;
}

std::string sha256(std::string_view bytes) {
  ensureSodium();
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::string sha256Hex(std::string_view bytes) {
  return toHex(sha256(bytes));
}

bool secretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  if (a.empty())
    return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kovra::localbackend
