// An array POINT of three elements handled with the real pointer on an X
// server of the test's own: a drag moves one element, whose index the action
// sees; an action that shrinks the arrays during the drag ends it cleanly;
// STRING images on a plain and on an array item.
// The action reports "a", the element index, the selected flag and every
// element; a when-changed list on the access point number (107) reports "p"
// and the number.
#include "tests/support/gui3d_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gui3d_session;
using namespace std::chrono_literals;
using yarl::GLOBAL;
using yarl::WINDOW_LOCAL;

constexpr uint8_t ASSIGN_ARRAY = 9, MARK = 51, PUSH_ARRAY = 57, PUSH_ELEMENT = 63, PUSH_LEN = 108, ITEM_INDEX = 112,
                  SELECTED = 93, REPORT_ASCII = 141, WHEN_CHANGED = 143;
constexpr uint16_t ACCESS_POINT_NUMBER = 107, POINTER_MOVES = 89;
const std::vector<float> XS = {-600, 0, 600};

uint32_t bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

void report_text(yarl::Code& c, const char* text) { c.push_string(text).push(K_STRING); }

// The arrays ax, ay, az of the window "w" start as XS, 0, 0; `shrink`: an
// action that a change starts cuts them to their first element; `images`
// STRING images "I1", "I2"... given as the IMAGE attribute (none for 0);
// `moves`: each move of the pointer that the server takes reports "m".
yarl::YarlProgram array_program(const std::string& app, uint32_t flags, bool shrink, int images = 0,
                                bool moves = false) {
  yarl::YarlProgram p = program_starting(app);
  uint16_t window = yarl::add_window_with_locals(
      p, "w", {{K_ARRAY + K_REAL, "ax"}, {K_ARRAY + K_REAL, "ay"}, {K_ARRAY + K_REAL, "az"}});
  ident_info& w = p.ident(GLOBAL, window);
  w.flags1 |= WINDOW_VISIBLE | WINDOW_MAIN_INITIAL;
  const uint16_t first_local = w.count;
  yarl::Code& init = p.window_initial_code();
  uint32_t init_at = init.offset();
  for (uint16_t j = 0; j < 3; ++j) {
    for (float x : XS) init.push_long(bits(j == 0 ? x : 0));
    init.op(ASSIGN_ARRAY).ref(WINDOW_LOCAL, j);  // the whole stack
  }
  yarl::add_window_geometry(p, 1100, 900, 120, 60);
  p.ident(GLOBAL, window).code_offset = init_at;

  yarl::Code& c = p.code();
  // The main MENU: a label, and at start-up the when-changed list on 107.
  ident_info& menu = labelled_main_menu(p, uint16_t(first_local + 3));
  menu.val.u = c.offset();
  yarl::Label after = c.label();
  c.op(WHEN_CHANGED).ref(GLOBAL, ACCESS_POINT_NUMBER).target(after);
  c.push(0);
  report_text(c, "p ");
  c.push_var(GLOBAL, ACCESS_POINT_NUMBER).push(K_INTEGER);
  report_text(c, "\n");
  c.op(REPORT_ASCII).release();
  c.bind(after);
  if (moves) {
    yarl::Label after_move = c.label();
    c.op(WHEN_CHANGED).ref(GLOBAL, POINTER_MOVES).target(after_move);
    c.push(0);
    report_text(c, "m\n");
    c.op(REPORT_ASCII).release();
    c.bind(after_move);
  }
  c.release();

  yarl::Item3D item;
  item.window = window;
  item.value_kind = images > 0 ? K_ARRAY + K_STRING : K_ARRAY + K_REAL;  // the image's kind in the low bits
  item.flags = images > 0 ? flags | ITEM3D_IMAGE : flags;
  item.image_font = 9;
  item.code_offset = c.offset();
  for (uint16_t j = 0; j < 3; ++j) {
    item.edit_vars.push_back(yarl::ref16(WINDOW_LOCAL, j));
    c.op(MARK).op(PUSH_ARRAY).ref(WINDOW_LOCAL, j).op(PUSH_LEN);
  }
  for (int k = 1; k <= images; ++k) c.push_string(std::string("I").append(std::to_string(k)));  // an append: -O3 takes a join for overlapping copies
  if (images > 0) c.push(images);
  c.release();
  item.action_offset = c.offset();
  c.push(0);
  report_text(c, "a ");
  c.op(ITEM_INDEX).push(K_INTEGER);
  report_text(c, " ");
  c.op(SELECTED).push(K_INTEGER);
  for (uint16_t j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) {
      report_text(c, " ");
      c.push(k).op(PUSH_ELEMENT).ref(WINDOW_LOCAL, j).push(K_REAL);
    }
  report_text(c, "\n");
  c.op(REPORT_ASCII);
  if (shrink) {
    yarl::Label released = c.label();
    c.op(SELECTED).if_false(released);
    for (uint16_t j = 0; j < 3; ++j) c.push_long(bits(j == 0 ? XS[0] : 0)).op(ASSIGN_ARRAY).ref(WINDOW_LOCAL, j);
    c.bind(released);
  }
  c.release();
  yarl::add_gui3d_item(p, item);
  return p;
}

