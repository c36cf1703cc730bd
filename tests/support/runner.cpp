// The parts of the runner that both builds share: temporary folders and files.
#include "tests/support/runner.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"

TempDir::TempDir() {
  std::error_code failed;
  std::string folder = std::filesystem::temp_directory_path(failed).generic_string();
  // A failed or empty lookup falls back to /tmp, and a trailing slash is dropped so the pattern
  // below has a single separator.
  if (failed || folder.empty()) folder = "/tmp";
  if (folder.back() == '/') folder.pop_back();
  std::string pattern = folder + "/qob_test_XXXXXX";
  // The pattern's buffer is handed over writable and pattern is then taken as the path, so the
  // XXXXXX is expected to be replaced in place. On failure the bare temporary folder is used, and
  // the destructor leaves it alone.
  made_ = make_temporary_folder(pattern.data());
  path_ = made_ ? pattern : folder;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (made_) std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

long long size_of(const std::string& path) {
  std::error_code e;
  auto size = std::filesystem::file_size(path, e);
  return e ? -1 : static_cast<long long>(size);
}

long long number_in(const std::string& path) {
  std::string text = read_file(path);
  // A number counts only once its line end is there, so a file still being written reads as -1.
  // stoll stops at the newline and throws on text that does not start with a number.
  return text.empty() || text.back() != '\n' ? -1 : std::stoll(text);
}

bool wait_until(std::chrono::steady_clock::duration deadline, const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    // At the deadline done gets one last look, so a condition that became true during the final
    // sleep still counts.
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}
