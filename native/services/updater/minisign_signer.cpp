/*
 * Creates minisign key pairs, writes and reads their files, and signs data. Public and secret keys
 * become short binary records, Base64-encoded under an untrusted comment line, in the layout the
 * parsers expect. A secret key travels with a checksum, and both can be masked with a
 * password-derived stream; reading undoes the mask and then compares the checksum. Both signing
 * functions end in signatureFile, which signs the message and then the trusted comment.
 */
#include "native/services/updater/minisign_signer.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace kovra::native::updater {
namespace {

// Key id, key and checksum: 104 bytes.
constexpr std::size_t kSealedLength = 8 + 64 + 32;
// The header before the sealed part takes 54 bytes, which makes 158 in all: algorithm, sealing
// method, checksum method, salt and two 8-byte limits.
constexpr std::size_t kSecretFileLength = 2 + 2 + 2 + 32 + 8 + 8 + kSealedLength;

std::string bytesOf(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Prints the id as a little-endian number, last byte first: bytes 01 02 03 04 05 06 07 08 become
// "0807060504030201".
std::string keyIdHex(const KeyId& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    hex += kDigits[*it >> 4];
    hex += kDigits[*it & 0xf];
  }
  return hex;
}

// Lowest byte first, so 0x0102 is written as 02 01 and six zero bytes, whatever the machine's own
// byte order.
void putLittleEndian(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t readLittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  // Starts from the highest byte. The cast to an unsigned byte keeps values of 0x80 and above from
  // being sign-extended over the bits already gathered.
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return value;
}

// Covers the algorithm, key id and key. secretKeyFile stores it beside the key and
// parseSecretKeyFile computes it again, which is how a wrong password is noticed.
std::string checksum(const MinisignSecretKey& key) {
  std::string input =
      "Ed" + bytesOf(key.keyId.data(), key.keyId.size()) + bytesOf(key.key.data(), key.key.size());
  std::array<std::uint8_t, 32> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(input.data()), input.size(), nullptr,
                     0);
  return bytesOf(digest.data(), digest.size());
}

// scrypt's output XORed over the sealed part both seals and opens it.
void applySeal(std::string& sealed, const std::string& password, std::string_view salt,
               std::uint64_t opsLimit, std::uint64_t memLimit) {
  // The stream is as long as the sealed part, and the same password, salt and limits give the same
  // stream again. The salt must hold 32 bytes, as scrypt is handed only its pointer.
  std::vector<unsigned char> stream(sealed.size());
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(),
                                         password.size(),
                                         reinterpret_cast<const unsigned char*>(salt.data()),
                                         opsLimit, static_cast<std::size_t>(memLimit)) != 0)
    throw SignatureError("the secret key could not be unsealed (out of memory)");
  for (std::size_t i = 0; i < sealed.size(); ++i)
    sealed[i] = static_cast<char>(static_cast<unsigned char>(sealed[i]) ^ stream[i]);
  sodium_memzero(stream.data(), stream.size());
}

// The message is signed first, because the second signature covers the first one's bytes plus the
// trusted comment. verifySignature rebuilds the same sequence.
std::string signatureFile(const MinisignSecretKey& key, std::string_view algorithm,
                          const unsigned char* message, std::size_t length,
                          std::string_view trustedComment) {
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message, length, key.key.data());
  std::string signedComment = bytesOf(signature.data(), signature.size());
  signedComment += trustedComment;
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(signedComment.data()),
                       signedComment.size(), key.key.data());
  // 2 + 8 + 64 bytes make the 74 that parseSignature requires.
  const std::string main = std::string(algorithm) + bytesOf(key.keyId.data(), key.keyId.size()) +
                           bytesOf(signature.data(), signature.size());
  return "untrusted comment: signature from tervala kovra secret key\n" + base64Encode(main) +
         "\ntrusted comment: " + std::string(trustedComment) + "\n" +
         base64Encode(bytesOf(global.data(), global.size())) + "\n";
}

}  // namespace

MinisignKeyPair generateKeyPair() {
  if (sodium_init() < 0)
    throw SignatureError("the cryptography library could not start");
  MinisignKeyPair pair;
  crypto_sign_keypair(pair.publicKey.key.data(), pair.secret.key.data());
  // The key id is random and not derived from the key, so both halves of the pair must carry the
  // same copy for verifySignature to match them.
  randombytes_buf(pair.secret.keyId.data(), pair.secret.keyId.size());
  pair.publicKey.keyId = pair.secret.keyId;
  return pair;
}

std::string publicKeyFile(const MinisignPublicKey& key) {
  const std::string line = base64Encode("Ed" + bytesOf(key.keyId.data(), key.keyId.size()) +
                                        bytesOf(key.key.data(), key.key.size()));
  return "untrusted comment: minisign public key " + keyIdHex(key.keyId) + "\n" + line + "\n";
}