// The lines reported so far, whole lines only.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.substr(0, text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of an action's line "a index selected ax... ay... az...".
std::vector<float> action_values(const std::string& line) {
  std::istringstream in(line.substr(2));
  std::vector<float> v;
  for (float f; in >> f;) v.push_back(f);
  return v;
}

class Gui3dArrays : public testing::Test, protected Session {
 protected:
  // Starts the program; the press pixel is element 2's, at the origin.
  void start_array(uint32_t flags, bool shrink, int images = 0, bool moves = false) {
    start([&](const std::string& app) { return array_program(app, flags, shrink, images, moves); }, "",
          [&](const Screenshot& s) {
            press = start_view_pixel(area, 0, 0, 0);
            Rgb background = s.at(area.x + 2, area.y + 2);
            return find_pixels(s, area, press, 6, [&](const Rgb& c) { return !(c == background); }).has_value();
          });
  }
  // Waits until a reported line satisfies `done`; the lines so far.
  std::vector<std::string> lines_until(const std::function<bool(const std::vector<std::string>&)>& done) {
    auto end = std::chrono::steady_clock::now() + 60s;
    std::vector<std::string> lines;
    while (!done(lines = lines_of(read_file(dir.file("reports")))) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    return lines;
  }
  Pixel press{};
};

bool is_action(const std::string& line) { return line.rfind("a ", 0) == 0; }

TEST_F(Gui3dArrays, ADragMovesOnlyTheElementUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(start_array(ITEM3D_ACTION, false));
  ASSERT_NO_FATAL_FAILURE(drag(press, {1, 60, 0}));
  std::vector<std::string> lines = lines_until([](const std::vector<std::string>& l) {
    return std::any_of(l.begin(), l.end(), is_action);
  });
  auto at = std::find_if(lines.begin(), lines.end(), is_action);
  ASSERT_NE(at, lines.end()) << "a report on the release";

  std::vector<float> v = action_values(*at);
  ASSERT_EQ(v.size(), 11u) << *at;
  EXPECT_EQ(v[0], 2) << "the element index";
  EXPECT_EQ(v[1], 0) << "started by the release";
  double m[3];
  model_under(area, START_CAMERA, int(std::lround(press.x)) + 60, int(std::lround(press.y)), m);
  EXPECT_EQ(v[2], XS[0]);
  EXPECT_NEAR(v[3], m[0], 0.6) << "element 2 of ax follows the pointer";
  EXPECT_EQ(v[4], XS[2]);
  for (size_t k = 5; k < 11; ++k) EXPECT_EQ(v[k], 0) << "ay and az stay, value " << k;
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// The change's action leaves one element: the dragged one is gone, the
// release starts no action, and 107 is back at 0: hovering the element that
// is left changes it to 13 again.
TEST_F(Gui3dArrays, ShrinkingTheArraysDuringTheDragEndsItCleanly) {
  ASSERT_NO_FATAL_FAILURE(start_array(ITEM3D_ACTION | ITEM3D_ACTION_ON_CHANGE, true));
  ASSERT_NO_FATAL_FAILURE(drag(press, {1, 60, 0}));
  std::vector<std::string> lines = lines_until([](const std::vector<std::string>& l) {
    return std::any_of(l.begin(), l.end(), is_action);
  });
  auto change = std::find_if(lines.begin(), lines.end(), is_action);
  ASSERT_NE(change, lines.end()) << "a report of the change";
  std::vector<float> v = action_values(*change);
  ASSERT_EQ(v.size(), 11u) << *change;
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 1) << "started by a change";
  size_t before = size_t(change - lines.begin()) + 1;
  Pixel left = start_view_pixel(area, XS[0], 0, 0);
  int lx = area.x + int(std::lround(left.x)), ly = area.y + int(std::lround(left.y));
  ASSERT_TRUE(xdotool(x_name(), "mousemove " + std::to_string(lx - 5) + " " + std::to_string(ly)));
  ASSERT_TRUE(xdotool(x_name(), "mousemove " + std::to_string(lx) + " " + std::to_string(ly)));
  lines = lines_until([before](const std::vector<std::string>& l) {
    return l.size() > before && std::find(l.begin() + long(before), l.end(), "p 13") != l.end();
  });
  ASSERT_GT(lines.size(), before);
  EXPECT_NE(std::find(lines.begin() + long(before), lines.end(), "p 13"), lines.end())
      << "107 did not return to 0 after the drag";
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_action), 1) << "no report at the release";
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// Pixels other than the background within `radius` of the model origin (element 2's place).
int lit_near_origin(Session& session, const Screenshot& s, int radius) {
  const Area& w = session.area;
  Pixel at = start_view_pixel(w, 0, 0, 0);
  Rgb background = s.at(w.x + 2, w.y + 2);
  int lit = 0;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      lit += !(s.at(w.x + int(at.x) + dx, w.y + int(at.y) + dy) == background);
  return lit;
}

