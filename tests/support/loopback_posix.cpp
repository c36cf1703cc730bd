/*
 * Blocking IPv4 TCP sockets over the POSIX API, each made close-on-exec so processes started later
 * inherit none. address_of builds every address, and the port check, connect and listen each close
 * their socket again when any step fails.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

namespace {
sockaddr_in address_of(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}
}  // namespace

bool loopback_port_free(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = address_of("0.0.0.0", port);
  bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return free;
}

int loopback_connect(const char* address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = address_of(address, port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int loopback_listen(const char* address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  // SO_REUSEADDR lets a port still in TIME_WAIT from an earlier connection be bound again at once.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = address_of(address, port);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int loopback_accept(int listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

bool loopback_send(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE, so the
    // loop reports false rather than the process being killed.
    ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

long loopback_receive(int fd, void* data, size_t n, int ms) {
  pollfd p{fd, POLLIN, 0};
  // A timeout, a poll error and an orderly close all give 0 and cannot be told apart.
  if (poll(&p, 1, ms) <= 0) return 0;
  ssize_t r = recv(fd, data, n, 0);
  return r > 0 ? long(r) : 0;
}

void loopback_reset(int fd) {
  // Lingering on with a zero time makes close drop the connection with a reset instead of an
  // orderly end.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

void loopback_close(int fd) { close(fd); }

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}
