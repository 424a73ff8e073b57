/*
 * Matches by recursion: a star tries each length it could take, shortest first, and passes what is
 * left to a new call.
 */
#include "native/config/glob.h"

namespace kovra::native::config {

bool globMatches(std::string_view pattern, std::string_view text) {
  if (pattern.empty())
    return text.empty();
  // Must come before the single-star case, which would otherwise take these patterns.
  if (pattern.starts_with("**")) {
    const std::string_view rest = pattern.substr(2);
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (globMatches(rest, text.substr(skip)))
        return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    const std::string_view rest = pattern.substr(1);
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (globMatches(rest, text.substr(skip)))
        return true;
      if (skip < text.size() && text[skip] == '/')
        return false;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         globMatches(pattern.substr(1), text.substr(1));
}

}  // namespace kovra::native::config
