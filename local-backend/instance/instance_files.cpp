/*
 * Reads and writes the two JSON files an instance keeps: its secrets, created once and then
 * reused, and its state, rewritten as the instance starts and stops. Both are read through
 * readJson and replaced through writePrivateFile, so a reader meets the earlier or the new
 * content, not a half-written one. Keys are literal names, so a renamed key must change in both
 * the reading and the writing function.
 */
#include "local-backend/instance/instance_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "local-backend/common/random_token.h"

namespace kovra::localbackend {
namespace {

std::optional<nlohmann::json> readJson(const std::filesystem::path& file) {
  std::ifstream input(file);
  if (!input)
    return std::nullopt;
  std::stringstream text;
  text << input.rdbuf();
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  // Callers use json->value(), which throws on anything but an object, so arrays and plain values
  // are turned away here along with malformed text.
  if (json.is_discarded() || !json.is_object())
    return std::nullopt;
  return json;
}

std::string fromEnvironmentOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return (value && *value) ? std::string(value) : std::move(fallback);
}

}  // namespace

void writePrivateFile(const std::filesystem::path& file, const std::string& content) {
  // The partial file lies beside its target, so the rename stays within one file system, as an
  // atomic replacement needs.
  const auto partial = file.string() + ".partial";
  const int descriptor = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (descriptor < 0) {
    throw std::runtime_error("could not write " + partial + ": " + std::strerror(errno));
  }
  std::size_t written = 0;
  while (written < content.size()) {
    // write may take fewer bytes than offered, so each round continues from what was written; an
    // interrupted call is simply repeated.
    const ssize_t count = write(descriptor, content.data() + written, content.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0) {
      close(descriptor);
      throw std::runtime_error("could not write " + partial + ": " + std::strerror(errno));
    }
    written += static_cast<std::size_t>(count);
  }
  // Flushes the content before the rename, so that after a power loss the final name does not
  // point to data that never reached the disk.
  fsync(descriptor);
  close(descriptor);
  std::filesystem::rename(partial, file);
}

Secrets loadOrCreateSecrets(const std::filesystem::path& file) {
  if (const auto json = readJson(file)) {
    Secrets secrets;
    secrets.jwtSecret = json->value("jwt_secret", "");
    secrets.controlSecret = json->value("control_secret", "");
    secrets.databasePassword = json->value("database_password", "");
    secrets.superuserPassword = json->value("superuser_password", "");
    secrets.demoPassword = json->value("demo_password", "");
    if (!secrets.jwtSecret.empty() && !secrets.controlSecret.empty() &&
        !secrets.databasePassword.empty() && !secrets.superuserPassword.empty() &&
        !secrets.demoPassword.empty()) {
      return secrets;
    }
    // Missing values are not filled in: a new superuser password, for example, would not match the
    // one the cluster was initialized with.
    throw std::runtime_error(file.string() +
                             " is incomplete; remove the data directory to start afresh");
  }
  Secrets secrets;
  // The environment is consulted only on this creating path; once the file exists, its values win.
  secrets.jwtSecret = fromEnvironmentOr("KOVRA_LOCAL_JWT_SECRET", randomBase64Url(48));
  secrets.controlSecret = randomBase64Url(32);
  secrets.databasePassword = randomBase64Url(24);
  secrets.superuserPassword = randomBase64Url(24);
  secrets.demoPassword = fromEnvironmentOr("KOVRA_LOCAL_DEMO_PASSWORD", "demo-" + randomHex(6));
  const nlohmann::json json = {{"jwt_secret", secrets.jwtSecret},
                               {"control_secret", secrets.controlSecret},
                               {"database_password", secrets.databasePassword},
                               {"superuser_password", secrets.superuserPassword},
                               {"demo_password", secrets.demoPassword}};
  writePrivateFile(file, json.dump(2) + "\n");
  return secrets;
}

std::optional<InstanceState> readInstanceState(const std::filesystem::path& file) {
  const auto json = readJson(file);
  if (!json)
    return std::nullopt;
  InstanceState state;
  // A missing key takes the default given here, which matches the one in InstanceState. The
  // default's type also selects the type read, hence 0L and std::int64_t.
  state.port = json->value("port", 0);
  state.databasePort = json->value("database_port", 0);
  state.serverPid = json->value("server_pid", 0L);
  state.clusterRoot = json->value("cluster_root", "");
  state.anonKey = json->value("anon_key", "");
  state.inviteDelivery = json->value("invite_delivery", "dry-run");
  state.accessTokenSeconds = json->value("access_token_seconds", std::int64_t{3600});
  return state;
}

void writeInstanceState(const std::filesystem::path& file, const InstanceState& state) {
  const nlohmann::json json = {{"port", state.port},
                               {"url", "http://127.0.0.1:" + std::to_string(state.port)},
                               {"database_port", state.databasePort},
                               {"server_pid", state.serverPid},
                               {"cluster_root", state.clusterRoot.string()},
                               {"anon_key", state.anonKey},
                               {"invite_delivery", state.inviteDelivery},
                               {"access_token_seconds", state.accessTokenSeconds}};
  writePrivateFile(file, json.dump(2) + "\n");
  // writePrivateFile leaves mode 0600, so this widens the state file to 0644. It has to be
  // repeated after each write, because the rename puts a new file in place. The secrets file does
  // not get this step.
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

}  // namespace kovra::localbackend
