// MENU items built into the widget of their kind, reused from display to
// display, and the widget callbacks that assign YARL variables and start
// the items' actions, invoked as the toolkit would on a press or a change.
#include "tests/runtime/window_fixture.h"

#include <cstring>
#include <functional>

#include "runtime/predefined.h"
#include "runtime/procedures.h"
#include "runtime/variables.h"
#include "runtime/widget_builders.h"
#include "runtime/widget_callbacks.h"
#include "toolkit/ui_box.h"
#include "toolkit/ui_button.h"
#include "toolkit/ui_check_button.h"
#include "toolkit/ui_color_bar.h"
#include "toolkit/ui_color_editor.h"
#include "toolkit/ui_enter_button.h"
#include "toolkit/ui_frame.h"
#include "toolkit/ui_material_label.h"
#include "scene/materials.h"
#include "runtime/predefined.h"
#include "toolkit/ui_menu_button.h"
#include "toolkit/ui_option_pop_up.h"
#include "toolkit/ui_picture_button.h"
#include "toolkit/ui_radio_box.h"
#include "toolkit/ui_selection_list.h"
#include "toolkit/ui_separator.h"
#include "toolkit/ui_slider.h"
#include "toolkit/ui_tab_button.h"
#include "toolkit/ui_text_field.h"
#include "toolkit/ui_thumb_wheel.h"

namespace {

// Copies the float's bit pattern into a 32-bit word with memcpy, so a REAL constant can be emitted
// through push_long as the four bytes the runtime reads back as a float.
uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// A null image or a picture gives an empty string, so checks can compare the label of any widget
// without first testing whether it shows text; only a non-picture image is cast to ImageText.
std::string text_of(const Image* image) {
  if (image == nullptr || image->kind == K_PICTURE) return "";
  return static_cast<const ImageText*>(image)->get_text();
}

// Fixture helpers that compile item value code and actions into the shared program before load(),
// then look up the widgets the runtime built. The global `hit` is the one place every action
// writes, so a test knows an action ran by reading it.
class Widgets : public Windows {
 protected:
  // An item whose code pushes what `push` emits.
  menu_item item(uint8_t kind, uint8_t value_kind, const std::function<void(yarl::Code&)>& push,
                 uint32_t flags = 0) {
    // code_offset is taken before `push` emits anything, so it points at the first instruction of
    // this item's value code; release closes that sequence before the next item's code follows.
    menu_item it = make_item(kind);
    it.value_kind = value_kind;
    it.head8 = 9;
    it.flags = flags;
    it.code_offset = program.code().offset();
    push(program.code());
    program.code().release();
    return it;
  }
  // An action that sets global `hit` to 1.
  void give_action(menu_item& it) {
    // The offset is read before the push/assign is emitted, so action_offset points at exactly
    // this action; the action stores 1 in `hit`, and tests reset `hit` to 0 when they need to see
    // a second run.
    it.flags |= ITEM_HAS_ACTION;
    it.action_offset = program.code().offset();
    program.code().push(1).assign(GLOBAL, hit).release();
  }
  // Adds an INTEGER global of the given name and returns its index, used both as the global number
  // and in ref16 references.
  uint16_t integer(const char* name) { return program.add(GLOBAL, make_ident(K_INTEGER), name); }
  // Three REAL globals as one group of edit variables; the group's first number.
  uint32_t colour_components() {
    // Each of the three REAL globals gets its own edit variable; only the number returned for
    // "red", the first name, is kept, and callers shift it into the upper 16 bits of head12.
    uint32_t first = 0;
    for (const char* name : {"red", "green", "blue"}) {
      uint16_t v = program.add(GLOBAL, make_ident(K_REAL), name);
      uint32_t n = program.add_edit_var(edit_var{0, yarl::ref16(GLOBAL, v), 0});
      if (std::string(name) == "red") first = n;
    }
    return first;
  }
  void set_strings(uint16_t array, std::vector<const char*> texts) {
    // ASSERT_TRUE in a void helper returns from the helper only; the test body goes on after a
    // failed resize.
    ASSERT_TRUE(reset_array_size(global(1), global(array), uint32_t(texts.size())));
    // Each element gets its own dup_chars copy of the literal, so the array owns its strings.
    for (size_t i = 0; i < texts.size(); ++i) global(array)->val.a[i].s = dup_chars(texts[i]);
    // Reporting the change after the array is filled lets windows that show the array rebuild
    // their entries on the next update_menu_windows.
    process_variable_change(global(1), global(array));
  }
  widget_element& element(uint16_t window, widget_kind kind, uint32_t position = 0) {
    // `position` counts only widgets of `kind` in this window, in item order, so position 1 of
    // WK_BUTTON is the second button whatever other kinds lie between.
    return record_of(global(window))->widgets[kind].as<widget_element>()[position];
  }
  template <typename W>
  W* widget(uint16_t window, widget_kind kind, uint32_t position = 0) {
    // dynamic_cast yields null when the element holds another class, which is why tests ASSERT_NE
    // on the result before using it.
    return dynamic_cast<W*>(element(window, kind, position).widget);
  }
  // The window "tabs": the MENUs `page` makes of "first page" (tab 1) and
  // "second page" (tab 2), then its main MENU with one wide label.
  uint16_t tab_window(const std::function<ident_info(const char*, int)>& page) {
    // The main MENU's one label has a long text so the window is wide enough for the tab test to
    // check that the last tab button reaches the right edge.
    ident_info main_menu = make_ident(K_MENU);
    main_menu.word6 = 1;
    main_menu.count = program.add_item(item(ITEM_LABEL, K_STRING, [](yarl::Code& c) {
      c.push_string("a long main page text for the width");
    }));
    ident_info w = make_ident(K_MENU_WINDOW);
    w.flags1 = WINDOW_VISIBLE;
    w.word2 = 3 << 12;
    w.word6 = 3;
    w.word8 = 2;
    // The window's count holds the index returned for the first window-local; the pages and the
    // main MENU are then added in the order first, second, main.
    w.count = program.add(WINDOW_LOCAL, page("first page", 1), "first");
    program.add(WINDOW_LOCAL, page("second page", 2), "second");
    program.add(WINDOW_LOCAL, main_menu, "main");
    return program.add(GLOBAL, w, "tabs");
  }
  void redisplay(uint16_t window) {
    // Queuing the window before the update pass makes it redisplay even with no variable changed;
    // tests use this to check the widgets are reused, not rebuilt.
    queue_update(window);
    update_menu_windows();
  }

