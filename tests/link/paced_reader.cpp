// A test application that reads its input late or slowly. Options:
// "-p FILE" writes its process id into FILE; "-d MS" waits that long before
// the first read; "-r BYTES" reads at most that many bytes a second (none:
// as fast as it can); "-o FILE" keeps what it reads in FILE; "-s BYTES" keeps
// it in FILE.0, FILE.1, ... of BYTES each instead (the server's file-size
// limit is the reader's too); "-c FILE" keeps the count of bytes read in
// FILE, each count written whole. It lets go of the server's standard error
// at once and ends at the end of its input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Writes `text` into `path` whole: readers see the old text or the new.
bool write_whole(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new";
  FILE* file = fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  bool written = fputs(text.c_str(), file) >= 0;
  return fclose(file) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  close(2);  // the runner sees the server's end at once
  long delay_ms = 0;
  double rate = 0;
  long long split = 0;
  std::string out_file, count_file;
  for (int k = 1; k + 1 < argc; k += 2) {
    const char* option = argv[k];
    const char* value = argv[k + 1];
    if (strcmp(option, "-p") == 0 && !write_whole(value, std::to_string(getpid()) + "\n")) return 1;
    if (strcmp(option, "-d") == 0) delay_ms = atol(value);
    if (strcmp(option, "-r") == 0) rate = atof(value);
    if (strcmp(option, "-s") == 0) split = atoll(value);
    if (strcmp(option, "-c") == 0) count_file = value;
    if (strcmp(option, "-o") == 0) out_file = value;
  }
  int out = -1, part = 0;
  long long in_part = 0;
  auto open_part = [&] {
    std::string name = split > 0 ? out_file + "." + std::to_string(part++) : out_file;
    in_part = 0;
    return (out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) >= 0;
  };
  if (!out_file.empty() && !open_part()) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  auto start = std::chrono::steady_clock::now();
  static char block[1 << 16];
  long long total = 0;
  for (;;) {
    if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(double(total) / rate));
    ssize_t got = read(0, block, sizeof block);
    if (got <= 0) break;
    for (ssize_t done = 0; out >= 0 && done < got;) {
      if (split > 0 && in_part == split && (close(out) != 0 || !open_part())) return 1;
      size_t most = size_t(got - done);
      if (split > 0) most = size_t(std::min<long long>(most, split - in_part));
      ssize_t w = write(out, block + done, most);
      if (w <= 0) return 1;
      done += w;
      in_part += w;
    }
    total += got;
    if (!count_file.empty() && !write_whole(count_file, std::to_string(total) + "\n")) return 1;
  }
  return out >= 0 && close(out) != 0 ? 1 : 0;
}
