// The launcher as a real process: a copy of the built `viewer` in a temporary
// tree beside a stand-in server that records its arguments and stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/launcher/option_echo_program.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace fs = std::filesystem;

namespace {

// Records "[argument]" lines (argument 0 first), says one line on each of its
// outputs and stays two minutes, so the launcher must not wait for it.
const char* const stand_in =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")/..\n"
    "echo $$ > \"$d/pid\"\n"
    "printf '[%s]\\n' \"$0\" \"$@\" > \"$d/args.part\"\n"
    "mv \"$d/args.part\" \"$d/args\"\n"
    "echo standing-in\n"
    "echo on-error >&2\n"
    "exec sleep 120\n";

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

void make_file(const std::string& path, const std::string& contents = "", mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  write_file(path, contents);
  chmod(path.c_str(), mode);
}

// A tree: bin/viewer, bin/qob (the stand-in), work/ and tmp/.
class LauncherTree {
 public:
  LauncherTree() {
    fs::create_directories(dir.file("bin"));
    fs::copy_file(VIEWER_PROGRAM, dir.file("bin/viewer"));
    make_file(dir.file("bin/qob"), stand_in, 0755);
    fs::create_directories(dir.file("work"));
    fs::create_directories(dir.file("tmp"));
  }
  ~LauncherTree() {
    std::string pid = read_file(dir.file("pid"));
    if (pid.empty()) return;
    kill(std::stoi(pid), SIGKILL);
    waitpid(std::stoi(pid), nullptr, 0);  // ours as the subreaper: gone before the next case
  }
  // "@" in a text stands for the tree's path.
  std::string at(const std::string& s) const { return replace_all(s, "@", dir.path()); }

  RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& cwd = "@/work") {
    RunOptions o;
    o.program = dir.file("bin/viewer");
    for (const std::string& a : args) o.args.push_back(at(a));
    // The case's entries replace the defaults of the same name.
    for (const std::string& e : env) o.env.push_back(at(e));
    for (const std::string& d : std::vector<std::string>{"DISPLAY=", "TMPDIR=" + dir.file("tmp")}) {
      bool given = false;
      for (const std::string& e : env) given = given || e.rfind(d.substr(0, d.find('=') + 1), 0) == 0;
      if (!given) o.env.push_back(d);
    }
    o.directory = at(cwd);
    o.timeout_seconds = 120;
    return run_program(o);
  }
  // The stand-in's argument lines, once it has written them.
  std::string server_arguments() const {
    wait_until(std::chrono::minutes(1), [&] { return fs::exists(dir.file("args")); });
    return read_file(dir.file("args"));
  }

  TempDir dir;
};

std::string lines(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "[" + w + "]\n";
  return s;
}

const char* const usage_start = "\n\nVorq Viewer v1.0.2";

struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::string> files;  // made empty in the tree
  const char* cwd;
  int status;
  const char* message;                // in standard error; empty: none
  std::vector<std::string> argv;      // of the stand-in; empty: not started
  // Also in standard error: where the binary was looked for ("&": the tree's
  // folder as the system resolves it, "@" as given).
  const char* searched = "";
};

// The test adopts what the launcher leaves running: a started server.
bool adopts_orphans = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;