  // Initialised as a member, so `hit` is added to the program before any variable a test body
  // adds.
  uint16_t hit = program.add(GLOBAL, make_ident(K_INTEGER), "hit");
};

// ---- Each kind is built into its widget class with the item's values ----

struct KindCase {
  // Used as the parameterised test's name suffix and by PrintTo.
  const char* name;
  uint8_t item_kind;
  uint8_t value_kind;
  // Emits the item's value code, called through item() so its offset is recorded.
  std::function<void(yarl::Code&)> push;
  uint32_t flags;
  // The per-window widget table the built widget is expected in; EnterButton, for one, is an
  // ITEM_BUTTON that lands in WK_ENTER_BUTTON.
  widget_kind table;
  // Returns true only when the object is of the expected class and carries the values the item's
  // code pushed.
  std::function<bool(UIObject*)> check;  // the right class, showing the values
};

// Lets gtest print a failing parameter by its name instead of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class EachKind : public Widgets, public testing::WithParamInterface<KindCase> {};

TEST_P(EachKind, IsBuiltIntoItsWidgetClassAndReusedOnTheNextDisplay) {
  const KindCase& c = GetParam();
  // Width 30 and height 20 are given to every kind; only items with ITEM_SIZE_X or ITEM_SIZE_Y are
  // expected to take them.
  menu_item it = item(c.item_kind, c.value_kind, c.push, c.flags);
  it.width = 30;
  it.height = 20;
  // The same ITEM_BUTTON becomes an enter button only through the Return shortcut, held in the
  // upper half of head12.
  if (std::string(c.name) == "EnterButton") it.head12 = 13u << 16;  // the Return shortcut
  // A colour editor needs a group of three edit variables named in head12; without it the binary
  // is refused at load, as the last test shows.
  if (c.item_kind == ITEM_COLOR_EDITOR) it.head12 = colour_components() << 16;
  uint16_t w = add_window(program, {"kind", true, {it}, {}});
  load();
  update_menu_windows();
  // Exactly one element proves the item was built into this kind's table and into no second entry.
  ASSERT_EQ(record_of(global(w))->widgets[c.table].length, 1u);
  UIObject* made = element(w, c.table).widget;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(c.check(made));
  // The menu item table points back at the same widget the window element holds, through the
  // element's item index.
  EXPECT_EQ(tables[T_MENU_ITEMS].as<menu_item>()[element(w, c.table).item].widget, made);
  redisplay(w);
  // Same pointer after a forced redisplay: the widget was updated in place, not destroyed and
  // rebuilt.
  EXPECT_EQ(element(w, c.table).widget, made);
  // After both displays sp is back at sb - 1, so the item code's evaluation left nothing on the
  // stack.
  EXPECT_EQ(sp, sb - 1);
}

template <typename W>
bool is(UIObject* o) { return dynamic_cast<W*>(o) != nullptr; }

// The one pixel each pushed picture holds, for the picture button case.
const std::vector<uint8_t> red_pixel = {255, 0, 0, 255};

INSTANTIATE_TEST_SUITE_P(
    Kinds, EachKind,
    testing::Values(
        KindCase{"Box", ITEM_BOX, K_INTEGER, [](yarl::Code&) {}, ITEM_SIZE_X | ITEM_SIZE_Y, WK_BOX,
                 [](UIObject* o) { return is<UIBox>(o) && o->width == 30 && o->height == 20; }},
        KindCase{"Frame", ITEM_FRAME, K_INTEGER, [](yarl::Code&) {}, ITEM_SIZE_X | ITEM_SIZE_Y,
                 WK_FRAME, [](UIObject* o) { return is<UIFrame>(o) && o->width == 30; }},
        KindCase{"Separator", ITEM_SEPARATOR, K_INTEGER, [](yarl::Code&) {},
                 ITEM_SIZE_X | ITEM_SIZE_Y, WK_SEPARATOR,
                 [](UIObject* o) { return is<UISeparator>(o) && o->height == 20; }},
        KindCase{"Button", ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Go"); }, 0,
                 WK_BUTTON,
                 [](UIObject* o) {
                   // A button without the Return shortcut must be the plain class, not the enter
                   // button that derives from it.
                   return is<UIButton>(o) && !is<UIEnterButton>(o) &&
                          text_of(static_cast<UIButton*>(o)->image) == "Go";
                 }},
        KindCase{"EnterButton", ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("OK"); }, 0,
                 WK_ENTER_BUTTON,
                 [](UIObject* o) {
                   return is<UIEnterButton>(o) && text_of(static_cast<UIButton*>(o)->image) == "OK";
                 }},
        KindCase{"MenuButton", ITEM_MENU_BUTTON, K_INTEGER, [](yarl::Code& c) { c.push(12); }, 0,
                 WK_MENU_BUTTON,
                 [](UIObject* o) {
                   // The menu button's INTEGER value 12 is shown converted to the text "12".
                   return is<UIMenuButton>(o) && text_of(static_cast<UIMenuButton*>(o)->image) == "12";
                 }},
        KindCase{"CheckButton", ITEM_CHECK_BUTTON, K_STRING,
                 [](yarl::Code& c) { c.push_string("Opt").push(1); }, 0, WK_CHECK_BUTTON,
                 [](UIObject* o) {
                   // The second push, 1, after the text is the check state, so the button is built
                   // checked.
                   auto* b = dynamic_cast<UICheckButton*>(o);
                   return b != nullptr && b->checked && text_of(b->image) == "Opt";
                 }},
        KindCase{"TextField", ITEM_TEXT_FIELD, K_INTEGER, [](yarl::Code& c) { c.push(42); }, 0,
                 WK_TEXT_FIELD,
                 [](UIObject* o) {
                   auto* f = dynamic_cast<UITextField*>(o);
                   // An INTEGER value 42 is shown in the field as its decimal text.
                   return f != nullptr && std::string(f->get_text()) == "42";
                 }},
        KindCase{"Slider", ITEM_SLIDER, K_INTEGER,
                 [](yarl::Code& c) { c.push(30).push(10).push(50); }, 0, WK_SLIDER,
                 [](UIObject* o) {
                   // The code pushes value 30, minimum 10 and maximum 50; the value read back from
                   // the slider's position may be off by one from rounding, so a tolerance of 1 is
                   // allowed. The width 192 is not the item's 30, since the flags carry no
                   // ITEM_SIZE_X.
                   auto* s = dynamic_cast<UISlider*>(o);
                   return s != nullptr && s->minimum == 10 && s->maximum == 50 && s->width == 192 &&
                          std::abs(s->value() - 30) <= 1;
                 }},
        KindCase{"ThumbWheel", ITEM_THUMB_WHEEL, K_INTEGER, [](yarl::Code& c) { c.push(7); }, 0,
                 WK_THUMB_WHEEL,
                 [](UIObject* o) {
                   auto* t = dynamic_cast<UIThumbWheel*>(o);
                   // With no ITEM_SIZE_X flag the wheel has width 100, not the item's 30.
                   return t != nullptr && t->value == 7 && t->width == 100;
                 }},
        KindCase{"ColorBar", ITEM_COLOR_BAR, K_INTEGER, [](yarl::Code& c) { c.push(40); },
                 ITEM_SIZE_X | ITEM_SIZE_Y, WK_COLOR_BAR,
                 [](UIObject* o) {
                   auto* b = dynamic_cast<UIColorBar*>(o);
                   // The pushed 40 becomes the bar's level.
                   return b != nullptr && b->level == 40;
                 }},
        KindCase{"ColorEditor", ITEM_COLOR_EDITOR, K_REAL,
                 [](yarl::Code& c) {
                   // The first push, 2, is the model the editor is checked for; the three REALs
                   // 0.25, 0.5 and 0.75 follow as bit patterns.
                   c.push(2).push_long(float_bits(0.25f)).push_long(float_bits(0.5f)).push_long(float_bits(0.75f));
                 },
                 ITEM_SIZE_X | ITEM_SIZE_Y, WK_COLOR_EDITOR,
                 [](UIObject* o) {
                   auto* e = dynamic_cast<UIColorEditor*>(o);
                   return e != nullptr && e->model == 2u;
                 }},
        KindCase{"MaterialLabel", ITEM_MATERIAL_LABEL, K_INTEGER, [](yarl::Code& c) { c.push(1); },
                 ITEM_SIZE_X | ITEM_SIZE_Y, WK_MATERIAL_LABEL,
                 [](UIObject* o) {
                   auto* l = dynamic_cast<UIMaterialLabel*>(o);
                   // The pushed 1 is the material index; without init_material_list no sample is
                   // checked here.
                   return l != nullptr && l->material == 1;
                 }},
        KindCase{"PictureButton", ITEM_PICTURE_BUTTON, K_PICTURE,
                 [](yarl::Code& c) {
                   // Three 1x1 pictures are pushed, and the check expects one in each of the three
                   // picture slots.
                   for (int i = 0; i < 3; ++i) c.push_picture(1, 1, 1, red_pixel);
                 },
                 0, WK_PICTURE_BUTTON,
                 [](UIObject* o) {
                   auto* b = dynamic_cast<UIPictureButton*>(o);
                   return b != nullptr && b->pictures[0] != nullptr && b->pictures[1] != nullptr &&
                          b->pictures[2] != nullptr;
                 }}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// The well of a material label shows the preview sphere of its material; index
// 1 without any material is accepted but has no sphere to show.
TEST_F(Widgets, AMaterialLabelTakesTheSphereOfItsMaterialAsItsSample) {
  // Index 1 is pushed before any material exists; the label is still built, with no sample
  // callback.
  menu_item it = item(ITEM_MATERIAL_LABEL, K_INTEGER, [](yarl::Code& c) { c.push(1); }, ITEM_SIZE_X | ITEM_SIZE_Y);
  it.width = it.height = 40;
  uint16_t w = add_window(program, {"sample", true, {it}, {}});
  load();
  // The material list must exist before the update so the label can look its material up;
  // cleanup_material_list at the end frees it.
  init_material_list();
  update_menu_windows();
  UIMaterialLabel* label = widget<UIMaterialLabel>(w, WK_MATERIAL_LABEL);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->sample_cb, nullptr);
  material_attributes oak;
  // Setting material 1 after the first display checks that the next redisplay picks up the now
  // existing material without replacing the widget.
  set_material(1, &oak);
  // The predefined value read here must already be 1 before redisplay, so the sample change is not
  // caused by a later assignment.
  ASSERT_EQ(get_predef(110), 1);
  redisplay(w);
  EXPECT_EQ(widget<UIMaterialLabel>(w, WK_MATERIAL_LABEL), label);
  // draw_sphere is installed as the sample callback only once material 1 is set.
  EXPECT_EQ(label->sample_cb, &draw_sphere);
  EXPECT_EQ(label->material, 1);
  cleanup_material_list();
}

// ---- Choices and lists take their entries from the text variable ----

TEST_F(Widgets, ChoicesShowTheirEntriesAndTheSelectValueLessTheIndexOrigin) {
  // A STRING array global; the window's item code and choice items reference it through ref16 as
  // their text variable.
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t entries = program.add(GLOBAL, texts, "entries");
  uint16_t select = integer("select");
  uint16_t choice = integer("choice");
  // Both choice kinds share one setup: their value code pushes the select variable, head4 names it
  // for assignment and head10 names the entry texts.
  auto choice_item = [&](uint8_t kind, uint16_t variable) {
    menu_item it = item(kind, K_INTEGER, [variable](yarl::Code& c) { c.push_var(GLOBAL, variable); });
    it.head1 = 1;  // the first entry selects 1
    it.head4 = yarl::ref16(GLOBAL, variable);
    it.head10 = yarl::ref16(GLOBAL, entries);
    return it;
  };
  // The selection list pushes no value of its own; head10 gives its entries and head12 its select
  // variable.
  menu_item list = item(ITEM_SELECTION_LIST, K_INTEGER, [](yarl::Code&) {});
  list.head10 = yarl::ref16(GLOBAL, entries);
  list.head12 = yarl::ref16(GLOBAL, select);
  uint16_t w = add_window(program, {"choices", true,
                                    {choice_item(ITEM_RADIO_BOX, choice), choice_item(ITEM_OPTION_POP_UP, choice), list},
                                    {yarl::ref16(GLOBAL, entries), yarl::ref16(GLOBAL, choice)}});
  load();
  set_strings(entries, {"red", "green", "blue"});
  // choice = 2 with index origin 1 gives current_index 2 - 1 = 1, the second entry, in both the
  // radio box and the pop-up.
  change_variable(global(1), global(choice), integer_value(2), false);
  update_menu_windows();
  auto* radio = widget<UIRadioBox>(w, WK_RADIO_BOX);
  auto* pop_up = widget<UIOptionPopUp>(w, WK_OPTION_POP_UP);
  auto* selection = widget<UISelectionList>(w, WK_SELECTION_LIST);
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(pop_up, nullptr);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(radio->count, 3);
  EXPECT_EQ(radio->current_index, 1);
  EXPECT_EQ(pop_up->count, 3);
  EXPECT_EQ(pop_up->current_index, 1);
  EXPECT_EQ(selection->count, 3);
  // An INTEGER select variable makes a single-selection list; a BOOLEAN array, as in a later test,
  // does not.
  EXPECT_TRUE(selection->single);  // an INTEGER selection variable
  EXPECT_EQ(text_of(element(w, WK_RADIO_BOX).images[2]), "blue");
  // The image returned for entry 0 is a new object owned by the caller, hence the delete after the
  // check.
  Image* entry = get_option_pop_up_image(pop_up->object_id, 0);
  EXPECT_EQ(text_of(entry), "red");
  delete entry;

  // New entries rebuild the image list; the widgets stay.
  set_strings(entries, {"one", "two"});
  // The pointer checks below show the count and the images change while the radio box object stays
  // the same.
  update_menu_windows();
  EXPECT_EQ(widget<UIRadioBox>(w, WK_RADIO_BOX), radio);
  EXPECT_EQ(radio->count, 2);
  EXPECT_EQ(text_of(element(w, WK_RADIO_BOX).images[0]), "one");
  EXPECT_EQ(selection->count, 2);
}

TEST_F(Widgets, AChoiceChangeAssignsTheSelectVariableRunsTheActionAndReconfigures) {
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t entries = program.add(GLOBAL, texts, "entries");
  uint16_t choice = integer("choice");
  // One window per kind, both showing the same `choice`, so a change made through one must appear
  // in the other.
  for (uint8_t kind : {ITEM_RADIO_BOX, ITEM_OPTION_POP_UP}) {
    menu_item it = item(kind, K_INTEGER, [choice](yarl::Code& c) { c.push_var(GLOBAL, choice); });
    it.head1 = 1;
    it.head4 = yarl::ref16(GLOBAL, choice);
    it.head10 = yarl::ref16(GLOBAL, entries);
    give_action(it);
    add_window(program, {kind == ITEM_RADIO_BOX ? "radio" : "pop_up", true, {it}, {yarl::ref16(GLOBAL, choice)}});
  }
  load();
  set_strings(entries, {"a", "b", "c"});
  change_variable(global(1), global(choice), integer_value(1), false);
  update_menu_windows();
  // The two windows were the last two globals added, radio first, so they sit at the end of the
  // globals table.
  uint16_t radio_window = uint16_t(tables[T_GLOBALS].length - 2);
  uint16_t pop_up_window = uint16_t(tables[T_GLOBALS].length - 1);
  auto* radio = widget<UIRadioBox>(radio_window, WK_RADIO_BOX);
  auto* pop_up = widget<UIOptionPopUp>(pop_up_window, WK_OPTION_POP_UP);
  ASSERT_NE(radio, nullptr);
  ASSERT_NE(pop_up, nullptr);
  // choice = 1 less origin 1 gives index 0.
  EXPECT_EQ(radio->current_index, 0);

  // Index 2 plus origin 1 is assigned as 3, the action runs and the window's current_element
  // becomes 3, the index plus one.
  radio->change_cb(radio->object_id, 2);  // the third entry chosen
  EXPECT_EQ(global(choice)->val.i, 3);    // index 2 + origin 1
  EXPECT_EQ(global(hit)->val.i, 1);
  EXPECT_EQ(record_of(global(radio_window))->current_element, 3);  // index + 1
  update_menu_windows();
  EXPECT_EQ(radio->current_index, 2);
  // The pop-up was not touched, yet shows index 2 after the update, because it displays the same
  // variable.
  EXPECT_EQ(pop_up->current_index, 2);  // the other window shows the variable too

  // Choosing the entry already selected changes nothing: no action.
  global(hit)->val.i = 0;
  // Index 2 is already 3 - 1, so the assignment would not change the variable and the callback
  // starts no action.
  pop_up->change_cb(pop_up->object_id, 2);
  EXPECT_EQ(global(hit)->val.i, 0);
  // Index 0 assigns 0 + 1 = 1, a real change, so the action runs again.
  pop_up->change_cb(pop_up->object_id, 0);
  EXPECT_EQ(global(choice)->val.i, 1);
  EXPECT_EQ(global(hit)->val.i, 1);
}

TEST_F(Widgets, ASelectValueOutsideTheListIsAnErrorAndKeepsTheSelection) {
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t entries = program.add(GLOBAL, texts, "entries");
  uint16_t choice = integer("choice");
  // No head1 is set here; choice = 1 gives current_index 1 below, so index and value coincide.
  menu_item it = item(ITEM_RADIO_BOX, K_INTEGER, [choice](yarl::Code& c) { c.push_var(GLOBAL, choice); });
  it.head4 = yarl::ref16(GLOBAL, choice);
  it.head10 = yarl::ref16(GLOBAL, entries);
  uint16_t w = add_window(program, {"radio", true, {it}, {yarl::ref16(GLOBAL, choice)}});
  load({.end_only_the_run = true});
  set_strings(entries, {"a", "b"});
  change_variable(global(1), global(choice), integer_value(1), false);
  update_menu_windows();
  auto* radio = widget<UIRadioBox>(w, WK_RADIO_BOX);
  ASSERT_NE(radio, nullptr);
  // 5 is past the two entries; the error is raised during the next update, not by change_variable.
  change_variable(global(1), global(choice), integer_value(5), false);
  testing::internal::CaptureStderr();
  update_menu_windows();
  std::string err = testing::internal::GetCapturedStderr();
  // The message names the item kind, the text variable with its type and name, and the select
  // variable with its value.
  EXPECT_NE(err.find("RADIO_BOX text variable: STRING-array 'entries', select variable: INTEGER 'choice'=5."),
            std::string::npos) << err;
  EXPECT_NE(err.find("RADIO_BOX select value out of range"), std::string::npos) << err;
  // The widget keeps the last valid index, 1, after the error.
  EXPECT_EQ(radio->current_index, 1);
}

TEST_F(Widgets, ASelectionListChangeRunsThePropagationAndTheAction) {
  ident_info texts = make_ident(K_ARRAY + K_STRING);
  texts.word2 = 8;
  uint16_t entries = program.add(GLOBAL, texts, "entries");
  ident_info flags = make_ident(K_ARRAY + K_BOOLEAN);
  flags.word2 = 8;
  // A BOOLEAN array as select variable makes the list multi-select; its word2 of 8 matches the
  // text array's.
  uint16_t chosen = program.add(GLOBAL, flags, "chosen");
  menu_item list = item(ITEM_SELECTION_LIST, K_INTEGER, [](yarl::Code&) {});
  list.head10 = yarl::ref16(GLOBAL, entries);
  list.head12 = yarl::ref16(GLOBAL, chosen);
  give_action(list);
  uint16_t w = add_window(program, {"list", true, {list}, {yarl::ref16(GLOBAL, entries)}});
  load();
  set_strings(entries, {"x", "y", "z"});
  update_menu_windows();
  auto* l = widget<UISelectionList>(w, WK_SELECTION_LIST);
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->single);
  // The getter extends a short BOOLEAN array to the list's length.
  uintptr_t* words = get_selection_list_select_variable(l->object_id);
  EXPECT_EQ(global(chosen)->word6, 3);
  reinterpret_cast<value*>(*words)[1].i = 1;  // as the toolkit marks an entry
  // The global's count is read before the callback so the comparison shows the callback reported a
  // change of `chosen`.
  uint32_t changes = global(chosen)->count;
  // current_element takes the position 2 passed here unchanged, unlike the radio box, which adds 1
  // to its index.
  l->change_cb(l->object_id, 2, true, true);
  EXPECT_GT(global(chosen)->count, changes);
  EXPECT_EQ(global(hit)->val.i, 1);
  EXPECT_EQ(record_of(global(w))->current_element, 2);
  EXPECT_TRUE(record_of(global(w))->state & WR_ACTION_FLAG);  // selected
}

