// The launcher under wine. Its logic runs in the test with the message boxes
// caught by the layer's hook; viewer.exe itself runs as a process for what
// only a process shows (its exit status, its error output, the server it
// leaves running). Both start a stand-in server beside them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/viewer.h"
#include "platform/launcher_services.h"
#include "platform/win/message_boxes.h"
#include "tests/launcher/launcher_tree_win.h"

namespace {

using namespace launcher_test;

// One message box the hooked launcher would have shown; type keeps the button and icon flags that
// the table compares.
struct shown_box {
  std::string text, title;
  UINT type;
};
// Shared by record_box and the tests; run_in_process clears it before each call, so it holds only
// the boxes of the latest in-process run, in the order shown.
std::vector<shown_box> boxes;

// Takes the place of the real box: it records the call and answers IDOK at once, so the launcher
// never waits on a user and always follows the OK answer.
int record_box(const char* text, const char* title, UINT type) {
  boxes.push_back({text, title, type});
  return IDOK;
}

// The environment of the process and of the C runtime; an empty value
// removes the name.
void set_environment(const std::string& name, const std::string& value) {
  // The Win32 environment and the C runtime's copy are kept separately, so both are set; a null
  // value deletes the name from the process environment, and "NAME=" removes it from the
  // runtime's.
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  _putenv((name + "=" + value).c_str());
}

// viewer_main in this process: the boxes recorded, standard error captured.
struct InProcessRun {
  // The value viewer_main returned; err is everything it wrote to standard error.
  int status;
  std::string err;
};

// Order matters: environment, directory and argv are prepared first, then the hook and the stderr
// capture wrap only the viewer_main call, and the hook and directory are put back so later tests
// run as before.
InProcessRun run_in_process(LauncherTree& tree, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& cwd) {
  // Clearing both first keeps one case's ENV_HOME or PLIX_ACN from reaching a later run, since
  // nothing restores them afterwards; a case that needs one sets it again through env.
  for (const char* name : {"ENV_HOME", "PLIX_ACN"}) set_environment(name, "");
  set_environment("TMP", tree.dir.file("tmp"));
  for (const std::string& e : env) {
    // Each entry is "NAME=value" once passed through tree.at, split at its first '=', so a value
    // may hold further '=' signs.
    std::string entry = tree.at(e);
    set_environment(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
  }
  // The directory in force before the run, restored at the end; MAX_PATH bounds the buffer.
  char previous[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof previous, previous);
  SetCurrentDirectoryA(tree.at(cwd).c_str());
  // Argument 0 is the launcher's full path in the tree, the same kind of string the
  // LauncherDirectoryFromArgumentZero cases feed launcher_directory.
  std::vector<std::string> words = {tree.dir.file("bin/viewer.exe")};
  for (const std::string& a : args) words.push_back(tree.at(a));
  std::vector<char*> argv;
  // The pointers point into words, which is not resized afterwards, so they stay valid through the
  // call.
  for (std::string& w : words) argv.push_back(w.data());
  // A null entry ends argv as a C main expects; the count passed is words.size() and leaves it
  // out.
  argv.push_back(nullptr);

  boxes.clear();
  // The hook in force before is returned here and put back after the run.
  Lx_MessageBoxHook hook = Lx_SetMessageBoxHook(record_box);
  testing::internal::CaptureStderr();
  int status = viewer_main(int(words.size()), argv.data());
  std::string err = testing::internal::GetCapturedStderr();
  Lx_SetMessageBoxHook(hook);
  SetCurrentDirectoryA(previous);
  return {status, err};
}

// The fixed end of every usage box, compared exactly, including the spaces after "filename" and
// the blank lines.
const char* const usage_tail =
    "Usage: viewer [-ul german|english|french] [-g WIDTHxHEIGHT] filename    \n\n"
    "       -ul  ... User interface language\n"
    "       -g   ... Set display size to Width x Height mm\n"
    "                with range [300 ... 65000] x [225 ... 45000]\n\n";

// What one recorded box must be: error picks MB_ICONERROR over MB_ICONINFORMATION.
struct expected_box {
  const char* text;  // the whole text, or its start when `usage`
  bool error;
  bool usage = false;  // the usage text follows, with its banner line
};

// One row of the in-process table: what the launcher is given (args, env, files, cwd) and what
// must come out; every string goes through tree.at before use.
struct LaunchCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::string> files;  // made empty in the tree
  const char* cwd;
  int status;
  std::vector<expected_box> boxes;
  // Compared as a prefix of the captured standard error, since the rest names folders of the tree.
  const char* error_output;         // the start of standard error; empty: none
  std::vector<std::string> argv;    // of the stand-in; empty: not started
};

const std::string english = "../gui/Viewer_english_production.b";
// The whole "-v" box for m.vf with the plain layout; ending in "\n\n", it is compared exactly.
const std::string execute_plain =
    "Execute:\n\n\"@/bin/qob.exe\" -q -e \"\" -m \"\" -C \"#\" -u \"../gui/Viewer_english_production.b\" -F "
    "\"m.vf\"\n\n";

// Status 0 rows start the server with the listed argv; -1 rows refuse the arguments or miss the
// binary; -2 is a server file that cannot run. Started from @/far/away, the -u path is reached
// through bin, ENV_HOME or PLIX_ACN instead of ../gui, and -option_test asks for the _test.b file.
const LaunchCase launch_cases[] = {
    {"plain", {"model.vf"}, {}, {"gui/Viewer_english_production.b"}, "@/work", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", english, "-F", "model.vf"}},
    {"language_and_size", {"-ul", "german", "-g", "400x300", "m.vf"}, {}, {"gui/Viewer_german_production.b"},
     "@/work", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-g", "400x300", "-e", "", "-m", "", "-C", "#", "-u",
      "../gui/Viewer_german_production.b", "-F", "m.vf"}},
    {"test_changes_nothing", {"-test", "m.vf"}, {}, {"gui/Viewer_english_production.b"}, "@/work", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", english, "-F", "m.vf"}},
    {"beside_the_launcher", {"m.vf"}, {}, {"gui/Viewer_english_production.b", "far/away/x"}, "@/far/away", 0, {},
     "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", "@/bin/../gui/Viewer_english_production.b",
      "-F", "m.vf"}},
    {"env_home", {"m.vf"}, {"ENV_HOME=@/home"}, {"plix/gui/Viewer_english_production.b", "home/x", "far/away/x"},
     "@/far/away", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u",
      "@/home/../plix/gui/Viewer_english_production.b", "-F", "m.vf"}},
    {"env_home_test_layout", {"-option_test", "m.vf"}, {"ENV_HOME=@/e/home"},
     {"e/gui/Viewer_english_test.b", "e/home/x", "far/away/x"}, "@/far/away", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", "@/e/home/../gui/Viewer_english_test.b", "-F",
      "m.vf"}},
    {"plix_acn", {"m.vf"}, {"PLIX_ACN=@/acn"}, {"acn/gui/Viewer_english_production.b", "far/away/x"},
     "@/far/away", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", "@/acn/gui/Viewer_english_production.b", "-F",
      "m.vf"}},
    {"plix_acn_test_layout", {"-option_test", "m.vf"}, {"PLIX_ACN=@/p/acn"},
     {"p/gui/Viewer_english_test.b", "p/acn/x", "far/away/x"}, "@/far/away", 0, {}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", "@/p/acn/../gui/Viewer_english_test.b", "-F",
      "m.vf"}},
    {"verbose", {"-v", "m.vf"}, {}, {"gui/Viewer_english_production.b"}, "@/work", 0,
     {{execute_plain.c_str(), false}, {"Process return code:\n\n0\n\n", false}}, "",
     {"@/bin/qob.exe", "-q", "-e", "", "-m", "", "-C", "#", "-u", english, "-F", "m.vf"}},
    {"env_home_without_binary", {"m.vf"}, {"ENV_HOME=@/home"}, {"home/x", "far/away/x"}, "@/far/away", -1,
     {{"\nCannot find yarl binary!\n\n", true}}, "Error - Viewer_english_production.b not found in '", {}},
    {"option_test_needs_test_binary", {"-option_test", "m.vf"}, {}, {"gui/Viewer_english_production.b"},
     "@/work", -1, {{"\nCannot find yarl binary!\n\n", true}}, "Error - Viewer_english_test.b not found in '", {}},
    {"bad_language", {"-ul", "spanish", "m.vf"}, {}, {}, "@/work", -1,
     {{"Invalid parameter for argument -ul:\nspanish\n\n", true, true}}, "", {}},
    {"option_without_value", {"m.vf", "-ul"}, {}, {}, "@/work", -1, {{"Invalid argument:\n-ul\n\n", true, true}},
     "", {}},
    {"two_files", {"a.vf", "b.vf"}, {}, {}, "@/work", -1, {{"Invalid argument:\nb.vf\n\n", true, true}}, "", {}},
    {"unknown_option", {"-x", "a.vf"}, {}, {}, "@/work", -1, {{"Invalid argument:\n-x\n\n", true, true}}, "", {}},
    {"missing_server", {"-um", "@/nothing.exe", "a.vf"}, {}, {}, "@/work", -1,
     {{"Cannot find QOBS:\n@/nothing.exe\n\n", true}}, "", {}},
    {"server_that_cannot_run", {"-v", "-um", "@/bin/plain.exe", "a.vf"}, {},
     {"bin/plain.exe", "gui/Viewer_english_production.b"}, "@/work", -2,
     {{"Execute:\n\n\"@/bin/plain.exe\" -q -e", false}, {"Process return code:\n\n-2\n\n", false}},
     "Error in CreateProcess: \"@/bin/plain.exe\" -q -e \"\" -m \"\" -C \"#\" -u \"", {}},
};

