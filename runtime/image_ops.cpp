/*
 * Interpreter opcodes for saving the graphics window to image or PostScript files, loading
 * pictures, reading an image file's size, giving font characters pictures, and converting and
 * changing colours. Each op takes the calling context and the code pointer, checks that its
 * operands are on the value stack (returning nullptr when they are not), pops them, frees any
 * string operands with CheckedFree, and then pushes a result or assigns variables before returning
 * the code pointer past any inline operands. Ops that draw or read files call
 * set_windows_busy(true) first. load_picture builds the pictures that PICTURE pushes and that
 * FONT_PICTURES later takes.
 */
#include "runtime/image_ops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/angle_units.h"
#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "link/si.h"
#include "runtime/interpreter.h"
#include "runtime/run_time_errors.h"
#include "runtime/stack_helpers.h"
#include "runtime/variables.h"
#include "runtime/window_record.h"
#include "scene/display_options.h"
#include "scene/image_export.h"
#include "scene/image_io.h"
#include "scene/postscript_export.h"
#include "toolkit/hls.h"
#include "toolkit/image_picture.h"
#include "toolkit/image_text.h"
#include "toolkit/neutral_picture.h"
#include "toolkit/ui_app_context.h"
#include "view/graphics_display.h"
#include "view/graphics_window.h"
#include "view/offscreen.h"
#include "view/repaint.h"
#include "view/transforms.h"

// Largest width or height load_picture accepts, so a side survives the uint16_t casts and the w <<
// 16 in the picture header.
constexpr uint32_t LARGEST_SIDE = 65535;

// The colour count of index mode: the highlight ramp's end.
static int highlight_colour_count() {
  // The count is the ramp base plus its size, for example base 16 and size 32 give 48; without
  // highlight options it is 0.
  const HighlightOptions* highlight = get_highlight_options();
  return highlight != nullptr ? int(highlight->get_ramp_base() + highlight->get_ramp_size()) : 0;
}

// The background number of a grey image: -1 keeps the views' background; with
// highlighting on, the ramp's first index, which draws the image on white.
static int highlight_background() {
  const HighlightOptions* highlight = get_highlight_options();
  return highlight != nullptr && highlight->get_on() ? int(highlight->get_ramp_base()) : -1;
}

// The twelve values above the name array, bottom first.
enum SaveImageValue {
  KIND,           // CHARACTER
  COLOUR,         // BOOLEAN
  TILE_WIDTH,     // INTEGER
  TILE_HEIGHT,
  X_TILES,
  Y_TILES,
  X_RESOLUTION,
  Y_RESOLUTION,
  INCHES,         // BOOLEAN
  OVERSAMPLING,   // CHARACTER
  COMPRESSION,    // CHARACTER
  USE_WINDOW,     // BOOLEAN
  VALUE_COUNT
};

// The stack holds the name strings, then their count, then the twelve values with USE_WINDOW on
// top, so values[KIND] is sp - 11. The whole frame collapses to one integer result: the saver's
// return, or -1 when the name count is wrong.
const uint8_t* save_image_op(ident_info* context, const uint8_t* pc) {
  // The count comes from the program: it and its names must lie on the stack.
  if (values_missing(VALUE_COUNT + 1, "SAVE_IMAGE", context)) return nullptr;
  value* values = sp - (VALUE_COUNT - 1);
  value* count_slot = values - 1;
  int32_t count = count_slot->i;
  if (count_outside_stack(count, count_slot, "SAVE_IMAGE", context)) return nullptr;
  value* names = count_slot - count;
  auto integer = [&](SaveImageValue v) { return values[v].i; };
  auto byte = [&](SaveImageValue v) { return values[v].b; };
  // The product is formed in 64 bits so two large tile counts cannot overflow before the
  // comparison with count.
  int64_t tiles = int64_t(integer(X_TILES)) * integer(Y_TILES);
  int result = -1;
  set_windows_busy(true);
  if (count != tiles) {
    error("SAVE_IMAGE - file name array length must be x_tiles*y_tiles", 0, context);
  } else {
    const char** files = static_cast<const char**>(CheckedMalloc(sizeof(char*) * (size_t(count) + 1)));
    // A null name becomes "" so save_image never receives a null file name.
    for (int32_t i = 0; i < count; ++i) files[i] = names[i].s != nullptr ? names[i].s : "";
    int colour_count = highlight_colour_count(), background = highlight_background();
    result = save_image(graphics_display(), get_graphics_window(), colour_count, background, byte(KIND), files,
                        byte(COLOUR) != 0, uint32_t(integer(TILE_WIDTH)), uint32_t(integer(TILE_HEIGHT)),
                        uint32_t(integer(X_TILES)), uint32_t(integer(Y_TILES)), byte(INCHES) != 0,
                        uint32_t(integer(X_RESOLUTION)), uint32_t(integer(Y_RESOLUTION)), byte(OVERSAMPLING),
                        byte(COMPRESSION), byte(USE_WINDOW) != 0);
    CheckedFree(files);
  }
  // The names are freed on both paths, including after a length mismatch.
  for (int32_t i = 0; i < count; ++i)
    if (names[i].s != nullptr) CheckedFree(names[i].s);
  sp = names;
  set_int(sp, result);
  return pc;
}

