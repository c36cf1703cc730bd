// The Interface Builder in-process on the real toolkit: a window with two
// labels, the builder entered as its operation does, picks and drags through
// the builder's own callbacks, and what it writes.
// The builder's own windows go where its preferences place them, over the
// screen areas of other tests: this suite runs on an X server of its own.
#include "tests/support/own_display.h"

#include "tests/runtime/window_fixture.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "base/checked_mm.h"
#include "builder/interface_builder.h"
#include "builder/item_fields.h"
#include "builder/object_inspector.h"
#include "builder/patches.h"
#include "builder/window_inspector.h"
#include "platform/posix_services.h"
#include "tests/builder/os_calls.h"
#include "tests/support/host_tools.h"
#include "tests/support/own_x_server.h"
#include "tests/support/runner.h"
#include "toolkit/image_text.h"
#include "toolkit/ui_button.h"
#include "toolkit/ui_object.h"
#include "toolkit/ui_text_radio_box.h"
#include "toolkit/ui_text_field.h"
#include "toolkit/ui_text_selection_list.h"
#include "toolkit/ui_top_object.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t INTERFACE_BUILDER = 182;

class Builder : public Windows {
 protected:
  TempDir home;
  std::string old_directory = fs::current_path().string();
  uint16_t main = 0;

  void SetUp() override {
    set_env("HOME", home.path());
    fs::current_path(home.path());
  }
  void TearDown() override {
    Windows::TearDown();
    fs::current_path(old_directory);
  }
  // Two labels: "Hello" at (10, 10), line 12, and "World" at (x2, 10), line 13;
  // `others` more windows of one label each, the first shown. The builder is
  // entered through its YARL operation.
  void start(const std::string& prefs, int x2 = 150, bool hide = false, int others = 0) {
    if (!prefs.empty()) write_file(home.file(".ib_prefs"), prefs);
    add_windows(program, x2, others, nullptr);
    load();
    if (with_names) {
      ident_info& names = globals()[65];
      names.val.a = static_cast<value*>(CheckedMalloc(sizeof(value)));
      names.val.a[0].s = dup_chars("w.yrW");
      names.word6 = 1;
    }
    show(main);
    if (!other.empty()) show(other[0]);
    std::vector<uint8_t> code = {uint8_t(hide ? 223 : 222), INTERFACE_BUILDER, 107};
    interpret_code(global(1), code.data(), false);
    pump();
  }
  // The windows of the cases, in `p`; with `entry`, a shown window "start"
  // at (300, 500) with a button "Builder" at (10, 10) whose action enters
  // the builder, with hide as *entry says. "main" stands at (300, 200).
  void add_windows(yarl::YarlProgram& p, int x2, int others, const bool* entry) {
    auto text = [&p](const char* s) {
      return label(p, K_STRING, [s](yarl::Code& c) { c.push_string(s); }, ITEM_ORIGIN);
    };
    menu_item a = text("Hello"), b = text("World");
    a.x = 10, a.y = 10, a.line = 12;
    b.x = int16_t(x2), b.y = 10, b.line = 13;
    main = add_window(p, {"main", true, {a, b}, {}});
    p.ident(GLOBAL, main).code_offset = yarl::add_window_geometry(p, 300, 200, 300, 150);
    if (entry != nullptr) add_entry_window(p, *entry);
    if (extra_windows) extra_windows(p);
    other.clear();
    other_names.clear();
    other_names.reserve(size_t(others));
    for (int i = 0; i < others; ++i) {
      menu_item c = text("Other");
      c.x = 10, c.y = 10, c.line = 20;
      other_names.push_back("other" + std::to_string(i));
      other.push_back(add_window(p, {other_names.back().c_str(), i == 0, {c}, {}}));
    }
  }
  // The window "start" at (300, 500) with a button "Builder" at (10, 10)
  // whose action enters the builder, with `hide`.
  void add_entry_window(yarl::YarlProgram& p, bool hide) {
    menu_item button = yarl::placed_item(p, ITEM_BUTTON, K_STRING, 10, 10);
    p.code().push_string("Builder").release();
    button.action_offset = p.code().offset();
    p.code().constant(hide ? 1 : 0).op(INTERFACE_BUILDER).release();
    entry_window = yarl::add_menu_window(p, "start", {button}, {}, yarl::add_window_geometry(p, 300, 500, 200, 60));
  }
  uint16_t entry_window = 0;
  std::function<void(yarl::YarlProgram&)> extra_windows;  // more windows after "main"
  bool with_names = true;  // the items' source file is "w.yrW", else none
  std::vector<std::string> other_names;
  std::vector<uint16_t> other;
  bool visible(uint16_t window) { return (global(window)->flags1 & WINDOW_VISIBLE) != 0; }
  menu_item& item(int k) { return tables[T_MENU_ITEMS].as<menu_item>()[global(main)->val.w->locals[0].count + k]; }
  UIObject* widget(int k) { return static_cast<UIObject*>(item(k).widget); }
  void pick(int k) { pick_object(widget(k), widget(k)->object_id); }
  // Gives the widget a pointer event at window point (px, py), as its window
  // does in builder mode.
  static void send(UIObject* o, int type, int px, int py) {
    XEvent e{};
    e.type = type;
    if (type == MotionNotify) {
      e.xmotion.x = px, e.xmotion.y = py, e.xmotion.state = Button1Mask;
    } else {
      e.xbutton.x = px, e.xbutton.y = py, e.xbutton.button = Button1;
    }
    o->handle_ib_event(&e);
  }
  struct rect {
    int x, y, w, h;
    bool operator==(const rect&) const = default;
  };
  static rect rect_of(const UIObject* o) { return {o->x, o->y, o->width, o->height}; }
  // A drag in the toolkit's order: press at (px, py) from the widget's
  // corner, `steps` motions that move the pointer by (dx, dy) in all, release.
  // Returns the widget's rectangle as it stood at the release.
  rect drag_from(int k, int px, int py, int dx, int dy, int steps = 2) {
    UIObject* o = widget(k);
    int sx = o->x + px, sy = o->y + py;
    send(o, ButtonPress, sx, sy);
    for (int i = 1; i <= steps; ++i) send(o, MotionNotify, sx + dx * i / steps, sy + dy * i / steps);
    rect at_release = rect_of(o);
    send(o, ButtonRelease, sx + dx, sy + dy);
    update_menu_windows();
    pump();
    return at_release;
  }
  // Moves the widget by its middle to (x, y).
  void drag(int k, int x, int y) {
    drag_from(k, widget(k)->width / 2, widget(k)->height / 2, x - widget(k)->x, y - widget(k)->y);
  }
  std::string title(const char* window) {
    char* name = nullptr;
    XFetchName(display(), UIWindow::get_window(window), &name);
    std::string s = name != nullptr ? name : "";
    if (name != nullptr) XFree(name);
    return s;
  }
  UIWindow* builder_window(const char* name) { return UIWindow::find_window(UIWindow::get_window(name)); }
  // The n-th button of a builder window that shows `text`.
  UIButton* button(const char* window, const char* text, int n = 0) {
    for (UITopObject* o = builder_window(window)->first_top; o != nullptr; o = o->next) {
      auto* b = dynamic_cast<UIButton*>(o);
      auto* image = b != nullptr ? dynamic_cast<ImageText*>(b->image) : nullptr;
      if (image != nullptr && strcmp(image->get_text(), text) == 0 && n-- == 0) return b;
    }
    return nullptr;
  }
  // Presses a button as a click would; false when it has no action.
  bool press(const char* window, const char* text, int n = 0) {
    UIButton* b = button(window, text, n);
    if (b == nullptr || b->activate_cb == nullptr) return false;
    b->activate_cb(b->object_id);
    update_menu_windows();
    pump();
    return true;
  }
  UITextField* field(const char* window, const char* text) {
    for (UITopObject* o = builder_window(window)->first_top; o != nullptr; o = o->next)
      if (auto* f = dynamic_cast<UITextField*>(o); f != nullptr && strcmp(f->get_text(), text) == 0) return f;
    return nullptr;
  }
  UITextField* main_field(const char* text) { return field("IB_Main", text); }
  UITextSelectionList* window_list() {
    for (UITopObject* o = builder_window("IB_Main")->first_top; o != nullptr; o = o->next)
      if (auto* l = dynamic_cast<UITextSelectionList*>(o)) return l;
    return nullptr;
  }
  // The window's entry in the window list.
  int entry_of(uint16_t window) {
    uint32_t count;
    const unsigned short* list = builder_window_list(&count);
    for (uint32_t i = 0; i < count; ++i)
      if (list[i] == window) return int(i);
    return -1;
  }
  // Clicks entry i of a list that is not scrolled.
  void choose(UISelectionList* list, int i) {
    int row = list->y + 5;
    for (int k = 0; k < i; ++k) row += list->entries[k]->height + 1;
    row += list->entries[i]->height / 2;
    XEvent e{};
    e.type = ButtonPress;
    e.xbutton.button = Button1;
    e.xbutton.x = list->x + list->width / 2;
    e.xbutton.y = row;
    list->handle_event(&e);
    e.type = ButtonRelease;
    list->handle_event(&e);
    update_menu_windows();
    pump();
  }
};

TEST_F(Builder, MainWindowAndInspectorsShowTheirTitles) {
  start("");
  EXPECT_EQ(title("IB_Main"), "Interface Builder");
  pick(0);
  pump();
  EXPECT_EQ(title("IB_ObjectInspector"), "STRING-LABEL at line 12");
  EXPECT_EQ(title("IB_WindowInspector"), "MENU_WINDOW main");
}

