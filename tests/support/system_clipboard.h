// The system clipboard as another program sees it, for tests under Windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/checked_mm.h"
#include "platform/win/selections.h"

// The clipboard's text, "" when it holds none.
inline std::string clipboard_text() {
  char* text = nullptr;
  size_t length = 0;
  if (!Lx_GetClipboardText(nullptr, &text, &length)) return "";
  std::string got(text, length);
  CheckedFree(text);
  return got;
}

// Waits until `accept` takes the clipboard's text. Wine's clipboard takes
// the X selection's owner over in its own time, long on a busy machine; the
// minute is only the end of a wait for a bridge that does not work.
inline bool clipboard_becomes(const std::function<bool(const std::string&)>& accept,
                              std::chrono::seconds within = std::chrono::seconds(60)) {
  auto until = std::chrono::steady_clock::now() + within;
  while (!accept(clipboard_text()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return accept(clipboard_text());
}
