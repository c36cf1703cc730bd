// The Windows half of the own X server: the whole program runs on an Xvfb
// that tests/support/on_own_xvfb.sh started, since wine opens its X
// connection as the process starts. Each case's server shares that display.
#include <windows.h>  // before the X headers, whose masks are names in it

#include "tests/support/own_x_server.h"

#include <cstdlib>

OwnXServer::OwnXServer() { start(); }

void OwnXServer::start() {
  const char* display = getenv("DISPLAY");
  if (getenv("QOB_OWN_SERVER") != nullptr && display != nullptr) name_ = display;
}

void OwnXServer::start_locked() {}
void OwnXServer::stop() {}
void OwnXServer::use() const {}  // DISPLAY names it already

void OwnDisplayEnvironment::SetUp() {
  x_ = new OwnXServer();
  ASSERT_FALSE(x_->name().empty()) << "not on an X server of its own: run by tests/support/on_own_xvfb.sh";
}

void OwnDisplayEnvironment::TearDown() {
  delete x_;
  x_ = nullptr;
}

// Ends the server when finish() asks, or returns when the server has ended.
void ServerOnOwnDisplay::watch(RunOptions& options) {
  ending_ = false;
  options.while_running = [this](long pid) {
    pid_ = pid;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (process == nullptr) return;
    while (WaitForSingleObject(process, 50) == WAIT_TIMEOUT)
      if (ending_) {
        TerminateProcess(process, 1);
        break;
      }
    CloseHandle(process);
    pid_ = 0;
  };
}

namespace {

struct ServerWindows {
  DWORD process;
  std::vector<ShownWindow> shown;
};

BOOL CALLBACK consider_window(HWND window, LPARAM argument) {
  ServerWindows& found = *reinterpret_cast<ServerWindows*>(argument);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  RECT client;
  POINT corner{0, 0};
  if (process != found.process || !IsWindowVisible(window) || !GetClientRect(window, &client) ||
      !ClientToScreen(window, &corner))
    return TRUE;
  const bool pop_up = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION) != WS_CAPTION;
  found.shown.push_back({int(corner.x), int(corner.y), int(client.right), int(client.bottom), pop_up,
                         reinterpret_cast<uintptr_t>(window)});
  return TRUE;
}

}  // namespace

std::vector<ShownWindow> ServerOnOwnDisplay::shown_windows() const {
  ServerWindows found{DWORD(pid_.load()), {}};
  if (found.process != 0) EnumWindows(consider_window, reinterpret_cast<LPARAM>(&found));
  return found.shown;
}

bool ServerOnOwnDisplay::move_window(const ShownWindow& w, int x, int y) const {
  HWND window = reinterpret_cast<HWND>(w.id);
  RECT frame;
  if (!GetWindowRect(window, &frame)) return false;
  return SetWindowPos(window, nullptr, frame.left + x - w.x, frame.top + y - w.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

const RunResult& ServerOnOwnDisplay::finish() {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  ending_ = true;
  if (thread_.joinable()) thread_.join();
  return result_;
}
