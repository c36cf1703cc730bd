// The real server under a file-size limit (RLIMIT_FSIZE set in its process
// alone, every signal at its default, as a user's `ulimit -f` starts it):
// each writer that passes the limit fails as on a full disk and the server
// runs on, its 100 ms timer ending it with 42 five ticks after the save (a
// run-time error ends it as such errors do). The old file stays whole and no
// temporary is left beside it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "runtime/tables.h"
#include "scene/display_file.h"
#include "tests/link/link_fixture.h"
#include "tests/scene/display_file_text.h"
#include "tests/support/folder_entries.h"
#include "tests/support/runner.h"

namespace {

using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

using link_test::on_timer_tick;
using link_test::print;
using link_test::TIMER_0_PERIOD;
using yarl_test::op::EQ;
using yarl_test::op::GE;

constexpr uint8_t READ_DF = 78, SAVE_DF = 81, SAVE_IMAGE = 116, SAVE_POSTSCRIPT = 166, SAVE_DEFAULTS = 148;
constexpr long long LIMIT = 2048;                            // bytes
// Each target's old contents; for SAVE_DEFAULTS the resource "text" as start-up reads it.
constexpr const char* OLD = "text:\told\n";

using display_file::code;

// A display file of 400 short lines, some 30 KB, for READ_DF of standard input.
std::string display_file() {
  uint32_t now = display_file::now();
  std::string file = display_file::prelude(now, 0, int32_t(77 ^ now), 0x20);
  for (int n = 0; n < 400; ++n) {
    file += code(DF_POLYLINE) + code(6);
    for (int32_t v : {0, 0, 0, n, 1073741824, -30, 0, 0, 0, 0, 0, 0}) file += code(v);
  }
  return file + code(3) + code(1) + code(0) + "\n" + code(0) + "\n";
}

void save_image(yarl::Code& c, const std::string& name, int kind) {
  c.push_string(name).push(1).push(kind).push(1);
  for (int32_t v : {640, 512, 1, 1, 72, 72, 1, 1, 0, 0}) c.push(v);
  c.op(SAVE_IMAGE);
}

struct Writer {
  const char* name;
  const char* target;  // the file saved, in the test's folder
  // The save, leaving its result on the stack (or none when it raises a run-time error).
  std::function<void(yarl::YarlProgram&, yarl::Code&, const std::string& target)> save;
  const char* message;  // the failure's line on standard error
  const char* result;   // the result printed, "" for none
  int status;           // 42 when the timer ends the run, 1 after a run-time error
};

const Writer writers[] = {
    {"TIFF", "picture.tif", [](yarl::YarlProgram&, yarl::Code& c, const std::string& t) { save_image(c, t, 1); },
     "SAVE_IMAGE - error writing image file - File too large.", "result -2\n", 42},
    {"JPEG", "picture.jpg", [](yarl::YarlProgram&, yarl::Code& c, const std::string& t) { save_image(c, t, 2); },
     "SAVE_IMAGE - error writing image file - File too large.", "result -2\n", 42},
    {"SAVE_DF", "scene.df",
     [](yarl::YarlProgram& p, yarl::Code& c, const std::string& t) {
       uint16_t stamp = p.add(GLOBAL, make_ident(K_INTEGER), "stamp");
       uint16_t options = p.add(GLOBAL, make_ident(K_INTEGER), "options");
       c.push_string("").op(READ_DF).ref_long(GLOBAL, stamp).ref_long(GLOBAL, options).assign(GLOBAL, stamp);
       c.push_string(t).push(5).op(SAVE_DF).u8(K_STRING);
     },
     "File too large", "result -2\n", 42},
    {"PostScript", "picture.ps",
     [](yarl::YarlProgram&, yarl::Code& c, const std::string& t) {
       c.push_string(t).push(1).push(1280).push(1024).push(2).push(0).push(0).op(SAVE_POSTSCRIPT);
     },
     "SAVE_POSTSCRIPT - I/O error saving '", "result -2\n", 42},
    {"SAVE_DEFAULTS", "local",
     [](yarl::YarlProgram& p, yarl::Code& c, const std::string&) {
       ident_info text = make_ident(K_STRING);
       text.word8 = IDENT_RESOURCE;
       uint16_t n = p.add(GLOBAL, text, "text");
       c.push_string(std::string(50000, 'x')).assign(GLOBAL, n);
       c.push(2).op(SAVE_DEFAULTS);
     },
     "SAVE_DEFAULTS - Unable to write resource file '", "", 1},
};

// The program: a 100 ms timer whose code runs `save` at its first tick and
// prints the result, and ends the server with 42 at its sixth.
yarl::YarlProgram saving_program(const std::function<void(yarl::YarlProgram&, yarl::Code&)>& save, bool with_result) {
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t runs = p.add(GLOBAL, make_ident(K_INTEGER), "runs");
  uint16_t result = p.add(GLOBAL, make_ident(K_INTEGER), "result");
  yarl::Code& c = p.code();
  yarl::Label main = c.label();
  c.bind(main);
  c.push(100).assign(GLOBAL, TIMER_0_PERIOD);
  on_timer_tick(c, runs, [&](yarl::Code& c) {
    yarl::Label saved = c.label(), not_yet = c.label();
    c.push_var(GLOBAL, runs).push(1).op(EQ).u8(K_INTEGER).if_false(saved);
    save(p, c);
    if (with_result) {
      c.assign(GLOBAL, result);
      print(c, "result", result);
    }
    c.bind(saved);
    c.push_var(GLOBAL, runs).push(6).op(GE).u8(K_INTEGER).if_false(not_yet);
    c.exit_program(42);
    c.bind(not_yet).release();
  });
  c.release();
  p.initial_code().jump(main);
  return p;
}

RunResult serve(const TempDir& dir, long long limit, const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = {"HOME=" + dir.path()};
  options.timeout_seconds = 60;
  options.own_display = true;
  options.input = input;
  options.file_size_limit = limit;
  return run_program(options);
}

TEST(FileSizeLimit, EachWriterPastTheLimitFailsAsOnAFullDiskAndTheServerRunsOn) {
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    std::string target = dir.file(w.target);
    write_file(target, OLD);
    yarl::YarlProgram p = saving_program([&](yarl::YarlProgram& p, yarl::Code& c) { w.save(p, c, target); },
                                         w.result[0] != '\0');
    ASSERT_TRUE(p.write(dir.file("app.b")));
    RunResult r = serve(dir, LIMIT, {"-l", dir.file("local")}, display_file());
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.exit_code, w.status) << r.err;
    if (w.status == 1) {
      EXPECT_NE(r.err.find("qob terminated - YARL runtime error.\n"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(w.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    if (w.result[0] != '\0') {
      EXPECT_NE(r.err.find(w.result), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(target), OLD) << r.err;
    EXPECT_EQ(folder_entries(dir.path()), (std::set<std::string>{"app.b", w.target})) << "no temporary is left";
  }
}

TEST(FileSizeLimit, ATraceFilePastTheLimitSaysSoOnceAndTheRunGoesOn) {
  TempDir dir;
  yarl::YarlProgram p = saving_program([](yarl::YarlProgram&, yarl::Code&) {}, false);
  ASSERT_TRUE(p.write(dir.file("app.b")));
  // The limit cuts the trace's header: every later line is lost too.
  RunResult r = serve(dir, 16, {"-o", dir.file("trace")}, "");
  EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.exit_code, 42) << r.err;
  const std::string message = "Error - writing the trace file failed - File too large; its lines are lost.\n";
  size_t first = r.err.find(message);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message, first + 1), std::string::npos) << "said once\n" << r.err;
}

}  // namespace