// Without a preferences file the grid fields show the grids in force (none:
// empty fields, as the file's reader shows them) and both radio boxes mark
// "None": its mark is filled white, the next one's is not.
TEST_F(Builder, ControlsShowTheSettingsInForce) {
  start("");
  for (const char* text : {"10", "0"}) EXPECT_EQ(main_field(text), nullptr) << text;
  UIWindow* w = builder_window("IB_Main");
  std::vector<UITextRadioBox*> boxes;
  for (UITopObject* o = w->first_top; o != nullptr; o = o->next)
    if (auto* r = dynamic_cast<UITextRadioBox*>(o)) boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 2u);
  w->redraw();
  glFinish();
  XSync(display(), False);
  for (UITextRadioBox* r : boxes) {
    EXPECT_EQ(r->current_index, 0);
    int row_height = 2 + std::max<int>(r->mark_size, r->items[0]->height) + 1;
    int cx = r->x + r->mark_size + 5, cy = r->y + 5 + (row_height - 1) / 2;
    XImage* image = XGetImage(display(), w->x_window, cx, cy, 1, row_height + 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFFFFFFu) << "None is marked";
    EXPECT_NE(XGetPixel(image, 0, row_height) & 0xFFFFFF, 0xFFFFFFu) << "the next entry is not";
    XDestroyImage(image);
  }
}

#ifndef _WIN32
TEST_F(Builder, PreferencesLinkedToAnEndlessDeviceAreNotRead) {
  ASSERT_EQ(symlink("/dev/zero", home.file(".ib_prefs").c_str()), 0);
  start("");
  EXPECT_EQ(title("IB_Main"), "Interface Builder");
}
#endif

TEST_F(Builder, PreferencesAreWrittenBackByteForByte) {
  const std::string prefs =
      "Position grid\t10 12\nGrid offset\t3 4\nSize grid\t1 5 6\nalignment\t2 4\nText editor\tvi %s\n"
      "Main window position\t 100 200\nObject inspector position\t 5 6\nWindow inspector position\t 7 8\n";
  start(prefs);
  ASSERT_TRUE(press("IB_Main", "Hide"));
  EXPECT_FALSE(in_interface_builder);
  EXPECT_EQ(read_file(home.file(".ib_prefs")), prefs);
}

// A grid value typed in range changes the snapping; one out of range or no
// integer changes nothing.
TEST_F(Builder, TypedGridValues) {
  start("alignment\t2 2\n");
  UITextField* grid_x = nullptr;
  for (UITopObject* o = builder_window("IB_Main")->first_top; o != nullptr && grid_x == nullptr; o = o->next)
    grid_x = dynamic_cast<UITextField*>(o);
  ASSERT_NE(grid_x, nullptr);
  grid_x->set_text("20");
  pick(0);
  drag(0, 33, 10);
  EXPECT_EQ(item(0).x, 40);
  grid_x->set_text("99999");
  grid_x->set_text("2O");
  drag(0, 49, 10);
  EXPECT_EQ(item(0).x, 40);
  drag(0, 51, 10);
  EXPECT_EQ(item(0).x, 60);
}

TEST_F(Builder, BadPreferenceLinesAreSkippedAndAFailedWriteKeepsTheFile) {
  start("Position grid\t0 1\nalignment\t3 3\nlast line without a line feed");
  {
    // Writes beyond 16 bytes fail (the test may run as root, past permissions).
    with_file_size_limit(16, [] { write_prefs_file(); });
  }
  EXPECT_EQ(read_file(home.file(".ib_prefs")), "Position grid\t0 1\nalignment\t3 3\nlast line without a line feed");
  write_prefs_file();
  EXPECT_EQ(read_file(home.file(".ib_prefs")), "alignment\t3 3\nText editor\tnedit %s&\n");
}

// Drags under a 10-pixel grid in each alignment put the label where the
// snapping rule says, on screen and in the patch file.
struct DragCase {
  int alignment;
  int x, y;                 // the widget dropped here
  const char* patch_line;   // the origin line written
};

class BuilderDrag : public Builder, public testing::WithParamInterface<DragCase> {};

TEST_P(BuilderDrag, SnapsAndWritesThePatch) {
  const DragCase& c = GetParam();
  start("Position grid\t10 10\nalignment\t" + std::to_string(c.alignment) + " " + std::to_string(c.alignment) + "\n");
  pick(0);
  drag(0, c.x, c.y);
  int w = widget(0)->width, h = widget(0)->height;
  EXPECT_EQ(item(0).x, snapped_origin(c.x, c.x, w, 10, 0, c.alignment, 0));
  EXPECT_EQ(item(0).y, snapped_origin(c.y, c.y, h, 10, 0, c.alignment, 0));
  EXPECT_EQ(widget(0)->x, item(0).x) << "the rebuilt widget stands at the snapped origin";
  write_patches(0);
  std::string expected = "# MENU_WINDOW main ORIGIN_X:= " + std::to_string(ui(main)->x) +
                         ", ORIGIN_Y:= " + std::to_string(ui(main)->y) + ", SIZE_X:= " +
                         std::to_string(ui(main)->width) + ", SIZE_Y:= " + std::to_string(ui(main)->height) +
                         ".\n# MENU menu.\nw.yrW\t12\tLABEL\t=\t@\t" + std::to_string(item(0).x) + "," +
                         std::to_string(item(0).y) + "\n";
  EXPECT_EQ(read_file("patches"), expected);
  uint32_t edited;
  edited_window_list(&edited);
  EXPECT_EQ(edited, 0u);
  write_patches(0);
  EXPECT_EQ(read_file("patches"), expected) << "a second write adds nothing";
}

INSTANTIATE_TEST_SUITE_P(Alignments, BuilderDrag,
                         testing::Values(DragCase{1, 23, 17, nullptr}, DragCase{2, 23, 17, nullptr},
                                         DragCase{3, 23, 17, nullptr}, DragCase{4, 23, 17, nullptr},
                                         DragCase{2, 27, 44, nullptr}));

// A drop leaves the item, the rebuilt widget and the patch line where the
// widget stood at the release: for each handle zone, in one and in three
// motions. A zone on the left or top edge is pulled out by 6, one on the right
// or bottom edge by 30 and 20; the middle moves by (30, 20).
struct ZoneCase {
  int zone;  // 1..9, rows from the top
  int steps;
};

class BuilderZone : public Builder, public testing::WithParamInterface<ZoneCase> {};

