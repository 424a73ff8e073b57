#include "local-backend/instance/loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kovra::localbackend {

int freeLoopbackPort(int wanted) {
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0)
    return -1;
  // As the server's own listener does: a restart on the same port must not
  // wait for the last server's closed connections to time out.
  const int reuse = 1;
  if (wanted != 0)
    setsockopt(socketFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(wanted));
  int port = -1;
  if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  close(socketFd);
  return port;
}

}  // namespace kovra::localbackend