// ---- SAVE_POSTSCRIPT ----

const uint8_t* save_postscript_op(ident_info* context, const uint8_t* pc) {
  // The seven operands are read from the stack base sb, not from sp, which is why nothing else may
  // be on the stack.
  if (used_slots() != 7) {
    error("SAVE_POSTSCRIPT - the stack holds other values than its seven", 0, context);
    return nullptr;
  }
  value* v = sb;
  char* name = v[0].s;
  int32_t quality = v[4].i;
  int result = -1;
  set_windows_busy(true);
  // Quality outside 0 to 4 only prints a warning and leaves the result at -1; the stack is still
  // cleared.
  if (quality < 0 || quality > 4) {
    fprintf(stderr, "SAVE_POSTSCRIPT - quality out of range.\n");
  } else {
    int32_t x, width, y, height;
    get_graphics_viewport(&x, &width, &y, &height);
    // The area starts at the origin and spans only the viewport's width and height; its x and y
    // are not used.
    const float area[4] = {0, 0, float(width), float(height)};
    result = save_postscript(area, paint_all_views, graphics_display(), get_graphics_window(),
                             highlight_colour_count(), name != nullptr ? name : "", v[1].b != 0, v[6].b != 0,
                             v[5].b != 0, v[2].i, v[3].i, quality);
    set_repaint(false);
  }
  if (name != nullptr) CheckedFree(name);
  sp = sb;
  set_int(sp, result);
  return pc;
}

// ---- PICTURE ----

bool load_picture(const char* name, uint32_t width, uint32_t height, uint8_t** out) {
  ImageIO image(GL_RGBA, name);
  bool failed = !image.ok;
  uint64_t iw = image.width, ih = image.height;
  uint64_t w = width, h = height;
  // A zero side follows the image's aspect: a 200 by 100 image asked for width 50 and height 0
  // gets h = 50 * 100 / 200 = 25. Both zero keep the image's own size.
  if (w == 0 && h == 0) {
    w = iw, h = ih;
  } else if (w == 0) {
    w = ih != 0 ? h * iw / ih : 0;
  } else if (h == 0) {
    h = iw != 0 ? w * ih / iw : 0;
  }
  const ImageIO* source = &image;
  ImageIO failure(GL_RGBA);
  // An unreadable image or a derived side of 0 or above LARGEST_SIDE falls back to the failure
  // image, so a picture is always produced.
  if (w < 1 || w > LARGEST_SIDE || h < 1 || h > LARGEST_SIDE || iw == 0 || ih == 0) {
    // A size the picture cannot hold: the failure image at its own size.
    failed = true;
    source = &failure;
    iw = w = failure.width, ih = h = failure.height;
  }
  // Width goes in the high 16 bits and height in the low, and each name byte is added times its
  // 1-based position.
  uint32_t header = uint32_t(w << 16 | h);
  for (uint32_t i = 0; name[i] != '\0'; ++i) header += uint32_t(uint8_t(name[i])) * (i + 1);
  neutral_picture* p = new_neutral_picture(header, uint16_t(w), uint16_t(h));
  uint8_t* pixels = p->pixels();
  const uint8_t* from = source->pixels.data();
  for (uint64_t r = 0; r < h; ++r) {
    // Nearest sample, rounded half up and held inside the image.
    uint64_t row = (2 * r * ih + h) / (2 * h);
    if (row >= ih) row = ih - 1;
    for (uint64_t c = 0; c < w; ++c) {
      uint64_t column = (2 * c * iw + w) / (2 * w);
      if (column >= iw) column = iw - 1;
      memcpy(pixels + 4 * (r * w + c), from + 4 * (row * iw + column), 4);
    }
  }
  *out = reinterpret_cast<uint8_t*>(p);
  // True means failure, yet *out still holds a complete picture.
  return failed;
}

