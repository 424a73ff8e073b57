#pragma once

// The files of an instance's data directory:
//   secrets.json   signing and control secrets, database passwords, the demo
//                  password (mode 0600)
//   instance.json  ports, the server's process id, the cluster's place, the
//                  anonymous key and the start options
//   server.log     the server's log
//   storage/       stored objects
//   postgres/      the cluster, unless the service account cannot reach it here

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kovra::localbackend {

struct InstanceLayout {
  std::filesystem::path root;

  std::filesystem::path secrets() const { return root / "secrets.json"; }
  std::filesystem::path state() const { return root / "instance.json"; }
  std::filesystem::path serverLog() const { return root / "server.log"; }
  std::filesystem::path objects() const { return root / "storage"; }
  std::filesystem::path clusterRoot() const { return root / "postgres"; }
};

struct Secrets {
  std::string jwtSecret;
  std::string controlSecret;
  std::string databasePassword;   // of the role the server logs in as
  std::string superuserPassword;  // of "postgres", used to install the schema
  std::string demoPassword;
};

// Reads the secrets, creating them on first use. KOVRA_LOCAL_JWT_SECRET and
// KOVRA_LOCAL_DEMO_PASSWORD, when set, are taken instead of random values then.
Secrets loadOrCreateSecrets(const std::filesystem::path& file);

struct InstanceState {
  int port = 0;
  int databasePort = 0;
  long serverPid = 0;
  std::filesystem::path clusterRoot;
  std::string anonKey;
  std::string inviteDelivery = "dry-run";
  std::int64_t accessTokenSeconds = 3600;
};

std::optional<InstanceState> readInstanceState(const std::filesystem::path& file);
void writeInstanceState(const std::filesystem::path& file, const InstanceState& state);

// Replaces `file` atomically with `content`, readable only by its owner.
void writePrivateFile(const std::filesystem::path& file, const std::string& content);

}  // namespace kovra::localbackend