TEST_P(BuilderZone, DropIsWhereTheWidgetStood) {
  const ZoneCase& c = GetParam();
  start("");
  pick(0);
  const UIObject* o = widget(0);
  int column = (c.zone - 1) % 3, row = (c.zone - 1) / 3;
  int px[] = {2, o->width / 2, o->width - 3}, py[] = {2, o->height / 2, o->height - 3};
  int dx = column == 0 ? -6 : 30;
  int dy = row == 0 ? -6 : 20;
  if (c.zone == 2 || c.zone == 8) dx = 0;
  if (c.zone == 4 || c.zone == 6) dy = 0;
  rect before = rect_of(o);
  rect dropped = drag_from(0, px[column], py[row], dx, dy, c.steps);
  ASSERT_NE(dropped, before) << "the drag changed nothing";
  EXPECT_EQ(rect_of(widget(0)), dropped) << "the rebuilt widget stands where it was dropped";
  EXPECT_EQ(item(0).x, dropped.x);
  EXPECT_EQ(item(0).y, dropped.y);
  if (dropped.w != before.w) {
    EXPECT_EQ(item(0).width, dropped.w);
  }
  if (dropped.h != before.h) {
    EXPECT_EQ(item(0).height, dropped.h);
  }
  write_patches(0);
  std::string patches = read_file("patches");
  std::string origin_line = "w.yrW\t12\tLABEL\t=\t@\t" + std::to_string(dropped.x) + "," +
                            std::to_string(dropped.y) + "\n";
  EXPECT_EQ(patches.find(origin_line) != std::string::npos, dropped.x != before.x || dropped.y != before.y)
      << patches;
  if (dropped.w != before.w) {
    EXPECT_NE(patches.find("\t=\tSIZE_X\t" + std::to_string(dropped.w) + "\n"), std::string::npos) << patches;
  }
  if (dropped.h != before.h) {
    EXPECT_NE(patches.find("\t=\tSIZE_Y\t" + std::to_string(dropped.h) + "\n"), std::string::npos) << patches;
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, BuilderZone, testing::ValuesIn([] {
                           std::vector<ZoneCase> cases;
                           for (int steps : {1, 3})
                             for (int zone = 1; zone <= 9; ++zone) cases.push_back({zone, steps});
                           return cases;
                         }()),
                         [](const testing::TestParamInfo<ZoneCase>& i) {
                           return "zone" + std::to_string(i.param.zone) + "_steps" + std::to_string(i.param.steps);
                         });

// What the builder hides for its own showing comes back at "Hide" as it was
// at entry: after "Collisions", after snapshots, after a window chosen from
// the list.
TEST_F(Builder, HideShowsAgainWhatWasShownAtEntry) {
  start("", 150, false, 1);
  ASSERT_TRUE(visible(main));
  ASSERT_TRUE(visible(other[0]));
  testing::internal::CaptureStderr();
  check_collisions(0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(visible(main));
  ASSERT_TRUE(press("IB_Main", "Hide"));
  EXPECT_TRUE(visible(main)) << "shown at entry";
  EXPECT_TRUE(visible(other[0])) << "shown at entry";
  XSync(display(), False);
  EXPECT_EQ(map_state(main), IsViewable);
}

TEST_F(Builder, HideShowsAgainAWindowLeftForAnotherInTheList) {
  start("", 150, true, 2);
  ASSERT_FALSE(visible(main));
  UITextSelectionList* list = window_list();
  ASSERT_NE(list, nullptr);
  choose(list, entry_of(main));
  EXPECT_TRUE(visible(main));
  choose(list, entry_of(other[0]));
  EXPECT_FALSE(visible(main));
  ASSERT_TRUE(press("IB_Main", "Hide"));
  EXPECT_TRUE(visible(main));
  EXPECT_TRUE(visible(other[0]));
  EXPECT_FALSE(visible(other[1])) << "hidden at entry";
}

// With hide the main window lists the windows, as high as its entries or
// 550 pixels beyond 30; choosing one shows it in builder mode and in the
// window inspector.
class BuilderWindowList : public Builder, public testing::WithParamInterface<int> {};

TEST_P(BuilderWindowList, OffersTheWindows) {
  start("", 150, true, GetParam());
  UITextSelectionList* list = window_list();
  ASSERT_NE(list, nullptr);
  uint32_t listed;
  const unsigned short* windows_listed = builder_window_list(&listed);
  ASSERT_EQ(list->count, listed) << "every window is offered, the last too";
  for (uint32_t i = 0; i < listed; ++i) {
    auto* text = dynamic_cast<ImageText*>(list->entries[i]);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->get_text(), name_of(global(windows_listed[i]))) << i;
  }
  EXPECT_EQ(list->height, list->count > 30 ? 550 : list->total_height + 10);
  uint16_t window = main;
  ASSERT_FALSE(visible(window));
  choose(list, entry_of(window));
  EXPECT_TRUE(visible(window));
  EXPECT_TRUE(ui(window)->interface_builder_mode);
  EXPECT_EQ(title("IB_WindowInspector"), std::string("MENU_WINDOW ") + name_of(global(window)));
  // The last entry, beyond the scrolled view of many, chosen as its list reports it.
  uint16_t last = windows_listed[listed - 1];
  ASSERT_FALSE(visible(last));
  list->change_cb(list->object_id, long(listed), true, false);
  update_menu_windows();
  pump();
  EXPECT_TRUE(visible(last));
  EXPECT_TRUE(ui(last)->interface_builder_mode);
  EXPECT_EQ(title("IB_WindowInspector"), std::string("MENU_WINDOW ") + name_of(global(last)));
}

INSTANTIATE_TEST_SUITE_P(Counts, BuilderWindowList, testing::Values(1, 30));

TEST_F(Builder, UndoAndRedoWalkTheHistory) {
  start("");
  pick(0);
  uint32_t cursor, top;
  undo_state(&cursor, &top);
  EXPECT_EQ(cursor, 1u);  // the state shown; no undo yet
  drag(0, 30, 10);
  drag(0, 50, 10);
  undo_state(&cursor, &top);
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(top, 3u);
  undo_object(0);
  EXPECT_EQ(item(0).x, 30);
  undo_object(0);
  EXPECT_EQ(item(0).x, 10);
  undo_object(0);  // nothing older
  EXPECT_EQ(item(0).x, 10);
  redo_object(0);
  EXPECT_EQ(item(0).x, 30);
  drag(0, 70, 10);  // a change after an undo goes above every kept copy
  undo_state(&cursor, &top);
  EXPECT_EQ(cursor, 4u);
  EXPECT_EQ(top, 4u);
  undo_object(0);
  EXPECT_EQ(item(0).x, 50);
  pick(0);  // the current item again: the history stays
  undo_state(&cursor, &top);
  EXPECT_EQ(top, 4u);
}

// The window inspector's actions on all items, then the patch they give.
TEST_F(Builder, WindowWideActions) {
  start("Position grid\t10 10\nalignment\t2 2\n");
  widget(0)->x = 13;
  widget(0)->y = 17;
  pick(1);
  ASSERT_TRUE(press("IB_WindowInspector", "Align to grids"));
  EXPECT_EQ(item(0).x, 10);
  EXPECT_EQ(item(0).y, 20);
  EXPECT_EQ(item(1).x, 150);
  ASSERT_TRUE(press("IB_WindowInspector", "Connect"));
  int gap = 150 - (10 + widget(0)->width);
  EXPECT_EQ(item(1).x, gap);
  EXPECT_TRUE(item(1).flags & ITEM_X_RELATIVE);
  ASSERT_TRUE(press("IB_WindowInspector", "X", 0));  // Fix X
  EXPECT_EQ(item(0).width, widget(0)->width);
  EXPECT_TRUE(item(0).flags & ITEM_SIZE_X);
  ASSERT_TRUE(press("IB_WindowInspector", "X", 1));  // Loosen X
  EXPECT_EQ(item(0).width, 0);
  EXPECT_FALSE(item(0).flags & ITEM_SIZE_X);
  ASSERT_TRUE(press("IB_Main", "Write patches"));
  std::string patches = read_file("patches");
  // Connect counts the first item's gap from the window's left edge.
  EXPECT_NE(patches.find("w.yrW\t12\tLABEL\t=\t@\t+10,20\n"), std::string::npos) << patches;
  EXPECT_NE(patches.find("w.yrW\t13\tLABEL\t=\t@\t+" + std::to_string(gap) + ",10\n"), std::string::npos)
      << patches;
  EXPECT_EQ(patches.find("\tSIZE_X"), std::string::npos) << patches;
  EXPECT_FALSE(press("IB_Main", "Write patches")) << "no action until the next change";
}

// A font chosen in the inspector is given, so the patch names it.
TEST_F(Builder, ChosenFontIsWritten) {
  start("");
  pick(0);
  UITextRadioBox* fonts = nullptr;
  for (UITopObject* o = builder_window("IB_ObjectInspector")->first_top; o != nullptr; o = o->next)
    if (auto* r = dynamic_cast<UITextRadioBox*>(o)) fonts = r;
  ASSERT_NE(fonts, nullptr);
  fonts->change_cb(fonts->object_id, 2);
  write_patches(0);
  EXPECT_NE(read_file("patches").find("w.yrW\t12\tLABEL\t=\tFONT\tCourier Bold 12\n"), std::string::npos);
}

// Typed values: out of range or no integer changes nothing.
TEST_F(Builder, OriginFieldChecksItsRange) {
  start("");
  pick(0);
  UITextField* origin_x = field("IB_ObjectInspector", "10");
  ASSERT_NE(origin_x, nullptr);
  origin_x->set_text("-5");
  EXPECT_EQ(item(0).x, 10);
  origin_x->set_text("1x");
  EXPECT_EQ(item(0).x, 10);
  origin_x->set_text("33");
  EXPECT_EQ(item(0).x, 33);
}

// Each pair names both items: where they are defined and where they stand.
TEST_F(Builder, OverlappingWidgetsAreReported) {
  start("", 20);
  std::string places;
  for (int k = 0; k < 2; ++k)
    places += "label at line " + std::to_string(12 + k) + " of 'w.yrW':  @" + std::to_string(widget(k)->x) +
              ", 10  size " + std::to_string(widget(k)->width) + ", " + std::to_string(widget(k)->height) + ".\n";
  testing::internal::CaptureStderr();
  check_collisions(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      err.find(" Colliding top objects:\n" + places + "1 collision(s) in MENU_WINDOW 'main', menu 'menu'.\n\n"),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("1 collision(s) total.\n"), std::string::npos) << err;
}

TEST_F(Builder, EditorRunsWithTheQuotedSourceAndRefusesOtherConversions) {
  write_file(home.file("w.yrW"), "source text\n");
#ifdef _WIN32
  start("Text editor\tcopy %s \"copied file.txt\"\n");  // cmd's
#else
  start("Text editor\tcp %s 'copied file.txt'\n");
#endif
  pick(0);
  launch_editor(0);
  EXPECT_EQ(read_file(home.file("copied file.txt")), "source text\n");
  cleanup_interface_builder();
  write_file(home.file(".ib_prefs"), "Text editor\ttouch ran %s %n\n");
  interface_builder(false, windows);
  pick(0);
  launch_editor(0);
  EXPECT_FALSE(fs::exists(home.file("ran")));
}

#ifndef _WIN32
// The server ignores SIGPIPE and SIGXFSZ; the editor it starts has both at
// their defaults (a shell cannot undo an ignore it started with).
TEST_F(Builder, TheEditorStartsWithEverySignalAtItsDefault) {
  write_file(home.file("w.yrW"), "source text\n");
  preset_posix_services();  // as the server starts
  start("Text editor\tgrep -h ^SigIgn: /proc/self/status %s > dispositions\n");
  pick(0);
  launch_editor(0);
  std::string line = read_file(home.file("dispositions"));
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE ignored in the editor: " << line;
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ ignored in the editor: " << line;
}
#endif

// A write that fails keeps the old file, the edited list and the copies.
TEST_F(Builder, FailedPatchWriteLosesNothing) {
  start("");
  pick(0);
  drag(0, 40, 10);
  fs::create_symlink("/dev/full", home.file("patches"));
  write_patches(0);
  uint32_t edited;
  edited_window_list(&edited);
  EXPECT_EQ(edited, 1u);
  fs::remove(home.file("patches"));
  // A file that can take only part of the lines is cut back to what it held.
  write_file(home.file("patches"), "# earlier\n");
  with_file_size_limit(40, [] { write_patches(0); });
  EXPECT_EQ(read_file("patches"), "# earlier\n");
  edited_window_list(&edited);
  EXPECT_EQ(edited, 1u);
  write_patches(0);
  EXPECT_NE(read_file("patches").find("w.yrW\t12\tLABEL\t=\t@\t40,10\n"), std::string::npos);
}

TEST_F(Builder, SnapshotsGoIntoAFolderWithABlank) {
  set_env("QOBSCREENTOOLS", SCREEN_TOOLS);
  start("");
  UITextField* folder = main_field("snapshots/");
  ASSERT_NE(folder, nullptr);
  folder->set_text("snap shots/");
  testing::internal::CaptureStderr();
  create_snapshots(0);
  std::string err = testing::internal::GetCapturedStderr();
  unset_env("QOBSCREENTOOLS");
  std::string png = read_file(home.file("snap shots/w.yrW.png"));
  ASSERT_GT(png.size(), 24u) << err;
  EXPECT_EQ(png.substr(1, 3), "PNG");
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(be32(16), ui(main)->width);
  EXPECT_EQ(be32(20), ui(main)->height);
  EXPECT_NE(err.find("Error - file name should be 'main.yrW' but is 'w.yrW'.\n"), std::string::npos) << err;
  // The same pixels as the window shown again.
  global(main)->flags1 |= WINDOW_VISIBLE;
  queue_update(main);
  show(main);
  std::string grab = "import -window " + std::to_string(ui(main)->x_window) + " shown.png && compare -metric AE " +
                     "'snap shots/w.yrW.png' shown.png null: 2> difference.txt";
  int status = -1;
  for (int i = 0; i < 30 && read_file(home.file("difference.txt")) != "0"; ++i) {
    pump();
    ui(main)->redraw();
    glFinish();
    XSync(display(), False);
    status = system(grab.c_str());
  }
  EXPECT_EQ(read_file(home.file("difference.txt")), "0") << status;
}

#ifdef _WIN32
// The screen tools do not exist under Windows: the snapshot is refused with
// a message, and nothing is hidden, made or run.
TEST_F(Builder, SnapshotsAreRefusedUnderWindows) {
  start("");
  testing::internal::CaptureStderr();
  create_snapshots(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("no window snapshots under Windows"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(home.file("snapshots")));
  EXPECT_TRUE(visible(main));
}
#endif

#ifndef _WIN32
// ---- Through the real pointer ----
//
// The real server on an X server of its own, worked with xdotool; the places
// of the builder's controls come from the same builder run in this process,
// whose windows are laid out by the same code and fonts.

using namespace std::chrono_literals;

struct Box {
  int x, y, w, h;
  int mid_x() const { return x + w / 2; }
  int mid_y() const { return y + h / 2; }
};
Box box_of(const UIObject* o) { return {o->x, o->y, o->width, o->height}; }

// Where the builder's preferences put its windows, clear of the program's.
const char* const pointer_prefs =
    "Main window position\t 700 10\nObject inspector position\t 700 560\nWindow inspector position\t 1000 10\n";

class BuilderPointer : public Builder {
 protected:
  // The controls, window pixels, as the in-process builder lays them out.
  std::map<std::string, Box> controls;
  Box hello{}, world{};
  ServerOnOwnDisplay run;

  void layout(bool hide, int others) {
    with_names = false;  // as in the program the server loads
    start(pointer_prefs, 150, hide, others);
    auto take = [&](const char* window, const char* text, int n, const std::string& key) {
      UIButton* b = button(window, text, n);
      ASSERT_NE(b, nullptr) << text;
      controls[key] = box_of(b);
    };
    take("IB_Main", "Write patches", 0, "write");
    take("IB_Main", "Hide", 0, "hide");
    take("IB_Main", "Collisions", 0, "collisions");
    take("IB_Main", "Put window snapshots into:", 0, "snapshots");
    controls["folder"] = box_of(main_field("snapshots/"));
    // The six grid fields, created first: position, offset and size grid, x then y.
    int fields = 0;
    for (UITopObject* o = builder_window("IB_Main")->first_top; o != nullptr && fields < 6; o = o->next)
      if (auto* f = dynamic_cast<UITextField*>(o)) controls["grid " + std::to_string(fields++)] = box_of(f);
    if (UITextSelectionList* list = window_list()) {
      controls["list"] = box_of(list);
      controls["entry"] = {list->x, list->y + 5, list->width, list->entries[0]->height + 1};
    }
    hello = box_of(widget(0));
    world = box_of(widget(1));
    pick(0);
    take("IB_WindowInspector", "Align to grids", 0, "align");
    take("IB_WindowInspector", "Align sequentially", 0, "sequentially");
    take("IB_WindowInspector", "Connect", 0, "connect");
    take("IB_WindowInspector", "X", 1, "loosen x");
    take("IB_WindowInspector", "X", 0, "fix x");
    take("IB_WindowInspector", "Y", 0, "fix y");
    take("IB_ObjectInspector", "Undo", 0, "undo");
    take("IB_ObjectInspector", "Redo", 0, "redo");
    controls["origin x"] = box_of(field("IB_ObjectInspector", "10"));
    // The centres of each alignment box's first two marks: x, y of the
    // first, h down to the second.
    int n = 0;
    for (UITopObject* o = builder_window("IB_Main")->first_top; o != nullptr; o = o->next)
      if (auto* r = dynamic_cast<UITextRadioBox*>(o)) {
        int row_height = 2 + std::max<int>(r->mark_size, r->items[0]->height) + 1;
        controls["marks " + std::to_string(n++)] = {r->x + r->mark_size + 5, r->y + 5 + (row_height - 1) / 2, 1,
                                                     row_height};
      }
  }
  // Starts the real server on the same program with the window "start".
  void run_server(bool hide, int others) {
    yarl::YarlProgram p = yarl::YarlProgram::standard();
    add_windows(p, 150, others, &hide);
    ASSERT_TRUE(p.write(home.file("builder.b")));
    ASSERT_TRUE(run.start(home.file("builder.b"), home));
    ASSERT_TRUE(window_at(300, 500, 60s)) << "the window \"start\" was not shown";
  }
  bool xdotool(const std::string& arguments) {
    return host_tools::run("DISPLAY=" + run.display_name() + " xdotool " + arguments) == 0;
  }
  void move(int x, int y) { ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y))); }
  void click(int x, int y) {
    move(x, y);
    ASSERT_TRUE(xdotool("click 1"));
  }
  // The top-level window whose title is `title`, waiting up to `limit`.
  std::optional<ShownWindow> titled(const std::string& title, std::chrono::steady_clock::duration limit = 60s) {
    auto until = std::chrono::steady_clock::now() + limit;
    do {
      for (const ShownWindow& w : run.shown_windows()) {
        char* name = nullptr;
        bool same = XFetchName(run.display(), Window(w.id), &name) != 0 && name != nullptr && title == name;
        if (name != nullptr) XFree(name);
        if (same) return w;
      }
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }
  // The shown window whose corner is at (x, y), waiting up to `limit`.
  std::optional<ShownWindow> window_at(int x, int y, std::chrono::steady_clock::duration limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    do {
      for (const ShownWindow& w : run.shown_windows())
        if (w.x == x && w.y == y) return w;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
  }
  // Waits until no shown window has its corner at (x, y).
  bool gone_at(int x, int y) {
    auto until = std::chrono::steady_clock::now() + 60s;
    while (window_at(x, y, 0s)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // Clicks a control of a builder window.
  void press_control(const std::string& window_title, const std::string& key) {
    std::optional<ShownWindow> w = titled(window_title);
    ASSERT_TRUE(w) << window_title;
    const Box& b = controls.at(key);
    click(w->x + b.mid_x(), w->y + b.mid_y());
  }
  // The file once `text` appears in it at or after byte `from`, or at the deadline.
  std::string file_with(const std::string& path, const std::string& text, size_t from = 0) {
    auto until = std::chrono::steady_clock::now() + 60s;
    std::string contents = read_file(path);
    while (contents.find(text, from) == std::string::npos && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(50ms);
      contents = read_file(path);
    }
    return contents;
  }
  // A drag with the button held through `steps` motions, from window point
  // (x, y) of "main" by (dx, dy).
  void drag_on_main(int x, int y, int dx, int dy, int steps) {
    int ox = 300, oy = 200;
    move(ox + x, oy + y);
    ASSERT_TRUE(xdotool("mousedown 1"));
    for (int i = 1; i <= steps; ++i) move(ox + x + dx * i / steps, oy + y + dy * i / steps);
    ASSERT_TRUE(xdotool("mouseup 1"));
  }
  // The PNG files in `folder` of the home once they are those expected and the
  // snapshots are done ("IB_Main" shown again), or at the deadline; each
  // checked to be one. The builder may still be shown as the first is written.
  std::set<std::string> snapshots_in(const std::string& folder, const std::set<std::string>& expected) {
    auto until = std::chrono::steady_clock::now() + 60s;
    std::set<std::string> pngs;
    while (std::chrono::steady_clock::now() < until) {
      pngs.clear();
      if (fs::is_directory(home.file(folder)))
        for (const auto& e : fs::directory_iterator(home.file(folder))) pngs.insert(e.path().filename().string());
      if (pngs == expected && titled("Interface Builder", 0s)) break;
      std::this_thread::sleep_for(100ms);
    }
    for (const std::string& png : pngs) EXPECT_EQ(read_file(home.file(folder + "/" + png)).substr(1, 3), "PNG") << png;
    return pngs;
  }
  // Starts the server on `p`, the builder's windows placed by its preferences.
  void run_program(const yarl::YarlProgram& p) {
    write_file(home.file(".ib_prefs"), pointer_prefs);
    ASSERT_TRUE(p.write(home.file("builder.b")));
    ASSERT_TRUE(run.start(home.file("builder.b"), home));
    ASSERT_TRUE(window_at(300, 500, 60s)) << "the window \"start\" was not shown";
  }
  // Lays the builder out in this process, starts the server with the
  // builder's windows placed by its preferences, and enters the builder.
  void begin(bool hide, int others) {
    layout(hide, others);
    write_file(home.file(".ib_prefs"), pointer_prefs);
    run_server(hide, others);
    enter();
  }
  // Picks "Hello" until its inspector names it: a click that comes while
  // the builder is still taking over the program's windows picks nothing.
  bool pick_hello(const std::string& title = "STRING-LABEL at line 12") {
    for (int attempt = 0; attempt < 4; ++attempt) {
      click(300 + hello.mid_x(), 200 + hello.mid_y());
      if (titled(title, 5s)) return true;
    }
    return false;
  }
  void enter() {
    click(300 + 40, 500 + 20);
    ASSERT_TRUE(titled("Interface Builder")) << "the builder did not start";
  }
  // Lays the builder out and starts the server on the tab window at
  // (100, 100), with the items `on_second` makes at the end of its second
  // page, and the window "start"; the tab window once shown.
  std::optional<ShownWindow> run_tab_window(
      const std::function<std::vector<menu_item>(yarl::YarlProgram&)>& on_second = nullptr) {
    layout(false, 0);
    yarl::YarlProgram p = yarl::YarlProgram::standard();
    yarl::add_tab_window(p, 100, 100, on_second ? on_second(p) : std::vector<menu_item>{});
    add_entry_window(p, false);
    run_program(p);
    return window_at(100, 100, 60s);
  }
  // Clicks the second tab, which reaches the right edge; true once its
  // taller page shows.
  bool show_second_page(const ShownWindow& tabs) {
    click(tabs.x + tabs.width - 6, tabs.y + 8);
    return poll_screen(run.display(), 60s, [&](const Screenshot&) {
      std::optional<ShownWindow> now = window_at(100, 100, 0s);
      return now && now->height > tabs.height;
    });
  }
  std::string origin_line(int x, int y) {
    return "\t12\tLABEL\t=\t@\t" + std::to_string(x) + "," + std::to_string(y) + "\n";
  }
};

TEST_F(BuilderPointer, DragsResizesAndEdits) {
  begin(false, 0);

  // Pick: both inspectors show their titles.
  ASSERT_TRUE(pick_hello());
  ASSERT_TRUE(titled("MENU_WINDOW main"));

  // A move in three motions and a resize of the corner in two: the patch
  // lines hold where the widget was dropped.
  drag_on_main(hello.mid_x(), hello.mid_y(), 30, 20, 3);
  press_control("Interface Builder", "write");
  std::string patches = file_with(home.file("patches"), origin_line(40, 30));
  EXPECT_NE(patches.find(origin_line(40, 30)), std::string::npos) << patches;
  // The screen shows its selection handles there, white 7-pixel squares at
  // its corners, and none at its old corner.
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    const Rgb white{255, 255, 255};
    return s.at(300 + 40 + 3, 200 + 30 + 3) == white &&
           s.at(300 + 40 + hello.w - 4, 200 + 30 + hello.h - 4) == white &&
           !(s.at(300 + 10 + 3, 200 + 10 + 3) == white);
  })) << "the label is drawn where it was dropped";
  drag_on_main(40 + hello.w - 2, 30 + hello.h - 2, 30, 20, 2);
  press_control("Interface Builder", "write");
  std::string size_x = "\t12\tLABEL\t=\tSIZE_X\t" + std::to_string(hello.w + 30) + "\n";
  std::string size_y = "\t12\tLABEL\t=\tSIZE_Y\t" + std::to_string(hello.h + 20) + "\n";
  patches = file_with(home.file("patches"), size_y);
  EXPECT_NE(patches.find(size_x), std::string::npos) << patches;
  EXPECT_NE(patches.find(size_y), std::string::npos) << patches;

  // Undo gives back the size before the resize, redo the resize again.
  press_control("STRING-LABEL at line 12", "undo");
  press_control("Interface Builder", "write");
  patches = file_with(home.file("patches"), "\t12\tLABEL\t-\tSIZE_Y\n");
  EXPECT_NE(patches.find("\t12\tLABEL\t-\tSIZE_X\n"), std::string::npos) << patches;
  press_control("STRING-LABEL at line 12", "redo");
  press_control("Interface Builder", "write");
  size_t before = patches.size();
  patches = file_with(home.file("patches"), size_y, before);
  EXPECT_NE(patches.find(size_y, before), std::string::npos) << patches;

  // A typed origin in the object inspector.
  {
    std::optional<ShownWindow> inspector = titled("STRING-LABEL at line 12");
    ASSERT_TRUE(inspector);
    const Box& f = controls.at("origin x");
    click(inspector->x + f.x + f.w - 3, inspector->y + f.mid_y());
    ASSERT_TRUE(xdotool("key BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdotool("type 77"));
    ASSERT_TRUE(xdotool("key Return"));
    press_control("Interface Builder", "write");
    before = patches.size();
    patches = file_with(home.file("patches"), origin_line(77, 30), before);
    EXPECT_NE(patches.find(origin_line(77, 30), before), std::string::npos) << patches;
  }

  // Window-wide actions: "Connect" makes "Hello" relative to the window's
  // edge ("World" overlaps it and stays),
  // "Loosen" "X" drops the sizes, "Align sequentially" and "Align to
  // grids" make both absolute again.
  press_control("MENU_WINDOW main", "connect");
  press_control("Interface Builder", "write");
  before = patches.size();
  patches = file_with(home.file("patches"), "\t12\tLABEL\t=\t@\t+77,30\n", before);
  EXPECT_NE(patches.find("\t12\tLABEL\t=\t@\t+77,30\n", before), std::string::npos) << patches;
  press_control("MENU_WINDOW main", "loosen x");
  press_control("MENU_WINDOW main", "sequentially");
  press_control("MENU_WINDOW main", "align");
  press_control("Interface Builder", "write");
  before = patches.size();
  patches = file_with(home.file("patches"), "\t12\tLABEL\t-\tSIZE_X\n", before);
  EXPECT_NE(patches.find("\t12\tLABEL\t-\tSIZE_X\n", before), std::string::npos) << patches;

}

// Grids typed into the main window with the keyboard, Tab going on to the
// next field: "Align to grids" puts "Hello" on the position grid (Left, Up)
// and its fixed size on the size grid, in the patch file and on the screen.
TEST_F(BuilderPointer, TypedGridsAlignTheWidgets) {
  begin(false, 0);
  std::optional<ShownWindow> main_win = titled("Interface Builder");
  ASSERT_TRUE(main_win);
  const Box& first = controls.at("grid 0");
  click(main_win->x + first.mid_x(), main_win->y + first.mid_y());
  ASSERT_TRUE(xdotool("type 16"));
  for (const char* text : {"12", "2", "0", "30", "8"}) {
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool(std::string("type ") + text));
  }
  ASSERT_TRUE(xdotool("key Return"));
  for (const char* key : {"marks 0", "marks 1"}) {
    const Box& m = controls.at(key);
    click(main_win->x + m.x, main_win->y + m.y + m.h);
  }

  ASSERT_TRUE(pick_hello("MENU_WINDOW main"));
  press_control("MENU_WINDOW main", "fix x");
  press_control("MENU_WINDOW main", "fix y");
  press_control("MENU_WINDOW main", "align");
  press_control("Interface Builder", "write");
  // From (10, 10): x 2 + ((10 - 2 + 8) / 16) * 16, y ((10 + 6) / 12) * 12.
  int x = 18, y = 12, w = (hello.w + 15) / 30 * 30, h = (hello.h + 4) / 8 * 8;
  std::string patches = file_with(home.file("patches"), origin_line(x, y));
  EXPECT_NE(patches.find(origin_line(x, y)), std::string::npos) << patches;
  EXPECT_NE(patches.find("\t12\tLABEL\t=\tSIZE_X\t" + std::to_string(w) + "\n"), std::string::npos) << patches;
  EXPECT_NE(patches.find("\t12\tLABEL\t=\tSIZE_Y\t" + std::to_string(h) + "\n"), std::string::npos) << patches;

  // Picked again, its handles stand at the snapped corners, none at the old one.
  click(300 + x + w / 2, 200 + y + h / 2);
  ASSERT_TRUE(titled("STRING-LABEL at line 12"));
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    const Rgb white{255, 255, 255};
    return s.at(300 + x + 3, 200 + y + 3) == white && s.at(300 + x + w - 4, 200 + y + h - 4) == white &&
           !(s.at(300 + 10 + 3, 200 + 10 + 3) == white);
  })) << "the label is drawn on the grids";
}