// Runs the test below once per launch_cases row.
class LaunchTable : public testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchTable, GivesStatusBoxesAndServerArguments) {
  const LaunchCase& c = GetParam();
  LauncherTree tree;
  // Each listed file is made empty, enough for the launcher to find it.
  for (const std::string& f : c.files) make_file(tree.dir.file(f));
  InProcessRun r = run_in_process(tree, c.args, c.env, c.cwd);
  EXPECT_EQ(r.status, c.status);
  // ASSERT rather than EXPECT, so the loop below never indexes past the expected boxes.
  ASSERT_EQ(boxes.size(), c.boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const expected_box& e = c.boxes[i];
    // Expected texts go through tree.at like every other string of the row.
    std::string text = tree.at(e.text);
    EXPECT_EQ(boxes[i].title, "Vorq Viewer");
    // Every box is MB_OK; only the icon differs, and the index says which box failed.
    EXPECT_EQ(boxes[i].type, UINT(MB_OK | (e.error ? MB_ICONERROR : MB_ICONINFORMATION))) << i;
    if (e.usage) {
      // rfind(x, 0) == 0 is a prefix test: the given text, then the banner line with the version,
      // then, after a blank line, usage_tail.
      EXPECT_EQ(boxes[i].text.rfind(text + "\nVorq Viewer v1.0.2", 0), 0u) << boxes[i].text;
      EXPECT_TRUE(boxes[i].text.ends_with(std::string("\n\n") + usage_tail)) << boxes[i].text;
    } else if (text.ends_with("\n\n")) {
      EXPECT_EQ(boxes[i].text, text);
    } else {
      EXPECT_EQ(boxes[i].text.rfind(text, 0), 0u) << boxes[i].text;
    }
  }
  // An empty error_output means standard error must stay empty.
  if (c.error_output[0] != '\0') {
    EXPECT_EQ(r.err.rfind(tree.at(c.error_output), 0), 0u) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (!c.argv.empty()) {
    std::vector<std::string> expected;
    for (const std::string& a : c.argv) expected.push_back(tree.at(a));
    // The empty strings in the rows, as after "-e" and "-m", must come through as empty arguments.
    EXPECT_EQ(tree.server_arguments(), lines(expected));
  } else {
    // Rows with no argv must start no server at all.
    EXPECT_FALSE(tree.server_started(0.3));
  }
}

// Each test is named after its row's name field, so the names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Viewer, LaunchTable, testing::ValuesIn(launch_cases),
                         [](const testing::TestParamInfo<LaunchCase>& i) { return std::string(i.param.name); });

