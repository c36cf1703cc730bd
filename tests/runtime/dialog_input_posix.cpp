// The dialog's input and selection natively: X's test extension on the
// test's own display, and xclip as the other client of PRIMARY.
#include "tests/runtime/dialog_input.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits up to a minute until `accept` takes the owner of PRIMARY.
bool primary_owner_becomes(Display* d, const std::function<bool(Window)>& accept) {
  auto until = std::chrono::steady_clock::now() + 60s;
  while (!accept(XGetSelectionOwner(d, XA_PRIMARY)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  return accept(XGetSelectionOwner(d, XA_PRIMARY));
}

}  // namespace

void DialogInput::move_to(int x, int y) {
  Display* d = run_.display();
  XTestFakeMotionEvent(d, DefaultScreen(d), origin_x_ + x, origin_y_ + y, CurrentTime);
  XSync(d, False);
}

void DialogInput::button(bool press) {
  XTestFakeButtonEvent(run_.display(), 1, press, CurrentTime);
  XSync(run_.display(), False);
}

void DialogInput::key(KeySym symbol, bool press) {
  Display* d = run_.display();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, symbol), press, CurrentTime);
  XSync(d, False);
}

// Without a window manager X's focus follows the pointer, which XTest moves.
bool DialogInput::bring_forward() {
  Display* d = run_.display();
  int event, error, major, minor;
  EXPECT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor)) << "no XTEST on the display";
  XRaiseWindow(d, Window(dialog_));
  XSync(d, False);
  return true;
}

void DialogInput::prepare_selection() {}  // a fresh display has no owner of PRIMARY

bool DialogInput::nothing_copied() const { return XGetSelectionOwner(run_.display(), XA_PRIMARY) == None; }

bool DialogInput::copy_is_offered() const {
  return primary_owner_becomes(run_.display(), [this](Window w) { return w == Window(dialog_); });
}

std::string DialogInput::copied_text() const {
  std::string command =
      "DISPLAY=" + std::string(DisplayString(run_.display())) + " timeout 60 xclip -o -selection primary";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "<xclip did not start>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  return status == 0 ? out : "<xclip failed: " + std::to_string(status) + ">";
}

// xclip owns PRIMARY in the background and serves one request.
bool DialogInput::offer(const std::string& text) {
  std::string command = "printf '" + text + "' | DISPLAY=" + std::string(DisplayString(run_.display())) +
                        " timeout 60 xclip -i -selection primary -loops 1";
  return system(command.c_str()) == 0 &&
         primary_owner_becomes(run_.display(), [this](Window w) { return w != None && w != Window(dialog_); });
}

// Once xclip has answered it gives up PRIMARY, and its answer is queued for
// the server before later input.
bool DialogInput::offer_taken() const {
  return primary_owner_becomes(run_.display(), [](Window w) { return w == None; });
}