// On the screen both alignment boxes mark "None", the alignment in force,
// at entry and after a pick:
// its mark is filled white, the next one's is not.
TEST_F(BuilderPointer, TheAlignmentBoxesMarkNone) {
  begin(false, 0);
  std::optional<ShownWindow> main_win = titled("Interface Builder");
  ASSERT_TRUE(main_win);
  const Rgb white{255, 255, 255};
  for (const char* when : {"at entry", "after a pick"}) {
    if (std::string(when) == "after a pick") {
      ASSERT_TRUE(pick_hello());
    }
    std::unique_ptr<Screenshot> s;
    ASSERT_TRUE(rested_screen(run.display(), 60s, &s));
    for (const char* key : {"marks 0", "marks 1"}) {
      const Box& m = controls.at(key);
      EXPECT_EQ(s->at(main_win->x + m.x, main_win->y + m.y), white) << key << " " << when << ": None is marked";
      EXPECT_FALSE(s->at(main_win->x + m.x, main_win->y + m.y + m.h) == white) << key << " " << when
                                                                                  << ": the next is not";
    }
  }
}

// The pointer enters the picked label at its top, as a hand moves it, and
// goes down to a bottom handle: the item's balloon keeps off the handles, so
// the press there resizes the label.
TEST_F(BuilderPointer, TheBalloonKeepsOffTheBottomHandles) {
  begin(false, 0);
  ASSERT_TRUE(pick_hello());
  auto balloon = [&]() -> std::optional<ShownWindow> {
    for (const ShownWindow& w : run.shown_windows())
      if (w.pop_up) return w;
    return std::nullopt;
  };
  move(300 + hello.x + hello.w - 3, 200 - 40);
  move(300 + hello.x + hello.w - 3, 200 + hello.y + 1);
  auto until = std::chrono::steady_clock::now() + 60s;
  while (!balloon() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  std::optional<ShownWindow> shown = balloon();
  ASSERT_TRUE(shown) << "the item's balloon is shown";
  int right = 300 + hello.x + hello.w, bottom = 200 + hello.y + hello.h;
  EXPECT_FALSE(shown->x < right && shown->x + shown->width > right - 8 && shown->y < bottom &&
               shown->y + shown->height > bottom - 8)
      << "the balloon at " << shown->x << "," << shown->y << " size " << shown->width << "," << shown->height
      << " covers the handle at " << right - 4 << "," << bottom - 4;
  drag_on_main(hello.x + hello.w - 3, hello.y + hello.h - 3, 20, 10, 2);
  press_control("Interface Builder", "write");
  std::string size_x = "\t12\tLABEL\t=\tSIZE_X\t" + std::to_string(hello.w + 20) + "\n";
  std::string patches = file_with(home.file("patches"), size_x);
  EXPECT_NE(patches.find(size_x), std::string::npos) << patches;
}

// "Collisions", then "Hide": the program's windows are shown again; and so
// after a second entry.
TEST_F(BuilderPointer, HideAfterCollisionsShowsTheWindows) {
  begin(false, 0);
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry);
    if (entry > 0) enter();
    press_control("Interface Builder", "collisions");
    ASSERT_TRUE(gone_at(300, 200)) << "the collision check hides the windows it went through";
    press_control("Interface Builder", "hide");
    EXPECT_TRUE(window_at(300, 200, 60s)) << "Hide shows the program's window again";
    EXPECT_TRUE(window_at(300, 500, 60s)) << "Hide shows the program's window again";
  }
}

