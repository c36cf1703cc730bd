// feed_app, the application of the end-to-end runs that sends the server a
// file once the test has made it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/runner.h"

namespace {

// A file renamed into place under Windows exists a moment before it opens:
// the rename holds it open, sharing nothing. "-w NAME NAME" sends the file
// once it opens; before, feed_app ended at once without sending, and a test
// waiting for the file's bytes waited for ever. A handle that shares nothing
// stands for the rename here, held for 2 s after feed_app started.
TEST(FeedApp, SendsTheFileItWaitedForOnceItOpens) {
  TempDir dir;
  const std::string ok = dir.file("ok");
  write_file(ok, "ok\n");
  HANDLE held = CreateFileA(ok.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunOptions options;
  options.program = FEED_APP;
  options.args = {"-w", ok, ok};
  options.while_running = [&](long) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    CloseHandle(held);
  };
  const RunResult r = run_program(options);
  EXPECT_EQ(r.out, "ok\n") << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
