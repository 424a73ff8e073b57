#pragma once

// The trusted comment signed along with a build archive names the build's
// version and platform. The feed's manifest is not signed, so without them an
// old, genuinely signed build could be offered as a new one and pin every
// installation to it.
//
// Tab-separated "key:value" fields, as minisign writes its own:
//   timestamp:1790000000<TAB>file:tervala-kovra-1.2.0.tar.gz<TAB>version:1.2.0<TAB>platform:linux-x86_64

#include <cstdint>
#include <string>
#include <string_view>

namespace kovra::native::updater {

std::string releaseComment(std::string_view version, std::string_view platform,
                           std::int64_t timestamp, std::string_view fileName);

// Throws UpdateError unless `comment` names `version` (as a semantic version,
// once) and `platform` (once).
void checkReleaseComment(std::string_view comment, std::string_view version,
                         std::string_view platform);

}  // namespace kovra::native::updater
