// Stores a session in the credential store of the desktop session it runs
// in, as signing in does, and reads it back from the Secret Service itself.
// Run by CTest inside scripts/desktop-session with an empty home folder: a
// keyring that is not ready shows a prompt nobody answers, the store never
// returns, and the time limit fails the probe.

#include <libsecret/secret.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "backend/auth/session_storage.h"
#include "base/async/block_on.h"
#include "base/async/timeout.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kProbeValue = "probe-session";

// The entry as the Secret Service holds it, read without the application's code.
std::string storedEntry() {
  static const SecretSchema schema = {
      "com.brindlework.tervala.kovra.desktop.Session",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  GError* error = nullptr;
  gchar* value =
      secret_password_lookup_sync(&schema, nullptr, &error, "entry", "backend-session", nullptr);
  std::string found = value ? value : "";
  secret_password_free(value);
  if (error) {
    std::fprintf(stderr, "keyring probe: the Secret Service said: %s\n", error->message);
    g_error_free(error);
  }
  return found;
}

}  // namespace

int main() {
  using kovra::async::blockOn;
  using kovra::async::withTimeout;
  auto storage = kovra::backend::createCredentialStoreSessionStorage();
  try {
    blockOn(withTimeout(storage->save(kProbeValue), 20s, "storing the session"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keyring probe: %s\n", e.what());
    return 1;
  }
  if (storedEntry() != kProbeValue) {
    std::fprintf(stderr, "keyring probe: the session is not in the desktop's keyring\n");
    return 1;
  }
  std::printf("keyring probe: the session was stored in the desktop's keyring\n");

  // A sign-out that could not remove the entry left its note: the next start
  // restores nothing and removes the entry first.
  const auto note = std::filesystem::temp_directory_path() /
                    ("kovra-keyring-probe-" + std::to_string(getpid())) / "session-left";
  std::filesystem::create_directories(note.parent_path());
  std::ofstream(note).put('\n');
  auto next = kovra::backend::createCredentialStoreSessionStorage(note);
  std::optional<std::string> restored;
  try {
    restored = blockOn(withTimeout(next->load(), 20s, "loading the session"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "keyring probe: %s\n", e.what());
    return 1;
  }
  const bool noteKept = std::filesystem::exists(note);
  std::filesystem::remove_all(note.parent_path());
  if (restored || !storedEntry().empty() || noteKept) {
    std::fprintf(stderr, "keyring probe: a session left by a failed sign-out came back\n");
    return 1;
  }
  std::printf("keyring probe: a session left by a failed sign-out was removed, not restored\n");
  return 0;
}
