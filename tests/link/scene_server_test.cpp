// The real server reading a scene from an application: segments reach the
// segment store, a missing segment is reported and the stream goes on, and a
// malformed command stops the server with its fatal report.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/link/link_fixture.h"
#include "tests/support/protocol.h"
#include "tests/support/runner.h"

namespace {

using yarl::GLOBAL;
using yarl::make_ident;
namespace op = link_test::op;

std::string i(long v) { return tek::int_param(v); }

// The real server serving `stream` from an application that sends it, until the server ends.
RunResult serve(const std::string& stream, double timeout_seconds) {
  TempDir dir;
  {
    std::ofstream f(dir.file("scene.tek"), std::ios::binary);
    f << stream;
  }
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  uint16_t pid = p.add(GLOBAL, make_ident(K_INTEGER), "pid");
  // The initial code starts the application; the server then serves its stream.
  p.initial_code().push_string(COPY_APP " " + dir.file("scene.tek")).push(0).op(op::START_PROCESS).assign(GLOBAL, pid);
  if (!p.write(dir.file("app.b"))) return RunResult{};
  RunOptions options;
  options.args = {"-e", "", "-m", "", "-u", dir.file("app.b")};
  options.timeout_seconds = timeout_seconds;
  options.own_display = true;
  return run_program(options);
}

TEST(SceneServer, SegmentCommandsReachTheStoreUntilAFatalOne) {
  std::string stream = tek::command("SO") + i(1) + tek::command("UT") + i(3);
  for (long v : {0, 0, 0, 1000, 0, 0, -1000, 1000, 0}) stream += i(v);
  stream += i(3);
  for (long v : {0, 0, 1, 0, 0, 0, 0, 0, 0}) stream += i(v);
  stream += i(0) + i(5) + i(1) + i(3) + i(0) + i(1) + i(2);
  stream += tek::command("SC") + tek::command("SK") + i(9) + tek::command("SO") + i(2);
  stream += tek::command("SO") + i(3);  // refused: segment 2 is open
  RunResult r = serve(stream, 120);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Application error - segment 9 does not exist.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Fatal application error in <EC>SO command - A segment is already open.\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("not available"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Last system error"), std::string::npos) << "no system call failed\n" << r.err;
}

TEST(SceneServer, TheMaterialPastTheLastNumberIsAFatalApplicationError) {
  std::string definition;
  for (int k = 0; k < 7; ++k) definition += i(0);
  for (int k = 0; k < 3; ++k) definition += i(1);
  for (int k = 0; k < 17; ++k) definition += tek::real_param(0.5f);  // colours and shininess
  definition += tek::real_param(0.0f) + tek::real_param(1.0f) + tek::real_param(0.0f) + tek::real_param(0.0f) +
                tek::real_param(1.0f);
  for (int k = 0; k < 4; ++k) definition += tek::string_param("");
  std::string stream;
  for (long n = 1; n <= 65536; ++n) stream += tek::command("CM") + i(n) + definition;
  RunResult r = serve(stream, 120);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("Fatal application error in <EC>CM command - material 65536 past the limit of 65535 materials.\n"),
            std::string::npos)
      << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("nternal error"), std::string::npos) << r.err.substr(0, 2000);
}

}  // namespace