// The line the server gets is the one the "-v" box shows, quotes and all, and
// the log file is named after the system's temporary path as it gives it.
TEST(Viewer, TheServerGetsTheLineShownAndItsOutputGoesToTheLog) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  // The space in "my model.vf" makes the launcher quote that argument, as the expected line shows.
  InProcessRun r = run_in_process(tree, {"-v", "-g", "500x400", "my model.vf"}, {}, "@/work");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(boxes.size(), 2u);
  ASSERT_TRUE(tree.server_started());
  std::string line = tree.at(
      "\"@/bin/qob.exe\" -q -g 500x400 -e \"\" -m \"\" -C \"#\" -u \"../gui/Viewer_english_production.b\" -F "
      "\"my model.vf\"");
  EXPECT_EQ(boxes[0].text, "Execute:\n\n" + line + "\n\n");
  // The file "command" in the tree holds the same line the box showed.
  EXPECT_EQ(read_file(tree.dir.file("command")), line);
  std::string log;
  // Polled, because the server writes the log after the launcher has returned; the assignment
  // keeps the last read for the check below to report.
  wait_for([&] { return (log = read_file(tree.system_temp() + "vorqviewer.log")) == "standing-in\non-error\n"; });
  EXPECT_EQ(log, "standing-in\non-error\n");
}

