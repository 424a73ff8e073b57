/*
 * Writes the comment that is signed with a build, and checks such a comment against the version
 * and platform a build is offered as. Both directions share one format, so the keys that
 * releaseComment writes are the ones checkReleaseComment looks up through valuesOf. The check
 * first demands one value for each of the two keys, then compares versions by meaning and
 * platforms byte for byte.
 */
#include "native/services/updater/release_comment.h"

#include <optional>
#include <vector>

#include "native/services/updater/semantic_version.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

// Every value of `key` among the comment's fields.
std::vector<std::string_view> valuesOf(std::string_view comment, std::string_view key) {
  // These views point into the caller's comment and are valid only as long as its text is.
  std::vector<std::string_view> values;
  while (!comment.empty()) {
    const auto end = comment.find('\t');
    const auto field = comment.substr(0, end);
    // The size test comes first so that field[key.size()] is in range. It also drops empty values:
    // "version:" has 8 characters, and 8 > 7 + 1 is false.
    if (field.size() > key.size() + 1 && field.starts_with(key) && field[key.size()] == ':')
      values.push_back(field.substr(key.size() + 1));
    if (end == std::string_view::npos)
      break;
    comment.remove_prefix(end + 1);
  }
  return values;
}

}  // namespace

std::string releaseComment(std::string_view version, std::string_view platform,
                           std::int64_t timestamp, std::string_view fileName) {
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(fileName) +
         "\tversion:" + std::string(version) + "\tplatform:" + std::string(platform);
}

void checkReleaseComment(std::string_view comment, std::string_view version,
                         std::string_view platform) {
  const auto versions = valuesOf(comment, "version");
  const auto platforms = valuesOf(comment, "platform");
  if (versions.size() != 1 || platforms.size() != 1)
    throw UpdateError("the update's signature does not name its version and platform");
  const auto signedVersion = SemanticVersion::parse(versions.front());
  const auto offeredVersion = SemanticVersion::parse(version);
  // Parsed versions are compared, not text, so v1.2.0 matches 1.2.0. Text that does not parse on
  // either side is refused as well.
  if (!signedVersion || !offeredVersion || compareVersions(*signedVersion, *offeredVersion) != 0)
    throw UpdateError("the update was signed as version " + std::string(versions.front()) +
                      ", not the " + std::string(version) + " it was offered as");
  if (platforms.front() != platform)
    throw UpdateError("the update was signed for " + std::string(platforms.front()) + ", not " +
                      std::string(platform));
}

}  // namespace kovra::native::updater
