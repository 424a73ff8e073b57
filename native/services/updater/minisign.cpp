/*
 * Parses minisign keys and signatures and checks them with libsodium. Text is split into lines,
 * the Base64 lines are decoded strictly, and fixed byte ranges are copied into the key and
 * signature structs. The archive is reduced to a 64-byte digest, either from memory or streamed
 * from disk, and verifySignature takes that digest with the parsed key and signature. Bad input of
 * any kind handled here ends in a SignatureError.
 */
#include "native/services/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace kovra::native::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

void requireSodium() {
  // sodium_init may be called repeatedly: it returns 0 the first time and 1 once initialised, so
  // only a negative result is a failure.
  if (sodium_init() < 0)
    throw SignatureError("the cryptography library could not start");
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    found.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return found;
}

// Copies N bytes without looking at the length of `bytes`, so callers must check the size first.
template <std::size_t N>
void copyInto(std::array<std::uint8_t, N>& target, std::string_view bytes) {
  std::memcpy(target.data(), bytes.data(), N);
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  requireSodium();
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The computed length includes the terminating zero, which is cut off here. One input byte
  // reserves 5 characters and keeps 4.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string base64Decode(std::string_view text) {
  requireSodium();
  // Decoded bytes never outnumber their Base64 characters, so the text's size is room enough.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium stops at the first character it cannot use and still
  // reports success, so the pointer must be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    throw SignatureError("invalid Base64 text");
  bytes.resize(length);
  // libsodium's decoder reads some bytes outside the alphabet as letters of it.
  if (base64Encode(bytes) != text)
    throw SignatureError("invalid Base64 text");
  return bytes;
}

MinisignPublicKey parsePublicKeyLine(std::string_view line) {
  const std::string bytes = base64Decode(line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  if (bytes.size() != 42 || bytes.compare(0, 2, "Ed") != 0)
    throw SignatureError("the public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  copyInto(key.keyId, std::string_view(bytes).substr(2, 8));
  copyInto(key.key, std::string_view(bytes).substr(10, 32));
  return key;
}

MinisignPublicKey parsePublicKeySetting(std::string_view base64File) {
  const std::string file = base64Decode(base64File);
  const auto found = lines(file);
  if (found.size() < 2 || !found[0].starts_with(kUntrusted))
    throw SignatureError("the public key is not a minisign public-key file");
  return parsePublicKeyLine(found[1]);
}

MinisignSignature parseSignature(std::string_view text) {
  // `text` and the lines cut from it may point into this string, so it has to live until the
  // function returns.
  std::string decoded;
  if (!text.starts_with(kUntrusted)) {
    decoded = base64Decode(text);
    text = decoded;
  }
  const auto found = lines(text);
  if (found.size() < 4 || !found[0].starts_with(kUntrusted) || !found[2].starts_with(kTrusted))
    throw SignatureError("the signature is incomplete");
  // Blank lines after the fourth are tolerated; other content there is refused.
  for (std::size_t extra = 4; extra < found.size(); ++extra) {
    if (!found[extra].empty())
      throw SignatureError("the signature has unexpected lines");
  }

  const std::string main = base64Decode(found[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (main.size() != 74)
    throw SignatureError("the signature has the wrong length");
  const std::string global = base64Decode(found[3]);
  if (global.size() != 64)
    throw SignatureError("the trusted comment's signature has the wrong length");

  MinisignSignature signature;
  signature.algorithm = main.substr(0, 2);
  copyInto(signature.keyId, std::string_view(main).substr(2, 8));
  copyInto(signature.signature, std::string_view(main).substr(10, 64));
  signature.trustedComment = std::string(found[2].substr(kTrusted.size()));
  copyInto(signature.globalSignature, global);
  return signature;
}

Prehash prehash(std::string_view bytes) {
  requireSodium();
  Prehash digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                     0);
  return digest;
}

Prehash prehashFile(const std::filesystem::path& file) {
  requireSodium();
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw SignatureError("the downloaded archive cannot be read");
  crypto_generichash_state state;
  // The output length is a parameter of BLAKE2b itself, so 64 must match the digest size used by
  // prehash or the two would disagree.
  crypto_generichash_init(&state, nullptr, 0, 64);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count. They are hashed before the loop tests the stream again.
    const auto got = in.gcount();
    if (got > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
  }
  // Reaching the end of the file also sets failbit, so only bad() tells a real read error apart.
  if (in.bad())
    throw SignatureError("the downloaded archive cannot be read");
  Prehash digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

void verifySignature(const MinisignPublicKey& key, const MinisignSignature& signature,
                     const Prehash& filePrehash) {
  requireSodium();
  if (signature.algorithm == "Ed")
    throw SignatureError("legacy signatures over the whole file are not accepted");
  if (signature.algorithm != "ED")
    throw SignatureError("unknown signature algorithm");
  // The key id is not covered by either signature. This comparison gives a clearer message, and
  // the checks below decide.
  if (signature.keyId != key.keyId)
    throw SignatureError("the archive is signed by a different key");
  if (crypto_sign_verify_detached(signature.signature.data(), filePrehash.data(),
                                  filePrehash.size(), key.key.data()) != 0)
    throw SignatureError("the archive's signature does not verify");

  // The second signature covers the 64 bytes of the first followed by the comment, so a comment
  // cannot be moved from one signature to another.
  std::string signedComment(reinterpret_cast<const char*>(signature.signature.data()),
                            signature.signature.size());
  signedComment += signature.trustedComment;
  if (crypto_sign_verify_detached(signature.globalSignature.data(),
                                  reinterpret_cast<const unsigned char*>(signedComment.data()),
                                  signedComment.size(), key.key.data()) != 0)
    throw SignatureError("the trusted comment's signature does not verify");
}

}  // namespace kovra::native::updater
