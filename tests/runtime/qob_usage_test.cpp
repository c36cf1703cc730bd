// Option faults of the program shell: each prints its own line, then the
// usage text, and ends with status 2 before anything is loaded.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/runner.h"

namespace {

// One row of the parameterised test. The name becomes the test's suffix, args and env are handed
// to the program, and message is compared with everything on stderr ahead of the usage text.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  const char* message;  // expected on stderr before "Usage:"; "" for none
};

// Each row except the last two passes "-u y.b", a file the test creates, so its only fault is the
// one it is named for. Rows with an empty message check only the usage text, the banner and the
// exit status.
const UsageCase usage_cases[] = {
    {"positional_argument", {"-u", "y.b", "extra"}, {}, "Argument error.\n"},
    {"env_letter_without_equals", {"-u", "y.b"}, {"QOB_ab=1"}, "Syntax error in QOB environment option 'QOB_ab=1'.\n"},
    {"env_without_letter", {"-u", "y.b"}, {"QOB_=1"}, "Syntax error in QOB environment option 'QOB_=1'.\n"},
    {"env_unknown_letter", {"-u", "y.b"}, {"QOB_k=1"}, "Unknown environment option 'QOB_k'.\n"},
    {"unknown_letter", {"-u", "y.b", "-k"}, {}, ""},
    {"missing_argument", {"-u", "y.b", "-e"}, {}, ""},
    {"geometry_one_number", {"-u", "y.b", "-g", "300"}, {}, "Incorrect geometry (WIDTHxHEIGHT) given.\n"},
    {"geometry_narrow", {"-u", "y.b", "-g", "299x300"}, {}, "Display width out of range [300, 65000].\n"},
    {"geometry_wide", {"-u", "y.b", "-g", "65001x300"}, {}, "Display width out of range [300, 65000].\n"},
    {"geometry_low", {"-u", "y.b", "-g", "300x224"}, {}, "Display height out of range [225, 45000].\n"},
    {"geometry_width_first", {"-u", "y.b", "-g", "1x1"}, {}, "Display width out of range [300, 65000].\n"},
    {"port_too_low", {"-u", "y.b", "-y", "1024"}, {}, "Mirrox port number (1024) must be 1024 < port number < 65536.\n"},
    {"port_too_high", {"-u", "y.b", "-y", "65536"}, {}, "Mirrox port number (65536) must be 1024 < port number < 65536.\n"},
    {"port_not_a_number", {"-u", "y.b", "-y", "x"}, {}, "Mirrox port number (0) must be 1024 < port number < 65536.\n"},
    // A failed -u leaves no binary open, so the default is tried as well.
    {"binary_missing", {"-u", "missing"}, {},
     "Cannot open 'missing' - No such file or directory.\nCannot open 'yar.b' - No such file or directory.\n"},
    {"default_binary_missing", {}, {}, "Cannot open 'yar.b' - No such file or directory.\n"},
};

// Lets gtest print a failing parameter by its name instead of its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, PrintsMessageThenUsageAndExitsWithTwo) {
  const UsageCase& c = GetParam();
  TempDir dir;
  // An empty y.b in the run directory, so that -u finds its file and only the case's own fault is
  // reported.
  write_file(dir.file("y.b"), "");
  RunOptions options;
  options.args = c.args;
  options.env = c.env;
  options.directory = dir.path();
  RunResult r = run_program(options);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // The expected usage text must end stderr exactly. The program's name comes from the build's
  // QOB_PROGRAM.
  std::string usage = "Usage:\n" + std::string(QOB_PROGRAM) +
                      " [-b string] [-d] [-e string] [-g geometry] [-i path] [-l path] [-m cmd] [-o path] "
                      "[-p path] [-q] [-r] [-s path] [-t] [-u path] [-y port_no] [-2 display] "
                      "[-A string] [-B string] ... [-Z string]\n";
  // Checked first, so that the size subtractions below cannot wrap and substr cannot throw.
  ASSERT_GE(r.err.size(), usage.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - usage.size()), usage);
  // Whatever precedes the usage text: the option faults, in the order the program printed them.
  std::string before = r.err.substr(0, r.err.size() - usage.size());
  if (c.message[0] != '\0') {
    EXPECT_EQ(before, c.message);
  }
  // The version banner is expected on stdout even when the options are refused.
  EXPECT_EQ(r.out, "\nQOB version 11.1596 2003/08/06.\n");
}