// The whole file is encoded again, comment line included. Its 113 characters (55 of comment, 56 of
// key line, 2 newlines) become 152.
std::string publicKeySetting(const MinisignPublicKey& key) {
  return base64Encode(publicKeyFile(key));
}

std::string secretKeyFile(const MinisignSecretKey& key, const std::optional<std::string>& password,
                          SealStrength strength) {
  // The checksum is taken from the plain key and placed under the seal with it.
  std::string sealed = bytesOf(key.keyId.data(), key.keyId.size()) +
                       bytesOf(key.key.data(), key.key.size()) + checksum(key);
  std::string salt(32, '\0');
  randombytes_buf(salt.data(), salt.size());
  const bool sensitive = strength == SealStrength::Sensitive;
  // The limits are stored in the file, so a reader needs the password but not the strength that
  // was chosen. Without a password both are zero.
  const std::uint64_t opsLimit = !password ? 0
                                 : sensitive
                                     ? crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE
                                     : crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE;
  const std::uint64_t memLimit = !password ? 0
                                 : sensitive
                                     ? crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE
                                     : crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE;
  if (password)
    applySeal(sealed, *password, salt, opsLimit, memLimit);
  // Offsets in the record: algorithm at 0, sealing method at 2, checksum method at 4, salt at 6,
  // operations limit at 38, memory limit at 46, sealed part at 54. parseSecretKeyFile reads by
  // these numbers.
  std::string file = "Ed";
  // Two zero bytes mark a key stored without a seal.
  file += password ? std::string("Sc") : std::string(2, '\0');
  file += "B2" + salt;
  putLittleEndian(file, opsLimit);
  putLittleEndian(file, memLimit);
  file += sealed;
  sodium_memzero(sealed.data(), sealed.size());
  return "untrusted comment: tervala kovra update signing key\n" + base64Encode(file) + "\n";
}

MinisignSecretKey parseSecretKeyFile(std::string_view text,
                                     const std::optional<std::string>& password) {
  const auto lineEnd = text.find('\n');
  if (lineEnd == std::string_view::npos || !text.starts_with("untrusted comment: "))
    throw SignatureError("not a minisign secret-key file");
  std::string_view line = text.substr(lineEnd + 1);
  // Only the second line counts; it ends at a line break or at the end of the text.
  line = line.substr(0, line.find_first_of("\r\n"));
  std::string file = base64Decode(line);
  // The exact length is settled first, which keeps the fixed offsets below within the record.
  if (file.size() != kSecretFileLength || file.compare(0, 2, "Ed") != 0 ||
      file.compare(4, 2, "B2") != 0)
    throw SignatureError("not an Ed25519 minisign secret key");
  const std::string kdf = file.substr(2, 2);
  std::string sealed = file.substr(kSecretFileLength - kSealedLength);
  if (kdf == "Sc") {
    if (!password)
      throw SignatureError("the secret key is sealed with a password");
    applySeal(sealed, *password, std::string_view(file).substr(6, 32),
              readLittleEndian(std::string_view(file).substr(38, 8)),
              readLittleEndian(std::string_view(file).substr(46, 8)));
  } else if (kdf != std::string(2, '\0')) {
    throw SignatureError("unknown key sealing");
  }
  MinisignSecretKey key;
  std::memcpy(key.keyId.data(), sealed.data(), 8);
  std::memcpy(key.key.data(), sealed.data() + 8, 64);
  // The checksum sits at 72, after 8 bytes of id and 64 of key. A wrong password unmasks to
  // different bytes, so it does not match. The result is kept so that the buffers are wiped before
  // a throw as well.
  const bool intact = sealed.compare(72, 32, checksum(key)) == 0;
  sodium_memzero(sealed.data(), sealed.size());
  sodium_memzero(file.data(), file.size());
  if (!intact)
    throw SignatureError("wrong password or damaged secret key");
  return key;
}

std::string signPrehash(const MinisignSecretKey& key, const Prehash& filePrehash,
                        std::string_view trustedComment) {
  return signatureFile(key, "ED", filePrehash.data(), filePrehash.size(), trustedComment);
}

std::string signBytes(const MinisignSecretKey& key, std::string_view file,
                      std::string_view trustedComment, SignatureKind kind) {
  // The prehashed kind signs the 64-byte digest under "ED"; the legacy kind signs the raw bytes
  // under "Ed", which verifySignature refuses.
  if (kind == SignatureKind::Prehashed)
    return signPrehash(key, prehash(file), trustedComment);
  return signatureFile(key, "Ed", reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       trustedComment);
}

}  // namespace kovra::native::updater
