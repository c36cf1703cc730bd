// Winsock's sockets, started by the platform layer's preset; their handles
// serve as descriptors, as in the layer.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "tests/support/loopback.h"

namespace {
// A socket handle is carried in an int as a descriptor would be; the cast through unsigned turns
// it back without sign extension.
SOCKET handle(int fd) { return SOCKET(unsigned(fd)); }

// Winsock started once for the test's own sockets (the count is the system's).
SOCKET new_socket() {
  // The static local runs WSAStartup only once, on the first socket asked for, and is initialised
  // thread-safely; if it fails, every later request gets INVALID_SOCKET with no retry.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return INVALID_SOCKET;
  // WSA_FLAG_NO_HANDLE_INHERIT plays the part of SOCK_CLOEXEC: processes started later do not
  // inherit the socket.
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

sockaddr_in address_of(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}
}  // namespace

bool loopback_port_free(uint16_t port) {
  SOCKET s = new_socket();
  sockaddr_in a = address_of("0.0.0.0", port);
  bool free = s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s != INVALID_SOCKET) closesocket(s);
  return free;
}

int loopback_connect(const char* address, uint16_t port) {
  SOCKET s = new_socket();
  sockaddr_in a = address_of(address, port);
  if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return int(s);
  if (s != INVALID_SOCKET) closesocket(s);
  return -1;
}

int loopback_listen(const char* address, uint16_t port) {
  SOCKET s = new_socket();
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a = address_of(address, port);
  if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 1) == 0)
    return int(s);
  if (s != INVALID_SOCKET) closesocket(s);
  return -1;
}

int loopback_accept(int listener) {
  SOCKET s = accept(handle(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? -1 : int(s);
}

bool loopback_send(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // send takes an int length and may send fewer bytes; the loop resumes from where the last call
    // stopped.
    int sent = send(handle(fd), p, int(n), 0);
    if (sent <= 0) return false;
    p += sent;
    n -= size_t(sent);
  }
  return true;
}

long loopback_receive(int fd, void* data, size_t n, int ms) {
  // POLLRDNORM is the read readiness WSAPoll takes for a stream socket; as on POSIX, a timeout, an
  // error and a close all read as 0.
  WSAPOLLFD p{handle(fd), POLLRDNORM, 0};
  if (WSAPoll(&p, 1, ms) <= 0) return 0;
  int r = recv(handle(fd), static_cast<char*>(data), int(n), 0);
  return r > 0 ? long(r) : 0;
}

void loopback_reset(int fd) {
  linger l{1, 0};
  setsockopt(handle(fd), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  // With lingering on and a zero time, closesocket resets the connection instead of ending it in
  // order.
  closesocket(handle(fd));
}

void loopback_close(int fd) { closesocket(handle(fd)); }

int open_descriptors() {
  DWORD n = 0;
  // The count covers every kernel handle of the process, not only sockets, so like the POSIX count
  // it is meaningful as a difference; a failed call leaves 0.
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return int(n);
}