// ---- Buttons, check buttons, sliders ----

TEST_F(Widgets, AButtonPressRunsTheActionAndReleasesTheButton) {
  menu_item b = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Press"); });
  give_action(b);
  // The extra push 1 after the text, with ITEM_INACTIVE, builds the second button without an
  // activate callback; ITEM_X_RELATIVE places it after the first.
  menu_item inactive = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Off").push(1); },
                            ITEM_INACTIVE | ITEM_X_RELATIVE);
  uint16_t w = add_window(program, {"buttons", true, {b, inactive}, {}});
  load();
  show(w);
  auto* button = widget<UIButton>(w, WK_BUTTON);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->activate_cb, nullptr);
  EXPECT_EQ(widget<UIButton>(w, WK_BUTTON, 1)->activate_cb, nullptr);  // inactive
  // The callback runs the action to its end, releases the button and leaves current_item at 1, the
  // first item of the window.
  button->activate_cb(button->object_id);
  EXPECT_EQ(global(hit)->val.i, 1);
  EXPECT_FALSE(button->in);
  EXPECT_EQ(record_of(global(w))->current_item, 1);
}

TEST_F(Widgets, AButtonWhoseActionWaitsStaysPressedUntilTheWindowsCodeEnds) {
  constexpr uint8_t READ_APPLICATION_VALUE = 203;
  uint16_t answer = integer("answer");
  menu_item b = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Ask"); });
  // The action is written by hand here because it must read a value before setting `hit`, unlike
  // give_action's.
  b.flags |= ITEM_HAS_ACTION;
  b.action_offset = program.code().offset();
  // The read suspends the window's code before the assignment to `hit` is reached.
  program.code().op(READ_APPLICATION_VALUE).u8(1).ref(GLOBAL, answer);
  program.code().push(1).assign(GLOBAL, hit).release();
  uint16_t w = add_window(program, {"ask", true, {b}, {}});
  load();
  update_menu_windows();
  auto* button = widget<UIButton>(w, WK_BUTTON);
  ASSERT_NE(button, nullptr);
  button->activate_cb(button->object_id);
  // A non-zero resume_offset shows the action was suspended and the window still has code to
  // resume.
  EXPECT_NE(record_of(global(w))->resume_offset, 0u);
  EXPECT_TRUE(button->in);
  update_menu_windows();  // redisplayed as the suspended item: still pressed
  EXPECT_EQ(widget<UIButton>(w, WK_BUTTON), button);
  EXPECT_TRUE(button->in);
  // Dropping the queued request ends the suspended code without resuming it, so the button is
  // released and `hit` stays 0.
  clear_queues(global(w));  // the request is dropped
  update_menu_windows();
  EXPECT_FALSE(button->in);
  EXPECT_EQ(global(hit)->val.i, 0);
}