const uint8_t* picture_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(3, "PICTURE", context)) return nullptr;
  // The stack holds name, width and height, with height on top; both sides are cut to 16 bits
  // before load_picture sees them.
  uint32_t height = uint16_t(sp[0].i), width = uint16_t(sp[-1].i);
  sp -= 2;
  char* name = sp->s;
  set_windows_busy(true);
  uint8_t* picture;
  if (load_picture(name != nullptr ? name : "", width, height, &picture))
    fprintf(stderr, "Warning - could not load picture '%s'.\n", name != nullptr ? name : "");
  if (name != nullptr) CheckedFree(name);
  (void)context;
  // The name's slot becomes the picture: the whole slot is zeroed before the pointer is stored,
  // and the net effect is three values popped and one pushed.
  sp->raw = 0;
  sp->p = picture;
  return pc;
}

// ---- IMAGE_INFO ----

// The name is off the stack before the assignments: a when-changed list of
// width or height runs on the stack as every run starts.
const uint8_t* image_info_op(ident_info* context, const uint8_t* pc) {
  // Both variable references are read from the inline code, moving pc past them, before the stack
  // is checked.
  ident_info* width = decode_ref(context, pc, 5672);
  ident_info* height = decode_ref(context, pc, 5673);
  if (values_missing(1, "IMAGE_INFO", context)) return nullptr;
  char* name = (sp--)->s;
  set_windows_busy(true);
  ImageIO image(name != nullptr ? name : "");
  if (name != nullptr) CheckedFree(name);
  if (image.ok) {
    change_variable(context, width, integer_value(int32_t(image.width)), false);
    change_variable(context, height, integer_value(int32_t(image.height)), false);
  }
  // It pushes 1 when the file was read; otherwise it pushes 0 and leaves both variables unchanged.
  push_int(image.ok ? 1 : 0);
  return pc;
}

// ---- FONT_PICTURES ----

const uint8_t* font_pictures_op(ident_info* context, const uint8_t* pc) {
  // Font and character are two inline bytes after the opcode.
  uint8_t font = pc[0], character = pc[1];
  pc += 2;
  if (values_missing(1, "FONT_PICTURES", context)) return nullptr;
  uint8_t* picture = (sp--)->p;
  // The font range is checked first, so font_pictures is indexed only with a font below 18. A
  // rejected picture is freed and the op returns pc, so the run continues.
  const char* fault = font >= 18 ? "FONT_PICTURES - font index out of range"
                      : ImageText::font_pictures[font][character] != nullptr
                          ? "FONT_PICTURES - character already has a picture"
                          : picture == nullptr ? "FONT_PICTURES - no picture" : nullptr;
  if (fault != nullptr) {
    if (picture != nullptr) CheckedFree(picture);
    error(fault, 0, context);
    return pc;
  }
  // Each colour component from 0 to 1 becomes a rounded byte: red 1.0, green 0.5 and blue 0 pack
  // to 0xFF8000.
  auto byte = [](float c) { return static_cast<unsigned long>(std::lround(double(c) * 255)) & 0xFF; };
  unsigned long background = 0;
  if (AppContext != nullptr)
    background = byte(AppContext->background_red) << 16 | byte(AppContext->background_green) << 8 |
                 byte(AppContext->background_blue);
  ImageText::set_font_picture(font, character,
                              new ImagePicture(reinterpret_cast<neutral_picture*>(picture), background, background));
  return pc;
}

// ---- Colours ----