// Snapshots into a folder with a blank, by the screen tools beside the
// server; then Hide shows the windows again.
TEST_F(BuilderPointer, SnapshotsGoIntoAFolderWithABlank) {
  begin(false, 0);
  {
    std::optional<ShownWindow> main_win = titled("Interface Builder");
    ASSERT_TRUE(main_win);
    const Box& f = controls.at("folder");
    click(main_win->x + f.x + f.w - 3, main_win->y + f.mid_y());
    ASSERT_TRUE(xdotool("key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
                        "BackSpace BackSpace"));
    ASSERT_TRUE(xdotool("type 'snap shots/'"));
    ASSERT_TRUE(xdotool("key Return"));
  }
  press_control("Interface Builder", "snapshots");
  // Neither window's MENU has a source file: each is named after its window and MENU.
  const std::set<std::string> taken{"main.menu.png", "start.menu.png"};
  EXPECT_EQ(snapshots_in("snap shots", taken), taken);
  ASSERT_TRUE(gone_at(300, 200)) << "the snapshots hide the windows they took";
  press_control("Interface Builder", "hide");
  EXPECT_TRUE(window_at(300, 200, 60s)) << "Hide shows the program's window again after snapshots";
  const RunResult& r = run.finish();
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
}

// Entered with hide: the list offers the windows; choosing "main" shows it,
// and the program's last window, "other0", can be chosen as well.
TEST_F(BuilderPointer, HiddenWindowsAreChosenFromTheList) {
  begin(true, 1);
  ASSERT_TRUE(controls.count("entry"));
  int main_entry = entry_of(main);
  // The server's list holds "start" too, before "other0": this process's count
  // is the server's last entry.
  uint32_t listed;
  const unsigned short* windows_listed = builder_window_list(&listed);
  ASSERT_STREQ(name_of(global(windows_listed[listed - 1])), "other0");
  std::optional<ShownWindow> main_win = titled("Interface Builder");
  ASSERT_TRUE(main_win);
  const Box& list = controls.at("list");
  EXPECT_GE(main_win->height, list.y + list.h + 10) << "the list is as high as its entries";
  EXPECT_FALSE(window_at(300, 200, 0s)) << "hidden at entry";
  const Box& entry = controls.at("entry");
  click(main_win->x + entry.mid_x(), main_win->y + entry.y + main_entry * entry.h + entry.h / 2);
  EXPECT_TRUE(window_at(300, 200, 60s)) << "the chosen window is shown";
  EXPECT_TRUE(titled("MENU_WINDOW main"));
  std::set<uintptr_t> shown_before;
  for (const ShownWindow& w : run.shown_windows()) shown_before.insert(w.id);
  click(main_win->x + entry.mid_x(), main_win->y + entry.y + int(listed) * entry.h + entry.h / 2);
  EXPECT_TRUE(titled("MENU_WINDOW other0")) << "the window inspector names the last window";
  auto until = std::chrono::steady_clock::now() + 60s;
  bool appeared = false;
  while (!appeared && std::chrono::steady_clock::now() < until) {
    for (const ShownWindow& w : run.shown_windows()) appeared = appeared || shown_before.count(w.id) == 0;
    if (!appeared) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(appeared) << "the last window is shown";
  press_control("Interface Builder", "hide");
  EXPECT_TRUE(window_at(300, 200, 60s));
}
// ---- A window with tab pages ----

// The tab window, its first page shown, is the same picture after "Collisions"
// or the snapshots and "Hide" as before the builder: page, tab row and
// widgets, and its first tab takes a click. The snapshots of a program
// without source-file records go into a file for each MENU.
class BuilderTabs : public BuilderPointer, public testing::WithParamInterface<const char*> {};

TEST_P(BuilderTabs, TheTabWindowComesBackAsItWasShown) {
  const std::string control = GetParam();
  std::optional<ShownWindow> tabs = run_tab_window();
  ASSERT_TRUE(tabs) << "the tab window was not shown";
  std::unique_ptr<Screenshot> before;
  ASSERT_TRUE(rested_dialog(run.display(), *tabs, 60s, &before));
  enter();
  press_control("Interface Builder", control);
  if (control == "snapshots") {
    const std::set<std::string> taken{"start.menu.png", "tabs.first.png", "tabs.second.png"};
    EXPECT_EQ(snapshots_in("snapshots", taken), taken);
  }
  ASSERT_TRUE(gone_at(100, 100)) << control << " hides the windows it went through";
  press_control("Interface Builder", "hide");
  ASSERT_TRUE(window_at(100, 100, 60s)) << "Hide shows the tab window again";
  std::unique_ptr<Screenshot> after;
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot&) {
    std::optional<ShownWindow> now = window_at(100, 100, 0s);
    return now && now->height == tabs->height;
  })) << "the tab window shows another page";
  ASSERT_TRUE(rested_dialog(run.display(), *tabs, 60s, &after));
  int differing = 0;
  for (int row = tabs->y; row < tabs->y + tabs->height; ++row)
    for (int x = tabs->x; x < tabs->x + tabs->width; ++x) differing += !(before->at(x, row) == after->at(x, row));
  EXPECT_EQ(differing, 0) << "pixels of the tab window differ from its picture before the builder";
  // The first tab brings its page back.
  EXPECT_TRUE(show_second_page(*tabs)) << "the second tab shows no taller page";
  click(tabs->x + 6, tabs->y + 8);
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot&) {
    std::optional<ShownWindow> now = window_at(100, 100, 0s);
    return now && now->height == tabs->height;
  })) << "the first tab takes no click";
}