TEST_F(Widgets, ShortcutKeysPressTheButtonWithThatShortcut) {
  menu_item b = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Quit"); }, ITEM_SHORTCUT);
  // The shortcut key sits in the upper 16 bits of head12, here the character q.
  b.head12 = uint32_t('q') << 16;
  give_action(b);
  menu_item enter = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("OK"); },
                         ITEM_SHORTCUT | ITEM_X_RELATIVE);
  enter.head12 = 13u << 16;
  uint16_t w = add_window(program, {"keys", true, {b, enter}, {}});
  load();
  update_menu_windows();
  // A key that matches no shortcut returns false and runs nothing.
  EXPECT_FALSE(handle_shortcut(w, 'x'));
  EXPECT_EQ(global(hit)->val.i, 0);
  EXPECT_TRUE(handle_shortcut(w, 'q'));
  EXPECT_EQ(global(hit)->val.i, 1);
  // Return matches the second button's shortcut; that button has no action, but the call still
  // reports the key as handled.
  EXPECT_TRUE(handle_shortcut(w, 13));  // the enter button
  EXPECT_FALSE(handle_shortcut(1, 'q'));  // not for the graphics window
}

TEST_F(Widgets, ACheckButtonToggleAssignsItsVariableAndRunsTheAction) {
  uint16_t on = integer("on");
  // The check button's code pushes its text and then the current value of `on` as its state.
  menu_item it = item(ITEM_CHECK_BUTTON, K_STRING, [on](yarl::Code& c) { c.push_string("On").push_var(GLOBAL, on); });
  it.head4 = yarl::ref16(GLOBAL, on);
  give_action(it);
  uint16_t w = add_window(program, {"check", true, {it}, {yarl::ref16(GLOBAL, on)}});
  load();
  update_menu_windows();
  auto* b = widget<UICheckButton>(w, WK_CHECK_BUTTON);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->checked);
  // Toggling on assigns 1 to `on` and starts the action; the widget's checked state follows on the
  // next update, from the variable.
  b->toggle_cb(b->object_id, true);
  EXPECT_EQ(global(on)->val.i, 1);
  EXPECT_EQ(global(hit)->val.i, 1);
  update_menu_windows();
  EXPECT_TRUE(b->checked);
}

