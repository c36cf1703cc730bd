// A YARL dialog in the real server, worked by real input on a display of the
// test's own: a button, a STRING field and an INTEGER slider, each action
// reporting to an application that keeps what it gets in a file. The input
// and the other client of the selection are each system's own: X's test
// extension and xclip on PRIMARY natively (dialog_input_posix.cpp), the
// system's input queue and clipboard under Windows (dialog_input_win.cpp).
#pragma once

#include <gtest/gtest.h>  // before X11, whose macros clash with its names

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>

#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "tests/support/yarl_writer.h"

// Item positions in the dialog, window pixels.
constexpr int BUTTON_X = 10, BUTTON_Y = 10;
constexpr int FIELD_X = 10, FIELD_Y = 60, FIELD_WIDTH = 200;
constexpr int SLIDER_X = 10, SLIDER_Y = 120, SLIDER_WIDTH = 192;  // a track of 166 pixels

class DialogInput : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Reports of the actions so far, as the application received them.
  std::string reports() const;
  // Waits up to a minute until the reports are `expected`.
  bool reports_become(const std::string& expected) const;

  // Real input: the pointer moves to (x, y) of the dialog; button 1; a key.
  void move_to(int x, int y);
  void button(bool press);
  void key(KeySym symbol, bool press);

  void click(int x, int y);
  // Presses the knob at value 0 (its centre 13 pixels into the slider) and
  // drags it `distance` pixels to the right in steps.
  void drag_slider(int distance);
  void tap(KeySym symbol);
  void type(const std::string& text);  // lower-case letters and blanks
  void control(KeySym symbol);

  // The selection as another client sees it: true when the server has not
  // handed out any text since the case began.
  bool nothing_copied() const;
  // Waits up to a minute until the server holds the selection with its copy.
  bool copy_is_offered() const;
  // The selection's text as another client reads it.
  std::string copied_text() const;
  // Another client offers `text` as the selection; true once it holds it.
  bool offer(const std::string& text);
  // Waits until the server has taken the offered text (or a minute).
  bool offer_taken() const;

  uint16_t typed_ = 0, level_ = 0;

 private:
  void add_dialog();
  // Waits up to a minute for the dialog, brings it forward and waits until it
  // takes keys and shows its field's caret (the field drawn and active).
  bool find_dialog();
  bool bring_forward();  // true once the dialog takes the keys
  void prepare_selection();

  TempDir dir_;
  yarl::YarlProgram program_;
  ServerOnOwnDisplay run_;
  int origin_x_ = 0, origin_y_ = 0;  // the dialog's client area on the screen
  uintptr_t dialog_ = 0;  // the X window, or under Windows the system's window
};