// The launcher's folder from argument 0 as started: either slash, drives and
// shares; never a trailing separator, since "/" and a name follow it.
TEST(Viewer, LauncherDirectoryFromArgumentZero) {
  // The cases cover a bare name, a drive-relative name, a drive root, doubled separators, mixed
  // slashes, a share and the root of the current drive, which gives an empty folder.
  const struct {
    const char* argument0;
    const char* directory;
  } cases[] = {
      {"viewer.exe", "./"},
      {"C:viewer.exe", "C:."},
      {"C:\\viewer.exe", "C:"},
      {"C:\\Program Files\\Vorq\\\\viewer.exe", "C:\\Program Files\\Vorq"},
      {"bin/viewer.exe", "bin"},
      {"..\\bin/viewer.exe", "..\\bin"},
      {"\\\\host\\share\\viewer.exe", "\\\\host\\share"},
      {"\\viewer.exe", ""},
  };
  // The argument is printed with a failure to name the case.
  for (const auto& c : cases) EXPECT_EQ(launcher_directory(c.argument0), c.directory) << c.argument0;
}

// viewer.exe ends while the server runs on, detached: no console, no input,
// none of the launcher's handles (the runner's pipes would stay open).
TEST(ViewerProgram, ReturnsWhileTheServerRunsDetached) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  // The runner reads the launcher's output until every holder has closed it.
  std::chrono::steady_clock::time_point ended;
  // The callback gets the launcher's process id, waits for it to end for up to 60000 ms and notes
  // when it ended.
  RunResult r = tree.run({"m.vf"}, {}, "@/work", [&](long pid) {
    HANDLE launcher = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    WaitForSingleObject(launcher, 60000);
    CloseHandle(launcher);
    ended = std::chrono::steady_clock::now();
  });
  // If the server held the launcher's inherited output handles, run would keep reading until the
  // server ended, long after the launcher.
  EXPECT_LT(std::chrono::steady_clock::now() - ended, std::chrono::minutes(1)) << "the server holds its output";
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree.server_arguments(),
            lines({tree.at("@/bin/qob.exe"), "-q", "-e", "", "-m", "", "-C", tree.at("#"), "-u", english, "-F",
                   "m.vf"}));
  DWORD pid = DWORD(std::stoul(read_file(tree.dir.file("pid"))));
  HANDLE server = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(server, nullptr);
  // A zero timeout only polls: WAIT_TIMEOUT means the server has not ended.
  EXPECT_EQ(WaitForSingleObject(server, 0), DWORD(WAIT_TIMEOUT)) << "the server should still run";
  CloseHandle(server);
  EXPECT_EQ(read_file(tree.dir.file("given")), "console no\ninput none\n");
  std::string log;
  wait_for([&] { return (log = read_file(tree.dir.file("tmp/vorqviewer.log"))) == "standing-in\non-error\n"; });
  EXPECT_EQ(log, "standing-in\non-error\n");
}

