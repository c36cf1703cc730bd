// The one table of the opcodes: each by name, with its number, its handler
// and the set that installs it, its operands, what it does to the operand
// stack, where the run goes after it, and the classes of the values it takes
// whole from the top. The interpreter installs its handlers from it, the
// load-time check of the code reads its layouts and stack rules, the fused
// forms and the test tools name opcodes by it.
#pragma once

#include <cstdint>

// How an instruction changes the operand stack.
enum class stack_rule : uint8_t {
  // For example ADD_REAL takes 2 slots and leaves 1, so after it the stack is exactly one slot
  // lower, and a check can follow the depth instruction by instruction. Most rows in the table use
  // this rule.
  FIXED,  // takes `pops` slots, leaves `pushes`
  // Here `pushes` is only a lower bound: PUSH_ARRAY takes 0 and leaves 0 or more, and
  // PUSH_ARRAY_SLICE takes 2. How many values they leave depends on the array at run time.
  GROWS,  // takes `pops` slots, leaves `pushes` or more
  // In every WHOLE row listed (ASSIGN_ARRAY, SET_LIGHT, REPORT_TEK, REPORT_ASCII, DISPLAY_STDERR,
  // SET_ENVIRONMENT, SET_TRANSFORMATION), `pops` is 0 because the number taken is not fixed, and
  // `pushes` is 0 too.
  WHOLE,  // takes every slot down to the base, leaves `pushes`
  // SET_MATERIAL is one example: set_material_op reads a count under each of its four colour
  // arrays to find the slots below. With four arrays of 4 it takes 3 + 4 × (4 + 1) + 18 = 41
  // slots, and other lengths change that number. The `pops` and `pushes` in these rows can still
  // be non-zero, as with DUP (2, 0) and MODIFY_COLOR (0, 3).
  LOOSE,  // takes a number that only the run knows
};

// Where a run goes after an instruction.
enum class flow : uint8_t {
  // The run goes on at the position the handler returns, just after the operands. A run-time error
  // can still end the run from a NEXT instruction: get_material_op returns null when the material
  // index is out of range.
  NEXT,
  // IF is the only BRANCH row. Its "t" operand is a statement-code offset, and it takes 1 slot,
  // which decides between the two paths.
  BRANCH,       // on after it, or to its target
  // JUMP is the only JUMP row. The bytes after it are reached only when some other instruction
  // targets them, so a check that follows the code does not fall through.
  JUMP,         // to its target
  // EXIT (taking 1 slot), PROCEDURE_RETURN, RETURN and RELEASE end a run. interpret_code_to relies
  // on this, since it makes the byte at `end` act as a release. Rows for opcode numbers not in the
  // table also default to END.
  END,          // the run ends
  // WHEN_CHANGED is the only WHEN row. Its operands are a variable or window (V) and then the
  // target (t), so the list sits between the operands and the target. END_WHEN, with a V operand,
  // is an ordinary NEXT row.
  WHEN,         // to its target; the list after it is code of its own
  // SUB_WINDOW, whose stack rule is LOOSE, and READ_APPLICATION_VALUE, with its N operand (a count
  // and that many variables), always suspend.
  SUSPENDS,     // the run ends; a later run goes on after it
  // DRAG_BOX, CANCEL_SUB_WINDOW and the five graphic-input opcodes use this flow. The five input
  // opcodes (PICK_INPUT, RUBBER_BOX_INPUT, RUBBER_LINE_INPUT, POLYLINE_INPUT,
  // LINE_FROM_POINT_INPUT) share the single handler screen_input_op, but each has its own operand
  // layout and `pops`.
  MAY_SUSPEND,  // on after it, or the run ends and a later one goes on there
};

