#pragma once

// Random secrets and tokens, and the encodings they travel in.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra::localbackend {

// `byteCount` random bytes from the system's secure source, as lower-case hex.
std::string randomHex(std::size_t byteCount);

// `byteCount` random bytes as unpadded base64url text.
std::string randomBase64Url(std::size_t byteCount);

std::string base64UrlEncode(std::string_view bytes);
// False when `text` is not unpadded base64url.
bool base64UrlDecode(std::string_view text, std::string& bytes);

// Lower-case hex of the SHA-256 digest of `bytes`.
std::string sha256Hex(std::string_view bytes);
// The raw SHA-256 digest of `bytes`.
std::string sha256(std::string_view bytes);

// Compares two secrets in time that does not depend on where they differ.
bool secretsEqual(std::string_view a, std::string_view b);

}  // namespace kovra::localbackend
