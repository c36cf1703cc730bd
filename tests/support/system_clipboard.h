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

// Waits up to 10 s until `accept` takes the clipboard's text.
inline bool clipboard_becomes(const std::function<bool(const std::string&)>& accept) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!accept(clipboard_text()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return accept(clipboard_text());
}