// Operands, in order: b a byte, h 16 bits, w 32 bits, t a jump target in the
// statement code, s and S a string of 8- and 16-bit length, P a picture;
// references: r any identifier, x a variable, v a scalar variable, k a
// scalar of a word kind (the handler stores a number there), T a STRING, a
// an array, y an array of a word kind, z an array of STRINGs, V a variable
// or a window, M a MENU, W a window, B a SUB_WINDOW (both with their window
// records: listed in the initialisation order), n a window by number (13
// the context), C a window or global 13 (the context); N a count and that
// many variables.
// Layouts and stacks that depend on an operand's value (calls, READ, MAX,
// CHECK_RANGES and a few more) are worked out by the check itself.
// Taken: the classes of the values taken whole from the top, top first: S a
// STRING, W a word, P a PICTURE; pushed: the class of the values it leaves,
// where it is always the same. Set: EXPRESSION handlers run in constant
// expressions too; LOOP opcodes the interpreter's loop runs itself.
// Which installs an opcode's handler.
enum class handler_set : uint8_t { EXPRESSION, OPERATION, LOOP };

// X(name, number, handler, set, operands, pops, pushes, stack, flow, taken, pushed)
// clang-format off
#define QOB_OPCODES(X) \
  X(ADD_ANGLE,                0,   add_angle_op,                EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(ADD_REAL,                 1,   add_real_op,                 EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(IF,                       2,   if_op,                       OPERATION,  "t",                        1,  0, FIXED, BRANCH,      "",     "") \
  X(LN,                       3,   ln_op,                       EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(OR,                       4,   or_op,                       EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(ABS,                      5,   abs_op,                      EXPRESSION, "b",                        1,  1, FIXED, NEXT,        "",     "W") \
  X(AND,                      6,   and_op,                      EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(DUP,                      8,   dup_op,                      EXPRESSION, "b",                        2,  0, LOOSE, NEXT,        "",     "") \
  X(ASSIGN_ARRAY,             9,   assign_array_op,             OPERATION,  "a",                        0,  0, WHOLE, NEXT,        "",     "") \
  X(MAX,                      10,  max_op,                      EXPRESSION, "bb",                       0,  1, FIXED, NEXT,        "",     "") \
  X(MIN,                      11,  min_op,                      EXPRESSION, "bb",                       0,  1, FIXED, NEXT,        "",     "") \
  X(MOD,                      12,  mod_op,                      EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(NOT,                      13,  not_op,                      EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(SIN,                      14,  sin_op,                      EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(ASSIGN_ELEMENT,           15,  assign_array_element_op,     OPERATION,  "a",                        2,  0, FIXED, NEXT,        "",     "") \
  X(VPN,                      16,  vpn_op,                      OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(VUP,                      17,  vup_op,                      OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(BIT_XOR,                  18,  bit_xor_op,                  EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(BEEP,                     19,  beep_op,                     OPERATION,  "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(JUMP,                     20,  jump_op,                     OPERATION,  "t",                        0,  0, FIXED, JUMP,        "",     "") \
  X(EXIT,                     21,  exit_op,                     OPERATION,  "",                         1,  0, FIXED, END,         "",     "") \
  X(ASSIGN_SCALAR,            22,  assign_scalar_op,            OPERATION,  "v",                        1,  0, FIXED, NEXT,        "",     "") \
  X(MAIN,                     25,  main_op,                     OPERATION,  "W",                        0,  0, FIXED, NEXT,        "",     "") \
  X(MENU,                     26,  menu_op,                     OPERATION,  "M",                        1,  0, FIXED, NEXT,        "S",    "") \
  X(OPEN,                     27,  open_op,                     OPERATION,  "",                         2,  1, FIXED, NEXT,        "WS",   "W") \
  X(READ,                     28,  read_op,                     OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(REAL,                     29,  real_op,                     EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(SIZE,                     30,  size_op,                     OPERATION,  "a",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(SQRT,                     31,  sqrt_op,                     EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(CHECK_BOUNDS,             32,  check_bounds_op,             EXPRESSION, "",                         3,  1, FIXED, NEXT,        "",     "W") \
  X(ZOOM,                     33,  zoom_op,                     OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(ANGLE,                    34,  angle_op,                    EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(CLOSE,                    35,  close_op,                    OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(CHECK_EXTENDED_BOUNDS,    36,  check_extended_bounds_op,    EXPRESSION, "",                         3,  1, FIXED, NEXT,        "",     "W") \
  X(CHECK_RANGES,             37,  check_ranges_op,             EXPRESSION, "bb",                       3,  1, FIXED, NEXT,        "",     "") \
  X(FOCUS,                    38,  focus_op,                    OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(INDEX,                    40,  index_op,                    EXPRESSION, "",                         2,  1, FIXED, NEXT,        "SS",   "W") \
  X(PROCEDURE_RETURN,         41,  procedure_return_op,         OPERATION,  "",                         0,  0, FIXED, END,         "",     "") \
  X(CONCATENATE,              43,  concatenate_strings_op,      EXPRESSION, "",                         2,  1, FIXED, NEXT,        "SS",   "S") \
  X(DEBUG,                    44,  debug_op,                    OPERATION,  "hh",                       0,  0, FIXED, NEXT,        "",     "") \
  X(VALUE,                    45,  value_op,                    OPERATION,  "",                         1,  0, LOOSE, NEXT,        "",     "") \
  X(DIV_REAL,                 46,  div_real_op,                 EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(WRITE,                    47,  write_op,                    OPERATION,  "b",                        0,  0, LOOSE, NEXT,        "",     "") \
  X(ARCSIN,                   48,  arcsin_op,                   EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(MUL_ANGLE_REAL,           49,  mul_angle_real_op,           EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(CURSOR,                   50,  cursor_op,                   OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(MARK_STACK,               51,  mark_stack_op,               EXPRESSION, "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(GL_GET,                   52,  gl_get_op,                   OPERATION,  "bbhr",                     0,  0, FIXED, NEXT,        "",     "") \
  X(MUL_REAL,                 53,  mul_real_op,                 EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(LENGTH,                   54,  length_op,                   EXPRESSION, "",                         1,  1, FIXED, NEXT,        "S",    "W") \
  X(POP_UP,                   56,  pop_up_op,                   OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_ARRAY,               57,  push_array_op,               OPERATION,  "a",                        0,  0, GROWS, NEXT,        "",     "") \
  X(RESUME,                   58,  resume_op,                   OPERATION,  "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(RETURN,                   59,  return_op,                   OPERATION,  "",                         0,  0, FIXED, END,         "",     "") \
  X(ROTATE,                   60,  rotate_op,                   OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(SIZE_X,                   61,  size_x_op,                   OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(SIZE_Y,                   62,  size_y_op,                   OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_ELEMENT,             63,  push_array_element_op,       OPERATION,  "a",                        1,  1, FIXED, NEXT,        "",     "") \
  X(STRING_OP,                64,  string_op,                   EXPRESSION, "b",                        1,  1, FIXED, NEXT,        "",     "") \
  X(ZOOM_X,                   66,  zoom_x_op,                   OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(ZOOM_Y,                   67,  zoom_y_op,                   OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(ADDRESS,                  68,  address_op,                  OPERATION,  "",                         2,  1, FIXED, NEXT,        "WS",   "") \
  X(PUSH_ARRAY_SLICE,         69,  push_array_slice_op,         OPERATION,  "a",                        2,  0, GROWS, NEXT,        "",     "") \
  X(CONNECT,                  70,  connect_op,                  OPERATION,  "",                         2,  0, FIXED, NEXT,        "SS",   "") \
  X(CHECK_STREAM,             71,  check_stream_op,             OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_BYTE,                72,  push_byte_op,                OPERATION,  "b",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_LONG,                73,  push_long_op,                OPERATION,  "w",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_0_STRING,            74,  push_0_string_op,            OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "S") \
  X(INTEGER,                  75,  integer_op,                  EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(OVERLAY,                  76,  overlay_op,                  OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(PICTURE,                  77,  picture_op,                  OPERATION,  "",                         3,  1, FIXED, NEXT,        "WWS",  "") \
  X(READ_DF,                  78,  read_df_op,                  OPERATION,  "kk",                       1,  1, FIXED, NEXT,        "S",    "W") \
  X(SAVE_DF,                  81,  save_df_op,                  OPERATION,  "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(SET_FOG,                  82,  set_fog_op,                  OPERATION,  "",                         10, 0, FIXED, NEXT,        "",     "") \
  X(VISIBLE,                  84,  visible_op,                  OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(DRAG_BOX,                 85,  drag_box_op,                 OPERATION,  "",                         0,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(END_WHEN,                 86,  end_when_op,                 OPERATION,  "V",                        0,  0, FIXED, NEXT,        "",     "") \
  X(PUSH_16_STRING,           87,  push_16_string_op,           OPERATION,  "S",                        0,  1, FIXED, NEXT,        "",     "S") \
  X(PUSH_8_STRING,            88,  push_8_string_op,            OPERATION,  "s",                        0,  1, FIXED, NEXT,        "",     "S") \
  X(ORIGIN_X,                 89,  origin_x_op,                 OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(ORIGIN_Y,                 90,  origin_y_op,                 OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(SELECTED,                 93,  selected_op,                 OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_VAR,                 94,  push_var_op,                 OPERATION,  "r",                        0,  1, FIXED, NEXT,        "",     "") \
  X(CHARACTER,                95,  character_op,                EXPRESSION, "",                         1,  1, FIXED, NEXT,        "",     "W") \
  X(MUL_REAL_ANGLE,           96,  mul_real_angle_op,           EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(GET_LIGHT,                98,  get_light_op,                OPERATION,  "hr",                       1,  0, FIXED, NEXT,        "",     "") \
  X(PROCEDURE,                99,  procedure_op,                OPERATION,  "",                         0,  0, LOOSE, NEXT,        "",     "") \
  X(PUSH_SHORT,               100, push_short_op,               OPERATION,  "h",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(STACK_ELEMENT,            102, stack_element_op,            EXPRESSION, "b",                        0,  0, LOOSE, NEXT,        "",     "") \
  X(SET_LIGHT,                103, set_light_op,                OPERATION,  "h",                        0,  0, WHOLE, NEXT,        "",     "") \
  X(SUBSTRING,                104, substring_op,                EXPRESSION, "",                         3,  1, FIXED, NEXT,        "WWS",  "S") \
  X(TEK_TO_3D,                105, tek_to_3d_op,                OPERATION,  "",                         2,  6, FIXED, NEXT,        "",     "W") \
  X(TRANSLATE,                106, translate_op,                OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(RELEASE,                  107, release_op,                  OPERATION,  "",                         0,  0, FIXED, END,         "",     "") \
  X(PUSH_LEN,                 108, push_len_op,                 EXPRESSION, "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(DISCONNECT,               109, disconnect_op,               OPERATION,  "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(EVENT_CODE,               110, event_code_op,               OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(IMAGE_INFO,               111, image_info_op,               OPERATION,  "kk",                       1,  1, FIXED, NEXT,        "S",    "W") \
  X(ITEM_INDEX,               112, item_index_op,               OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(PROJECTION,               114, projection_op,               OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(REPORT_TEK,               115, report_tek_op,               OPERATION,  "",                         0,  0, WHOLE, NEXT,        "",     "") \
  X(SAVE_IMAGE,               116, save_image_op,               OPERATION,  "",                         0,  1, LOOSE, NEXT,        "",     "W") \
  X(SUB_WINDOW,               118, sub_window_op,               OPERATION,  "",                         0,  0, LOOSE, SUSPENDS,    "",     "") \
  X(STACK_SIZE,               119, stack_size_op,               EXPRESSION, "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(STACK_SLICE,              120, stack_slice_op,              EXPRESSION, "b",                        0,  0, LOOSE, NEXT,        "",     "") \
  X(CURRENT_TAB,              123, current_tab_op,              OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(SUB_ANGLE,                124, sub_angle_op,                EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(SUB_REAL,                 125, sub_real_op,                 EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(SCREEN_SIZE,              127, screen_size_op,              OPERATION,  "",                         0,  4, FIXED, NEXT,        "",     "W") \
  X(SEND_SIGNAL,              128, send_signal_op,              OPERATION,  "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(PUSH_PICTURE,             129, push_picture_op,             OPERATION,  "P",                        0,  1, FIXED, NEXT,        "",     "P") \
  X(VIEW_NUMBER,              130, view_number_op,              OPERATION,  "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(X_WINDOW_ID,              131, x_window_id_op,              OPERATION,  "W",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(BORDER_WIDTH,             132, border_width_op,             OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(DIV_ANGLE_REAL,           134, div_angle_real_op,           EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(EYE_POSITION,             135, eye_position_op,             OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(GET_MATERIAL,             136, get_material_op,             OPERATION,  "TkyyyykkkkkTTTkkkkkkkkkk", 1,  0, FIXED, NEXT,        "",     "") \
  X(MAIN_INITIAL,             137, main_initial_op,             OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(MODEL_TO_TEK,             138, model_to_tek_op,             OPERATION,  "kk",                       3,  1, FIXED, NEXT,        "",     "W") \
  X(MODIFY_COLOR,             139, modify_color_op,             OPERATION,  "",                         0,  3, LOOSE, NEXT,        "",     "W") \
  X(REPORT_ASCII,             141, report_ascii_op,             OPERATION,  "",                         0,  0, WHOLE, NEXT,        "",     "") \
  X(SET_MATERIAL,             142, set_material_op,             OPERATION,  "",                         0,  0, LOOSE, NEXT,        "",     "") \
  X(WHEN_CHANGED,             143, when_changed_op,             OPERATION,  "Vt",                       0,  0, FIXED, WHEN,        "",     "") \
  X(FONT_PICTURES,            145, font_pictures_op,            OPERATION,  "bb",                       1,  0, FIXED, NEXT,        "P",    "") \
  X(ITEM_GEOMETRY,            146, item_geometry_op,            OPERATION,  "",                         0,  4, FIXED, NEXT,        "",     "W") \
  X(SAVE_DEFAULTS,            148, save_defaults_op,            OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(SCREEN_TO_TEK,            149, screen_to_tek_op,            OPERATION,  "kk",                       2,  1, FIXED, NEXT,        "",     "W") \
  X(START_PROCESS,            150, start_process_op,            OPERATION,  "",                         2,  1, FIXED, NEXT,        "WS",   "W") \
  X(DISPLAY_STDERR,           151, display_stderr_op,           OPERATION,  "b",                        0,  0, WHOLE, NEXT,        "",     "") \
  X(DIV_ANGLE,                152, div_angle_op,                EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(MIRROR_DISPLAY,           153, mirror_display_op,           OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(READ_TARQ_ROOM,           155, read_tarq_room_op,           OPERATION,  "",                         1,  1, FIXED, NEXT,        "S",    "W") \
  X(PICK_INPUT,               156, screen_input_op,             OPERATION,  "kkk",                      2,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(SAVE_TARQ_ROOM,           157, save_tarq_room_op,           OPERATION,  "",                         2,  1, FIXED, NEXT,        "WS",   "W") \
  X(CONTEXT,                  158, nullptr,                     LOOP,       "W",                        0,  0, FIXED, NEXT,        "",     "") \
  X(BOUNDING_CUBOID,          159, bounding_cuboid_op,          OPERATION,  "",                         0,  6, FIXED, NEXT,        "",     "W") \
  X(GET_ENVIRONMENT,          160, get_environment_op,          OPERATION,  "kyyyyyyyzk",               0,  0, FIXED, NEXT,        "",     "") \
  X(READ_TARQ_LIGHT,          161, read_tarq_light_op,          OPERATION,  "rrrrrrrrrrrrrrrr",         1,  1, FIXED, NEXT,        "S",    "W") \
  X(READ_TARQ_SCENE,          162, read_tarq_scene_op,          OPERATION,  "TTTT",                     1,  1, FIXED, NEXT,        "S",    "W") \
  X(RUBBER_BOX_INPUT,         163, screen_input_op,             OPERATION,  "kkkkk",                    1,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(SAVE_TARQ_LIGHT,          164, save_tarq_light_op,          OPERATION,  "",                         0,  1, LOOSE, NEXT,        "",     "W") \
  X(SAVE_TARQ_SCENE,          165, save_tarq_scene_op,          OPERATION,  "",                         5,  1, FIXED, NEXT,        "SSSS", "W") \
  X(SAVE_POSTSCRIPT,          166, save_postscript_op,          OPERATION,  "",                         7,  1, FIXED, NEXT,        "WWWW", "W") \
  X(SELECT_GEOMETRY,          167, select_geometry_op,          OPERATION,  "",                         0,  0, LOOSE, NEXT,        "",     "") \
  X(SET_ENVIRONMENT,          168, set_environment_op,          OPERATION,  "",                         0,  0, WHOLE, NEXT,        "",     "") \
  X(SET_LENS_FLARES,          169, set_lens_flares_op,          OPERATION,  "",                         3,  0, FIXED, NEXT,        "",     "") \
  X(VIEWPORT_SIZE_X,          170, viewport_size_x_op,          OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(VIEWPORT_SIZE_Y,          171, viewport_size_y_op,          OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(BACKGROUND_COLOR,         172, background_color_op,         OPERATION,  "n",                        0,  1, FIXED, NEXT,        "",     "W") \
  X(GL_SET_CLIPPLANE,         173, gl_set_clipplane_op,         OPERATION,  "b",                        2,  0, FIXED, NEXT,        "",     "") \
  X(SET_STREAM,               174, set_stream_op,               OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(RUBBER_LINE_INPUT,        176, screen_input_op,             OPERATION,  "kkkkk",                    1,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(RESTORE_DEFAULTS,         177, restore_defaults_op,         OPERATION,  "r",                        2,  0, FIXED, NEXT,        "",     "") \
  X(SET_DISPLAY_MODE,         178, set_display_mode_op,         OPERATION,  "",                         4,  0, FIXED, NEXT,        "",     "") \
  X(TEST_PERFORMANCE,         179, test_performance_op,         OPERATION,  "kk",                       2,  0, FIXED, NEXT,        "SW",   "") \
  X(INTERFACE_BUILDER,        182, interface_builder_op,        OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(POLYLINE_INPUT,           183, screen_input_op,             OPERATION,  "kyy",                      2,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(LINE_FROM_POINT_INPUT,    184, screen_input_op,             OPERATION,  "kkk",                      3,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(ROTATE_REFLECTION,        185, rotate_reflection_op,        OPERATION,  "",                         0,  3, FIXED, NEXT,        "",     "W") \
  X(VIEWPORT_ORIGIN_X,        186, viewport_origin_x_op,        OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(VIEWPORT_ORIGIN_Y,        187, viewport_origin_y_op,        OPERATION,  "",                         0,  1, FIXED, NEXT,        "",     "W") \
  X(CONVERT_HLS_TO_RGB,       188, convert_hls_to_rgb_op,       OPERATION,  "kkk",                      3,  0, FIXED, NEXT,        "",     "") \
  X(CONVERT_RGB_TO_HLS,       189, convert_rgb_to_hls_op,       OPERATION,  "kkk",                      3,  0, FIXED, NEXT,        "",     "") \
  X(DISPLAY_BUTTON_BOX,       190, display_button_box_op,       OPERATION,  "b",                        1,  0, FIXED, NEXT,        "",     "") \
  X(SET_DEPTH_OF_FIELD,       191, set_depth_of_field_op,       OPERATION,  "",                         3,  0, FIXED, NEXT,        "",     "") \
  X(SET_DISPLAY_OPTION,       192, set_display_option_op,       OPERATION,  "h",                        0,  0, LOOSE, NEXT,        "",     "") \
  X(SET_TRANSFORMATION,       193, set_transformation_op,       OPERATION,  "",                         0,  0, WHOLE, NEXT,        "",     "") \
  X(ABORT_GRAPHICS_INPUT,     194, abort_graphics_input_op,     OPERATION,  "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(CANCEL_SUB_WINDOW,        195, cancel_sub_window_op,        OPERATION,  "B",                        0,  0, FIXED, MAY_SUSPEND, "",     "") \
  X(SET_WIN_ATTR,             196, set_win_attr_op,             OPERATION,  "Cb",                       1,  0, FIXED, NEXT,        "",     "") \
  X(RESET_LOCAL_VARIABLES,    198, reset_local_variables_op,    OPERATION,  "",                         0,  0, FIXED, NEXT,        "",     "") \
  X(SET_STEREO_ATTRIBUTES,    199, set_stereo_attributes_op,    OPERATION,  "",                         4,  0, FIXED, NEXT,        "",     "") \
  X(AVAILABLE_DISPLAY_MODE,   200, available_display_mode_op,   OPERATION,  "",                         4,  1, FIXED, NEXT,        "",     "W") \
  X(CREATE_VIEW_DEPENDENCY,   201, create_view_dependency_op,   OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(DELETE_VIEW_DEPENDENCY,   202, delete_view_dependency_op,   OPERATION,  "",                         1,  0, FIXED, NEXT,        "",     "") \
  X(READ_APPLICATION_VALUE,   203, read_application_value_op,   OPERATION,  "N",                        0,  0, FIXED, SUSPENDS,    "",     "") \
  X(SET_GRAPH_ATTR,           204, set_graph_attr_op,           OPERATION,  "b",                        1,  0, FIXED, NEXT,        "",     "") \
  X(SET_HIGHLIGHT_ATTRIBUTES, 205, set_highlight_attributes_op, OPERATION,  "",                         10, 0, FIXED, NEXT,        "",     "") \
  X(CHANGE_GRAPH_ATTR,        206, change_graph_attr_op,        OPERATION,  "b",                        1,  0, FIXED, NEXT,        "",     "") \
  X(POWER,                    207, power_op,                    EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(MUL_INTEGER,              208, mul_integer_op,              EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(DIV_INTEGER,              209, div_integer_op,              EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(ADD_INTEGER,              210, add_integer_op,              EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(SUB_INTEGER,              211, sub_integer_op,              EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(SHL,                      212, shl_op,                      EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(SHR,                      213, shr_op,                      EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(BIT_OR,                   214, bit_or_op,                   EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(BIT_AND,                  215, bit_and_op,                  EXPRESSION, "",                         2,  1, FIXED, NEXT,        "",     "W") \
  X(EQ,                       216, eq_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(GE,                       217, ge_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(GT,                       218, gt_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(LE,                       219, le_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(LT,                       220, lt_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
  X(NE,                       221, ne_op,                       EXPRESSION, "b",                        2,  1, FIXED, NEXT,        "",     "W") \
// clang-format on

namespace opcode {
// Keeps only the first two columns of each row, the rest being absorbed by the variadic part, so
// each row becomes `NAME = number,`. Numbers need not be contiguous: 7, 23 and 24, for instance,
// have no row.
#define QOB_OPCODE_NUMBER(name, number, ...) name = number,
// Because the enum's underlying type is uint8_t, a table number above 255 fails to compile. Opcode
// op from 222 upward pushes op − 222, so 230 pushes 8 and 255 pushes 33. Numbers in the table must
// stay below 222: the CONSTANT rows are written last and would overwrite any table row at 222 or
// above.
enum : uint8_t { QOB_OPCODES(QOB_OPCODE_NUMBER) CONSTANT_0 = 222 };  // 222 to 255 push 0 to 33
#undef QOB_OPCODE_NUMBER
}  // namespace opcode

// A row as the X-macro writes it, without the handler and its set, since these concern installing
// handlers rather than code layout. The load-time check, the fused forms and the test tools read
// these rows through OPCODES.by_op.
struct opcode_row {
  // This is the opcode's name stringised from the table, for example "ADD_REAL". CONTEXT has a
  // nullptr in its handler column because the loop runs it itself, yet its row still gets the name
  // "CONTEXT". Only numbers missing from the table keep a null name.
  const char* name;  // null: no handler
  // Operand letters follow the key above the table. GET_MATERIAL's "TkyyyykkkkkTTTkkkkkkkkkk" has
  // 24 letters for the 24 decode_ref calls in get_material_op: T for the name, k, four y for the
  // colour arrays filled by assign_colour, five k, TTT for the three file names, then ten k. A
  // reference letter takes 1 byte when bit 0x20 of its first byte is set, and 2 bytes otherwise
  // (read_ref), so the byte length is found by reading.
  const char* operands;
  // Their meaning depends on `stack`: exact under FIXED, a lower bound for `pushes` under GROWS.
  // int8_t holds the largest count listed, 10 for SET_FOG and SET_HIGHLIGHT_ATTRIBUTES. A constant
  // above 127 would be a narrowing error in the brace initialisation of the row.
  int8_t pops, pushes;
  // Numbers missing from the table get FIXED with 0 and 0, so a lookup of them says nothing about
  // the stack. Their real status shows in the null `name`.
  stack_rule stack;
  // Defaults to END for numbers that have no row.
  flow next;
  // Read from the top down: SUBSTRING's "WWS" means two words on top with a STRING under them, out
  // of its 3 slots. The string can be shorter than `pops`: SAVE_TARQ_SCENE takes 5 but lists
  // "SSSS", and SAVE_POSTSCRIPT takes 7 but lists "WWWW". The S and P letters mark slots that own
  // a heap block, as interpreter.h describes for STRING and PICTURE values.
  const char* taken;
  // Filled in as the first character of the table's string, so "" gives 0. PUSH_VAR is an example:
  // what it pushes is the class of the variable it names. Only the first letter of a longer string
  // would be kept.
  char pushed;  // W, S or P; 0 where it depends on the operands or only the run knows
};

// The row of every opcode 0 to 255; opcodes with no handler have no name.
struct opcode_rows {
  // Indexed directly by the opcode byte. Since every one of the 256 byte values has a row, a
  // lookup with any uint8_t stays in range.
  opcode_row by_op[256];
  // The steps run in a fixed order. by_op{} first gives every member a value, which a constexpr
  // constructor needs. The loop then writes the empty row, the table rows come next, and the
  // CONSTANT rows go last. If two table rows shared a number, nothing here rejects them: the later
  // row simply replaces the earlier one.
  constexpr opcode_rows() : by_op{} {
    // An empty row: no name and no operands, FIXED with 0 and 0, flow END, nothing taken and
    // pushed 0.
    for (opcode_row& r : by_op) r = {nullptr, nullptr, 0, 0, stack_rule::FIXED, flow::END, "", 0};
// `#name` turns the bare table name into a string, and stack_rule::, flow:: and pushed[0] turn the
// bare FIXED, NEXT and "W" cells into the row's field types.
#define QOB_OPCODE_ROW(name, number, handler, set, operands, pops, pushes, stack, next, taken, pushed) \
  by_op[number] = {#name, operands, pops, pushes, stack_rule::stack, flow::next, taken, pushed[0]};
    // Each row is written at its own number, so the order of rows in the table does not matter.
    QOB_OPCODES(QOB_OPCODE_ROW)
#undef QOB_OPCODE_ROW
    for (int op = opcode::CONSTANT_0; op < 256; ++op) by_op[op] = {"CONSTANT", "", 0, 1, stack_rule::FIXED, flow::NEXT, "", 'W'};
  }
};
// An inline variable gives one object across all translation units, and it is built during
// constant evaluation. Lookups such as OPCODES.by_op[opcode::GET_MATERIAL].pops, which is 1, can
// therefore appear in static_assert and other constant expressions.
inline constexpr opcode_rows OPCODES;
