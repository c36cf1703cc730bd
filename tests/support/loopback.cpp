#include "tests/support/loopback.h"

#include <random>

uint16_t free_loopback_port() {
  constexpr int FIRST = 20000, LAST = 32767;
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> draw(FIRST, LAST);
  for (int tries = 0; tries < 1000; ++tries) {
    uint16_t port = uint16_t(draw(random));
    if (loopback_port_free(port)) return port;
  }
  return 0;  // every draw taken: the caller's bind fails and says so
}
