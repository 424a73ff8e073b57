/*
 * Trims and counts directly over the caller's bytes, without allocating.
 */
#include "base/text/plain_text.h"

namespace kovra::text {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

}  // namespace

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  // Blank text ends here, which keeps npos out of the length below.
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(kWhiteSpace);
  // The result points into the caller's buffer; " ab " gives first 1, last 2 and length 2.
  return text.substr(first, last - first + 1);
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
      ++count;
  }
  return count;
}

}  // namespace kovra::text
