// The POSIX half of the own X server: an Xvfb forked by the test program.
#include "tests/support/own_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

OwnXServer::OwnXServer() {
  // Parallel Xvfbs may race for one display number; the loser exits at once.
  for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) start();
}

void OwnXServer::start() {
  // One Xvfb of the test run starts at a time: two that pick one display
  // number at once can both pass its lock check, and the loser's clean-up
  // then breaks the winner's listening socket.
  int lock = open("/tmp/qob_own_x_server.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock >= 0) flock(lock, LOCK_EX);
  start_locked();
  if (lock >= 0) close(lock);
}

void OwnXServer::start_locked() {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                        "-noreset", nullptr};
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test process, even one that exits without its
    // destructors (a death test's child, a test stopped at its time-out), and
    // removes its lock file and socket on the way.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == parent) execvp("Xvfb", const_cast<char**>(argv));
    _exit(127);
  }
  if (pid_ < 0) pid_ = 0;
  close(fds[1]);
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  char c;
  while (pid_ != 0 && poll(&p, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
  else stop();
}

void OwnXServer::stop() {
  if (pid_ == 0) return;
  kill(pid_, SIGTERM);
  kill(pid_, SIGCONT);  // a paused server takes its SIGTERM once continued
  // Xvfb can miss a SIGTERM that comes as it goes to sleep waiting for its
  // clients, and then sleeps on: one still there after a minute is killed.
  for (int tenths = 0; waitpid(pid_, nullptr, WNOHANG) == 0; ++tenths) {
    if (tenths == 600) kill(pid_, SIGKILL);
    usleep(100000);
  }
  pid_ = 0;
}

void OwnXServer::pause() {
  if (pid_ != 0) kill(pid_, SIGSTOP);
}

void OwnXServer::resume() {
  if (pid_ != 0) kill(pid_, SIGCONT);
}

void OwnXServer::use() const { setenv("DISPLAY", name_.c_str(), 1); }

void OwnDisplayEnvironment::SetUp() {
  x_ = new OwnXServer();
  ASSERT_FALSE(x_->name().empty()) << "Xvfb did not start";
  x_->use();
}

void OwnDisplayEnvironment::TearDown() {
  delete x_;
  x_ = nullptr;
}

void ServerOnOwnDisplay::watch(RunOptions& options) {
  options.while_running = [this](long pid) { pid_ = pid; };
}

std::vector<ShownWindow> ServerOnOwnDisplay::shown_windows() const {
  std::vector<ShownWindow> shown;
  for (const TopLevel& t : viewable_top_levels(display_)) {
    const XWindowAttributes& a = t.attributes;
    shown.push_back(
        {a.x + a.border_width, a.y + a.border_width, a.width, a.height, a.override_redirect != False, t.window});
  }
  return shown;
}

bool ServerOnOwnDisplay::move_window(const ShownWindow& w, int x, int y) const {
  XMoveWindow(display_, Window(w.id), x, y);
  XSync(display_, False);
  return true;
}

const RunResult& ServerOnOwnDisplay::finish() {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  x_.stop();  // the server loses its display and ends
  if (thread_.joinable()) thread_.join();
  pid_ = 0;
  return result_;
}
