// Files, folders, pipes and lines of the platform layer, in both builds.
#include "platform/files.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/posix_test_helpers.h"

namespace {

// A path in the system's temporary folder that no other test process takes
// at the same time: CTest runs each case in a process of its own, and
// rand() starts from the same number in every one.
std::string temporary_path(const char* name) {
  static int made = 0;
  // The counter keeps paths apart within one process and the process id keeps them apart across
  // processes: the second call with "qob_files_" in process 4242 gives qob_files_4242_2.
  std::string leaf = std::string(name) + std::to_string(getpid()) + "_" + std::to_string(++made);
  return (std::filesystem::temp_directory_path() / leaf).string();
}

// Bytes that a text-mode descriptor would change: CR LF, a lone LF, ^Z, NUL.
const std::string RAW_BYTES("a\r\nb\nc\x1a" "d\0e\r", 11);

TEST(Files, PipesCarryEveryByteAsItIs) {
  int fds[2];
  ASSERT_TRUE(open_pipe(fds, 65536));
  // write_all must report all 11 bytes, and the read below must give them back unchanged.
  ASSERT_EQ(write_all(fds[1], RAW_BYTES.data(), RAW_BYTES.size()), ssize_t(RAW_BYTES.size()));
  close_descriptor(fds[1]);
  begin_read(fds[0], 8193);
  EXPECT_EQ(read_to_end(fds[0]), RAW_BYTES);
  close_descriptor(fds[0]);
}

TEST(Files, AWriteToAPipeNobodyReadsTakesWhatFitsAndNeverWaits) {
  int fds[2];
  ASSERT_TRUE(open_pipe(fds, 65536));
  std::string block(1 << 20, 0);
  // The bytes cycle through 23 letters, so a lost or shifted stretch changes what comes back.
  for (size_t i = 0; i < block.size(); ++i) block[i] = char('a' + i % 23);
  // write_available takes only what the pipe has room for; it returns at once with a count short
  // of the megabyte.
  ssize_t first = write_available(fds[1], block.data(), block.size());
  EXPECT_GT(first, 0);
  EXPECT_LT(first, ssize_t(block.size())) << "more than a pipe holds";
  // POSIX pipes are full after the first write; a Win32 pipe may still take a
  // small write after a large one took nothing, but soon takes no more.
  size_t written = size_t(std::max<ssize_t>(first, 0));
  ssize_t more = 0;
  int later = 0;
  // At most 63 further writes are tried; if the pipe still takes bytes after them, more stays
  // above 0 and the next check fails.
  while ((more = write_available(fds[1], block.data() + written, block.size() - written)) > 0 && ++later < 64)
    written += size_t(more);
  EXPECT_EQ(more, 0) << "the pipe is full";
#ifndef _WIN32
  EXPECT_EQ(later, 0) << "the first write filled the pipe";
#endif
  EXPECT_LT(written, block.size());
  begin_read(fds[0], 8193);
  close_descriptor(fds[1]);
  // The reader must get exactly the prefix whose writing was reported, neither more nor less.
  EXPECT_EQ(read_to_end(fds[0]), block.substr(0, written));
  close_descriptor(fds[0]);
}

TEST(Files, OnlyARegularFileIsOpenedAsOne) {
  std::string path = temporary_path("qob_regular_");
  FILE* made = fopen(path.c_str(), "wb");
  ASSERT_NE(made, nullptr);
  fputs("kept", made);
  fclose(made);
  int error = -1;
  // On success the error out-parameter is set to 0; on failure the result is null and the error
  // holds ENOENT for a missing path or EISDIR for a folder.
  FILE* file = open_regular_file(path.c_str(), &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, 0);
  char text[8] = {};
  // Eight bytes are asked for and four exist; the zeroed array keeps the text terminated for
  // EXPECT_STREQ.
  EXPECT_EQ(fread(text, 1, sizeof text, file), 4u);
  EXPECT_STREQ(text, "kept");
  fclose(file);
  remove(path.c_str());
  EXPECT_EQ(open_regular_file(path.c_str(), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(open_regular_file(folder.c_str(), &error), nullptr);
  EXPECT_EQ(error, EISDIR);
}

TEST(Files, FilesAreReadAndAppendedAsTheyAre) {
  std::string path = temporary_path("qob_files_");
  for (int round = 0; round < 2; ++round) {  // the second open appends
    // The first round creates the file and the second appends to it, so the file ends up holding
    // RAW_BYTES twice, 22 bytes.
    int fd = open_file(path.c_str(), FILE_APPEND);
    ASSERT_GE(fd, 0) << strerror(errno);
    ASSERT_EQ(write_all(fd, RAW_BYTES.data(), RAW_BYTES.size()), ssize_t(RAW_BYTES.size()));
    close_descriptor(fd);
  }
  for (file_use use : {FILE_READ, FILE_READ_NOWAIT}) {
    int fd = open_file(path.c_str(), use);
    ASSERT_GE(fd, 0);
    char buffer[64];
    // One read of 64 bytes holds the whole file in both modes.
    ssize_t got = read(fd, buffer, sizeof buffer);
    close_descriptor(fd);
    // A failed read is shown as an empty string rather than taken as a negative length.
    EXPECT_EQ(std::string(buffer, size_t(got > 0 ? got : 0)), RAW_BYTES + RAW_BYTES) << use;
  }
  std::filesystem::remove(path);
  // errno is cleared so that ENOENT can only come from open_file.
  errno = 0;
  EXPECT_EQ(open_file(path.c_str(), FILE_READ), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Files, DuplicateOutlivesTheOriginal) {
  int fds[2];
  ASSERT_TRUE(open_pipe(fds, 65536));
  int copy = duplicate_descriptor(fds[1]);
  ASSERT_GE(copy, 0);
  // The duplicate keeps the write end open after the original is closed; end of file comes only
  // once the copy is closed as well.
  close_descriptor(fds[1]);
  ASSERT_EQ(write_all(copy, "kept", 4), 4);
  close_descriptor(copy);
  begin_read(fds[0], 8193);
  EXPECT_EQ(read_to_end(fds[0]), "kept");
  close_descriptor(fds[0]);
}

// A read still waiting on a closed pipe must not take the bytes of the next
// pipe, which may get the same descriptor.
TEST(Files, ClosingAPipeBeingReadLeavesTheNextPipeItsBytes) {
  // The new pipe takes the same descriptor only on some rounds, so the case is repeated 20 times.
  for (int round = 0; round < 20; ++round) {
    int first[2];
    ASSERT_TRUE(open_pipe(first, 65536));
    begin_read(first[0], 8193);
    // With a timeout of 0, select_one must report nothing ready on an empty pipe whose read has
    // begun.
    EXPECT_FALSE(select_one(first[0], 0));
    close_descriptor(first[0]);
    close_descriptor(first[1]);
    int next[2];
    ASSERT_TRUE(open_pipe(next, 65536));
    ASSERT_EQ(write_all(next[1], "next", 4), 4);
    close_descriptor(next[1]);
    begin_read(next[0], 8193);
    // The limit of 2000 keeps a read that takes the bytes from stalling the test.
    EXPECT_EQ(read_to_end(next[0], 2000), "next") << "round " << round;
    close_descriptor(next[0]);
  }
}

TEST(Files, ReadLineGivesEachLineWithItsEnd) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nbc\n", {"a\n", "bc\n"}},
      {"no end", {"no end"}},
      {"", {}},
      {"\n\n", {"\n", "\n"}},
      {std::string("x\0y\n", 4), {std::string("x\0y\n", 4)}},
      {std::string(10000, 'w') + "\nz", {std::string(10000, 'w') + "\n", "z"}},
  };
  std::string path = temporary_path("qob_lines_");
  for (const auto& c : cases) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(c.text.data(), 1, c.text.size(), f);
    fclose(f);
    f = fopen(path.c_str(), "rb");
    char* line = nullptr;
    size_t capacity = 0;
    std::vector<std::string> got;
    ssize_t n;
    while ((n = read_line(&line, &capacity, f)) >= 0) got.emplace_back(line, size_t(n));
    EXPECT_EQ(got, c.lines) << c.text.substr(0, 20);
    if (!got.empty()) {
      EXPECT_GT(capacity, got.back().size()) << "the terminator has its place";
    }
    // The buffer belongs to the caller after the loop and is released with free.
    free(line);
    fclose(f);
  }
  std::filesystem::remove(path);
}

TEST(Files, FoldersAreMadeAndTemporaryOnesAreNew) {
  std::string base = temporary_path("qob_folder_");
  ASSERT_TRUE(make_folder(base.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(base));
  // Making a folder that already exists reports failure.
  EXPECT_FALSE(make_folder(base.c_str())) << "it exists";

  std::string pattern = base + "/tXXXXXX";
  std::string a = pattern, b = pattern;
  // Each call replaces the XXXXXX with a name of its own, so two calls on the same pattern give
  // two different new folders.
  ASSERT_TRUE(make_temporary_folder(a.data()));
  ASSERT_TRUE(make_temporary_folder(b.data()));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("XXXXXX"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(a) && std::filesystem::is_directory(b));
  std::string no_pattern = base + "/plain";
  // A template without XXXXXX is refused.
  EXPECT_FALSE(make_temporary_folder(no_pattern.data()));
  std::filesystem::remove_all(base);
}

// The folder the system names for temporary files, set for the test: TMPDIR
// under POSIX, TMP (which GetTempPath reads first) under Windows.
class TemporaryFolder {
 public:
  TemporaryFolder() : path_(temporary_path("qob_temporary_")) {
    std::filesystem::create_directory(path_);
#ifdef _WIN32
    const char* name = "TMP";
#else
    const char* name = "TMPDIR";
#endif
    name_ = name;
    // The earlier value is kept for the destructor; an unset variable is kept as an empty string.
    if (const char* before = getenv(name)) before_ = before;
    set(path_.c_str());
  }
  ~TemporaryFolder() {
    set(before_.empty() ? nullptr : before_.c_str());
    std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  void set(const char* value) {
#ifdef _WIN32
    // Under Windows, _putenv_s with an empty value removes the variable.
    _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
    if (value != nullptr) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
#endif
  }
  std::string path_, name_, before_;
};

size_t entries_of(const std::string& folder) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

TEST(Files, TemporaryStreamsLieInTheSystemsTemporaryFolderAndGoWithTheirLastClose) {
  TemporaryFolder folder;
  FILE* stream = open_temporary_stream();
  ASSERT_NE(stream, nullptr) << strerror(errno);
#ifdef _WIN32
  // Named while open, deleted with its last handle.
  EXPECT_EQ(entries_of(folder.path()), 1u);
#else
  // Removed at once; the descriptor still names where it lies.
  EXPECT_EQ(entries_of(folder.path()), 0u);
  // The /proc/self/fd link still names the path of the removed file, so its prefix shows which
  // folder was used.
  std::string target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fileno(stream))).string();
  EXPECT_EQ(target.rfind(folder.path() + "/", 0), 0u) << target;
#endif
  ASSERT_EQ(fwrite(RAW_BYTES.data(), 1, RAW_BYTES.size(), stream), RAW_BYTES.size());
  EXPECT_EQ(stream_length(stream), int64_t(RAW_BYTES.size()));
  // Cutting to 5 bytes and then reading from offset 1 gives bytes 1 to 4, "\r\nb\n"; in text mode
  // the CR LF would have come back changed.
  ASSERT_TRUE(truncate_stream(stream, 5));
  EXPECT_EQ(stream_length(stream), 5);
  ASSERT_TRUE(seek_stream(stream, 1));
  char back[8] = {};
  EXPECT_EQ(fread(back, 1, sizeof back, stream), 4u);
  EXPECT_EQ(std::string(back, 4), RAW_BYTES.substr(1, 4)) << "binary, and cut where it was asked";
  fclose(stream);
  // On both systems nothing is left in the folder after the last close.
  EXPECT_EQ(entries_of(folder.path()), 0u);
}

#ifndef _WIN32
// A $TMPDIR that cannot take a temporary leaves /tmp, as the C library's own
// temporary files do.
TEST(Files, TemporaryStreamsOfAnUnusableTmpdirLieInTmp) {
  struct Row {
    const char* name;
    // Each row builds a TMPDIR that cannot take a temporary file, inside a fresh usable folder.
    std::string (*make)(const std::string& folder);  // the TMPDIR, made inside a usable folder
  };
  const Row rows[] = {
      {"a missing folder", [](const std::string& folder) { return folder + "/missing"; }},
      {"a file", [](const std::string& folder) {
         FILE* file = fopen((folder + "/file").c_str(), "w");
         if (file != nullptr) fclose(file);
         return folder + "/file";
       }},
      {"a read-only folder", [](const std::string& folder) {
         std::filesystem::create_directory(folder + "/read_only");
         chmod((folder + "/read_only").c_str(), 0555);
         return folder + "/read_only";
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    std::string unusable = row.make(folder.path());
    // A user that can write to a 0555 folder, such as root, cannot test that row, so it is
    // skipped.
    if (std::string(row.name) == "a read-only folder" && access(unusable.c_str(), W_OK) == 0) continue;  // as root
    setenv("TMPDIR", unusable.c_str(), 1);
    FILE* stream = open_temporary_stream();
    // TMPDIR is set back right after the open, so the remaining steps see a usable folder.
    setenv("TMPDIR", folder.path().c_str(), 1);
    ASSERT_NE(stream, nullptr) << strerror(errno);
    std::string target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fileno(stream))).string();
    EXPECT_EQ(target.rfind("/tmp/qob_spool_", 0), 0u) << target;
    EXPECT_EQ(fwrite(RAW_BYTES.data(), 1, RAW_BYTES.size(), stream), RAW_BYTES.size());
    EXPECT_EQ(stream_length(stream), int64_t(RAW_BYTES.size()));
    fclose(stream);
    // Write permission comes back so that the TemporaryFolder destructor can remove the folder;
    // for the other rows the chmod has nothing to change.
    chmod((folder.path() + "/read_only").c_str(), 0755);
  }
}
#endif

TEST(Files, CNumbersHaveADecimalPointInAnyLocale) {
  // The list holds locale names in both POSIX and Windows spelling; the first one the system
  // accepts is used.
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252", "German", "deu"};
  const char* found = nullptr;
  for (const char* name : comma_locales)
    if (setlocale(LC_NUMERIC, name) != nullptr) {
      found = name;
      break;
    }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma here";
  char text[16];
  snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5") << found;
  // Between begin_c_numbers and end_c_numbers, printf uses a decimal point; after end_c_numbers,
  // the comma of the earlier locale is back.
  begin_c_numbers();
  snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  end_c_numbers();
  snprintf(text, sizeof text, "%.1f", 1.5);
  EXPECT_STREQ(text, "1,5") << "the locale before comes back";
  // The C locale is set again so that later tests in this process print points.
  setlocale(LC_NUMERIC, "C");
}

}  // namespace