TEST_F(Widgets, ASliderDragAssignsOnEveryMoveButActsThereOnlyWhenAskedTo) {
  uint16_t level = integer("level");
  // Two windows with identical sliders, differing only in ITEM_ACTION_ON_CHANGE.
  for (uint32_t on_change : {0u, ITEM_ACTION_ON_CHANGE}) {
    menu_item it = item(ITEM_SLIDER, K_INTEGER, [level](yarl::Code& c) { c.push_var(GLOBAL, level).push(0).push(100); },
                        on_change);
    it.head4 = yarl::ref16(GLOBAL, level);
    give_action(it);
    add_window(program, {on_change ? "acting" : "quiet", true, {it}, {}});
  }
  load();
  update_menu_windows();
  // The quiet window was added first, so it is second to last in the globals table and the acting
  // one last.
  for (uint16_t w : {uint16_t(tables[T_GLOBALS].length - 2), uint16_t(tables[T_GLOBALS].length - 1)}) {
    bool acting = w == tables[T_GLOBALS].length - 1;
    auto* s = widget<UISlider>(w, WK_SLIDER);
    ASSERT_NE(s, nullptr);
    global(hit)->val.i = 0;
    // Moving to half the width gives a value above 0 in the range 0..100, so the drag is a change.
    s->set_slider_pos(short(s->width / 2));
    s->change_cb(s->object_id);
    EXPECT_EQ(global(level)->val.i, s->value());
    EXPECT_GT(global(level)->val.i, 0);
    EXPECT_EQ(global(hit)->val.i, acting ? 1 : 0);
    // The release always starts the action, in the quiet window as well.
    s->activate_cb(s->object_id);  // the release
    EXPECT_EQ(global(hit)->val.i, 1);
    // Resetting `level` to 0 makes the next window's drag a change again.
    change_variable(global(1), global(level), integer_value(0), false);
  }
}

// ---- What an action reads of the item that started it ----