TEST(ViewerProgram, FindsTheServerThroughThePathWhenNoneIsBeside) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  // qob.exe is moved out of bin, so only the added path folder can supply it.
  fs::create_directories(tree.dir.file("path"));
  fs::rename(tree.dir.file("bin/qob.exe"), tree.dir.file("path/qob.exe"));
  const char* path = getenv("PATH");
  // The path folder comes first and the inherited PATH follows; a missing PATH counts as empty.
  RunResult r = tree.run({"m.vf"}, {"PATH=@/path;" + std::string(path != nullptr ? path : "")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the first two arguments are checked: the bare name qob.exe, then -q.
  EXPECT_EQ(tree.server_arguments().rfind(lines({"qob.exe", "-q"}), 0), 0u) << tree.server_arguments();
}

// viewer.exe started by its bare name, as a shell starts what it finds on
// PATH: argument 0 names no folder, and the folder it runs in has no ../gui/.
// The module's own path leads to the server and the program's binary.
TEST(ViewerProgram, StartedByItsBareNameLooksBesideItsModule) {
  LauncherTree tree;
  make_file(tree.dir.file("gui/Viewer_english_production.b"));
  fs::create_directories(tree.dir.file("far/away"));
  // Set in this process because CreateProcessA with a null environment passes it on, which puts
  // the launcher's log in the tree's tmp.
  for (const char* name : {"TMP", "TEMP"}) set_environment(name, tree.dir.file("tmp"));
  // The command line starts with the bare name, so argument 0 names no folder, while program gives
  // the real file to run.
  std::string program = tree.dir.file("bin/viewer.exe"), line = "viewer.exe m.vf";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No handles are inherited, and the launcher runs in far/away, where no ../gui exists.
  ASSERT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             tree.dir.file("far/away").c_str(), &si, &pi));
  DWORD status = STILL_ACTIVE;
  // After 30000 ms the launcher is killed with status 1, so a stuck launcher fails the check below
  // instead of hanging.
  if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(status, 0u) << "a box stopped the launcher, or it gave up";
  std::vector<std::string> words;
  std::string args = tree.server_arguments();
  // The server's arguments are read back as entries of the form "[word]\n", so "[-q]\n" gives -q;
  // reading stops at the first entry not in that form.
  for (size_t at = 0; at < args.size();) {
    size_t end = args.find("]\n", at);
    if (args[at] != '[' || end == std::string::npos) break;
    words.push_back(args.substr(at + 1, end - at - 1));
    at = end + 2;
  }
  // Twelve words, as in the plain rows of the table: the server, then eleven arguments.
  ASSERT_EQ(words.size(), 12u) << args;
  // Compared with fs::equivalent, as the launcher may spell the path differently.
  EXPECT_TRUE(fs::equivalent(words[0], tree.dir.file("bin/qob.exe"))) << args;
  // Word 9 is the value after -u; its last 35 characters show it was reached through the folder
  // beside the module.
  EXPECT_EQ(words[9].substr(words[9].size() - 35), "/../gui/Viewer_english_production.b") << args;
  EXPECT_TRUE(fs::equivalent(words[9], tree.dir.file("gui/Viewer_english_production.b"))) << args;
}

// The failed starts: a folder in the log's place gives -98, a temporary path
// longer than the system allows -99, a file that is no program -2 with the
// reason on standard error.
struct StartFailure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  int status;
  const char* error_output;
};

// log_place_taken puts a folder where the log file goes, and the 300-character names push the
// temporary path past what the system allows.
const StartFailure start_failures[] = {
    {"log_place_taken", {"m.vf"}, {}, {"gui/Viewer_english_production.b"}, {"tmp/vorqviewer.log"}, -98, ""},
    {"log_folder_missing", {"m.vf"}, {"TMP=@/none", "TEMP=@/none"}, {"gui/Viewer_english_production.b"}, {}, -98,
     ""},
    {"temporary_path_too_long", {"m.vf"}, {"TMP=@/" + std::string(300, 't'), "TEMP=@/" + std::string(300, 't')},
     {"gui/Viewer_english_production.b"}, {}, -99, ""},
    {"server_that_cannot_run", {"-um", "@/bin/plain.exe", "m.vf"}, {},
     {"gui/Viewer_english_production.b", "bin/plain.exe"}, {}, -2, "Error in CreateProcess: \"@/bin/plain.exe\" -q"},
};

class StartFailures : public testing::TestWithParam<StartFailure> {};

// The run goes through tree.run, as a separate process, so the exit code and standard error come
// from viewer.exe itself.
TEST_P(StartFailures, GiveTheirStatusAndStartNothing) {
  const StartFailure& c = GetParam();
  LauncherTree tree;
  for (const std::string& f : c.files) make_file(tree.dir.file(f));
  // Folders are created after the files, and a listed folder may stand at a file's path.
  for (const std::string& f : c.folders) fs::create_directories(tree.dir.file(f));
  RunResult r = tree.run(c.args, c.env);
  EXPECT_EQ(r.exit_code, c.status) << r.err;
  // Standard error must begin with the row's text after tree.at.
  EXPECT_EQ(r.err.rfind(tree.at(c.error_output), 0), 0u) << r.err;
  if (c.error_output[0] != '\0') {
    // A reported reason ends with a newline.
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  }
  // None of these failures may leave a server started.
  EXPECT_FALSE(tree.server_started(0.3));
}

// Named after the rows, like the in-process table.
INSTANTIATE_TEST_SUITE_P(ViewerProgram, StartFailures, testing::ValuesIn(start_failures),
                         [](const testing::TestParamInfo<StartFailure>& i) { return std::string(i.param.name); });

}  // namespace