// Whether a process the launcher left still runs after a minute; the ended
// ones are collected (a child whose exec failed ends at once, a server stays).
// Every launcher ended before, so any child is one it left.
bool a_left_process_runs() {
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0) return false;
    if (std::chrono::steady_clock::now() > until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

const std::string tmp = "@/tmp/";
const std::string english = "../gui/Viewer_english_production.b";

const LaunchCase launch_cases[] = {
    {"plain", {"model.vf"}, {}, {"gui/Viewer_english_production.b"}, "@/work", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", english, "-F", "model.vf"}},
    {"language_and_size", {"-ul", "german", "-g", "400x300", "m.vf"}, {}, {"gui/Viewer_german_production.b"},
     "@/work", 0, "",
     {"@/bin/qob", "-q", "-g", "400x300", "-e", "", "-m", "", "-C", tmp, "-u",
      "../gui/Viewer_german_production.b", "-F", "m.vf"}},
    {"test_changes_nothing", {"-test", "m.vf"}, {}, {"gui/Viewer_english_production.b"}, "@/work", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", english, "-F", "m.vf"}},
    {"beside_the_launcher", {"m.vf"}, {}, {"gui/Viewer_english_production.b"}, "/", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", "@/bin/../gui/Viewer_english_production.b",
      "-F", "m.vf"}},
    {"env_home", {"m.vf"}, {"ENV_HOME=@/home"}, {"plix/gui/Viewer_english_production.b", "home/x"}, "/", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", "@/home/../plix/gui/Viewer_english_production.b",
      "-F", "m.vf"}},
    {"env_home_test_layout", {"-option_test", "m.vf"}, {"ENV_HOME=@/e/home"}, {"e/gui/Viewer_english_test.b", "e/home/x"},
     "/", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", "@/e/home/../gui/Viewer_english_test.b", "-F",
      "m.vf"}},
    {"plix_acn", {"m.vf"}, {"PLIX_ACN=@/acn"}, {"acn/gui/Viewer_english_production.b"}, "/", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", "@/acn/gui/Viewer_english_production.b", "-F",
      "m.vf"}},
    {"plix_acn_test_layout", {"-option_test", "m.vf"}, {"PLIX_ACN=@/p/acn"}, {"p/gui/Viewer_english_test.b", "p/acn/x"},
     "/", 0, "",
     {"@/bin/qob", "-q", "-e", "", "-m", "", "-C", tmp, "-u", "@/p/acn/../gui/Viewer_english_test.b", "-F",
      "m.vf"}},
    {"env_home_without_binary", {"m.vf"}, {"ENV_HOME=@/home"}, {"home/x"}, "/", 255,
     "\nCannot find yarl binary!\n\n", {},
     "Error - Viewer_english_production.b not found in '/../gui', '@/bin/../gui', '@/home/../plix/gui'.\n"},
    {"option_test_needs_test_binary", {"-option_test", "m.vf"}, {}, {"gui/Viewer_english_production.b"},
     "@/work", 255, "\nCannot find yarl binary!\n\n", {},
     "Error - Viewer_english_test.b not found in '&/work/../gui', '@/bin/../gui'.\n"},
    {"bad_language", {"-ul", "spanish", "m.vf"}, {}, {}, "@/work", 255,
     "Invalid parameter for argument -ul:\nspanish\n\n\nVorq Viewer", {}},
    {"option_without_value", {"m.vf", "-ul"}, {}, {}, "@/work", 255, "Invalid argument:\n-ul\n\n\n", {}},
    {"two_files", {"a.vf", "b.vf"}, {}, {}, "@/work", 255, "Invalid argument:\nb.vf\n", {}},
    {"unknown_option", {"-x", "a.vf"}, {}, {}, "@/work", 255, "Invalid argument:\n-x\n", {}},
    {"missing_server", {"-um", "@/nothing", "a.vf"}, {}, {}, "@/work", 255, "Cannot find QOBS:\n@/nothing\n\n\n",
     {}},
    {"server_that_cannot_run", {"-um", "@/bin/plain", "a.vf"}, {}, {"bin/plain", "gui/Viewer_english_production.b"},
     "@/work", 254, "Error in CreateProcess: \"@/bin/plain\" -q -e", {}},
    {"no_display_no_file", {}, {}, {}, "@/work", 255, "Could not open file.\n", {}},
};

