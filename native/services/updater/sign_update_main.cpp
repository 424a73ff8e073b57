// kovra-sign-update: makes the update signing key, and signs build archives
// with it. The secret key lives outside the repository; its password comes
// from KOVRA_UPDATE_KEY_PASSWORD or, when that is unset, the key is unsealed.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "native/services/updater/minisign.h"
#include "native/services/updater/minisign_signer.h"
#include "native/services/updater/release_comment.h"
#include "native/services/updater/semantic_version.h"
#include "native/services/updater/update_manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace kovra::native::updater;

// Exit code 2 marks a wrong command line, while main returns 1 for a command that failed.
int usage() {
  std::cerr
      << "usage: kovra-sign-update generate-key <secret-key-file>\n"
         "       kovra-sign-update sign <secret-key-file> <archive> <version> [<platform>]\n"
         "       kovra-sign-update verify <public-key-setting> <archive> [<signature-file>]\n";
  return 2;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // at the end.
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
  fs::permissions(path, perms);
}

// A variable that is set but empty still gives a password, the empty one. Only an unset variable
// gives nullopt.
std::optional<std::string> password() {
  if (const char* value = std::getenv("KOVRA_UPDATE_KEY_PASSWORD"))
    return std::string(value);
  return std::nullopt;
}

// A key inside a git work tree could be committed by accident.
void refuseInsideRepository(const fs::path& key) {
  // The path is made absolute first: a bare file name has an empty parent, and the loop would end
  // before checking any folder.
  for (fs::path folder = fs::absolute(key).parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    if (fs::exists(folder / ".git"))
      throw std::runtime_error("keep the secret key outside any repository: " + folder.string());
    // The parent of the root is the root itself, so without this break the loop would never end.
    if (folder == folder.root_path())
      break;
  }
}

int generateKey(const fs::path& secretPath) {
  refuseInsideRepository(secretPath);
  // Both refusals come before any key is made, so a refused run leaves the disk untouched.
  if (fs::exists(secretPath))
    throw std::runtime_error(secretPath.string() + " exists; not overwriting a key");
  const MinisignKeyPair pair = generateKeyPair();
  // The secret key is stored first: if that fails, no public key without a stored secret is
  // written or printed.
  writeFile(secretPath, secretKeyFile(pair.secret, password()),
            fs::perms::owner_read | fs::perms::owner_write);
  writeFile(secretPath.string() + ".pub", publicKeyFile(pair.publicKey),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  std::cout << "KOVRA_UPDATE_PUBLIC_KEY=" << publicKeySetting(pair.publicKey) << "\n";
  return 0;
}

// The version and platform are signed with the archive: the updater refuses
// a build offered as anything else.
int sign(const fs::path& secretPath, const fs::path& archive, const std::string& version,
         const std::string& platform) {
  refuseInsideRepository(secretPath);
  // checkReleaseComment refuses a comment whose version does not parse, so a build signed with
  // such a version could not pass it.
  if (!SemanticVersion::parse(version))
    throw std::runtime_error("not a version: " + version);
  const MinisignSecretKey key = parseSecretKeyFile(readFile(secretPath), password());
  // Only the archive's file name goes into the comment, not its folder. The version goes in as
  // typed, including a leading "v".
  const std::string comment =
      releaseComment(version, platform, std::time(nullptr), archive.filename().string());
  const std::string signature = signPrehash(key, prehashFile(archive), comment);
  // The suffix is added to the full name, so a.tar.gz gives a.tar.gz.minisig, the name the verify
  // command looks for by default.
  writeFile(archive.string() + ".minisig", signature,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // The manifest's "signature" field.
  std::cout << base64Encode(signature) << "\n";
  return 0;
}

// No result is tested here, so a refusal has to arrive as an exception, which main turns into exit
// code 1 before the success line is printed.
int verify(const std::string& setting, const fs::path& archive, const fs::path& signaturePath) {
  verifySignature(parsePublicKeySetting(setting), parseSignature(readFile(signaturePath)),
                  prehashFile(archive));
  std::cout << "signature verified\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    // argc includes the program and command names, so one operand makes 3. A known command with
    // the wrong number of operands falls through to the usage text.
    if (command == "generate-key" && argc == 3)
      return generateKey(argv[2]);
    // The optional fourth operand names the platform; without it the signed comment carries the
    // value of platformKey().
    if (command == "sign" && (argc == 5 || argc == 6))
      return sign(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : platformKey());
    if (command == "verify" && (argc == 4 || argc == 5))
      return verify(argv[2], argv[3],
                    argc == 5 ? fs::path(argv[4]) : fs::path(std::string(argv[3]) + ".minisig"));
    return usage();
  } catch (const std::exception& error) {
    std::cerr << "kovra-sign-update: " << error.what() << "\n";
    return 1;
  }
}
