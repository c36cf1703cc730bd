// An application process for the stream benchmark: loads a file, writes its
// first byte, waits until the reader has taken it (so the reader is running),
// notes the time on standard error as "start <ns>", writes the rest and
// closes its output at once, so the reader's end never waits for this
// process to give back the stream's memory.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool write_all(const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  if (bytes.empty() || !write_all(bytes.data(), 1)) return 1;
  // The reader has started when the pipe is empty again.
  for (int waited = 0;; ++waited) {
    int queued = 0;
    if (ioctl(1, FIONREAD, &queued) != 0 || queued == 0) break;
    if (waited > 60000) return 1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  fprintf(stderr, "start %lld\n",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  fflush(stderr);
  bool written = write_all(bytes.data() + 1, bytes.size() - 1);
  close(1);
  return written ? 0 : 1;
}