INSTANTIATE_TEST_SUITE_P(Walks, BuilderTabs, testing::Values("collisions", "snapshots"));

// ---- Align sequentially ----

constexpr uint8_t ASSIGN_ARRAY = 9;

// A window of mixed widgets at (100, 100), every pair apart: a value label,
// then a check button 4 pixels lower that alignment moves down to it, and a
// value label under the check button; two value labels on a row, the first
// beside that label's top; a BOX under all. Each move pushes what follows.
struct MixedWindow {
  static constexpr uint32_t BLUE = 0x3060C0;
  static constexpr int FIRST_LINE = 30;
  int check_h = 20, label_h = 16;  // the widgets' heights, measured in-process
  std::vector<menu_item> items(yarl::YarlProgram& p) const {
    auto value = [&](int v, int x, int y) {
      menu_item it = label(p, K_INTEGER, [v](yarl::Code& c) { c.push(v); }, ITEM_ORIGIN);
      it.x = int16_t(x), it.y = int16_t(y);
      return it;
    };
    menu_item check = yarl::placed_item(p, ITEM_CHECK_BUTTON, K_STRING, 60, 10);
    p.code().push_string("Check me").push(0).release();
    int row = 16 + label_h;
    std::vector<menu_item> all = {value(7, 10, 14),
                                  check,
                                  value(1234, 60, 10 + check_h),
                                  value(56, 10, row),
                                  value(78, 200, row),
                                  yarl::colour_box(p, 10, std::max(10 + check_h + label_h, row + label_h), 200, 40,
                                                   BLUE)};
    for (size_t i = 0; i < all.size(); ++i) all[i].line = uint16_t(FIRST_LINE + i);
    return all;
  }
  uint16_t add(yarl::YarlProgram& p, std::vector<menu_item>* placed = nullptr) const {
    std::vector<menu_item> all = items(p);
    if (placed != nullptr) *placed = all;
    return yarl::add_menu_window(p, "mixed", all, {}, yarl::add_window_geometry(p, 100, 100, 320, 220));
  }
};

// A SELECTION_LIST of fixed size at (x, y) with a slider, over the entries
// "red", "green" and "blue", the first selected; its globals are added.
menu_item colour_list(yarl::YarlProgram& p, int x, int y, int width, int height, uint16_t* select = nullptr) {
  uint16_t selected = p.add(GLOBAL, make_ident(K_INTEGER), "select");
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t colours = p.add(GLOBAL, texts, "colours");
  p.initial_code().push(1).assign(GLOBAL, selected);
  p.initial_code().push_string("red").push_string("green").push_string("blue").op(ASSIGN_ARRAY).ref(GLOBAL,
                                                                                                     colours);
  menu_item list = yarl::placed_item(p, ITEM_SELECTION_LIST, K_INTEGER, x, y);
  list.flags |= ITEM_SIZE_X | ITEM_SIZE_Y;
  list.width = int16_t(width);
  list.height = int16_t(height);
  list.head10 = yarl::ref16(GLOBAL, colours);
  list.head12 = yarl::ref16(GLOBAL, selected);
  p.code().release();
  if (select != nullptr) *select = selected;
  return list;
}

// A window at (100, 100) whose second row begins with a SELECTION_LIST 80
// pixels high, taller than the rest of its row: a value label; the list at
// (10, 60) and its value label at (170, 60); then an OPTION_POP_UP above
// them at (150, 10), which starts the next row, and a TEXT_FIELD at (10, 150).
struct TallRowWindow {
  static constexpr int FIRST_LINE = 50;
  static constexpr size_t LIST = 1, POP_UP = 3;
  uint16_t add(yarl::YarlProgram& p, std::vector<menu_item>* placed = nullptr) const {
    uint16_t select = 0;
    menu_item list = colour_list(p, 10, 60, 150, 80, &select);
    menu_item shown = label(p, K_INTEGER, [select](yarl::Code& c) { c.push_var(GLOBAL, select); }, ITEM_ORIGIN);
    shown.x = 170, shown.y = 60;
    menu_item first = label(p, K_INTEGER, [](yarl::Code& c) { c.push(7); }, ITEM_ORIGIN);
    first.x = 10, first.y = 10;
    menu_item option = yarl::placed_item(p, ITEM_OPTION_POP_UP, K_INTEGER, 150, 10);
    option.flags |= ITEM_SIZE_X;
    option.width = 100;
    option.head1 = 1;
    option.head4 = yarl::ref16(GLOBAL, select);
    option.head10 = list.head10;
    p.code().push_var(GLOBAL, select).release();
    uint16_t number = p.add(GLOBAL, make_ident(K_INTEGER), "number");
    menu_item field = yarl::placed_item(p, ITEM_TEXT_FIELD, K_INTEGER, 10, 150);
    field.head4 = yarl::ref16(GLOBAL, number);
    p.code().push_var(GLOBAL, number).release();
    std::vector<menu_item> all = {first, list, shown, option, field};
    for (size_t i = 0; i < all.size(); ++i) all[i].line = uint16_t(FIRST_LINE + i);
    if (placed != nullptr) *placed = all;
    return yarl::add_menu_window(p, "tall", all, {yarl::ref16(GLOBAL, select)},
                                 yarl::add_window_geometry(p, 100, 100, 340, 240));
  }
};

