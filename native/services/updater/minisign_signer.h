#pragma once

// Making minisign keys and signatures: for the command that signs a build
// archive, and for tests that need archives signed by a key of their own.

#include <optional>
#include <string>
#include <string_view>

#include "native/services/updater/minisign.h"

namespace kovra::native::updater {

struct MinisignSecretKey {
  KeyId keyId{};
  std::array<std::uint8_t, 64> key{};
};

struct MinisignKeyPair {
  MinisignSecretKey secret;
  MinisignPublicKey publicKey;
};

MinisignKeyPair generateKeyPair();

// The public-key file's text, and the build setting made of it.
std::string publicKeyFile(const MinisignPublicKey& key);
std::string publicKeySetting(const MinisignPublicKey& key);

// How hard scrypt works to seal a key: minisign's own strength, or a light
// one for throwaway keys.
enum class SealStrength { Sensitive, Interactive };

// A secret-key file; with a password its key is sealed with scrypt as
// minisign does, without one it is stored in the clear.
std::string secretKeyFile(const MinisignSecretKey& key, const std::optional<std::string>& password,
                          SealStrength strength = SealStrength::Sensitive);
MinisignSecretKey parseSecretKeyFile(std::string_view text,
                                     const std::optional<std::string>& password);

enum class SignatureKind { Prehashed, Legacy };

// A signature file's text for `file`'s bytes.
std::string signBytes(const MinisignSecretKey& key, std::string_view file,
                      std::string_view trustedComment,
                      SignatureKind kind = SignatureKind::Prehashed);
std::string signPrehash(const MinisignSecretKey& key, const Prehash& filePrehash,
                        std::string_view trustedComment);

}  // namespace kovra::native::updater
