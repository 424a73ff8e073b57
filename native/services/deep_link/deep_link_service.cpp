/*
 * Moves one address per connection from a later launch to the process that holds the socket. The
 * sending side, handOver, connects, writes a line and closes. On the receiving side
 * acceptConnection checks the peer's user, then readMore and chunkRead take turns on the main loop
 * until that close, and receive gets the collected text. initialize has to run first: it stores
 * the scheme receive compares with and binds the socket if no other instance answers. started
 * passes the process's own address through the same receive, so both sources meet the same check.
 */
#include "native/services/deep_link/deep_link_service.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "base/glib/glib_ptr.h"
#include "base/log/log.h"
#include "native/identity.h"
#include "native/services/event/event_hub.h"

namespace kovra::native::services {
namespace {

using glib::GObjectPtr;

// An address longer than this is not one the desktop would hand us.
constexpr std::size_t kMaxAddressBytes = 8192;

GObjectPtr<GSocketAddress> socketAddress(const std::filesystem::path& path) {
  return GObjectPtr<GSocketAddress>::adopt(g_unix_socket_address_new(path.c_str()));
}

// One connection being read until its sender closes it.
struct IncomingAddress {
  // Not owned. The struct itself lives on the heap because GLib writes into its buffer after
  // readMore has returned.
  DeepLinkService* service;
  GObjectPtr<GSocketConnection> connection;
  std::string received;
  char buffer[1024];
};

void readMore(std::unique_ptr<IncomingAddress> incoming);

// Takes back the ownership readMore released, so each early return frees the state and drops the
// connection. A count of 0 means the sender has closed and the address is complete.
void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IncomingAddress> incoming(static_cast<IncomingAddress*>(data));
  glib::ErrorOut error;
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
  if (count < 0)
    return;
  if (count > 0) {
    incoming->received.append(incoming->buffer, static_cast<std::size_t>(count));
    // The limit includes the line break handOver appends: an address of 8191 bytes makes 8192 and
    // passes, one of 8192 makes 8193 and is dropped.
    if (incoming->received.size() > kMaxAddressBytes)
      return;
    readMore(std::move(incoming));
    return;
  }
  std::string address = incoming->received;
  // A plain launch sends just "\n", which becomes the empty address that receive answers by
  // bringing the window forward.
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r'))
    address.pop_back();
  incoming->service->receive(address);
}

void readMore(std::unique_ptr<IncomingAddress> incoming) {
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection.get()));
  // Arguments are evaluated in no fixed order, so the buffer is reached through this copy and not
  // through a pointer release() may already have emptied.
  IncomingAddress* raw = incoming.get();
  g_input_stream_read_async(input, raw->buffer, sizeof(raw->buffer), G_PRIORITY_DEFAULT, nullptr,
                            chunkRead, incoming.release());
}

// Only the same user may hand us addresses.
bool sameUser(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  auto credentials = GObjectPtr<GCredentials>::adopt(g_socket_get_credentials(socket, nullptr));
  // A peer whose identity cannot be read is refused, not assumed to be the same user.
  if (!credentials)
    return false;
  glib::ErrorOut error;
  const uid_t peer = g_credentials_get_unix_user(credentials.get(), error.out());
  return !error && peer == getuid();
}

// Returning TRUE marks the connection as handled in both cases. A refused one is closed once its
// last reference goes.
gboolean acceptConnection(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  if (!sameUser(connection)) {
    log::warn("[deep-link] refused an address from another user");
    return TRUE;
  }
  auto incoming = std::make_unique<IncomingAddress>();
  incoming->service = static_cast<DeepLinkService*>(data);
  // The signal only lends the connection, so a reference of our own keeps it open during the
  // asynchronous reads.
  incoming->connection = GObjectPtr<GSocketConnection>::ref(connection);
  readMore(std::move(incoming));
  return TRUE;
}

}  // namespace

// Exists only while this process owns the socket, so its destructor never removes a file another
// instance is listening on. The destructor uses the service without a check, so one must be set
// right after construction.
struct DeepLinkService::Listener {
  GObjectPtr<GSocketService> service;
  std::filesystem::path path;

  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    g_socket_service_stop(service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service.get()));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

DeepLinkService::DeepLinkService(std::filesystem::path socketPath,
                                 std::optional<std::string> initialAddress)
    : socketPath_(std::move(socketPath)), initialAddress_(std::move(initialAddress)) {}

