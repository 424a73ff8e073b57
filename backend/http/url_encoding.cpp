/*
 * Encodes and trims address text byte by byte, without checking that it is well formed.
 */
#include "backend/http/url_encoding.h"

namespace kovra::backend {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // The high four bits, then the low four: a space, 0x20, gives %20.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0f];
    }
  }
  return encoded;
}

std::string withoutQueryAndFragment(std::string_view address) {
  // With neither sign present, cut is npos and the whole address is kept.
  const auto cut = address.find_first_of("?#");
  return std::string(address.substr(0, cut));
}

}  // namespace kovra::backend
