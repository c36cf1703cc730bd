/*
 * Tests the window and object layer. TestWidget's paint hook runs each lambda, so the drawing
 * rules can be checked pixel by pixel. The tests also cover GL context sharing between the two
 * dialog visuals and local true-colour pixel values. Further tests cover deleting overlapping
 * widgets, titles, class hints, protocols and lookups by window, name or data, and close requests
 * arriving as shortcut 255. The rest cover press and release routing, held releases while busy,
 * discards made from inside a dispatch, and collision counting. Static callbacks set with
 * set_callbacks are reset to nullptr after use so later tests do not record into them.
 */
#include <gtest/gtest.h>  // before X11, whose macros clash with its names
#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl/gl_context.h"
#include "tests/support/x_screen.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/ui_check_button.h"
#include "toolkit/ui_slider.h"
#include "toolkit/ui_text_selection_list.h"
#include "toolkit/ui_visual.h"
#include "toolkit/ui_window_icon.h"

namespace {

// Expected pixels as rows of characters: '#' drawn, '.' background.
void expect_pixels(const ShownWindow& shown, const std::vector<std::string>& rows,
                   uint32_t ink, uint32_t paper) {
  // Both grids are built as text, so a failure prints the expected and actual maps side by side. A
  // pixel that is neither ink nor paper shows as '?'.
  auto pixels = shown.read_pixels();
  std::string got;
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      // Row y starts at y times the window width, with row 0 at the top.
      uint32_t p = pixels[y * shown.window.width + x];
      got += p == ink ? '#' : p == paper ? '.' : '?';
    }
    got += '\n';
  }
  std::string want;
  for (const std::string& r : rows) want += r + "\n";
  EXPECT_EQ(got, want);
}

struct DrawCase {
  const char* name;
  void (*paint)(const TestWidget&);
  std::vector<std::string> rows;
};

