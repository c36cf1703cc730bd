// The dialog's input and selection under Windows: the system's input queue
// (SendInput, so every case runs alone: the wineserver's pointer and focus
// are shared by all its programs) and the system clipboard, of which this
// program is the other client.
#include <windows.h>  // before the X headers, whose masks are names in it

#include "tests/runtime/dialog_input.h"

#include <chrono>
#include <thread>

#include "platform/win/selections.h"
#include "tests/support/system_clipboard.h"

namespace {

using namespace std::chrono_literals;

// What the clipboard holds before a case: the server has copied nothing
// while it still holds this.
constexpr const char* CLIPBOARD_MARK = "<nothing copied yet>";

void send(INPUT input) {
  SendInput(1, &input, sizeof input);
  std::this_thread::sleep_for(20ms);
}

// The virtual keys of the keysyms the cases type; letters by the keyboard's map.
WORD virtual_key(KeySym symbol) {
  static const struct {
    KeySym symbol;
    WORD key;
  } keys[] = {{XK_BackSpace, VK_BACK}, {XK_Return, VK_RETURN},   {XK_Escape, VK_ESCAPE},
              {XK_End, VK_END},        {XK_Control_L, VK_CONTROL}, {XK_space, VK_SPACE}};
  for (const auto& k : keys)
    if (k.symbol == symbol) return k.key;
  return WORD(VkKeyScanA(char(symbol)) & 0xFF);
}

}  // namespace

// An absolute move lands on (dx * width) >> 16, so dx is rounded up.
void DialogInput::move_to(int x, int y) {
  const long width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = LONG(((origin_x_ + x) * 65536L + width - 1) / width);
  in.mi.dy = LONG(((origin_y_ + y) * 65536L + height - 1) / height);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  send(in);
}

void DialogInput::button(bool press) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  send(in);
}

void DialogInput::key(KeySym symbol, bool press) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = virtual_key(symbol);
  in.ki.wScan = WORD(MapVirtualKeyA(in.ki.wVk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = press ? 0 : KEYEVENTF_KEYUP;
  send(in);
}

// Keys go to the foreground window: the dialog is asked to come forward
// until it is there.
bool DialogInput::bring_forward() {
  const HWND dialog = reinterpret_cast<HWND>(dialog_);
  return wait_until(60s, [&] {
    if (GetForegroundWindow() == dialog) return true;
    SetForegroundWindow(dialog);
    return false;
  });
}

// Marks the clipboard; its first use also starts wine's clipboard manager.
void DialogInput::prepare_selection() {
  ASSERT_TRUE(Lx_SetClipboardText(nullptr, CLIPBOARD_MARK, strlen(CLIPBOARD_MARK)));
  ASSERT_TRUE(clipboard_becomes([](const std::string& t) { return t == CLIPBOARD_MARK; }));
}

bool DialogInput::nothing_copied() const { return clipboard_text() == CLIPBOARD_MARK; }

bool DialogInput::copy_is_offered() const {
  return clipboard_becomes([](const std::string& t) { return t != CLIPBOARD_MARK; });
}

std::string DialogInput::copied_text() const { return clipboard_text(); }

bool DialogInput::offer(const std::string& text) {
  return Lx_SetClipboardText(nullptr, text.data(), text.size()) &&
         clipboard_becomes([&text](const std::string& t) { return t == text; });
}

// The server reads the clipboard as it handles the paste key, before the
// keys after it: there is no answer to wait for.
bool DialogInput::offer_taken() const { return true; }
