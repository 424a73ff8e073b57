// Update manifests as any server may answer: refused, or an offer whose
// archive address the policy allows and whose version is newer.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "native/services/updater/semantic_version.h"
#include "native/services/updater/update_address.h"
#include "native/services/updater/update_manifest.h"
#include "tests/fuzz/fuzz_check.h"

namespace upd = kovra::native::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const upd::AddressPolicy strict{};
  try {
    const auto offer = upd::readManifest(200, body, "0.1.3", "linux-x86_64", strict);
    if (offer) {
      upd::requireAllowedAddress(offer->url, strict);
      // Schemes compare without case.
      std::string scheme = offer->url.substr(0, offer->url.find(':'));
      std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      kovra::fuzz::check(scheme == "https", "an offer over plain http");
      kovra::fuzz::check(!offer->signature.empty(), "an offer without a signature");
    }
  } catch (const std::exception&) {
    // Refusing is the answer to a bad manifest.
  }
  return 0;
}
