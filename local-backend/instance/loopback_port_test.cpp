#include "local-backend/instance/loopback_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovra::localbackend {
namespace {

// An owned socket descriptor.
class Socket {
 public:
  Socket() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {}
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }
  // Resetting fd_ to -1 lets a test close early: the destructor then does not close a descriptor
  // number that has since been reused.
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Listens on a fresh loopback port (with SO_REUSEADDR, as the server does).
int listenOn(Socket& listener) {
  const int reuse = 1;
  setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  // Port 0 lets the kernel choose, so the tests need no fixed port; getsockname reads the choice
  // back.
  sockaddr_in address = loopback(0);
  EXPECT_EQ(bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(listener.fd(), 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(LoopbackPort, AnyFreePortWhenNoneIsWanted) {
  EXPECT_GT(freeLoopbackPort(0), 0);
}

TEST(LoopbackPort, APortSomethingListensOnIsNotFree) {
  Socket listener;
  const int port = listenOn(listener);
  EXPECT_EQ(freeLoopbackPort(port), -1);
}

TEST(LoopbackPort, AStoppedServersClosedConnectionsDoNotHoldItsPort) {
  Socket listener;
  const int port = listenOn(listener);
  Socket client;
  sockaddr_in address = loopback(port);
  // The listen backlog completes the handshake, so connect returns before accept is called and one
  // thread is enough.
  ASSERT_EQ(connect(client.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Socket accepted(accept(listener.fd(), nullptr, nullptr));
  ASSERT_GE(accepted.fd(), 0);
  // The server's side closes first, so its end of the connection lingers.
  accepted.close();
  listener.close();
  client.close();
  EXPECT_EQ(freeLoopbackPort(port), port);
}

}  // namespace
}  // namespace kovra::localbackend