// Globals that the recording action fills: the element, the selected flag,
// the tab, and the item's geometry.
class CurrentItem : public Widgets {
 protected:
  // Opcode numbers emitted directly by recording(); the test reads what each one leaves on the
  // stack.
  static constexpr uint8_t ITEM_INDEX = 112, SELECTED = 93, CURRENT_TAB = 123, ITEM_GEOMETRY = 146;
  uint16_t index = integer("index"), selected = integer("selected"), tab = integer("tab");
  uint16_t geometry[4] = {integer("gx"), integer("gy"), integer("gw"), integer("gh")};
  // Each opcode's result is assigned straight to its global. ITEM_GEOMETRY leaves four values;
  // they are assigned from geometry[3] down to geometry[0] because the last pushed, the height, is
  // popped first.
  uint32_t recording() {
    uint32_t at = program.code().offset();
    yarl::Code& c = program.code();
    c.op(ITEM_INDEX).assign(GLOBAL, index).op(SELECTED).assign(GLOBAL, selected);
    c.op(CURRENT_TAB).assign(GLOBAL, tab).op(ITEM_GEOMETRY);
    for (int k = 3; k >= 0; --k) c.assign(GLOBAL, geometry[k]);
    c.release();
    return at;
  }
  // Gives the item an action that runs recording(), so the globals hold what the action saw.
  void record_with(menu_item& it) {
    it.flags |= ITEM_HAS_ACTION;
    it.action_offset = recording();
  }
  std::vector<int32_t> seen() {
    // Order matches expected(): element, selected flag, tab, then x, y, width, height.
    std::vector<int32_t> v = {global(index)->val.i, global(selected)->val.i, global(tab)->val.i};
    for (uint16_t g : geometry) v.push_back(global(g)->val.i);
    return v;
  }
  // Expected values with the geometry taken from the widget that was activated.
  static std::vector<int32_t> expected(int32_t element, int32_t selected_flag, int32_t current_tab, const UIObject* w) {
    return {element, selected_flag, current_tab, w->x, w->y, w->width, w->height};
  }
};

TEST_F(CurrentItem, ElementSelectedFlagAndGeometryOfTheItemThatActs) {
  uint16_t level = integer("level");
  // An array of three STRINGs with count 3 becomes three buttons, widget positions 0 to 2 of
  // WK_BUTTON.
  menu_item buttons = item(ITEM_BUTTON, K_ARRAY + K_STRING, [](yarl::Code& c) {
    c.push_string("a").push_string("b").push_string("c").push(3);
  });
  record_with(buttons);
  menu_item slider = item(ITEM_SLIDER, K_INTEGER, [level](yarl::Code& c) { c.push_var(GLOBAL, level).push(0).push(100); },
                          ITEM_ACTION_ON_CHANGE);
  slider.head4 = yarl::ref16(GLOBAL, level);
  record_with(slider);
  menu_item plain = item(ITEM_BUTTON, K_STRING, [](yarl::Code& c) { c.push_string("Plain"); });
  record_with(plain);
  // With no widget, the point is reached only by start_action below, with item number 4 as the
  // fourth item.
  menu_item point = make_item(ITEM_POINT);  // a manipulator: no widget, no place in the binary
  point.width = 33;
  point.height = 44;
  uint16_t w = add_window(program, {"acts", true, {buttons, slider, plain, point}, {}});
  // Code outside any item's action, run at the end to check the error when no item is current.
  uint32_t outside = program.code().offset();
  program.code().op(ITEM_GEOMETRY).release();
  load({.end_only_the_run = true});
  show(w);

  auto* second = widget<UIButton>(w, WK_BUTTON, 1);
  ASSERT_NE(second, nullptr);
  second->activate_cb(second->object_id);
  // The second button of the array is element 2, so elements count from 1 within the item.
  EXPECT_EQ(seen(), expected(2, 0, 0, second)) << "element 2 of the button array";

  auto* s = widget<UISlider>(w, WK_SLIDER);
  ASSERT_NE(s, nullptr);
  s->set_slider_pos(short(s->width / 2));
  s->change_cb(s->object_id);
  // With ITEM_ACTION_ON_CHANGE the drag starts the action with the selected flag 1; the slider is
  // a single item, so element 0.
  EXPECT_EQ(seen(), expected(0, 1, 0, s)) << "a drag acts selected";
  s->activate_cb(s->object_id);
  EXPECT_EQ(seen(), expected(0, 0, 0, s)) << "the release does not";

  // Position 3 is the plain button, after the three array buttons.
  auto* p = widget<UIButton>(w, WK_BUTTON, 3);
  ASSERT_NE(p, nullptr);
  // Setting 7 beforehand shows SELECTED is written as 0 by this action, not left over.
  global(selected)->val.i = 7;
  p->activate_cb(p->object_id);
  EXPECT_EQ(seen(), expected(0, 0, 0, p));

  // Item 4 has no widget, so the geometry comes from the item's own width 33 and height 44, with x
  // and y 0.
  start_action(global(w), 0, 0, plain.action_offset, 4, 0, false);  // as the manipulator does
  EXPECT_EQ(seen(), (std::vector<int32_t>{0, 0, 0, 0, 0, 33, 44})) << "the item's own geometry";

  // Outside an action the window has no current item.
  return_to_menu(global(w));
  // With current_item 0 the window has no item, so ITEM_GEOMETRY raises a runtime error.
  record_of(global(w))->current_item = 0;
  interpret_code(global(w), statement_code(outside), true);
  EXPECT_TRUE(rterror);
  const ident_info& traceback = *global(66);
  // The first traceback entry must start with the message; rfind from position 0 tests for that
  // prefix.
  ASSERT_GE(traceback.word6, 1u);
  EXPECT_EQ(std::string(traceback.val.a[0].s).rfind("ITEM_GEOMETRY outside the action of an item in ", 0), 0u)
      << traceback.val.a[0].s;
}

// A tab page's item counts after the main MENU's; CURRENT_TAB follows the switch.
TEST_F(CurrentItem, ATabPagesItemActsWithTheTabItWasSwitchedTo) {
  auto page = [&](const char* text, int tab) {
    menu_item b = item(ITEM_BUTTON, K_STRING, [text](yarl::Code& c) { c.push_string(text); });
    record_with(b);
    ident_info menu = make_ident(K_MENU);
    menu.word6 = 1;
    menu.count = program.add_item(b);
    // The tab number is split: its low two bits go to bits 6 and 7 of flags1 and the rest to
    // word2; tab 2 gives flags1 0x80 and word2 0.
    menu.flags1 = uint8_t((tab & 3) << 6);
    menu.word2 = uint16_t(tab >> 2);
    return menu;
  };
  uint16_t window = tab_window(page);
  load();
  update_menu_windows();
  window_record* r = record_of(global(window));
  ASSERT_NE(r->tab_buttons[1], nullptr);
  // Pressing the second tab button switches current_tab to 2 and shows its page, so WK_BUTTON
  // position 0 is the second page's button.
  r->tab_buttons[1]->activate_cb(r->tab_buttons[1]->object_id);
  ASSERT_EQ(r->current_tab, 2);
  auto* b = widget<UIButton>(window, WK_BUTTON);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(text_of(b->image), "second page");
  b->activate_cb(b->object_id);
  // Item numbers run on across the main MENU into the page: its one item is 1, the page's first is
  // 2.
  EXPECT_EQ(r->current_item, 2) << "the main MENU's one item, then the page's first";
  EXPECT_EQ(seen(), expected(0, 0, 2, b));
}

