/*
 * Lowers A to Z byte by byte, independent of the locale, and searches the lowered copy; a pattern
 * holding an ASCII capital therefore never matches.
 */
#include "backend/errors/text_matching.h"

#include <algorithm>

namespace kovra::backend {

std::string asciiLowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerCasePattern) {
  return asciiLowerCase(text).find(lowerCasePattern) != std::string::npos;
}

}  // namespace kovra::backend