// Every case draws into a 5 x 4 widget at (1, 1) in an 8 x 6 window, in black ink on white.
const DrawCase draw_cases[] = {
    {"FilledRectangleCoversColumnsX1ToX2Minus1AndRowsY1Plus1ToY2",
     [](const TestWidget&) { TestWidget::fill(2, 1, 6, 4); },
     {"........",
      "........",
      "..####..",
      "..####..",
      "..####..",
      "........"}},
    {"RectangleOutline",
     [](const TestWidget& w) { w.draw_rectangle(0, short(w.height - 1), short(w.width - 1), 0); },
     {"........",
      ".#####..",
      ".#...#..",
      ".#...#..",
      ".#####..",
      "........"}},
    {"ThickRectangle",
     [](const TestWidget& w) { w.draw_thick_rectangle(2, 0, -1, 6, 4); },
     {"........",
      ".######.",
      ".######.",
      ".##..##.",
      ".######.",
      ".######."}},
    {"InactiveStippleIsACheckerboardInsetByOne",
     [](const TestWidget& w) {
       XGLContext::current_context->set_gl_color(0, 0, 0);
       // The paint hook gets a const widget, so the background is set through const_cast. A
       // background of 0 makes the stipple black so it shows against white.
       const_cast<TestWidget&>(w).background_colour = 0;
       w.draw_inactive_stipple();
     },
     {"........",
      "........",
      "...#....",
      "..#.#...",
      "........",
      "........"}},
    {"WhiteWithInvertingBlendInvertsThePixels",
     [](const TestWidget&) {
       TestWidget::fill(1, 0, 3, 5);  // black band, columns 1 and 2
       XGLContext* gl = XGLContext::current_context;
       gl->set_gl_color(1, 1, 1);
       gl->enable_blending(true);
       gl->set_blend_func(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
       // The blend gives (1 - destination) * white, which inverts what is already there. Column 2
       // was black and turns white, while columns 3 and 4 were white and turn black, for rows 2
       // and 3.
       TestWidget::fill(2, 1, 5, 3);
       gl->enable_blending(false);
     },
     {"........",
      ".##.....",
      ".#.##...",
      ".#.##...",
      ".##.....",
      ".##....."}},
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class DrawingRule : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawingRule, SetsExactlyThesePixels) {
  const DrawCase& c = GetParam();
  ShownWindow shown(8, 6);
  auto* widget = new TestWidget(&shown.window, 1, 1, 5, 4);
  // c refers to GetParam's value, which lives through the whole test. The hook sets black ink
  // first, so every case starts from the same colour.
  widget->paint = [&c](const TestWidget& w) {
    XGLContext::current_context->set_gl_color(0, 0, 0);
    c.paint(w);
  };
  shown.window.redraw();
  expect_pixels(shown, c.rows, 0x000000, 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(Dialog, DrawingRule, testing::ValuesIn(draw_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UIVisual, DialogVisualsShareOneContextExactlyWhenTheyAreOneXVisual) {
  const UIVisual* full = AppContext->full_visual;
  const UIVisual* reduced = AppContext->reduced_visual;
  bool one_visual = XVisualIDFromVisual(full->visual) == XVisualIDFromVisual(reduced->visual);
  EXPECT_TRUE(one_visual) << "Mesa under Xvfb answers both lists with one RGBA visual";
  // Comparing the two booleans requires one shared context exactly when the X visual IDs match.
  EXPECT_EQ(full->context == reduced->context, one_visual);
}

// Drawing with the reduced visual's scratch window changes the GL state. Redrawing the test window
// afterwards must restore its projection, and the expected pixels show that it does.
TEST(UIVisual, DrawingAfterTheOtherVisualsWindowSetsTheProjectionAgain) {
  ShownWindow shown(8, 6);
  auto* widget = new TestWidget(&shown.window, 1, 1, 5, 4);
  widget->paint = [](const TestWidget&) {
    XGLContext::current_context->set_gl_color(0, 0, 0);
    TestWidget::fill(2, 1, 6, 4);
  };
  shown.window.redraw();
  // The reduced visual's 1x1 scratch window, through the same context.
  AppContext->reduced_visual->begin_drawing(AppContext->reduced_visual->scratch_window, 1, 1);
  shown.window.redraw();
  // The paint is the same fill as the first draw case, so its rows serve as the expected result.
  expect_pixels(shown, draw_cases[0].rows, 0x000000, 0xFFFFFF);
}

#ifndef _WIN32
// The icon's colours are set without a request where the server would give
// the same pixels: each equals XAllocColor's answer on the default colormap.
// (The Windows layer's colours take no request; it never answers locally.)
TEST(UIWindow, IconColoursSetWithoutARequestAreThoseTheServerAllocates) {
  Display* d = AppContext->ui_display;
  int screen = DefaultScreen(d);
  const unsigned char colours[][3] = {{0, 0, 0}, {255, 255, 255}, {6, 40, 120}, {156, 248, 250}, {1, 2, 3}, {255, 0, 128}};
  for (const auto& rgb : colours) {
    unsigned long pixel = 0;
    ASSERT_TRUE(true_colour_pixel(DefaultVisual(d, screen), rgb, &pixel))
        << "the Xvfb's default visual is TrueColor, 8 bits a channel";
    XColor colour = {};
    // XColor channels are 16 bits. Multiplying by 257 maps 0 to 255 onto 0 to 65535, since 255 *
    // 257 = 65535.
    colour.red = static_cast<unsigned short>(rgb[0] * 257);
    colour.green = static_cast<unsigned short>(rgb[1] * 257);
    colour.blue = static_cast<unsigned short>(rgb[2] * 257);
    ASSERT_TRUE(XAllocColor(d, DefaultColormap(d, screen), &colour));
    EXPECT_EQ(pixel, colour.pixel) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  }
  // Visuals whose cells the server must allocate or round: no local answer.
  Visual index = {};
  index.c_class = PseudoColor;
  // Masks of 5, 6 and 5 bits would need 8-bit values rounded, which true_colour_pixel also
  // declines to do.
  Visual sixteen_bits = {};
  sixteen_bits.c_class = TrueColor;
  sixteen_bits.red_mask = 0xF800;
  sixteen_bits.green_mask = 0x07E0;
  sixteen_bits.blue_mask = 0x001F;
  unsigned long pixel = 0;
  EXPECT_FALSE(true_colour_pixel(&index, colours[2], &pixel));
  EXPECT_FALSE(true_colour_pixel(&sixteen_bits, colours[2], &pixel));
}
#endif

TEST(UIObject, DeletingAWidgetErasesItAndRepairsItsNeighbour) {
  ShownWindow shown(8, 6);
  // below covers columns 0 to 3 and above covers columns 2 to 6, so they overlap in columns 2 and
  // 3.
  auto* below = new TestWidget(&shown.window, 0, 0, 4, 6);
  auto* above = new TestWidget(&shown.window, 2, 1, 5, 3);
  below->paint = [](const TestWidget& w) { TestWidget::fill(w.x, w.y + w.height - 1, w.x + w.width, w.y - 1); };
  above->paint = below->paint;
  shown.window.redraw();
  // below's ink changes only after the first draw, so red pixels appear only if the deletion makes
  // it redraw.
  below->paint = [](const TestWidget& w) {
    XGLContext::current_context->set_gl_color(1, 0, 0);
    TestWidget::fill(w.x, w.y + w.height - 1, w.x + w.width, w.y - 1);
  };
  // Deleting above marks below damaged, because the two overlapped.
  delete above;
  EXPECT_TRUE(below->damaged);
  shown.window.repair_objects();
  auto pixels = shown.read_pixels();
  // Pixel (3, 1) lies in both widgets, so it is repainted red. Pixel (5, 1) lay only in above, so
  // it is cleared to white.
  EXPECT_EQ(pixels[1 * 8 + 3], 0xFF0000u);  // the neighbour redrawn
  EXPECT_EQ(pixels[1 * 8 + 5], 0xFFFFFFu);  // the rest of the deleted widget erased
}

TEST(UIObject, IdZeroIsTheObjectsAddress) {
  ShownWindow shown(8, 8);
  auto* w = new TestWidget(&shown.window, 0, 0, 2, 2);
  EXPECT_EQ(w->object_id, object_tag(w));
}

std::string property_text(Window w, Atom property) {
  XTextProperty text;
  if (!XGetTextProperty(AppContext->ui_display, w, &text, property)) return "<none>";
  std::string s(reinterpret_cast<char*>(text.value), text.nitems);
  XFree(text.value);
  return s;
}

TEST(UIWindow, IsCreatedShownTitledAndMoved) {
  // The arguments are the size, the paper colour, the name "Tester" and application data 42, all
  // of which are looked up again below.
  ShownWindow shown(120, 80, 0xFFFFFF, "Tester", 42);
  Display* d = AppContext->ui_display;
  Window w = shown.window.x_window;
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, 120);
  EXPECT_EQ(attributes.height, 80);

  shown.window.set_title("A title of some length");
  EXPECT_EQ(property_text(w, XA_WM_NAME), "A title of some length");
  // The icon name keeps only the first 10 characters of the title.
  EXPECT_EQ(property_text(w, XA_WM_ICON_NAME), "A title of");

  XClassHint hint;
  ASSERT_TRUE(XGetClassHint(d, w, &hint));
  EXPECT_STREQ(hint.res_name, "Tester");
  EXPECT_STREQ(hint.res_class, "VorqQOBS");
  XFree(hint.res_name);
  XFree(hint.res_class);
  Atom* protocols = nullptr;
  int count = 0;
  // The window takes exactly one protocol, the delete-window atom held by AppContext.
  ASSERT_TRUE(XGetWMProtocols(d, w, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], AppContext->wm_delete_window);
  XFree(protocols);

  // Moved within this program's own screen area.
  int x = slot_x(claim_screen_slot()) + 190, y = slot_y(claim_screen_slot()) + 140;
  shown.window.set_origin(short(x), short(y));
  // A height of 0 keeps the current height, 80, as the checks below confirm.
  shown.window.set_size(60, 0);
  // Syncing makes the server apply the move and resize before anything is read back.
  XSync(d, False);
  int ax, ay;
  shown.window.get_absolute_origin(&ax, &ay);
  EXPECT_EQ(ax, x);
  EXPECT_EQ(ay, y);
  ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
  EXPECT_EQ(attributes.width, 60);
  EXPECT_EQ(attributes.height, 80);

  EXPECT_EQ(UIWindow::find_window(w), &shown.window);
  EXPECT_EQ(UIWindow::get_application_data(w), 42);
  EXPECT_EQ(UIWindow::get_window("Tester"), w);
  EXPECT_EQ(UIWindow::get_window(42L), w);
  EXPECT_STREQ(UIWindow::get_name(w, true), "Tester");
  // The Windows layer's root is 0, which names no window here.
  if (DefaultRootWindow(d) != 0) {
    EXPECT_STREQ(UIWindow::get_name(DefaultRootWindow(d), true), "RootGraphics");
    EXPECT_STREQ(UIWindow::get_name(DefaultRootWindow(d), false), "RootUI");
  }
  // An unknown name gives 0, and window 0 gets the name "0".
  EXPECT_EQ(UIWindow::get_window("NoSuchWindow"), 0u);
  EXPECT_STREQ(UIWindow::get_name(0, false), "0");

  shown.window.make_invisible();
  XSync(d, False);
  ASSERT_TRUE(XGetWindowAttributes(d, w, &attributes));
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  EXPECT_EQ(synced_x_error_count(), 0);
}

TEST(UIWindow, TheAppContextMadeThePopUps) {
  // AppContext creates both pop-up windows itself, with ids 10 and 11.
  EXPECT_EQ(AppContext->OverlayPopUp->window_id, 10);
  EXPECT_EQ(AppContext->NormalPopUp->window_id, 11);
  EXPECT_TRUE(AppContext->NormalPopUp->pop_up);
  EXPECT_EQ(AppContext->background_red, 1.0f);  // "white"
  EXPECT_EQ(AppContext->full_visual->depth, 24);
}

std::vector<std::pair<long, int>> shortcuts;
// Returning true reports the shortcut as handled.
bool record_shortcut(long id, unsigned char key) {
  shortcuts.emplace_back(id, key);
  return true;
}

TEST(UIWindow, CloseRequestIsShortcut255) {
  ShownWindow shown(20, 20, 0xFFFFFF, "Closer", 7);
  UIWindow::set_callbacks(nullptr, nullptr, record_shortcut, nullptr);
  shortcuts.clear();
  XEvent event = {};
  event.type = ClientMessage;
  event.xclient.window = shown.window.x_window;
  event.xclient.message_type = XInternAtom(AppContext->ui_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The protocol atom goes in the first long, as a window manager's WM_PROTOCOLS message carries
  // it.
  event.xclient.data.l[0] = long(AppContext->wm_delete_window);
  EXPECT_TRUE(shown.window.handle_window_event(&event, true));
  // Reset before the asserts, so a failure cannot leave the callback set for later tests.
  UIWindow::set_callbacks(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(shortcuts.size(), 1u);
  // The close request arrives as key 255, with the window's application data 7 as the id.
  EXPECT_EQ(shortcuts[0], std::make_pair(7L, 255));
}

// Only WM_PROTOCOLS naming WM_DELETE_WINDOW closes; any X client can send
// the others to any window.
struct ProtocolCase {
  const char* name;
  const char* type;
  const char* protocol;
  int format;
  bool closes;
};
const ProtocolCase protocol_cases[] = {
    {"DeleteWindow", "WM_PROTOCOLS", "WM_DELETE_WINDOW", 32, true},
    {"TakeFocus", "WM_PROTOCOLS", "WM_TAKE_FOCUS", 32, false},
    {"Ping", "WM_PROTOCOLS", "_NET_WM_PING", 32, false},
    {"DeleteWindowAsBytes", "WM_PROTOCOLS", "WM_DELETE_WINDOW", 8, false},
    {"DeleteWindowUnderAnotherType", "QOB_TEST_FOREIGN_MESSAGE", "WM_DELETE_WINDOW", 32, false},
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class WindowManagerMessage : public testing::TestWithParam<ProtocolCase> {};

TEST_P(WindowManagerMessage, IsShortcut255OnlyWhenItAsksToClose) {
  const ProtocolCase& c = GetParam();
  ShownWindow shown(20, 20, 0xFFFFFF, "Closer", 7);
  UIWindow::set_callbacks(nullptr, nullptr, record_shortcut, nullptr);
  shortcuts.clear();
  Display* d = AppContext->ui_display;
  XEvent event = {};
  event.type = ClientMessage;
  event.xclient.display = d;
  event.xclient.window = shown.window.x_window;
  event.xclient.message_type = XInternAtom(d, c.type, False);
  // Format 8 marks the data as bytes, so the atom in l[0] does not count as a protocol.
  event.xclient.format = c.format;
  event.xclient.data.l[0] = long(XInternAtom(d, c.protocol, False));
  EXPECT_EQ(shown.window.is_close_request(&event), c.closes);
  // handle_window_event agrees with is_close_request and reports handled only for a close.
  EXPECT_EQ(shown.window.handle_window_event(&event, true), c.closes);
  UIWindow::set_callbacks(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(shortcuts.size(), c.closes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, WindowManagerMessage, testing::ValuesIn(protocol_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a minimal button event; any field not set here stays zero.
XEvent button(int type, Window w, int x, int y, unsigned b = 1) {
  XEvent e = {};
  e.type = type;
  e.xbutton.window = w;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = b;
  return e;
}

TEST(UIWindow, ReleaseGoesToThePressedWidgetUnlessSliding) {
  ShownWindow shown(40, 20);
  auto* left = new TestWidget(&shown.window, 0, 0, 20, 20);
  auto* right = new TestWidget(&shown.window, 20, 0, 20, 20);
  Window w = shown.window.x_window;
  XEvent press = button(ButtonPress, w, 5, 5);
  // The release lands on the right widget, 20 pixels from the press.
  XEvent release = button(ButtonRelease, w, 25, 5);
  shown.window.handle_window_event(&press, true);
  shown.window.handle_window_event(&release, true);
  // Without sliding, the release goes to the widget that took the press.
  EXPECT_EQ(left->events, (std::vector<int>{ButtonPress, ButtonRelease}));
  EXPECT_TRUE(right->events.empty());

  left->events.clear();
  shown.window.handle_window_event(&press, true);
  UIWindow::allow_slide = true;
  // With allow_slide set, the release goes to the widget under the pointer instead.
  shown.window.handle_window_event(&release, true);
  EXPECT_EQ(left->events, (std::vector<int>{ButtonPress}));
  EXPECT_EQ(right->events, (std::vector<int>{ButtonRelease}));
}

TEST(UIWindow, BusyWindowHoldsTheReleaseUntilNotBusy) {
  ShownWindow shown(40, 20);
  auto* widget = new TestWidget(&shown.window, 0, 0, 20, 20);
  Window w = shown.window.x_window;
  shown.window.set_busy(true);
  XEvent press = button(ButtonPress, w, 5, 5);
  XEvent release = button(ButtonRelease, w, 5, 5);
  // While the window is busy, the press is not handled. The release is taken but saved, not
  // delivered to the widget.
  EXPECT_FALSE(shown.window.handle_window_event(&press, true));
  EXPECT_TRUE(shown.window.handle_window_event(&release, true));
  EXPECT_TRUE(widget->events.empty());
  XEvent held;
  // Nothing is handed back while the window is still busy.
  EXPECT_FALSE(UIWindow::get_saved_event(held));
  shown.window.set_busy(false);
  // Clearing busy makes the saved release available once, and then no more.
  ASSERT_TRUE(UIWindow::get_saved_event(held));
  EXPECT_EQ(held.type, ButtonRelease);
  EXPECT_FALSE(UIWindow::get_saved_event(held));
}

// ---- Widgets discarded by their own callbacks ----

// A check button draws itself again after its toggle callback: the callback
// that discards it (as a rebuild run by the button's action does) must not
// free it under its feet.
UICheckButton* self_discarding = nullptr;
bool linked_during_callback = false;
void discard_self(long, bool) {
  UIObject::discard(self_discarding);
  // This reads the button after discarding it, which works only because a discard inside a
  // dispatch is put off until the dispatch returns.
  linked_during_callback = self_discarding->window->first_top == self_discarding;
}

// Whether any pixel of the rectangle differs from the white background.
bool drawn_in(const ShownWindow& shown, int x1, int y1, int x2, int y2) {
  // Scans the half-open rectangle, x1 to x2 and y1 to y2 exclusive.
  auto pixels = shown.read_pixels();
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (pixels[size_t(y) * shown.window.width + x] != 0xFFFFFFu) return true;
  return false;
}

TEST(UIObject, AWidgetDiscardedInItsOwnCallbackGoesWhenTheDispatchReturns) {
  ShownWindow shown(40, 20);
  self_discarding = new UICheckButton(&shown.window, 3, nullptr);
  // discard_self is the toggle callback, so pressing the button discards the button itself.
  self_discarding->reconfigure(1, 1, 0, 0, false, false, 0, 0x808080, nullptr, false, discard_self, false);
  auto* neighbour = new TestWidget(&shown.window, 30, 0, 10, 20);
  shown.window.redraw();
  // right and bottom are exclusive bounds, as drawn_in expects.
  int right = 1 + self_discarding->width, bottom = 1 + self_discarding->height;
  EXPECT_TRUE(drawn_in(shown, 1, 1, right, bottom));
  linked_during_callback = false;
  XEvent press = button(ButtonPress, shown.window.x_window, 4, 4);
  EXPECT_TRUE(shown.window.handle_window_event(&press, true));
  EXPECT_TRUE(linked_during_callback);
  EXPECT_EQ(shown.window.first_top, neighbour);  // deleted once the dispatch returned
  EXPECT_EQ(neighbour->previous, nullptr);
  // No current object is left pointing at the deleted button.
  EXPECT_EQ(UIWindow::current_object, nullptr);
  EXPECT_FALSE(drawn_in(shown, 1, 1, right, bottom));  // erased
  // The place is empty now: the release reaches no widget.
  XEvent release = button(ButtonRelease, shown.window.x_window, 4, 4);
  shown.window.handle_window_event(&release, true);
  EXPECT_TRUE(neighbour->events.empty());
  EXPECT_EQ(synced_x_error_count(), 0);
}

TEST(UIObject, AWidgetDiscardedOutsideADispatchGoesAtOnce) {
  ShownWindow shown(20, 20);
  auto* w = new TestWidget(&shown.window, 0, 0, 5, 5);
  // Outside a dispatch, the widget is unlinked and deleted at once.
  UIObject::discard(w);
  EXPECT_EQ(shown.window.first_top, nullptr);
  UIObject::discard(nullptr);  // nothing to do
}

// ---- Collisions ----

uintptr_t list_selection = 1;
// In single mode, the stored value 1 selects entry 0.
uintptr_t* list_getter(long) { return &list_selection; }
const char* const list_names[] = {"red", "green", "blue"};
std::vector<const UIObject*> described;
void describe(const UIObject* o) { described.push_back(o); }

// A list of fixed height holds its slider, a top object of its own inside
// it: a part of the list, never a collision; a widget over the slider meets
// the list once. A widget discarded while a dispatch runs is gone from the
// window the user sees. Each pair describes both its widgets.
TEST(UIWindow, CollisionsCountTheShownWidgetsAndNoneAgainstItsOwnParts) {
  ShownWindow shown(300, 200);
  auto* list = new UITextSelectionList(&shown.window, list_getter, 10, 10, 150, 80, 0, list_names, 3,
                                       {.single = true}, nullptr);
  auto* apart = new TestWidget(&shown.window, 200, 10, 40, 20);
  shown.window.repair_objects();  // the list places its slider as it draws
  ASSERT_NE(list->slider, nullptr);
  // The slider covers this 10 x 10 square, so the widget placed on it below overlaps the slider as
  // well as the list.
  ASSERT_TRUE(list->slider->overlaps(12, 20, 22, 30));
  described.clear();
  // The slider lies inside its own list, and that is not counted as a collision.
  EXPECT_EQ(shown.window.find_collisions(describe), 0);
  auto* on_slider = new TestWidget(&shown.window, 12, 20, 10, 10);
  EXPECT_EQ(shown.window.find_collisions(describe), 1);
  // The pair names the list, not its slider, followed by the widget on top.
  EXPECT_EQ(described, (std::vector<const UIObject*>{list, on_slider}));
  {
    // Inside the scope, discard only marks on_slider; it is no longer counted, but it is not
    // deleted yet.
    UIObject::DispatchScope dispatch;
    UIObject::discard(on_slider);
    // over_apart lies inside apart's area, columns 200 to 239 and rows 10 to 29.
    auto* over_apart = new TestWidget(&shown.window, 210, 15, 10, 10);
    described.clear();
    EXPECT_EQ(shown.window.find_collisions(describe), 1);
    EXPECT_EQ(described, (std::vector<const UIObject*>{apart, over_apart}));
    // over_apart is deleted by hand. on_slider, discarded while the scope was open, is left to the
    // scope's end rather than deleted here.
    delete over_apart;
  }
  delete apart;
  // The list is deleted last, together with its own slider.
  delete list;
}

}  // namespace