// ---- Text fields ----

TEST_F(Widgets, ATextFieldDecodesItsTextIntoTheVariableKind) {
  uint16_t n = integer("n");
  ident_info r = make_ident(K_REAL);
  uint16_t x = program.add(GLOBAL, r, "x");
  // The field both acts on change and, as the null activate callback below shows, gets no activate
  // callback.
  menu_item ni = item(ITEM_TEXT_FIELD, K_INTEGER, [n](yarl::Code& c) { c.push_var(GLOBAL, n); },
                      ITEM_HAS_ACTION | ITEM_ACTION_ON_CHANGE);
  ni.head4 = yarl::ref16(GLOBAL, n);
  give_action(ni);
  menu_item xi = item(ITEM_TEXT_FIELD, K_REAL, [x](yarl::Code& c) { c.push_var(GLOBAL, x); }, ITEM_X_RELATIVE);
  xi.head4 = yarl::ref16(GLOBAL, x);
  uint16_t w = add_window(program, {"fields", true, {ni, xi}, {yarl::ref16(GLOBAL, n), yarl::ref16(GLOBAL, x)}});
  load();
  update_menu_windows();
  auto* nf = widget<UITextField>(w, WK_TEXT_FIELD, 0);
  auto* xf = widget<UITextField>(w, WK_TEXT_FIELD, 1);
  ASSERT_NE(nf, nullptr);
  ASSERT_NE(xf, nullptr);
  EXPECT_EQ(nf->activate_cb, nullptr);  // its action runs on every change instead

  // set_text calls the verify callback, so the decoded 123 reaches `n` and the action runs at
  // once.
  nf->set_text("123");  // the toolkit verifies every change of the text
  EXPECT_EQ(global(n)->val.i, 123);
  EXPECT_EQ(global(hit)->val.i, 1);
  global(hit)->val.i = 0;
  // Verify again with `n` already 123: no change, no action, and true is returned.
  EXPECT_TRUE(nf->verify_cb(nf->object_id));  // the variable holds it already: no action
  EXPECT_EQ(global(hit)->val.i, 0);
  change_variable(global(1), global(n), integer_value(5), false);
  // `n` was changed to 5 outside the field; verify assigns 123 from the text again, starts the
  // action and returns false.
  EXPECT_FALSE(nf->verify_cb(nf->object_id));  // the action was started
  EXPECT_EQ(global(n)->val.i, 123);
  EXPECT_EQ(global(hit)->val.i, 1);
  nf->set_text("12x");
  // 12x is not an INTEGER, so verify returns true and leaves `n` at 123.
  EXPECT_TRUE(nf->verify_cb(nf->object_id));
  EXPECT_EQ(global(n)->val.i, 123);

  xf->set_text("2.5");
  EXPECT_TRUE(xf->verify_cb(xf->object_id));  // no action on change
  EXPECT_FLOAT_EQ(global(x)->val.r, 2.5f);
  update_menu_windows();
  // After the update the field keeps 2.5 as its text.
  EXPECT_STREQ(xf->get_text(), "2.5");  // the text that shows the value stays
}

TEST_F(Widgets, ActivatingAnIntegerFieldOutOfItsRangeRingsAndStartsNothing) {
  uint16_t n = integer("n");
  // The code pushes the variable, then the range limits 1 and 10; ITEM_RANGE makes the builder
  // read them.
  menu_item it = item(ITEM_TEXT_FIELD, K_INTEGER, [n](yarl::Code& c) { c.push_var(GLOBAL, n).push(1).push(10); },
                      ITEM_RANGE);
  it.head4 = yarl::ref16(GLOBAL, n);
  give_action(it);
  uint16_t w = add_window(program, {"range", true, {it}, {}});
  load();
  update_menu_windows();
  widget_element& e = element(w, WK_TEXT_FIELD);
  // The range is shown as the element's help text.
  EXPECT_STREQ(e.help_text, "1 <= INTEGER <= 10");
  auto* f = widget<UITextField>(w, WK_TEXT_FIELD);
  ASSERT_NE(f->activate_cb, nullptr);
  f->set_text("11");
  f->activate_cb(f->object_id);
  EXPECT_EQ(global(hit)->val.i, 0);
  // 11 is above 10: no action, and the range text is written to the message global.
  EXPECT_STREQ(global(91)->val.s, "1 <= INTEGER <= 10");
  f->set_text("1o");
  f->activate_cb(f->object_id);
  // A text that is not an INTEGER gives the syntax message instead of the range message.
  EXPECT_STREQ(global(91)->val.s, "INTEGER syntax.");
  f->set_text("7");
  f->activate_cb(f->object_id);
  EXPECT_EQ(global(hit)->val.i, 1);
}

struct StringRangeCase {
  const char* text;
  bool passes;
  const char* message;
};

