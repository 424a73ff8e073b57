/*
 * Starts, stops, reports on and serves one local backend instance, whose secrets and state live in
 * a data directory. startInstance readies the database, writes the state file and then forks this
 * same program as "serve"; that child runs serveInstance, which takes its ports and options from
 * the file. The state file thus links separate processes and must be written before the fork. A
 * stored process id counts only while isOurServer confirms it, because the system reuses ids.
 */
#include "local-backend/instance/instance_commands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "local-backend/auth/jwt.h"
#include "local-backend/common/random_token.h"
#include "local-backend/instance/instance_files.h"
#include "local-backend/instance/loopback_port.h"
#include "local-backend/instance/postgres_cluster.h"
#include "local-backend/instance/schema_installer.h"
#include "local-backend/instance/service_account.h"
#include "local-backend/server/server_app.h"

namespace kovra::localbackend {
namespace {

// The timeout message in startInstance spells out 30 s, so change both together.
constexpr auto kStartupLimit = std::chrono::seconds(30);
constexpr auto kShutdownLimit = std::chrono::seconds(10);

// Redirects an OAuth flow may return to: the application's deep link and
// pages on this machine.
const std::vector<std::string> kRedirectAllowList = {
    "com.brindlework.tervala.kovra.desktop://auth/callback"};

std::string urlFor(int port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

// Whether GET /_kovra/health on `port` answers 200.
bool isHealthy(int port) {
  // Port 0 is the state's default, meaning that no server has been recorded yet.
  if (port <= 0)
    return false;
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0)
    return false;
  // Limits each send and receive to 2 s, so a listener that accepts but does not answer cannot
  // block the caller's polling.
  timeval timeout{2, 0};
  setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool healthy = false;
  if (connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "GET /_kovra/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(socketFd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[64] = {};
      const ssize_t count = recv(socketFd, buffer, sizeof buffer - 1, 0);
      // "HTTP/1.1 " takes 9 characters, so the status code sits at offsets 9 to 11. More than 12
      // bytes must have arrived before it is compared.
      healthy = count > 12 && std::strncmp(buffer + 9, "200", 3) == 0;
    }
  }
  close(socketFd);
  return healthy;
}

// The program `pid` runs, with " (deleted)" removed when the file was replaced since.
std::string programOf(long pid, bool* replaced = nullptr) {
  std::error_code error;
  std::string target =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  // An unreadable link, for instance of a process that has ended, gives an empty path, which
  // isOurServer takes as no match. *replaced is left alone, so runsAnOldBuild keeps its false.
  if (error)
    return "";
  // Linux adds this mark to the exe link once the file is unlinked: "/opt/app (deleted)" is
  // returned as "/opt/app" with *replaced set to true.
  constexpr std::string_view kDeleted = " (deleted)";
  const bool wasReplaced = target.size() > kDeleted.size() && target.ends_with(kDeleted);
  if (wasReplaced)
    target.resize(target.size() - kDeleted.size());
  if (replaced)
    *replaced = wasReplaced;
  return target;
}

// Whether `pid` is a server of this program (and not a recycled process id).
bool isOurServer(long pid) {
  // Signal 0 delivers nothing; it only tests that the process exists and may be signalled.
  if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0)
    return false;
  // Both paths have lost any " (deleted)" mark, so a server whose program was rebuilt at the same
  // path still matches and can be stopped.
  const std::string theirs = programOf(pid);
  return !theirs.empty() && theirs == programOf(getpid());
}

// Whether the running server's program was rebuilt since it started.
bool runsAnOldBuild(long pid) {
  bool replaced = false;
  programOf(pid, &replaced);
  return replaced;
}

