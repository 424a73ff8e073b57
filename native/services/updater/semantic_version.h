#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra::native::updater {

// MAJOR.MINOR.PATCH with an optional pre-release ("-rc.1") and build ("+abc");
// a leading "v" is tolerated. Build metadata does not take part in ordering.
struct SemanticVersion {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long patch = 0;
  std::vector<std::string> preRelease;

  static std::optional<SemanticVersion> parse(std::string_view text);
};

// <0, 0, >0 as `a` is older than, the same as, or newer than `b`.
int compareVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace kovra::native::updater