void PrintTo(const StringRangeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StringRange : public Widgets, public testing::WithParamInterface<StringRangeCase> {};

TEST_P(StringRange, ChecksLengthThenOrderAtTheLimits) {
  uint16_t s = program.add(GLOBAL, make_ident(K_STRING), "s");
  menu_item it = item(ITEM_TEXT_FIELD, K_STRING, [s](yarl::Code& c) {
    // The limits b and d are one character long, so an entered text must also be one character.
    c.push_var(GLOBAL, s).push_string("b").push_string("d");
  }, ITEM_RANGE);
  it.head4 = yarl::ref16(GLOBAL, s);
  uint16_t w = add_window(program, {"string", true, {it}, {}});
  load();
  global(s)->val.s = dup_chars("");
  update_menu_windows();
  widget_element& e = element(w, WK_TEXT_FIELD);
  // set_text verifies as typing would, and check_text_field then checks the text again for the
  // result.
  static_cast<UITextField*>(e.widget)->set_text(GetParam().text);  // verified as typed
  // check_text_field returns true when the text fails, hence the negation of `passes`.
  EXPECT_EQ(check_text_field(&e), !GetParam().passes);
  if (GetParam().passes) {
    EXPECT_STREQ(global(s)->val.s, GetParam().text);
  } else {
    EXPECT_STREQ(global(91)->val.s, GetParam().message);
    // A failing text leaves `s` at the empty string set before the display.
    EXPECT_STREQ(global(s)->val.s, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringRange,
    testing::Values(StringRangeCase{"c", true, ""}, StringRangeCase{"b", true, ""},
                    StringRangeCase{"a", false, "string out of range."},
                    StringRangeCase{"e", false, "string out of range."},
                    StringRangeCase{"cc", false, "string length is 2, must be 1."},
                    StringRangeCase{"", false, "string length is 0, must be 1."}),
    [](const testing::TestParamInfo<StringRangeCase>& info) {
      // The empty text has no characters to name the test with, so it is named "empty"; the others
      // are named text_ plus their text.
      return *info.param.text != '\0' ? "text_" + std::string(info.param.text) : std::string("empty");
    });

TEST_F(Widgets, CyclingStepsToTheNextActiveFieldAndWraps) {
  std::vector<menu_item> fields;
  for (int i = 0; i < 3; ++i) {
    uint16_t v = integer(i == 0 ? "f0" : i == 1 ? "f1" : "f2");
    // Three fields bound to f0, f1 and f2; the middle one pushes 1 after its variable and has
    // ITEM_INACTIVE.
    menu_item it = item(ITEM_TEXT_FIELD, K_INTEGER, [v, i](yarl::Code& c) {
      c.push_var(GLOBAL, v);
      if (i == 1) c.push(1);  // the middle field is inactive
    }, i == 1 ? ITEM_INACTIVE : 0u);
    it.head4 = yarl::ref16(GLOBAL, v);
    fields.push_back(it);
  }
  uint16_t w = add_window(program, {"cycle", true, fields, {}});
  load();
  show(w);
  auto* first = widget<UITextField>(w, WK_TEXT_FIELD, 0);
  auto* third = widget<UITextField>(w, WK_TEXT_FIELD, 2);
  ASSERT_NE(third, nullptr);
  // Tab from the first field skips the inactive second and focuses the third.
  first->cycle_cb(first->object_id, cycle_tab);  // skips the inactive one
  EXPECT_EQ(ui(w)->focused_text_field, third);
  // Down from the last field wraps to the first, and up from the first wraps back to the last.
  third->cycle_cb(third->object_id, cycle_down);  // wraps around
  EXPECT_EQ(ui(w)->focused_text_field, first);
  first->cycle_cb(first->object_id, cycle_up);
  EXPECT_EQ(ui(w)->focused_text_field, third);
}

// ---- Tab buttons and the information window ----

TEST_F(Widgets, TabButtonsSwitchPagesAndRunTheNewPageAction) {
  auto page = [&](const char* text, int tab) {
    ident_info menu = make_ident(K_MENU);
    menu.word6 = 1;
    menu.count = program.add_item(item(ITEM_LABEL, K_STRING, [text](yarl::Code& c) { c.push_string(text); }));
    // The tab number is split across flags1 and word2 as in the CurrentItem tab test.
    menu.flags1 = uint8_t((tab & 3) << 6);
    menu.word2 = uint16_t(tab >> 2);
    // The page's own code offset is kept in val.u; it stores the tab number in `hit` when the page
    // is switched to.
    menu.val.u = program.code().offset();
    program.code().push(tab).assign(GLOBAL, hit).release();
    return menu;
  };
  uint16_t window = tab_window(page);
  load();
  update_menu_windows();
  window_record* r = record_of(global(window));
  UITabButton* first = r->tab_buttons[0];
  UITabButton* second = r->tab_buttons[1];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two pages give two tab buttons; the third slot stays null.
  EXPECT_EQ(r->tab_buttons[2], nullptr);
  // The button of the page shown has no activate callback, so pressing it cannot switch to the
  // same page.
  EXPECT_EQ(first->activate_cb, nullptr);  // the page shown
  // Tab buttons are laid out left to right with no gap, and the last one is stretched to the
  // window's right edge.
  EXPECT_EQ(second->x, first->width);
  EXPECT_EQ(second->x + second->width, ui(window)->width);  // reaches the right edge

  // Switching to tab 2 runs that page's code, which sets `hit` to 2, and moves the activate
  // callback from the second button to the first.
  second->activate_cb(second->object_id);
  EXPECT_EQ(r->current_tab, 2);
  EXPECT_EQ(global(hit)->val.i, 2);
  EXPECT_EQ(second->activate_cb, nullptr);
  EXPECT_NE(first->activate_cb, nullptr);
  EXPECT_EQ(text_of(static_cast<UILabel*>(element(window, WK_LABEL, 1).widget)->image), "second page");
}

TEST_F(Widgets, AcknowledgedHidesTheInformationWindow) {
  load();
  // Shows an information window with the text "note"; its button is found among the window's top
  // objects below.
  display_internal_info("note", true);
  Window info = UIWindow::get_window(2L);
  ASSERT_NE(info, 0u);
  UIWindow* w = UIWindow::find_window(info);
  // Placing the window at the screen slot's origin before the update and pump lets it be laid out
  // and shown.
  w->set_origin(short(slot_x(screen_slot)), short(slot_y(screen_slot)));
  update_menu_windows();
  pump();
  UIButton* acknowledged = nullptr;
  // The last UIButton among the window's top objects is taken as the acknowledge button.
  for (UITopObject* o = w->first_top; o != nullptr; o = o->next)
    if (auto* b = dynamic_cast<UIButton*>(o)) acknowledged = b;
  ASSERT_NE(acknowledged, nullptr);
  EXPECT_EQ(text_of(acknowledged->image), "Acknowledged");
  EXPECT_GE(acknowledged->y, 1);  // below the label
  // Setting the button pressed first lets the check below show that the callback releases it.
  acknowledged->set_in(true);
  acknowledged->activate_cb(acknowledged->object_id);
  EXPECT_FALSE(acknowledged->in);
  EXPECT_FALSE(update_menu_windows());  // no longer shown
  // XSync waits for the server to handle the unmap requests before the map state is read.
  XSync(display(), False);
  XWindowAttributes a;
  XGetWindowAttributes(display(), info, &a);
  EXPECT_NE(a.map_state, IsViewable);
}

// A COLOR_EDITOR whose head word names no group of three edit variables
// would stop the server at its first click: the binary is refused at load.
TEST_F(Widgets, AColourEditorWithoutItsThreeEditVariablesIsRefusedAtLoad) {
  // The threadsafe death test style re-executes the test binary for the child that calls load().
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  menu_item it = item(ITEM_COLOR_EDITOR, K_REAL, [](yarl::Code& c) {
    c.push(2).push_long(float_bits(0.25f)).push_long(float_bits(0.5f)).push_long(float_bits(0.75f));
  }, ITEM_SIZE_X | ITEM_SIZE_Y);
  // The group is named from the number after red's, so it starts at green and covers only two of
  // the three REAL variables.
  it.head12 = (colour_components() + 1) << 16;  // two of the three
  add_window(program, {"editor", true, {it}, {}});
  // load() must end the process with exit code 1 and print this message on stderr.
  EXPECT_EXIT(load(), testing::ExitedWithCode(1), "qob terminated - bad or incompatible YARL binary file");
}

}  // namespace
