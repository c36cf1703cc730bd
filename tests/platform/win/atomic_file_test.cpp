// The atomic file writer over Win32: a commit replaces an existing file in
// one step, an abandoned write leaves it and no temporary.
#include "base/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/platform/win/win_test_helpers.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temporary directory, made in SetUp and removed whole in
// TearDown, so entries() sees only what the test and the writer left there.
class WinAtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing a folder.
    dir_ = fs::temp_directory_path() / ("qob_atomic_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Lists the plain names in the folder, not descending into subfolders; comparing this set with
  // the target names shows that no temporary was left beside them.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(WinAtomicFile, CommitReplacesAnExistingFileWithLfLines) {
  std::ofstream(path("r"), std::ios::binary) << "old\n";
  atomic_file f;
  ASSERT_EQ(atomic_file_open(&f, path("r").c_str()), 0);
  fputs("new\nlines\n", f.stream);
  // Before the commit the target still holds its old contents, so the written text sits somewhere
  // else until atomic_file_commit.
  EXPECT_EQ(contents(path("r")), "old\n");
  EXPECT_EQ(atomic_file_commit(&f), 0);
  EXPECT_EQ(contents(path("r")), "new\nlines\n");
  EXPECT_EQ(entries(), std::set<std::string>{"r"});
}

TEST_F(WinAtomicFile, CommitCreatesAMissingFile) {
  atomic_file f;
  ASSERT_EQ(atomic_file_open(&f, path("fresh").c_str()), 0);
  fputs("made\n", f.stream);
  EXPECT_EQ(atomic_file_commit(&f), 0);
  EXPECT_EQ(contents(path("fresh")), "made\n");
  EXPECT_EQ(entries(), std::set<std::string>{"fresh"});
}

TEST_F(WinAtomicFile, AbandonLeavesTheOldFileAndNoTemporary) {
  std::ofstream(path("r"), std::ios::binary) << "old\n";
  atomic_file f;
  ASSERT_EQ(atomic_file_open(&f, path("r").c_str()), 0);
  fputs("new\n", f.stream);
  atomic_file_abandon(&f);
  EXPECT_EQ(contents(path("r")), "old\n");
  EXPECT_EQ(entries(), std::set<std::string>{"r"});
}

TEST_F(WinAtomicFile, AnEndInTheMiddleOfSavesRemovesTheirTemporariesOnly) {
  for (const char* name : {"a", "b", "c"}) std::ofstream(path(name), std::ios::binary) << "old " << name;
  atomic_file a, b, c;
  ASSERT_EQ(atomic_file_open(&a, path("a").c_str()), 0);
  ASSERT_EQ(atomic_file_open(&b, path("b").c_str()), 0);
  fputs("new a", a.stream);
  fputs("new b", b.stream);
  ASSERT_EQ(atomic_file_commit(&a), 0);
  ASSERT_EQ(atomic_file_open(&c, path("c").c_str()), 0);
  fputs("new c", c.stream);
  // Five names: the three targets plus the temporaries of b and c, which are still open; a's
  // temporary went away with its commit.
  EXPECT_EQ(entries().size(), 5u) << "the temporaries of b and c";
  // Only writes still open lose their temporaries; the committed a keeps its new text, and b and c
  // keep their old text.
  atomic_file_remove_temporaries();
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(contents(path("a")), "new a");
  EXPECT_EQ(contents(path("b")), "old b");
  EXPECT_EQ(contents(path("c")), "old c");
}

TEST_F(WinAtomicFile, FolderThatDoesNotExistFailsAndLeavesNothing) {
  atomic_file f;
  // The name points inside a subfolder that does not exist, so the open must fail without creating
  // that folder or a temporary.
  EXPECT_NE(atomic_file_open(&f, path("missing\\r").c_str()), 0);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
