#pragma once

// Minisign signatures as the updater accepts them: Ed25519 over the BLAKE2b-512
// prehash of the file ("ED"), with a trusted comment signed along. Legacy
// signatures over the raw file ("Ed") are refused, as is anything malformed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovra::native::updater {

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using KeyId = std::array<std::uint8_t, 8>;
using Prehash = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  std::string algorithm;  // "ED" prehashed, "Ed" legacy
  KeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};
};

// The key line of a minisign public-key file ("RW...").
MinisignPublicKey parsePublicKeyLine(std::string_view line);
// The build setting: the Base64 text of a whole public-key file.
MinisignPublicKey parsePublicKeySetting(std::string_view base64File);
// A signature file's text, or that text in Base64 as update manifests carry it.
MinisignSignature parseSignature(std::string_view text);

Prehash prehash(std::string_view bytes);
Prehash prehashFile(const std::filesystem::path& file);

// Throws SignatureError unless `signature` is a prehashed signature by `key`
// over the file whose prehash is given, with an intact trusted comment.
void verifySignature(const MinisignPublicKey& key, const MinisignSignature& signature,
                     const Prehash& filePrehash);

std::string base64Encode(std::string_view bytes);
// Throws SignatureError on anything but canonical padded Base64.
std::string base64Decode(std::string_view text);

}  // namespace kovra::native::updater