// Asks with SIGTERM, polls every 50 ms for up to 10 s, then resorts to SIGKILL. The identity is
// checked again before SIGKILL, since the id may have passed to another program meanwhile. The
// result tells whether there was a server of ours to stop, not how it ended.
bool stopServer(long pid) {
  if (!isOurServer(pid))
    return false;
  kill(static_cast<pid_t>(pid), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kShutdownLimit;
  while (isOurServer(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (isOurServer(pid))
    kill(static_cast<pid_t>(pid), SIGKILL);
  return true;
}

// Keeps the existing key while it still verifies against the current secret and time, so clients
// set up with it go on working across restarts. Otherwise it signs a new one that lasts 10 * 365
// days, or 315360000 seconds.
std::string anonKeyFor(const Secrets& secrets, const std::string& existing) {
  if (!existing.empty() && verifyJwt(existing, secrets.jwtSecret, std::time(nullptr)).claims) {
    return existing;
  }
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  return signJwt({{"iss", "supabase"},
                  {"ref", "kovra-local"},
                  {"role", "anon"},
                  {"iat", now},
                  {"exp", now + std::int64_t{10} * 365 * 24 * 3600}},
                 secrets.jwtSecret);
}

// Writes one key=value line per item to stdout. startInstance sends progress and errors to stderr,
// so a script can parse stdout alone.
void printConnection(const InstanceLayout& layout, const InstanceState& state,
                     const Secrets& secrets) {
  std::cout << "url=" << urlFor(state.port) << "\n"
            << "anon_key=" << state.anonKey << "\n"
            << "demo_email=" << kDemoTrainerEmail << "\n"
            << "demo_password=" << secrets.demoPassword << "\n"
            << "demo_client_email=" << kDemoClientEmail << "\n"
            << "control_secret=" << secrets.controlSecret << "\n"
            << "data_dir=" << layout.root.string() << std::endl;
}

// Where the cluster lives: in the data directory when the service account can
// reach it there, else in a directory of its own under /var/tmp.
std::filesystem::path prepareClusterRoot(const InstanceLayout& layout,
                                         const ServiceAccount& account) {
  const auto inside = layout.clusterRoot();
  std::filesystem::create_directories(inside);
  handOver(account, inside, 0700);
  // Reach depends on the parent directories as well, so it is tested after the handover rather
  // than assumed from it.
  if (canUse(account, inside))
    return inside;
  // Takes back the directory made above; remove deletes a directory only when it is empty.
  std::filesystem::remove(inside);
  const std::filesystem::path shared = "/var/tmp/kovra-local-backend";
  std::filesystem::create_directories(shared);
  // Mode 0711 lets the account pass through to its own directory without listing the others. An
  // explicit chmod is not narrowed by the umask.
  chmod(shared.c_str(), 0711);
  // Hashing the absolute data path gives each data directory its own name, and the same one on
  // each run.
  const auto outside = shared / sha256Hex(layout.root.string()).substr(0, 16);
  std::filesystem::create_directories(outside);
  handOver(account, outside, 0700);
  std::cerr << "The data directory is out of reach for the account \"" << account.name
            << "\"; the database lives in " << outside.string() << "\n";
  return outside;
}

// Returns the child's id in the parent. The child does not return: it either becomes the server or
// exits.
pid_t launchServer(const InstanceLayout& layout) {
  const pid_t child = fork();
  if (child < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child > 0)
    return child;
  // A session of its own detaches the server from the terminal, so it outlives the start command.
  setsid();
  const int log = open(layout.serverLog().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int devNull = open("/dev/null", O_RDONLY);
  if (log >= 0) {
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
  }
  if (devNull >= 0)
    dup2(devNull, STDIN_FILENO);
  // Runs the very program that is running now, so start and serve come from the same build and
  // isOurServer can match them by path.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string root = layout.root.string();
  execl(self.c_str(), "kovra-local-backend", "serve", "--data-dir", root.c_str(), nullptr);
  // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
  // the parent, whose waitpid then notices the end.
  _exit(127);
}

}  // namespace

// Brings the instance up in a fixed order: secrets, old server, port, cluster, schema, state file,
// new server. Returns 0 once the server answers its health check, and 1 when the port is taken or
// the server fails to come up.
int startInstance(const StartOptions& options) {
  const InstanceLayout layout{std::filesystem::absolute(options.dataDirectory).lexically_normal()};
  const ServiceAccount account = serviceAccount();
  std::filesystem::create_directories(layout.root);
  // Others may pass through (to reach the cluster) but not list or read.
  chmod(layout.root.c_str(), account.switchesUser ? 0711 : 0700);
  const Secrets secrets = loadOrCreateSecrets(layout.secrets());
  InstanceState state = readInstanceState(layout.state()).value_or(InstanceState{});

  if (isOurServer(state.serverPid)) {
    const bool rebuilt = runsAnOldBuild(state.serverPid);
    // A healthy server of the current build is left running unless a reset is asked for. The lines
    // printed then come from the stored state, so they show its port and not options.port.
    if (isHealthy(state.port) && !options.reset && !rebuilt) {
      printConnection(layout, state, secrets);
      return 0;
    }
    if (rebuilt)
      std::cerr << "The server was rebuilt; restarting it\n";
    // Must come before the port test below, which would otherwise find the port held by our own
    // old server. The database is not stopped here.
    stopServer(state.serverPid);
  }

  const int port = options.port == 0 ? freeLoopbackPort(0) : options.port;
  // Asks for this very port and accepts no other number in return.
  if (port <= 0 || freeLoopbackPort(port) != port) {
    std::cerr << "Port " << options.port
              << " on 127.0.0.1 is in use by another program; pass --port <free port>.\n";
    return 1;
  }

  // A recorded cluster place is kept while it exists, so later starts find the same data instead
  // of choosing a directory again.
  if (state.clusterRoot.empty() || !std::filesystem::exists(state.clusterRoot)) {
    state.clusterRoot = prepareClusterRoot(layout, account);
  }
  PostgresCluster cluster(state.clusterRoot, account);
  if (!cluster.isInitialized()) {
    std::cerr << "Creating the database cluster in " << state.clusterRoot.string() << "\n";
    cluster.initialize(secrets.superuserPassword);
  }
  // A database that is still up is reused on its present port; otherwise it starts on a free one.
  // Its port may therefore change between starts, which is why the state records it.
  if (const auto running = cluster.runningPort()) {
    state.databasePort = *running;
  } else {
    state.databasePort = freeLoopbackPort(0);
    cluster.start(state.databasePort);
  }

  const SchemaInstall install =
      installSchema(state.databasePort, secrets, options.reset, urlFor(port));
  if (install.rebuilt)
    std::cerr << "Loaded the schema and the demo data\n";

  state.port = port;
  state.anonKey = anonKeyFor(secrets, state.anonKey);
  // Options that were not given leave the stored values alone, so a choice from an earlier start
  // stays in force.
  if (options.inviteDelivery)
    state.inviteDelivery = *options.inviteDelivery;
  if (options.accessTokenSeconds)
    state.accessTokenSeconds = *options.accessTokenSeconds;
  // Written before the launch because the child reads its ports and options from this file. The id
  // is 0 until the new server has proved healthy, so a failed start leaves no stale id behind.
  state.serverPid = 0;
  writeInstanceState(layout.state(), state);

  const pid_t server = launchServer(layout);
  const auto deadline = std::chrono::steady_clock::now() + kStartupLimit;
  while (!isHealthy(port)) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its id once it has ended. A crash
    // at start-up is thus reported at once, not after the full time limit.
    if (waitpid(server, &status, WNOHANG) == server) {
      std::cerr << "The server stopped during start-up; see " << layout.serverLog().string()
                << "\n";
      return 1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(server, SIGTERM);
      std::cerr << "The server did not answer within 30 s; see " << layout.serverLog().string()
                << "\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  state.serverPid = server;
  writeInstanceState(layout.state(), state);
  printConnection(layout, state, secrets);
  return 0;
}

int stopInstance(const std::filesystem::path& dataDirectory) {
  const InstanceLayout layout{std::filesystem::absolute(dataDirectory).lexically_normal()};
  auto state = readInstanceState(layout.state());
  if (!state) {
    std::cout << "not running (no instance in " << layout.root.string() << ")" << std::endl;
    return 0;
  }
  // The server stops before the database it uses.
  const bool stoppedServer = stopServer(state->serverPid);
  bool stoppedDatabase = false;
  if (!state->clusterRoot.empty() && std::filesystem::exists(state->clusterRoot)) {
    PostgresCluster cluster(state->clusterRoot, serviceAccount());
    if (cluster.runningPort()) {
      cluster.stop();
      stoppedDatabase = true;
    }
  }
  // Only the process id is cleared; the cluster's place, the key and the options remain for the
  // next start.
  state->serverPid = 0;
  writeInstanceState(layout.state(), *state);
  std::cout << (stoppedServer || stoppedDatabase ? "stopped" : "not running") << std::endl;
  return 0;
}

int reportStatus(const std::filesystem::path& dataDirectory) {
  const InstanceLayout layout{std::filesystem::absolute(dataDirectory).lexically_normal()};
  const auto state = readInstanceState(layout.state());
  // The process must exist, be this program and answer over HTTP; a server that hangs counts as
  // not running.
  if (state && isOurServer(state->serverPid) && isHealthy(state->port)) {
    std::cout << "running url=" << urlFor(state->port) << " pid=" << state->serverPid
              << " database_port=" << state->databasePort << " data_dir=" << layout.root.string()
              << std::endl;
    return 0;
  }
  std::cout << "not running" << std::endl;
  return 3;
}

// Turns the stored state and secrets into a ServerConfig and runs the server in this process. It
// neither creates the state file nor starts the database; startInstance does both beforehand.
int serveInstance(const std::filesystem::path& dataDirectory) {
  const InstanceLayout layout{std::filesystem::absolute(dataDirectory).lexically_normal()};
  const auto state = readInstanceState(layout.state());
  if (!state) {
    std::cerr << "no instance in " << layout.root.string() << "; use start\n";
    return 1;
  }
  const Secrets secrets = loadOrCreateSecrets(layout.secrets());
  ServerConfig config;
  config.port = state->port;
  config.database = {{"host", "127.0.0.1"},
                     {"port", std::to_string(state->databasePort)},
                     {"dbname", "kovra"},
                     {"user", "authenticator"},
                     {"password", secrets.databasePassword},
                     {"connect_timeout", "10"},
                     {"options", "-c TimeZone=UTC"},
                     {"application_name", "kovra-local-backend"}};
  config.jwtSecret = secrets.jwtSecret;
  config.controlSecret = secrets.controlSecret;
  config.accessTokenSeconds = state->accessTokenSeconds;
  // Only the exact text "send" turns on real delivery; any other value means a dry run.
  config.inviteDelivery =
      state->inviteDelivery == "send" ? InviteDelivery::Send : InviteDelivery::DryRun;
  config.redirectAllowList = kRedirectAllowList;
  config.objectDirectory = layout.objects();
  try {
    return runServer(config, [] {});
  } catch (const std::exception& failure) {
    // When started through launchServer, stderr is the server log, to which startInstance points
    // the user.
    std::cerr << "[local-backend] could not serve: " << failure.what() << "\n";
    return 1;
  }
}

}  // namespace kovra::localbackend