class LaunchTable : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchTable, GivesStatusMessageAndServerArguments) {
  const LaunchCase& c = GetParam();
  LauncherTree tree;
  for (const std::string& f : c.files) make_file(tree.dir.file(f));
  RunResult r = tree.run(c.args, c.env, c.cwd);
  EXPECT_EQ(r.exit_code, c.status) << r.err;
  if (c.message[0] != '\0') {
    EXPECT_NE(r.err.find(tree.at(c.message)), std::string::npos) << r.err;
    // The launcher's own folder, resolved, follows that of argument 0 when it differs.
    std::string resolved = fs::canonical(tree.dir.path()).string();
    std::string searched = tree.at(replace_all(c.searched, "&", resolved));
    if (resolved != tree.dir.path())
      searched = replace_all(searched, tree.at("'@/bin/../gui'"), tree.at("'@/bin/../gui', '&/bin/../gui'"));
    EXPECT_NE(r.err.find(replace_all(searched, "&", resolved)), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (std::string(c.name) == "no_display_no_file") {
    EXPECT_NE(r.err.find(usage_start), std::string::npos);
  }
  if (!c.argv.empty()) {
    std::vector<std::string> expected;
    for (const std::string& a : c.argv) expected.push_back(tree.at(a));
    EXPECT_EQ(tree.server_arguments(), lines(expected));
  } else {
    ASSERT_TRUE(adopts_orphans);
    EXPECT_FALSE(a_left_process_runs()) << "a server was started";
    EXPECT_FALSE(fs::exists(tree.dir.file("args")));
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, LaunchTable, testing::ValuesIn(launch_cases),
                         [](const testing::TestParamInfo<LaunchCase>& i) { return std::string(i.param.name); });

// The launcher ends while the server runs; the log holds the server's output
// and errors and only its owner may read it.
TEST(Viewer, ReturnsWhileTheServerRunsWithItsOutputInTheLog) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  auto start = std::chrono::steady_clock::now();
  RunResult r = tree.run({"-v", "m.vf"}, {});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << "the launcher waited for the server";
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find(tree.at("Execute:\n\n\"@/bin/qob\" -q -e \"\" -m \"\" -C \"@/tmp/\" -u \"" + english +
                               "\" -F \"m.vf\"\n\n")),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Process return code:\n\n0\n\n"), std::string::npos) << r.err;
  tree.server_arguments();
  pid_t pid = std::stoi(read_file(tree.dir.file("pid")));
  EXPECT_EQ(kill(pid, 0), 0) << "the server should still run";
  EXPECT_EQ(getsid(pid), pid) << "the server should lead a session of its own";
  std::string log;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
       log.find("on-error") == std::string::npos && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log = read_file(tree.dir.file("tmp/vorqviewer.log"));
  }
  EXPECT_EQ(log, "standing-in\non-error\n");
  struct stat st {};
  ASSERT_EQ(stat(tree.dir.file("tmp/vorqviewer.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Viewer, FindsTheServerThroughThePathWhenNoneIsBeside) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  fs::create_directories(tree.dir.file("path"));
  fs::rename(tree.dir.file("bin/qob"), tree.dir.file("path/qob"));
  RunResult r = tree.run({"m.vf"}, {"PATH=@/path:/usr/bin:/bin"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(tree.server_arguments().substr(0, 16), tree.at("[@/path/qob]\n[-q]").substr(0, 16));
}

// The log's place: a folder in its way gives -98, a planted link is not
// followed, a temporary path that is no folder gives -99.
TEST(Viewer, LogFileFailures) {
  {
    LauncherTree tree;
    make_file(tree.dir.file("gui/Viewer_english_production.b"));
    fs::create_directories(tree.dir.file("tmp/vorqviewer.log"));
    EXPECT_EQ(tree.run({"m.vf"}, {}).exit_code, 158);
  }
  {
    LauncherTree tree;
    make_file(tree.dir.file("gui/Viewer_english_production.b"));
    make_file(tree.dir.file("victim"), "keep me");
    fs::create_symlink(tree.dir.file("victim"), tree.dir.file("tmp/vorqviewer.log"));
    EXPECT_EQ(tree.run({"m.vf"}, {}).exit_code, 158);
    EXPECT_EQ(read_file(tree.dir.file("victim")), "keep me");
  }
  {
    LauncherTree tree;
    make_file(tree.dir.file("gui/Viewer_english_production.b"));
    make_file(tree.dir.file("plainfile"));
    EXPECT_EQ(tree.run({"m.vf"}, {"TMPDIR=@/plainfile"}).exit_code, 157);
    EXPECT_EQ(tree.run({"m.vf"}, {"TMPDIR=@/none"}).exit_code, 157);
  }
}

// The real server under the launcher gets its options C and F: a program that
// writes both to standard error leaves them in the log.
TEST(Viewer, StartsTheRealServerWithTheTemporaryFolderAndModel) {
  LauncherTree tree;
  yarl::YarlProgram p = option_echo_program();
  fs::create_directories(tree.dir.file("gui"));
  ASSERT_TRUE(p.write(tree.dir.file("gui/Viewer_english_production.b")));
  // The server shows its windows: on an X server of the test's own.
  OwnXServer x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  RunResult r = tree.run({"-um", QOB_PROGRAM, "my model.vf"}, {"DISPLAY=" + x.name(), "LIBGL_ALWAYS_SOFTWARE=1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string expected = tree.at("C=@/tmp/ F=my model.vf\n");
  std::string log;
  wait_until(std::chrono::minutes(1), [&] {
    log = read_file(tree.dir.file("tmp/vorqviewer.log"));
    return log.find(expected) != std::string::npos;
  });
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

// Whether the window "main" of the program that the server runs maps on the
// display within 30 s.
bool program_window_maps(const std::string& display) {
  Display* d = open_own_display(display);
  if (d == nullptr) return false;
  bool mapped = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!mapped && std::chrono::steady_clock::now() < deadline) {
    for (const TopLevel& t : viewable_top_levels(d)) mapped = mapped || t.name == "main";
    if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(d);
  return mapped;
}

// The build's own launcher, run where it was built, finds the build's server
// beside it, as an installed pair does: given a model and the program's
// binary, the program's window maps. Nothing named qob is on its PATH.
TEST(Viewer, TheBuiltLauncherStartsTheBuiltServerThatShowsTheProgram) {
  ASSERT_TRUE(adopts_orphans);
  TempDir dir;
  fs::create_directories(dir.file("gui"));
  fs::create_directories(dir.file("work"));
  fs::create_directories(dir.file("tmp"));
  ASSERT_TRUE(yarl::one_button_program().write(dir.file("gui/Viewer_english_production.b")));
  OwnXServer x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  RunOptions o;
  o.program = VIEWER_PROGRAM;
  o.args = {"model.vf"};
  o.env = {"DISPLAY=" + x.name(), "TMPDIR=" + dir.file("tmp"), "PATH=/usr/bin:/bin", "LIBGL_ALWAYS_SOFTWARE=1"};
  o.directory = dir.file("work");
  o.timeout_seconds = 120;
  RunResult r = run_program(o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(program_window_maps(x.name()))
      << "the program's window \"main\" did not map within 30 s; the log:\n"
      << read_file(dir.file("tmp/vorqviewer.log"));
  x.stop();  // the server loses its display and ends
  EXPECT_FALSE(a_left_process_runs()) << "the server outlived its display";
}

// An installed copy (bin/viewer, bin/qob and gui/ with the program's binary,
// copied from the build) started by its bare name through a link in another
// folder on PATH, as a shell starts it, from a third folder: one with a
// ../gui/ of its own, or one without. The launcher looks beside argument 0
// ("viewer": the working folder), then beside its own program file.
struct LinkCase {
  const char* name;
  const char* cwd;        // in the test's folder
  bool server_installed;  // bin/qob; none is on PATH
  int status;
  const char* message;  // the start of standard error; empty: none
};

const LinkCase link_cases[] = {
    {"from_a_folder_with_gui_above", "user/work", true, 0, ""},
    {"from_a_folder_without_gui_above", "elsewhere", true, 0, ""},
    {"without_the_server", "elsewhere", false, 254,
     "Error in CreateProcess: \"qob\" -q -e \"\" -m \"\" -C \"@/tmp/\" -u "
     "\"&/install/bin/../gui/Viewer_english_production.b\" -F \"model.vf\"\nNo such file or directory\n"},
};

class StartedThroughALink : public testing::TestWithParam<LinkCase> {};

TEST_P(StartedThroughALink, FindsTheServerAndTheProgramBesideItsOwnFile) {
  const LinkCase& c = GetParam();
  ASSERT_TRUE(adopts_orphans);
  TempDir dir;
  for (const char* folder : {"install/bin", "install/gui", "links", "user/work", "user/gui", "elsewhere", "tmp"})
    fs::create_directories(dir.file(folder));
  fs::copy_file(VIEWER_PROGRAM, dir.file("install/bin/viewer"));
  if (c.server_installed) fs::copy_file(QOB_PROGRAM, dir.file("install/bin/qob"));
  ASSERT_TRUE(yarl::one_button_program().write(dir.file("install/gui/Viewer_english_production.b")));
  fs::copy_file(dir.file("install/gui/Viewer_english_production.b"), dir.file("user/gui/Viewer_english_production.b"));
  fs::create_symlink(dir.file("install/bin/viewer"), dir.file("links/viewer"));
  OwnXServer x;
  ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
  RunOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "exec viewer model.vf"};
  o.env = {"DISPLAY=" + x.name(), "TMPDIR=" + dir.file("tmp"), "PATH=" + dir.file("links") + ":/usr/bin:/bin",
           "LIBGL_ALWAYS_SOFTWARE=1"};
  o.directory = dir.file(c.cwd);
  o.timeout_seconds = 120;
  RunResult r = run_program(o);
  EXPECT_EQ(r.exit_code, c.status) << r.err;
  // "&" stands for the folder as the system resolves it, "@" as given.
  EXPECT_EQ(r.err, replace_all(replace_all(c.message, "&", fs::canonical(dir.path()).string()), "@", dir.path()));
  if (c.status == 0) {
    EXPECT_TRUE(program_window_maps(x.name()))
        << "the program's window \"main\" did not map within 30 s; the log:\n"
        << read_file(dir.file("tmp/vorqviewer.log"));
  }
  x.stop();  // a server loses its display and ends
  EXPECT_FALSE(a_left_process_runs()) << "the server outlived its display";
}

INSTANTIATE_TEST_SUITE_P(Viewer, StartedThroughALink, testing::ValuesIn(link_cases),
                         [](const testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// The boxes and the dialog on an X server of the test's own.
class ViewerOnDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (x.name().empty()) GTEST_SKIP() << "Xvfb did not start";
    make_file(tree.dir.file("gui/Viewer_english_production.b"));
  }
  void start(const std::vector<std::string>& args) {
    std::vector<std::string> env = {"DISPLAY=" + x.name()};
    runner = std::thread([this, args, env] {
      result = tree.run(args, env);
      ended = true;
    });
  }
  // Presses `key` until the launcher ends (a key pressed before the window
  // took the focus is lost); true when it ended.
  bool press_until_ended(const std::string& key) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !ended && std::chrono::steady_clock::now() < until;) {
      xdotool("key " + key);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return ended;
  }
  // Runs xdotool on the display; true when it succeeded.
  bool xdotool(const std::string& arguments) {
    std::string command = "DISPLAY=" + x.name() + " timeout 10 xdotool " + arguments + " >/dev/null";
    return system(command.c_str()) == 0;
  }
  const RunResult& finish() {
    runner.join();
    return result;
  }
  // The dialog window, once it is viewable (or 0 after 30 s).
  Window dialog(Display* d) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      for (const TopLevel& t : viewable_top_levels(d)) {
        char* name = nullptr;
        bool found = XFetchName(d, t.window, &name) != 0 && name != nullptr &&
                     std::string(name) == "Open Vorq Viewer File";
        if (name != nullptr) XFree(name);
        if (found) return t.window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
  }
  // Waits until the dialog holds the keyboard focus (typed keys reach it).
  bool dialog_has_focus(Display* d, Window w) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      Window focus;
      int revert;
      XGetInputFocus(d, &focus, &revert);
      if (focus == w) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
  // Waits up to `limit` until the dialog's status line (left of its buttons,
  // 366 pixels down) shows text.
  bool status_shown(Display* d, Window w, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    int x0, y0;
    Window child;
    XTranslateCoordinates(d, w, a.root, 0, 0, &x0, &y0, &child);
    return poll_screen(d, limit, [&](const Screenshot& s) {
      for (int row = y0 + 366; row < y0 + 380; ++row)
        for (int x = x0 + 10; x < x0 + 200; ++x)
          if (s.at(x, row) == Rgb{0, 0, 0}) return true;
      return false;
    });
  }

  OwnXServer x;
  LauncherTree tree;
  std::thread runner;
  RunResult result;
  std::atomic<bool> ended{false};
};

TEST_F(ViewerOnDisplay, MessageBoxClosesWithReturn) {
  start({"-ul", "klingon", "m.vf"});
  EXPECT_TRUE(xdotool("search --sync --onlyvisible --name '^Vorq Viewer$'"));
  EXPECT_TRUE(press_until_ended("Return"));
  const RunResult& r = finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_NE(r.err.find("Invalid parameter for argument -ul:\nklingon"), std::string::npos);
}

TEST_F(ViewerOnDisplay, DialogStartsTheServerOnTheNameTyped) {
  make_file(tree.dir.file("work/model.vf"));
  start({});
  Display* d = open_own_display(x.name());
  ASSERT_NE(d, nullptr);
  Window w = dialog(d);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(dialog_has_focus(d, w));
  EXPECT_FALSE(status_shown(d, w, std::chrono::milliseconds(0))) << "no status before the name is taken";
  EXPECT_TRUE(xdotool("type nothere.vf"));
  EXPECT_TRUE(xdotool("key Return"));  // must exist: the dialog stays
  EXPECT_TRUE(status_shown(d, w)) << "the dialog says why it stays";
  EXPECT_FALSE(ended);
  EXPECT_EQ(dialog(d), w) << "the dialog is still open";
  XCloseDisplay(d);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(xdotool("key BackSpace"));
  EXPECT_TRUE(xdotool("type model"));  // the default extension completes it
  EXPECT_TRUE(xdotool("key Return"));
  const RunResult& r = finish();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(tree.server_arguments().find(tree.at("[-F]\n[@/work/model.vf]\n")), std::string::npos);
}

TEST_F(ViewerOnDisplay, DialogEscapeEndsQuietly) {
  start({});
  EXPECT_TRUE(xdotool("search --sync --onlyvisible --name '^Open Vorq Viewer File$'"));
  EXPECT_TRUE(press_until_ended("Escape"));
  const RunResult& r = finish();
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(tree.dir.file("args")));
}

}  // namespace
