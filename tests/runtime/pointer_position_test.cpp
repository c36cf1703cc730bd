// Predefined variables 511 and 512 assigned in YARL move the pointer of the
// server's display: the real server on an X server of the test's own, the
// pointer read back from that server.
#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

namespace {

using namespace std::chrono_literals;

TEST(PointerPosition, AssignedInYarlItMovesThePointer) {
  constexpr uint16_t POINTER_X = 511, POINTER_Y = 512;
  TempDir dir;
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.initial_code().push(300).assign(yarl::GLOBAL, POINTER_X).push(200).assign(yarl::GLOBAL, POINTER_Y);
  ASSERT_TRUE(p.write(dir.file("pointer.b")));
  ServerOnOwnDisplay run;
  ASSERT_TRUE(run.x_started());
  ASSERT_TRUE(run.start(dir.file("pointer.b"), dir));
  int x = -1, y = -1;
  auto until = std::chrono::steady_clock::now() + 60s;
  do {
    Window root, child;
    int wx, wy;
    unsigned mask;
    XQueryPointer(run.display(), DefaultRootWindow(run.display()), &root, &child, &x, &y, &wx, &wy, &mask);
    if (x == 300 && y == 200) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < until);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

}  // namespace
