/*
 * Checks the signing and verifying halves against each other, with keys generated afresh in the
 * tests that need them. Signatures are made by the signer, altered in one way or another, and
 * passed through parsing and verification. Other tests cover the key files, strict Base64
 * decoding, and the agreement of the streamed and in-memory digests.
 */
#include "native/services/updater/minisign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "native/services/updater/minisign_signer.h"

namespace kovra::native::updater {
namespace {

const std::string kArchive = "the bytes of a build archive\n";
const std::string kComment = "timestamp:1765843200\tfile:tervala-kovra-0.2.0.tar.gz";

// Replaces the trusted comment line of a signature file.
std::string withTrustedComment(const std::string& signature, const std::string& comment) {
  // The search starts after the first line because "untrusted comment: " contains the same words.
  // 17 is the length of the prefix, so `start` lands on the comment itself.
  const auto start = signature.find("trusted comment: ", signature.find('\n')) + 17;
  const auto end = signature.find('\n', start);
  return signature.substr(0, start) + comment + signature.substr(end);
}

// A refusal while parsing and one while verifying both count as false. Exceptions of other types
// are not caught and would fail the test.
bool verifies(const MinisignPublicKey& key, const std::string& signature,
              const std::string& archive) {
  try {
    verifySignature(key, parseSignature(signature), prehash(archive));
    return true;
  } catch (const SignatureError&) {
    return false;
  }
}

struct SignatureCase {
  const char* name;
  // A function rather than a finished text, so that each case can sign with either key pair once
  // the loop supplies them.
  std::function<std::string(const MinisignKeyPair& ours, const MinisignKeyPair& theirs)> signature;
  std::string archive;
  bool accepted;
};

TEST(Minisign, OnlyAPrehashedSignatureByOurKeyOverTheUntouchedArchiveAndCommentVerifies) {
  const MinisignKeyPair ours = generateKeyPair();
  const MinisignKeyPair theirs = generateKeyPair();
  const std::vector<SignatureCase> cases = {
      {"valid", [](auto& k, auto&) { return signBytes(k.secret, kArchive, kComment); }, kArchive,
       true},
      {"valid, carried in Base64 as manifests do",
       [](auto& k, auto&) { return base64Encode(signBytes(k.secret, kArchive, kComment)); },
       kArchive, true},
      {"wrong key", [](auto&, auto& t) { return signBytes(t.secret, kArchive, kComment); },
       kArchive, false},
      {"wrong key claiming our key id",
       [](auto& k, auto& t) {
         MinisignSecretKey impostor = t.secret;
         // With the id copied, the key id comparison passes and the signature check itself has to
         // refuse the archive.
         impostor.keyId = k.secret.keyId;
         return signBytes(impostor, kArchive, kComment);
       },
       kArchive, false},
      {"tampered archive", [](auto& k, auto&) { return signBytes(k.secret, kArchive, kComment); },
       kArchive + "!", false},
      {"tampered trusted comment",
       [](auto& k, auto&) {
         // The signature over the archive stays valid here; only the second one, which covers the
         // comment, can catch the change.
         return withTrustedComment(signBytes(k.secret, kArchive, kComment),
                                   "timestamp:1765843200\tfile:something-else.tar.gz");
       },
       kArchive, false},
      {"legacy, not prehashed",
       [](auto& k, auto&) {
         return signBytes(k.secret, kArchive, kComment, SignatureKind::Legacy);
       },
       kArchive, false},
      {"truncated",
       [](auto& k, auto&) {
         const std::string whole = signBytes(k.secret, kArchive, kComment);
         // The last line is 88 Base64 characters and a newline. Cutting 20 leaves 69 characters,
         // which is not a multiple of 4 and does not decode.
         return whole.substr(0, whole.size() - 20);
       },
       kArchive, false},
      {"only the first two lines",
       [](auto& k, auto&) {
         const std::string whole = signBytes(k.secret, kArchive, kComment);
         return whole.substr(0, whole.find("trusted comment:"));
       },
       kArchive, false},
      {"empty", [](auto&, auto&) { return std::string(); }, kArchive, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifies(ours.publicKey, c.signature(ours, theirs), c.archive), c.accepted) << c.name;
  }
}

TEST(Minisign, TheLegacyAlgorithmIsRefusedEvenWhenItsSignatureIsGenuine) {
  const MinisignKeyPair ours = generateKeyPair();
  const std::string legacy = signBytes(ours.secret, kArchive, kComment, SignatureKind::Legacy);
  try {
    verifySignature(ours.publicKey, parseSignature(legacy), prehash(kArchive));
    // FAIL is reached only if nothing was thrown. The message is compared below, so a refusal for
    // some other reason does not pass.
    FAIL() << "a legacy signature verified";
  } catch (const SignatureError& error) {
    EXPECT_STREQ(error.what(), "legacy signatures over the whole file are not accepted");
  }
}

TEST(Minisign, ThePublicKeySettingIsA152CharacterBase64KeyFileThatReadsBackToTheSameKey) {
  const MinisignKeyPair ours = generateKeyPair();
  const std::string setting = publicKeySetting(ours.publicKey);
  EXPECT_EQ(setting.size(), 152u);
  const MinisignPublicKey read = parsePublicKeySetting(setting);
  EXPECT_EQ(read.keyId, ours.publicKey.keyId);
  EXPECT_EQ(read.key, ours.publicKey.key);
  // This text is valid Base64 but decodes to a single line without the comment line, while the
  // next one already fails to decode.
  EXPECT_THROW(parsePublicKeySetting(base64Encode("RWQ only a key line\n")), SignatureError);
  EXPECT_THROW(parsePublicKeySetting("not base64 at all!"), SignatureError);
}

// Each refused text breaks one rule. "Cg" lacks its padding, and "Ch==" has a leftover bit set: it
// decodes to the same byte as "Cg==" but does not encode back to itself. The last two carry a
// newline and a space around valid text.
TEST(Minisign, OnlyCanonicalBase64Decodes) {
  EXPECT_EQ(base64Decode("Cg=="), "\n");
  // Found by fuzzing: libsodium read these two bytes as '/'.
  for (const char* text : {"Y\xb1\xa5m", "Cg", "Ch==", "Cg==\n", " Cg=="})
    EXPECT_THROW(base64Decode(text), SignatureError) << text;
}

TEST(Minisign, ASecretKeyFileOpensWithItsPasswordOnlyAndSignsAsTheKeyItHolds) {
  const MinisignKeyPair ours = generateKeyPair();
  const std::string clear = secretKeyFile(ours.secret, std::nullopt);
  // The light strength keeps scrypt quick, since this file is opened several times below.
  const std::string sealed =
      secretKeyFile(ours.secret, std::string("correct horse"), SealStrength::Interactive);
  EXPECT_EQ(parseSecretKeyFile(clear, std::nullopt).key, ours.secret.key);
  const MinisignSecretKey opened = parseSecretKeyFile(sealed, std::string("correct horse"));
  // Verifying against the original public key shows that the opened key is the same one, key id
  // included.
  EXPECT_TRUE(verifies(ours.publicKey, signBytes(opened, kArchive, kComment), kArchive));
  EXPECT_THROW(parseSecretKeyFile(sealed, std::string("wrong horse")), SignatureError);
  EXPECT_THROW(parseSecretKeyFile(sealed, std::nullopt), SignatureError);
}

TEST(Minisign, AFilesPrehashIsTheSameStreamedAsInMemory) {
  // 300000 bytes exceed the 65536-byte read buffer, so the file is hashed in four full pieces and
  // a last one of 37856.
  const std::string big(300000, 'k');
  const auto path = std::filesystem::temp_directory_path() / "kovra-prehash-test.bin";
  {
    // The inner block closes the stream, so all bytes are written out before prehashFile opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out << big;
  }
  EXPECT_EQ(prehashFile(path), prehash(big));
  EXPECT_NE(prehash(big), prehash(big + "x"));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kovra::native::updater
