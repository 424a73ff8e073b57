// Signature files and public keys as an update server or a build setting may
// carry them: parsed or refused, never read out of bounds; a parsed signature
// verifies only against the key and the file it was made for.

#include <cstdint>
#include <string_view>

#include "native/services/updater/minisign.h"
#include "tests/fuzz/fuzz_check.h"

namespace upd = kovra::native::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)upd::parsePublicKeyLine(text);
  } catch (const std::exception&) {
  }
  try {
    (void)upd::parsePublicKeySetting(text);
  } catch (const std::exception&) {
  }
  try {
    const std::string decoded = upd::base64Decode(text);
    kovra::fuzz::check(upd::base64Encode(decoded) == text, "Base64 that does not round-trip");
  } catch (const std::exception&) {
  }
  try {
    const auto signature = upd::parseSignature(text);
    // A key no signature in the corpus was made with.
    const upd::MinisignPublicKey stranger{};
    bool verified = true;
    try {
      upd::verifySignature(stranger, signature, upd::prehash("archive"));
    } catch (const std::exception&) {
      verified = false;
    }
    kovra::fuzz::check(!verified, "a signature verified against a key that never signed");
  } catch (const std::exception&) {
  }
  return 0;
}