struct ItemRect {
  int x, y, w, h;
  bool overlaps(const ItemRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

void expect_apart(const std::vector<ItemRect>& rects, const std::string& message) {
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j)
      EXPECT_FALSE(rects[i].overlaps(rects[j])) << "items " << i << " and " << j << " overlap\n" << message;
}

// A window at (100, 100): a LABEL of four strings, each element 60x30 from
// (10, 50), `per_row` a row (0: one row), then a BUTTON 80 pixels wide above
// it at (button_x, 10). Alignment keeps the LABEL where it is and moves the
// BUTTON down beside or below it.
struct ArrayWindow {
  static constexpr uint8_t MARK = 51, PUSH_ARRAY = 57, PUSH_LEN = 108;
  static constexpr int FIRST_LINE = 60;
  static constexpr size_t ARRAY = 0, BUTTON = 1;
  const char* name;
  uint8_t per_row;
  int button_x;
  std::vector<ItemRect> elements;  // as the window lays them out
  uint16_t add(yarl::YarlProgram& p, std::vector<menu_item>* placed) const {
    ident_info texts = make_ident(K_ARRAY + K_STRING);
    texts.word2 = 8;
    uint16_t words = p.add(GLOBAL, texts, "words");
    p.initial_code().push_string("one").push_string("two").push_string("three").push_string("four");
    p.initial_code().op(ASSIGN_ARRAY).ref(GLOBAL, words);
    menu_item array = label(
        p, K_ARRAY + K_STRING,
        [words](yarl::Code& c) { c.op(MARK).op(PUSH_ARRAY).ref(GLOBAL, words).op(PUSH_LEN); },
        ITEM_ORIGIN | ITEM_SIZE_X | ITEM_SIZE_Y);
    array.x = 10, array.y = 50, array.width = 60, array.height = 30;
    array.head6 = per_row;
    menu_item button = yarl::text_button(p, "Go");
    p.code().release();  // its action
    button.x = int16_t(button_x), button.y = 10;
    std::vector<menu_item> all = {array, button};
    for (size_t i = 0; i < all.size(); ++i) all[i].line = uint16_t(FIRST_LINE + i);
    *placed = all;
    return yarl::add_menu_window(p, "array", all, {yarl::ref16(GLOBAL, words)},
                                 yarl::add_window_geometry(p, 100, 100, 360, 160));
  }
  // The rectangle that holds the elements.
  ItemRect extent() const {
    int right = 0, bottom = 0;
    for (const ItemRect& e : elements) right = std::max(right, e.x + e.w), bottom = std::max(bottom, e.y + e.h);
    return {elements[0].x, elements[0].y, right - elements[0].x, bottom - elements[0].y};
  }
};

void PrintTo(const ArrayWindow& window, std::ostream* os) { *os << window.name; }

// Two a row, the BUTTON starting a new row; one row, the BUTTON joining it.
const ArrayWindow array_windows[] = {
    {"two_a_row", 2, 10, {{10, 50, 60, 30}, {70, 50, 60, 30}, {10, 80, 60, 30}, {70, 80, 60, 30}}},
    {"one_row", 0, 100, {{10, 50, 60, 30}, {70, 50, 60, 30}, {130, 50, 60, 30}, {190, 50, 60, 30}}},
};

// The count that each report of the server's standard error gives the MENU of
// a window, in the order of the reports ("Collisions" pressed); 0 where a
// report has no line for it.
std::vector<int> collision_counts(const std::string& err, const std::string& window, const std::string& menu) {
  const std::string total = " collision(s) total.\n";
  const std::string line = " collision(s) in MENU_WINDOW '" + window + "', menu '" + menu + "'.\n";
  std::vector<int> counts;
  size_t from = 0;
  for (size_t end = err.find(total); end != std::string::npos; end = err.find(total, from)) {
    size_t at = err.find(line, from);
    int n = 0;
    if (at < end) {
      size_t start = err.rfind('\n', at);
      n = std::stoi(err.substr(start == std::string::npos ? 0 : start + 1));
    }
    counts.push_back(n);
    from = end + total.size();
  }
  return counts;
}

class BuilderAlign : public BuilderPointer {
 protected:
  // Lays the builder out with the window that `add` adds to the program, and
  // returns the rectangles of that window's widgets, item by item.
  std::vector<ItemRect> laid_out(const std::function<uint16_t(yarl::YarlProgram&)>& add) {
    uint16_t window = 0;
    extra_windows = [&](yarl::YarlProgram& p) { window = add(p); };
    layout(false, 0);
    extra_windows = nullptr;
    std::vector<ItemRect> rects;
    const ident_info& menu = record_of(global(window))->locals[0];
    for (uint32_t k = 0; k < menu.word6; ++k) {
      const auto* o = static_cast<const UIObject*>(tables[T_MENU_ITEMS].as<menu_item>()[menu.count + k].widget);
      if (o == nullptr) ADD_FAILURE() << "item " << k << " has no widget";
      rects.push_back(o != nullptr ? ItemRect{o->x, o->y, o->width, o->height} : ItemRect{});
    }
    return rects;
  }
  // Picks the window titled `name` at (x, y) by its background at (bx, by),
  // presses "Align sequentially" and writes the patches, once item `moved`
  // has its line there. Returns `rects` with the origins the patch lines give.
  std::vector<ItemRect> align_sequentially(const std::string& name, int x, int y, int bx, int by,
                                           const std::vector<menu_item>& items, std::vector<ItemRect> rects,
                                           size_t moved, std::string* patches) {
    click(x + bx, y + by);
    EXPECT_TRUE(titled("MENU_WINDOW " + name));
    press_control("MENU_WINDOW " + name, "sequentially");
    press_control("Interface Builder", "write");
    auto line_of = [&](size_t i) {
      return "\t" + std::to_string(items[i].line) + "\t" + item_keyword(items[i].kind) + "\t=\t@\t";
    };
    *patches = file_with(home.file("patches"), line_of(moved));
    for (size_t i = 0; i < rects.size(); ++i) {
      size_t at = patches->find(line_of(i));
      if (at == std::string::npos) continue;  // not moved
      EXPECT_EQ(sscanf(patches->c_str() + at + line_of(i).size(), "%d,%d", &rects[i].x, &rects[i].y), 2)
          << *patches;
    }
    return rects;
  }
};

TEST_F(BuilderAlign, KeepsTheWidgetsApart) {
  MixedWindow mixed;
  std::vector<ItemRect> before = laid_out([&](yarl::YarlProgram& p) { return mixed.add(p); });
  ASSERT_EQ(before.size(), 6u);
  mixed.check_h = before[1].h;
  mixed.label_h = before[0].h;
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  std::vector<menu_item> items;
  mixed.add(p, &items);
  add_entry_window(p, false);
  for (size_t i = 0; i < items.size(); ++i) before[i].x = items[i].x, before[i].y = items[i].y;
  expect_apart(before, "before the alignment");
  ASSERT_LT(before[0].x + before[0].w, before[1].x) << "the first label is too wide for the case";
  ASSERT_LT(before[3].x + before[3].w, before[2].x) << "the third label is too wide for the case";

  run_program(p);
  ASSERT_TRUE(window_at(100, 100, 60s)) << "the window \"mixed\" was not shown";
  enter();
  // The BOX moves down and each item takes its new origin from the patch file.
  std::string patches;
  std::vector<ItemRect> after = align_sequentially("mixed", 100, 100, 300, 200, items, before, 5, &patches);
  expect_apart(after, patches);
  for (size_t i = 1; i < after.size(); ++i) {
    bool same_row = before[i - 1].x < before[i].x;
    if (same_row) {
      EXPECT_GE(after[i].x, after[i - 1].x + after[i - 1].w) << i;
    } else {
      EXPECT_GE(after[i].y, after[i - 1].y + after[i - 1].h) << i;
    }
  }
  // The BOX's colour fills its new place within the 2-pixel edge a BOX leaves.
  const ItemRect& box = after.back();
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    for (int row = box.y + 2; row < box.y + box.h - 2; ++row)
      for (int x = box.x + 2; x < box.x + box.w - 2; ++x)
        if (!(s.at(100 + x, 100 + row) == Rgb{0x30, 0x60, 0xC0})) return false;
    return true;
  })) << "the BOX does not fill its new place at " << box.x << "," << box.y;
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  const RunResult& r = run.finish();
  EXPECT_EQ(r.err.find("collision(s) in MENU_WINDOW 'mixed'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 collision(s) total.\n"), std::string::npos) << r.err;
}