INSTANTIATE_TEST_SUITE_P(Options, Usage, testing::ValuesIn(usage_cases),
                         [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(Usage, ReportsEveryFaultBeforeTheOneExit) {
  TempDir dir;
  RunOptions options;
  // Five faults in one run: an unknown environment letter, a geometry with no "x", port 1, a
  // positional argument, and no binary in the empty directory.
  options.args = {"-g", "1", "-y", "1", "extra"};
  options.env = {"QOB_k=1"};
  options.directory = dir.path();
  RunResult r = run_program(options);
  EXPECT_EQ(r.exit_code, 2);
  // All five messages must appear in this order, directly ahead of the single usage text, under
  // one exit status of 2.
  EXPECT_NE(r.err.find("Unknown environment option 'QOB_k'.\n"
                       "Incorrect geometry (WIDTHxHEIGHT) given.\n"
                       "Mirrox port number (1) must be 1024 < port number < 65536.\n"
                       "Cannot open 'yar.b' - No such file or directory.\n"
                       "Argument error.\nUsage:\n"),
            std::string::npos)
      << r.err;
}

// The README's table of options has one row for each option of the usage
// text, and names each option's environment twin.
TEST(Usage, TheReadmesTableHasARowForEveryOption) {
  TempDir dir;
  RunOptions options;
  // -? is asked for here only to get the usage text on stderr.
  options.args = {"-?"};
  options.directory = dir.path();
  RunResult r = run_program(options);
  size_t line = r.err.find("Usage:\n");
  ASSERT_NE(line, std::string::npos) << r.err;
  std::set<std::string> usage;
  std::string text = r.err.substr(line);
  // Each "[-" opens an option; the two characters after the bracket, such as "-b" or "-2", name
  // it.
  for (size_t at = text.find("[-"); at != std::string::npos; at = text.find("[-", at + 1))
    usage.insert(text.substr(at + 1, 2));
  // The usage text shortens -A to -Z with "...", so the scan finds only its ends; the next line
  // adds the letters between them.
  ASSERT_TRUE(usage.count("-A") && usage.count("-Z")) << text;
  for (char c = 'A'; c <= 'Z'; ++c) usage.insert(std::string("-") + c);  // the usage's "..."

  std::ifstream readme(README);
  ASSERT_TRUE(readme) << README;
  std::set<std::string> rows;
  for (std::string row; std::getline(readme, row);) {
    // Only table rows that begin with a backticked option count; rfind at position 0 is a prefix
    // test.
    if (row.rfind("| `-", 0) != 0) continue;
    // In "| `-b` ..." characters 3 and 4 are the option, "-b".
    std::string option = row.substr(3, 2);
    // The single row for all of -A to -Z has its backtick at position 2 and must name QOB_A to
    // QOB_Z.
    if (row.find("`-A` … `-Z`") == 2) {
      for (char c = 'A'; c <= 'Z'; ++c) rows.insert(std::string("-") + c);
      EXPECT_NE(row.find("`QOB_A` … `QOB_Z`"), std::string::npos) << row;
      continue;
    }
    rows.insert(option);
    // Every other row must name its twin, QOB_ followed by the option's letter, closed by a cell
    // border.
    EXPECT_NE(row.find("`QOB_" + option.substr(1) + "` |"), std::string::npos) << "its environment twin: " << row;
  }
  // Equal sets: no option lacks a row, and the README names no option the usage text lacks.
  EXPECT_EQ(rows, usage);
}

}  // namespace