// Each element shows its image beside its symbol; the image's access point
// is number 14, published in 107 while the pointer is over it.
TEST_F(Gui3dArrays, EachElementShowsItsImageWhoseAccessPointIs14) {
  int without = 0;
  {
    Session plain;
    ASSERT_NO_FATAL_FAILURE(plain.start([](const std::string& app) { return array_program(app, ITEM3D_ACTION, false); },
                                        "", [&](const Screenshot& s) {
                                          return (without = lit_near_origin(plain, s, 40)) > 0;
                                        }));
    plain.run.finish();
  }
  ASSERT_NO_FATAL_FAILURE(start_array(ITEM3D_ACTION, false, 3, true));
  int with = 0;
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    return (with = lit_near_origin(*this, s, 40)) > without;
  })) << with << " pixels lit near element 2 with its image, " << without << " without";
  // The image's access point lies above the symbol's: up from it until 107
  // says 14, each step once the server has taken the move before it (moves
  // it had not taken would merge, passing over the access point).
  int x = area.x + int(std::lround(press.x)), y = area.y + int(std::lround(press.y));
  bool fourteen = false;
  auto moves_taken = [](const std::vector<std::string>& lines) { return std::count(lines.begin(), lines.end(), "m"); };
  for (int up = 0; up <= 40 && !fourteen; up += 2) {
    long before = moves_taken(lines_of(read_file(dir.file("reports"))));
    ASSERT_TRUE(xdotool(x_name(), "mousemove " + std::to_string(x) + " " + std::to_string(y - up)));
    std::vector<std::string> lines =
        lines_until([&](const std::vector<std::string>& l) { return moves_taken(l) > before; });
    ASSERT_GT(moves_taken(lines), before) << "the server did not take the move " << up << " pixels up";
    fourteen = std::find(lines.begin(), lines.end(), "p 14") != lines.end();
  }
  EXPECT_TRUE(fourteen) << "no image access point above the symbol";
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// A plain POINT's STRING image shows beside its symbol.
TEST_F(Gui3dArrays, APlainItemShowsItsImage) {
  ManipulatorItem item;
  item.start = {0, 0, 0};
  item.exit_on_report = false;
  int without = 0;
  {
    Session plain;
    ASSERT_NO_FATAL_FAILURE(plain.start(item, [&](const Screenshot& s) { return (without = lit_near_origin(plain, s, 40)) > 0; }));
    plain.run.finish();
  }
  item.flags = ITEM3D_ACTION | ITEM3D_IMAGE;
  item.image_kind = K_STRING;
  item.attributes = [](yarl::Code& c) { c.push_string("IMAGE"); };
  int with = 0;
  ASSERT_NO_FATAL_FAILURE(start(item, [&](const Screenshot& s) { return (with = lit_near_origin(*this, s, 40)) > without; }))
      << with << " pixels lit near the point with its image, " << without << " without";
  const RunResult& result = run.finish();
  EXPECT_EQ(result.err.find("rror"), std::string::npos) << result.err;
}

// An image array shorter than the edit arrays is refused.
TEST_F(Gui3dArrays, AnImageArrayOfAnotherLengthIsARunTimeError) {
  ASSERT_NO_FATAL_FAILURE(start([](const std::string& app) { return array_program(app, ITEM3D_ACTION, false, 2); },
                                "", [](const Screenshot&) { return true; }));
  const RunResult& result = run.wait();
  EXPECT_NE(result.err.find("3D GUI image array length must be equal to edit variable array length"),
            std::string::npos)
      << result.err;
}

}  // namespace
