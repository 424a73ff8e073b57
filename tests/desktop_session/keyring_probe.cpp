// Stores a session in the credential store of the desktop session it runs
// in, as signing in does, and reads it back from the Secret Service itself.
// Run by CTest inside scripts/desktop-session with an empty home folder: a
// keyring that is not ready shows a prompt nobody answers, the store never
// returns, and the time limit fails the probe.

#include <libsecret/secret.h>

#include <chrono>
#include <cstdio>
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
  return 0;
}