// A row whose first widget is the tallest: the next row starts below it, not
// below the row's last widget. The list stays on the screen as it was shown,
// and the collision check finds what it found before the alignment.
TEST_F(BuilderAlign, ARowStartsBelowTheTallestWidgetOfTheRowAbove) {
  TallRowWindow tall;
  std::vector<ItemRect> before = laid_out([&](yarl::YarlProgram& p) { return tall.add(p); });
  ASSERT_EQ(before.size(), 5u);
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  std::vector<menu_item> items;
  tall.add(p, &items);
  add_entry_window(p, false);
  expect_apart(before, "before the alignment");
  const ItemRect list = before[TallRowWindow::LIST];
  ASSERT_EQ(list.h, 80);
  ASSERT_GT(list.x + list.w, items[TallRowWindow::POP_UP].x) << "the pop-up must lie over the list's columns";
  ASSERT_LT(before[2].y + before[2].h, list.y + list.h) << "the list's value label must be the shorter";

  run_program(p);
  std::optional<ShownWindow> tall_window = window_at(100, 100, 60s);
  ASSERT_TRUE(tall_window) << "the window \"tall\" was not shown";
  std::unique_ptr<Screenshot> shown;
  ASSERT_TRUE(rested_dialog(run.display(), *tall_window, 60s, &shown));
  enter();
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  press_control("Interface Builder", "hide");
  ASSERT_TRUE(window_at(100, 100, 60s)) << "Hide shows the window again";
  enter();
  std::string patches;
  std::vector<ItemRect> after =
      align_sequentially("tall", 100, 100, 330, 230, items, before, TallRowWindow::POP_UP, &patches);
  expect_apart(after, patches);
  EXPECT_GE(after[TallRowWindow::POP_UP].y, list.y + list.h) << patches;
  EXPECT_TRUE(poll_screen(run.display(), 60s, [&](const Screenshot& s) {
    for (int row = list.y; row < list.y + list.h; ++row)
      for (int x = list.x; x < list.x + list.w; ++x)
        if (!(s.at(100 + x, 100 + row) == shown->at(100 + x, 100 + row))) return false;
    return true;
  })) << "the list's frame and entries are not on the screen as they were\n" << patches;
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  const RunResult& r = run.finish();
  std::vector<int> counts = collision_counts(r.err, "tall", "menu");
  ASSERT_EQ(counts.size(), 2u) << r.err;
  EXPECT_EQ(counts[1], counts[0]) << r.err;
}

// An array item counts as the rectangle of all its elements: the BUTTON
// after it keeps clear of every element, not only of the first. The labels
// stay on the screen as they were shown.
class BuilderAlignArray : public BuilderAlign, public testing::WithParamInterface<ArrayWindow> {};

TEST_P(BuilderAlignArray, KeepsTheNextItemClearOfEveryElement) {
  const ArrayWindow& window = GetParam();
  std::vector<menu_item> items;
  uint16_t index = 0;
  std::vector<ItemRect> before = laid_out([&](yarl::YarlProgram& p) { return index = window.add(p, &items); });
  ASSERT_EQ(before.size(), 2u);
  const table& laid_out_labels = record_of(global(index))->widgets[WK_LABEL];
  ASSERT_EQ(laid_out_labels.length, window.elements.size());
  for (uint32_t i = 0; i < laid_out_labels.length; ++i) {
    const UIObject* o = laid_out_labels.as<widget_element>()[i].widget;
    const ItemRect& e = window.elements[i];
    ASSERT_TRUE(o->x == e.x && o->y == e.y && o->width == e.w && o->height == e.h) << "element " << i;
  }
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  window.add(p, &items);
  add_entry_window(p, false);
  std::vector<ItemRect> widgets = window.elements;
  widgets.push_back(before[ArrayWindow::BUTTON]);
  expect_apart(widgets, "before the alignment");

  run_program(p);
  std::optional<ShownWindow> array_window = window_at(100, 100, 60s);
  ASSERT_TRUE(array_window) << "the window \"array\" was not shown";
  std::unique_ptr<Screenshot> shown;
  ASSERT_TRUE(rested_dialog(run.display(), *array_window, 60s, &shown));
  enter();
  std::string patches;
  std::vector<ItemRect> after =
      align_sequentially("array", 100, 100, 350, 150, items, before, ArrayWindow::BUTTON, &patches);
  ASSERT_EQ(patches.find("\t" + std::to_string(items[ArrayWindow::ARRAY].line) + "\t"), std::string::npos)
      << "the LABEL moved\n" << patches;
  widgets = window.elements;
  widgets.push_back(after[ArrayWindow::BUTTON]);
  expect_apart(widgets, patches);
  const ItemRect labels = window.extent();
  EXPECT_TRUE(poll_screen(run.display(), 20s, [&](const Screenshot& s) {
    for (int row = labels.y; row < labels.y + labels.h; ++row)
      for (int x = labels.x; x < labels.x + labels.w; ++x)
        if (!(s.at(100 + x, 100 + row) == shown->at(100 + x, 100 + row))) return false;
    return true;
  })) << "the four labels are not on the screen as they were\n" << patches;
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  const RunResult& r = run.finish();
  EXPECT_EQ(r.err.find("collision(s) in MENU_WINDOW 'array'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 collision(s) total.\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BuilderAlignArray, testing::ValuesIn(array_windows),
                         [](const testing::TestParamInfo<ArrayWindow>& i) { return std::string(i.param.name); });

// ---- Collisions ----

// The tab window switched to its second page by a click before the builder
// starts: each page counts what it counts when the window shows its first
// page at entry.
TEST_F(BuilderPointer, ATabWindowCountsEachPageAsFromItsFirstPage) {
  std::optional<ShownWindow> tabs = run_tab_window();
  ASSERT_TRUE(tabs) << "the tab window was not shown";
  enter();
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  press_control("Interface Builder", "hide");
  ASSERT_TRUE(window_at(100, 100, 60s)) << "Hide shows the tab window again";
  ASSERT_TRUE(show_second_page(*tabs)) << "the second tab shows no taller page";
  enter();
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  const RunResult& r = run.finish();
  for (const char* page : {"first", "second"}) {
    std::vector<int> counts = collision_counts(r.err, "tabs", page);
    ASSERT_EQ(counts.size(), 2u) << r.err;
    EXPECT_EQ(counts[1], counts[0]) << "page " << page << ", second page shown at entry\n" << r.err;
  }
}

// A SELECTION_LIST with its slider and two buttons apart collide nowhere;
// "Hello" and "World" overlap, and each pair names both items, where they are
// defined and where they stand.
TEST_F(BuilderPointer, CollisionsNameBothItemsAndNoListCollidesWithItsSlider) {
  layout(false, 0);
  yarl::YarlProgram p = yarl::YarlProgram::standard();
  p.initial_code().push_string("w.yrW").op(ASSIGN_ARRAY).ref(GLOBAL, 65);
  extra_windows = [](yarl::YarlProgram& q) {
    menu_item one = yarl::text_button(q, "One");
    q.code().release();  // its action
    menu_item two = yarl::text_button(q, "Two");
    q.code().release();
    one.x = 10, one.y = 100;
    two.x = 100, two.y = 100;
    yarl::add_menu_window(q, "listed", {colour_list(q, 10, 10, 150, 80), one, two}, {},
                          yarl::add_window_geometry(q, 100, 100, 200, 140));
  };
  bool hide = false;
  add_windows(p, 20, 0, &hide);
  extra_windows = nullptr;
  run_program(p);
  ASSERT_TRUE(window_at(100, 100, 60s)) << "the window \"listed\" was not shown";
  enter();
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(300, 200)) << "the collision check went through the windows";
  const RunResult& r = run.finish();
  EXPECT_EQ(r.err.find("in MENU_WINDOW 'listed'"), std::string::npos) << r.err;
  auto place = [](int line, int x, const Box& b) {
    return "label at line " + std::to_string(line) + " of 'w.yrW':  @" + std::to_string(x) + ", 10  size " +
           std::to_string(b.w) + ", " + std::to_string(b.h) + ".\n";
  };
  EXPECT_NE(r.err.find(" Colliding top objects:\n" + place(12, 10, hello) + place(13, 20, world) +
                       "1 collision(s) in MENU_WINDOW 'main', menu 'menu'.\n\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("1 collision(s) total.\n"), std::string::npos) << r.err;
}
// A page's BUTTON over the tab row: every pair of the report names both
// widgets, a tab by its page's MENU, where it stands and its size.
TEST_F(BuilderPointer, ACollisionWithATabNamesTheTab) {
  std::optional<ShownWindow> tabs = run_tab_window([](yarl::YarlProgram& p) {
    menu_item over = yarl::text_button(p, "Over");
    p.code().release();  // its action
    over.x = 120, over.y = 5, over.line = 70;
    return std::vector<menu_item>{over};
  });
  ASSERT_TRUE(tabs) << "the tab window was not shown";
  enter();
  press_control("Interface Builder", "collisions");
  ASSERT_TRUE(gone_at(100, 100)) << "the collision check went through the window";
  const RunResult& r = run.finish();
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = r.err.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(r.err.substr(from, end - from));
  const std::regex widget_line(
      R"((\w+ at line \d+ of '[^']*'|tab '\w+' of MENU_WINDOW 'tabs'):  @-?\d+, -?\d+  size \d+, \d+\.)");
  int headings = 0;
  bool over_second_tab = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != " Colliding top objects:" && lines[i] != " Colliding bottom objects:") continue;
    ++headings;
    ASSERT_LT(i + 3, lines.size()) << r.err;
    EXPECT_TRUE(std::regex_match(lines[i + 1], widget_line)) << lines[i + 1] << "\n" << r.err;
    EXPECT_TRUE(std::regex_match(lines[i + 2], widget_line)) << lines[i + 2] << "\n" << r.err;
    EXPECT_FALSE(std::regex_match(lines[i + 3], widget_line)) << "a third line\n" << r.err;
    // The BUTTON and the second tab: the tab's line gives a place and size over the BUTTON's.
    int x, y, w, h, button_h;
    if (sscanf(lines[i + 1].c_str(), "button at line 70 of '':  @120, 5  size 80, %d.", &button_h) == 1 &&
        sscanf(lines[i + 2].c_str(), "tab 'second' of MENU_WINDOW 'tabs':  @%d, %d  size %d, %d.", &x, &y, &w,
               &h) == 4)
      over_second_tab = y == 0 && x < 200 && x + w > 120 && h > 5;
  }
  EXPECT_GT(headings, 0) << r.err;
  EXPECT_TRUE(over_second_tab) << "no pair of the BUTTON and the second tab as it stands\n" << r.err;
}
#endif

}  // namespace