// The run-time error of a colour component out of range: 1 to 3 as the
// checked conversion reports it.
static void colour_error(const char* operation, ColourSpace from, int bad, ident_info* context) {
  // The table is indexed by colour space and then by bad - 1, so bad must lie between 1 and 3.
  static const char* const names[2][3] = {{"red", "green", "blue"}, {"hue", "lightness", "saturation"}};
  char message[120];
  snprintf(message, sizeof message, "%s - %s out of range [0.0, 1.0]", operation,
           names[from == ColourSpace::HLS][bad - 1]);
  error(message, 0, context);
}

static void store_real(ident_info* context, ident_info* variable, float r) {
  // The value is zeroed first so the bytes beyond the real are defined.
  value v{};
  v.r = r;
  change_variable(context, variable, v, false);
}

const uint8_t* modify_color_op(ident_info* context, const uint8_t* pc) {
  if (values_missing(2, "MODIFY_COLOR", context)) return nullptr;
  int32_t count = sp->i;
  // The index lies below the elements.
  if (count_outside_stack(int64_t(count) + 1, sp, "MODIFY_COLOR", context)) return nullptr;
  value* elements = sp - count;
  value* index_slot = elements - 1;
  // A short array is reported without popping anything; elements beyond the third are ignored.
  if (count < 3) {
    error("MODIFY_COLOR - array needs hue, lightness and saturation", 0, context);
    return pc;
  }
  float hls[3] = {elements[0].r, elements[1].r, elements[2].r}, rgb[3];
  if (int bad = convert_checked_colour(ColourSpace::HLS, hls, rgb)) {
    colour_error("MODIFY_COLOR", ColourSpace::HLS, bad, context);
    return pc;
  }
  // The hue wrapped as the checked conversion took it: modify_color takes 0 to 360.
  hls[0] = std::fmod(hls[0], 360.0f);
  // -30 becomes 330 and 720 becomes 0; the second test catches a tiny negative hue that rounds up
  // to exactly 360 after the addition.
  if (hls[0] < 0) hls[0] += 360.0f;
  if (hls[0] >= 360.0f) hls[0] = 0;
  if (modify_color(index_slot->i, hls)) set_repaint(false);
  // The frame from the index up is replaced by the three adjusted values: hue, lightness,
  // saturation.
  sp = index_slot;
  set_real(sp, hls[0]);
  push_real(hls[1]);
  push_real(hls[2]);
  return pc;
}

const uint8_t* convert_hls_to_rgb_op(ident_info* context, const uint8_t* pc) {
  ident_info* targets[3];
  for (ident_info*& t : targets) t = decode_ref(context, pc, 5678);
  if (values_missing(3, "CONVERT_HLS_TO_RGB", context)) return nullptr;
  // The hue arrives as an integer angle and goes through degrees_of; lightness and saturation are
  // reals.
  float hls[3] = {float(degrees_of(sp[-2].i)), sp[-1].r, sp[0].r}, rgb[3];
  sp -= 3;
  // The operands are already popped, so on a range error the targets keep their old values.
  if (int bad = convert_checked_colour(ColourSpace::HLS, hls, rgb)) {
    colour_error("CONVERT_HLS_TO_RGB", ColourSpace::HLS, bad, context);
    return pc;
  }
  for (int k = 0; k < 3; ++k) store_real(context, targets[k], rgb[k]);
  return pc;
}

const uint8_t* convert_rgb_to_hls_op(ident_info* context, const uint8_t* pc) {
  ident_info* targets[3];
  for (ident_info*& t : targets) t = decode_ref(context, pc, 5680);
  if (values_missing(3, "CONVERT_RGB_TO_HLS", context)) return nullptr;
  float rgb[3] = {sp[-2].r, sp[-1].r, sp[0].r}, hls[3];
  sp -= 3;
  if (int bad = convert_checked_colour(ColourSpace::RGB, rgb, hls)) {
    colour_error("CONVERT_RGB_TO_HLS", ColourSpace::RGB, bad, context);
    return pc;
  }
  // The hue goes back as an integer angle through angle_of, the same form CONVERT_HLS_TO_RGB takes
  // it in.
  change_variable(context, targets[0], integer_value(angle_of(hls[0])), false);
  store_real(context, targets[1], hls[1]);
  store_real(context, targets[2], hls[2]);
  return pc;
}