DeepLinkService::~DeepLinkService() = default;

std::filesystem::path DeepLinkService::defaultSocketPath() {
  return std::filesystem::path(g_get_user_runtime_dir()) / std::string(kBundleIdentifier) /
         "deep-link.sock";
}

bool DeepLinkService::listening() const {
  return listener_ != nullptr;
}

// Connects and writes synchronously, blocking the caller. True means the line was written, not
// that the other instance has acted on it.
bool DeepLinkService::handOver(const std::filesystem::path& socketPath,
                               const std::string& address) {
  auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
  auto target = socketAddress(socketPath);
  glib::ErrorOut error;
  auto connection = GObjectPtr<GSocketConnection>::adopt(g_socket_client_connect(
      client.get(), G_SOCKET_CONNECTABLE(target.get()), nullptr, error.out()));
  if (!connection) {
    log::info("[deep-link] no running instance: " + error.message());
    return false;
  }
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  const std::string line = address + "\n";
  const bool sent =
      g_output_stream_write_all(output, line.data(), line.size(), nullptr, nullptr, nullptr);
  // The close is the end mark: the reader delivers the address only when its stream ends.
  g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  return sent;
}

void DeepLinkService::initialize(ServiceContext& context) {
  Service::initialize(context);
  scheme_ = context.configuration.deepLinkScheme;
  context.events.holdWhileUnheard(std::string(kDeepLinkEvent));

  // Another instance that answers keeps the socket; a file nobody answers
  // on is left over from a process that ended without removing it.
  if (std::filesystem::exists(socketPath_)) {
    auto client = GObjectPtr<GSocketClient>::adopt(g_socket_client_new());
    auto target = socketAddress(socketPath_);
    auto probe = GObjectPtr<GSocketConnection>::adopt(g_socket_client_connect(
        client.get(), G_SOCKET_CONNECTABLE(target.get()), nullptr, nullptr));
    // Returning here leaves listener_ empty, so listening() is false, yet started can still
    // deliver this process's own address.
    if (probe) {
      log::info("[deep-link] another instance receives addresses");
      return;
    }
    std::error_code ignored;
    // Binding fails while a file of that name exists, so the leftover has to go first.
    std::filesystem::remove(socketPath_, ignored);
  }
  g_mkdir_with_parents(socketPath_.parent_path().c_str(), 0700);

  auto service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  auto address = socketAddress(socketPath_);
  glib::ErrorOut error;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                     nullptr, error.out())) {
    log::warn("[deep-link] cannot listen for addresses: " + error.message());
    return;
  }
  g_chmod(socketPath_.c_str(), 0600);
  g_signal_connect(service.get(), "incoming", G_CALLBACK(acceptConnection), this);
  g_socket_service_start(service.get());
  // Created only after the bind succeeded, since from here on the socket file is removed with the
  // service.
  listener_ = std::make_unique<Listener>();
  listener_->service = std::move(service);
  listener_->path = socketPath_;
}

void DeepLinkService::bringMainWindowForward() {
  auto& shell = context().shell;
  const auto& main = context().configuration.mainWindow;
  // createWindow throws for a label in use, so it is reached only when the window is gone.
  if (!shell.hasWindow(main.label)) {
    log::info("[deep-link] another launch: the main window opens again");
    shell.createWindow(main);
    return;
  }
  log::info("[deep-link] another launch: the main window comes forward");
  // Showing comes first because focusWindow has no effect on a hidden window.
  shell.showWindow(main.label);
  shell.focusWindow(main.label);
}

void DeepLinkService::started() {
  // The exchange empties the member, so the address is delivered at most once.
  if (auto address = std::exchange(initialAddress_, std::nullopt))
    receive(*address);
}

void DeepLinkService::receive(const std::string& address) {
  if (address.empty()) {
    bringMainWindowForward();
    return;
  }
  // The colon ends the scheme: with a scheme "abc", "abc:x" passes and "abcd:x" does not. The size
  // is checked here too because the address from the command line never went through chunkRead.
  if (!address.starts_with(scheme_ + ":") || address.size() > kMaxAddressBytes) {
    log::warn("[deep-link] ignored an address of another scheme");
    return;
  }
  bridge::Json addresses = bridge::Json::array({address});
  context().events.emit(std::string(kDeepLinkEvent), addresses);
}

}  // namespace kovra::native::services
