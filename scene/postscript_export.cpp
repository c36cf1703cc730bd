/*
 * Turns a GL feedback buffer into a PostScript or EPS page. save_postscript draws the scene again
 * in feedback mode, growing the buffer until it fits. write_header then emits the comments, a
 * prolog of drawing procedures chosen by colour mode and quality, and the page transform.
 * write_sorted_feedback sorts the points, lines and polygons back to front and writes each as a
 * call of those procedures. Both writers go through ps_text, which buffers text and flushes it on
 * destruction, so each writer's text reaches the stream before the next writer or the closing
 * fputs adds to it.
 */
#include "scene/postscript_export.h"

#include <GL/gl.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/checked_mm.h"
#include "base/internal_error.h"
#include "platform/files.h"
#include "view/graphics_window.h"

constexpr const char* MODULE = "save_postscript";
// Floats tried first for the feedback buffer; save_postscript later starts from the last size that
// held a scene.
constexpr int FIRST_FEEDBACK_SIZE = 1000000;            // floats
// Doubling from 1000000 floats, the largest size tried is 32M floats, exactly 128 MiB; 64M floats
// would exceed this and ends the search.
constexpr size_t FEEDBACK_LIMIT = 134217728;             // bytes
// Quality levels 0 to 4, the rows of RGB_DELTAS and the cases of index_delta.
constexpr int QUALITIES = 5;

namespace {

// ---- prolog

const char RGB_PROCEDURES[] = R"(% x y r g b P
/P { C newpath point_radius 0 360 arc fill } bind def
% x2 y2 x1 y1 r g b L
/L { C newpath moveto lineto stroke } bind def
% x2 y2 r2 g2 b2 x1 y1 r1 g1 b1 SL
/SL { 16 dict begin
  /b1 exch def /g1 exch def /r1 exch def /y1 exch def /x1 exch def
  /b2 exch def /g2 exch def /r2 exch def /y2 exch def /x2 exch def
  r1 r2 sub abs line_delta_r gt g1 g2 sub abs line_delta_g gt or b1 b2 sub abs line_delta_b gt or
  x1 x2 sub abs y1 y2 sub abs add min_split gt and {
    /xm x1 x2 add 2 div def /ym y1 y2 add 2 div def
    /rm r1 r2 add 2 div def /gm g1 g2 add 2 div def /bm b1 b2 add 2 div def
    xm ym rm gm bm x1 y1 r1 g1 b1 SL
    x2 y2 r2 g2 b2 xm ym rm gm bm SL
  } { x2 y2 x1 y1 r1 g1 b1 L } ifelse
end } def
% x3 y3 x2 y2 x1 y1 r g b T
/T { C newpath moveto lineto lineto closepath fill } bind def
% x3 y3 r3 g3 b3 x2 y2 r2 g2 b2 x1 y1 r1 g1 b1 ST
/ST { 40 dict begin
  /b1 exch def /g1 exch def /r1 exch def /y1 exch def /x1 exch def
  /b2 exch def /g2 exch def /r2 exch def /y2 exch def /x2 exch def
  /b3 exch def /g3 exch def /r3 exch def /y3 exch def /x3 exch def
  r1 r2 sub abs triangle_delta_r gt r1 r3 sub abs triangle_delta_r gt or r2 r3 sub abs triangle_delta_r gt or
  g1 g2 sub abs triangle_delta_g gt or g1 g3 sub abs triangle_delta_g gt or g2 g3 sub abs triangle_delta_g gt or
  b1 b2 sub abs triangle_delta_b gt or b1 b3 sub abs triangle_delta_b gt or b2 b3 sub abs triangle_delta_b gt or
  x1 x2 sub abs y1 y2 sub abs add x1 x3 sub abs y1 y3 sub abs add max x2 x3 sub abs y2 y3 sub abs add max
  min_split gt and {
    /x12 x1 x2 add 2 div def /y12 y1 y2 add 2 div def
    /r12 r1 r2 add 2 div def /g12 g1 g2 add 2 div def /b12 b1 b2 add 2 div def
    /x13 x1 x3 add 2 div def /y13 y1 y3 add 2 div def
    /r13 r1 r3 add 2 div def /g13 g1 g3 add 2 div def /b13 b1 b3 add 2 div def
    /x23 x2 x3 add 2 div def /y23 y2 y3 add 2 div def
    /r23 r2 r3 add 2 div def /g23 g2 g3 add 2 div def /b23 b2 b3 add 2 div def
    x13 y13 r13 g13 b13 x12 y12 r12 g12 b12 x1 y1 r1 g1 b1 ST
    x23 y23 r23 g23 b23 x2 y2 r2 g2 b2 x12 y12 r12 g12 b12 ST
    x3 y3 r3 g3 b3 x23 y23 r23 g23 b23 x13 y13 r13 g13 b13 ST
    x13 y13 r13 g13 b13 x23 y23 r23 g23 b23 x12 y12 r12 g12 b12 ST
  } { x3 y3 x2 y2 x1 y1 r1 g1 b1 T } ifelse
end } def
)";

// Index-mode prolog. It must follow the color_map definition and its colour arrays, because astore
// pops those arrays from the operand stack into color_map. SL splits a line at its midpoint, and
// ST splits a triangle into four at its edge midpoints, while two vertex indices differ by more
// than the delta and the longest edge's x plus y extent exceeds min_split. Midpoint indices are
// halved with idiv, and a piece too small or too even is drawn flat in vertex 1's colour.
const char INDEX_PROCEDURES[] = R"(color_map astore pop
% x y i P
/P { C newpath point_radius 0 360 arc fill } bind def
% x2 y2 x1 y1 i L
/L { C newpath moveto lineto stroke } bind def
% x2 y2 i2 x1 y1 i1 SL
/SL { 8 dict begin
  /i1 exch def /y1 exch def /x1 exch def /i2 exch def /y2 exch def /x2 exch def
  i1 i2 sub abs line_delta gt x1 x2 sub abs y1 y2 sub abs add min_split gt and {
    /xm x1 x2 add 2 div def /ym y1 y2 add 2 div def /im i1 i2 add 2 idiv def
    xm ym im x1 y1 i1 SL
    x2 y2 i2 xm ym im SL
  } { x2 y2 x1 y1 i1 L } ifelse
end } def
% x3 y3 x2 y2 x1 y1 i T
/T { C newpath moveto lineto lineto closepath fill } bind def
% x3 y3 i3 x2 y2 i2 x1 y1 i1 ST
/ST { 24 dict begin
  /i1 exch def /y1 exch def /x1 exch def /i2 exch def /y2 exch def /x2 exch def
  /i3 exch def /y3 exch def /x3 exch def
  i1 i2 sub abs triangle_delta gt i1 i3 sub abs triangle_delta gt or i2 i3 sub abs triangle_delta gt or
  x1 x2 sub abs y1 y2 sub abs add x1 x3 sub abs y1 y3 sub abs add max x2 x3 sub abs y2 y3 sub abs add max
  min_split gt and {
    /x12 x1 x2 add 2 div def /y12 y1 y2 add 2 div def /i12 i1 i2 add 2 idiv def
    /x13 x1 x3 add 2 div def /y13 y1 y3 add 2 div def /i13 i1 i3 add 2 idiv def
    /x23 x2 x3 add 2 div def /y23 y2 y3 add 2 div def /i23 i2 i3 add 2 idiv def
    x13 y13 i13 x12 y12 i12 x1 y1 i1 ST
    x23 y23 i23 x2 y2 i2 x12 y12 i12 ST
    x3 y3 i3 x23 y23 i23 x13 y13 i13 ST
    x13 y13 i13 x23 y23 i23 x12 y12 i12 ST
  } { x3 y3 x2 y2 x1 y1 i1 T } ifelse
end } def
)";

// C consumes the colour operands of P, L and T: r g b for the RGB and grey versions, one index
// into color_map for the index versions.
const char RGB_COLOUR[] = "% r g b C\n/C { setrgbcolor } bind def\n";
// Grey output: the channels weighted 0.114, 0.587 and 0.299 and summed; each 3 1 roll brings the
// next channel to the top of the stack, so b, then g, then r is scaled.
const char GREY_COLOUR[] = "% r g b C\n/C { 0.114 mul 3 1 roll 0.587 mul 3 1 roll 0.299 mul add add setgray } bind def\n";
const char INDEX_RGB_COLOUR[] = "% i C\n/C { color_map exch get aload pop setrgbcolor } bind def\n";
const char INDEX_GREY_COLOUR[] =
    "% i C\n/C { color_map exch get aload pop 0.114 mul 3 1 roll 0.587 mul 3 1 roll 0.299 mul add add setgray } "
    "bind def\n";

// Per quality, the largest red, green and blue differences that the RGB prolog's SL and ST still
// draw flat. A larger difference between any two vertices splits the line into halves or the
// triangle into quarters, recursively, until pieces fall below min_split. Since channels are
// clamped to 0..1, quality 0 never splits on blue.
const float RGB_DELTAS[QUALITIES][3] = {
    {0.8f, 0.5f, 1.0f}, {0.4f, 0.25f, 0.5f}, {0.08f, 0.05f, 0.1f}, {0.008f, 0.005f, 0.01f}, {0.0008f, 0.0005f, 0.001f}};

// Largest index difference drawn flat. Quality 0 returns the count, which no difference between
// indices below the count exceeds, so nothing splits. With 256 colours, quality 2 gives 256/10+1 =
// 26 and quality 4 gives 1.
unsigned index_delta(int quality, unsigned count) {
  switch (quality) {
    case 0: return count;
    case 1: return count / 2;
    case 2: return count / 10 + 1;
    case 3: return count / 100 + 1;
    default: return 1;
  }
}

// ---- output

// The file's text gathered in one large block, written when it is full and
// at the end; numbers in printf's "%g" form.
class ps_text {
 public:
  // Owns a 1 MiB block; the FILE is never closed here.
  explicit ps_text(FILE* file) : file(file), block(static_cast<char*>(CheckedMalloc(BLOCK))) {}
  ps_text(const ps_text&) = delete;
  ps_text& operator=(const ps_text&) = delete;
  // Writing the rest here is what puts the text in the file, so a ps_text must go out of scope
  // before anything else writes to the same stream.
  ~ps_text() {
    flush();
    CheckedFree(block);
  }

  ps_text& put(char c) {
    room(1);
    block[used++] = c;
    return *this;
  }
  // A string that does not fit in the free room flushes the block first. One longer than a whole
  // block is then written straight through, which keeps the order of the text.
  ps_text& put(std::string_view s) {
    if (s.size() > BLOCK - used) {
      flush();
      if (s.size() > BLOCK) {
        fwrite(s.data(), 1, s.size(), file);
        return *this;
      }
    }
    memcpy(block + used, s.data(), s.size());
    used += s.size();
    return *this;
  }
  // Formats in place after making sure NUMBER_ROOM bytes are free, the most format_ps_number
  // writes; used becomes the end it returns.
  ps_text& number(double v) {
    room(NUMBER_ROOM);
    used = size_t(format_ps_number(v, block + used) - block);
    return *this;
  }
  // Same room rule as number; std::to_chars writes the integer's decimal form.
  ps_text& integer(int64_t v) {
    room(NUMBER_ROOM);
    used = size_t(std::to_chars(block + used, block + BLOCK, v).ptr - block);
    return *this;
  }

 private:
  static constexpr size_t BLOCK = size_t(1) << 20;

  void room(size_t n) {
    if (BLOCK - used < n) flush();
  }
  void flush() {
    if (used != 0) fwrite(block, 1, used, file);
    used = 0;
  }

  FILE* file;
  char* block;
  size_t used = 0;
};

// ---- primitives

struct primitive {
  const float* start;  // the token
  // Sort key: the window z of a point, or the mean z of a line's two ends or of a polygon's
  // vertices.
  float depth;
  // The value of the last pass-through token before the primitive, or the caller's width when
  // there was none.
  float line_width;
};

// Floats per feedback vertex with GL_3D_COLOR: x, y, z, then r, g, b, a, or a single colour index.
int vertex_size(bool index_mode) { return index_mode ? 4 : 7; }

// Alpha is not compared; colours are equal when r, g and b (or the index) are.
bool same_colour(const float* a, const float* b, bool index_mode) {
  if (index_mode) return a[3] == b[3];
  return a[3] == b[3] && a[4] == b[4] && a[5] == b[5];
}

// An index is written as an integer, truncated from its float feedback value.
void put_vertex_colour(ps_text& out, const float* v, bool index_mode) {
  if (index_mode) {
    out.put(' ').integer(int(v[3]));
  } else {
    out.put(' ').number(v[3]).put(' ').number(v[4]).put(' ').number(v[5]);
  }
}

void put_xy(ps_text& out, const float* v) { out.number(v[0]).put(' ').number(v[1]); }

// Arguments come in PostScript operand order, vertex 3 first. A flat triangle pushes one colour,
// p1's, for T; a shaded one pushes a colour per vertex for ST.
void write_triangle(ps_text& out, const float* p3, const float* p2, const float* p1, bool index_mode) {
  bool flat = same_colour(p1, p2, index_mode) && same_colour(p1, p3, index_mode);
  if (flat) {
    put_xy(out, p3), out.put(' '), put_xy(out, p2), out.put(' '), put_xy(out, p1);
    put_vertex_colour(out, p1, index_mode);
    out.put(" T\n");
  } else {
    for (const float* p : {p3, p2, p1}) {
      put_xy(out, p);
      put_vertex_colour(out, p, index_mode);
      out.put(' ');
    }
    out.put("ST\n");
  }
}

// Dispatches on token[0]. Vertex data starts at token + 1, except that a polygon's vertex count
// comes first.
void write_primitive(ps_text& out, const float* token, bool index_mode) {
  int size = vertex_size(index_mode);
  const float* v = token + 1;
  switch (int(token[0])) {
    case GL_POINT_TOKEN:
      put_xy(out, v);
      put_vertex_colour(out, v, index_mode);
      out.put(" P\n");
      break;
    case GL_LINE_TOKEN:
    case GL_LINE_RESET_TOKEN: {
      const float* a = v;
      const float* b = v + size;
      // Feedback lists the first end first, but L and SL take the second end first, and L draws in
      // the first end's colour.
      if (same_colour(a, b, index_mode)) {
        put_xy(out, b), out.put(' '), put_xy(out, a);
        put_vertex_colour(out, a, index_mode);
        out.put(" L\n");
      } else {
        put_xy(out, b), put_vertex_colour(out, b, index_mode), out.put(' ');
        put_xy(out, a), put_vertex_colour(out, a, index_mode);
        out.put(" SL\n");
      }
      break;
    }
    case GL_POLYGON_TOKEN: {
      // For a polygon, v[0] is the vertex count and the vertices follow.
      int n = int(v[0]);
      const float* p = v + 1;
      bool flat = true;
      for (int j = 1; j < n; ++j) flat &= same_colour(p, p + j * size, index_mode);
      // A shaded polygon, or any triangle, becomes a fan around its first vertex, so n vertices
      // give n-2 calls. A shaded quad gives (v2, v1, v0) and then (v3, v2, v0).
      if (!flat || n == 3) {
        for (int j = 0; j + 2 < n; ++j) write_triangle(out, p + (j + 2) * size, p + (j + 1) * size, p, index_mode);
      } else {
        // A flat polygon with more than three vertices is one path filled in its first vertex's
        // colour, with no procedure call.
        out.put("newpath\n");
        if (index_mode)
          out.integer(int(p[3])).put(" C\n");
        else
          out.number(p[3]).put(' ').number(p[4]).put(' ').number(p[5]).put(" C\n");
        out.number(p[0]).put(' ').number(p[1]).put(" moveto\n");
        for (int j = 1; j < n; ++j) out.number(p[j * size]).put(' ').number(p[j * size + 1]).put(" lineto\n");
        out.put("closepath fill\n");
      }
      break;
    }
    default:
      // Any other token is an internal error; write_sorted_feedback stores only points, lines and
      // polygons.
      fprintf(stderr, "save_postscript/write_%s_primitive - Unexpected token (0x%x).\n", index_mode ? "index" : "rgb",
              unsigned(token[0]));
      internal_error(2, MODULE);
  }
}

}  // namespace

namespace {

// 10^0 to 10^9, enough for the scale factor 10^(5-d) with d from -4 to 5.
constexpr uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// A float's "%g" text by exact integer arithmetic when its six-digit
// rounding stays in fixed form (1e-4 to below 1e6); null otherwise. A float
// is m × 2^-s with m below 2^24, so v × 10^k for the k that leaves six
// whole digits is (m × 10^k) / 2^s, below 2^54, rounded half to even.
char* fixed_float_text(double v, char* out) {
  double a = std::fabs(v);
  // Values out of range, NaN, and doubles that are not exact floats go to the general formatter.
  if (!(a >= 1e-4 && a < 1e6) || double(float(v)) != v) return nullptr;
  uint32_t bits;
  float f = float(a);
  memcpy(&bits, &f, sizeof bits);
  int binary = int(bits >> 23) - 127;              // -14 to 19: a normal number
  uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  int s = 23 - binary;                             // 4 to 37
  int d = std::clamp((binary * 1233) >> 12, -4, 5);  // floor(log10(2^binary)), at most one below
  uint64_t whole;
  // Corrects the estimate until whole has exactly six digits. For 0.5, binary is -1, m is 2^23 and
  // s is 24. d starts at (-1233)>>12 = -1, and whole = 2^23 × 10^6 / 2^24 = 500000, so no step is
  // needed.
  for (;;) {
    whole = (m * POWERS_OF_TEN[5 - d]) >> s;
    if (whole < 100000 && d > -4) --d;
    else if (whole >= 1000000 && d < 5) ++d;
    else break;
  }
  // No d in range gave six digits.
  if (whole < 100000 || whole >= 1000000) return nullptr;
  // rest holds the bits shifted out of whole and half is one half in those bits, so the rounding
  // is done on the exact product.
  uint64_t scaled = m * POWERS_OF_TEN[5 - d], rest = scaled & ((uint64_t(1) << s) - 1), half = uint64_t(1) << (s - 1);
  if (rest > half || (rest == half && (whole & 1))) ++whole;
  // Rounding carried to seven digits. 999999.5 would need 1e+06, which %g writes in exponent form,
  // so the general formatter takes it; any other value becomes 100000 one decade higher.
  if (whole == 1000000) {
    if (d == 5) return nullptr;  // 1e+06
    whole = 100000, ++d;
  }
  char digits[6];
  for (int i = 5; i >= 0; --i) digits[i] = char('0' + whole % 10), whole /= 10;
  // Drops the fraction's trailing zeros as %g does; digits up to position d form the integer part
  // and stay.
  int last = 5;
  while (last > d && last > 0 && digits[last] == '0') --last;  // trailing zeros of the fraction
  if (v < 0) *out++ = '-';
  // For 1.5, d is 0, whole is 150000 and last trims to 1, giving "1.5". For 0.5, d is -1, so the
  // text is "0.", no further zeros, then "5".
  if (d >= 0) {
    for (int i = 0; i <= d; ++i) *out++ = digits[i];
    if (last > d) {
      *out++ = '.';
      for (int i = d + 1; i <= last; ++i) *out++ = digits[i];
    }
  } else {
    *out++ = '0', *out++ = '.';
    for (int i = 0; i < -d - 1; ++i) *out++ = '0';
    for (int i = 0; i <= last; ++i) *out++ = digits[i];
  }
  return out;
}

}  // namespace

// The exact fast path first; std::to_chars in general form with six digits covers the rest.
char* format_ps_number(double v, char* out) {
  if (char* end = fixed_float_text(v, out)) return end;
  return std::to_chars(out, out + NUMBER_ROOM, v, std::chars_format::general, 6).ptr;
}

void write_header(FILE* f, const float viewport[4], bool colour, bool eps, bool landscape, int page_width,
                  int page_height, const uint16_t* colours, int colour_count, int quality, float point_size,
                  float line_width, const float clear_rgb[3]) {
  // quality indexes RGB_DELTAS, so a value outside 0..QUALITIES-1 is an internal error.
  if (quality < 0 || quality >= QUALITIES) internal_error(1, MODULE);
  ps_text out(f);
  float w = viewport[2] - viewport[0], h = viewport[3] - viewport[1];
  // In landscape the picture is turned a quarter turn, so its height lies along the page width.
  float pw = landscape ? h : w, ph = landscape ? w : h;
  // One uniform scale fits the picture to the page. An 800 × 600 portrait viewport on a 595 × 842
  // page gives min(0.74375, 1.403) = 0.74375 and a bounding box of 595 by int(446.25 + 0.999) =
  // 447.
  float s = std::min(float(page_width) / pw, float(page_height) / ph);
  out.put(eps ? "%!PS-Adobe-2.0 EPSF-2.0\n" : "%!PS-Adobe-2.0\n");
  out.put("%%Creator: Vorq QOBS Version11.1596 2003/08/06.(using OpenGL feedback)\n");
  if (!eps) out.put("%%Pages: 1\n");
  out.put("%%BoundingBox: 0 0 ").integer(int(pw * s + 0.999f)).put(' ').integer(int(ph * s + 0.999f)).put('\n');
  out.put("%%EndComments\n\n");
  out.put("%%BeginProlog\n");
  out.put("/point_radius ").number(double(point_size / 2)).put(" def\n");
  // Smooth lines and triangles are not split below a unit (a pixel) along an edge.
  out.put("/min_split 1 def\n");
  // Index mode is chosen by whether a colour table is given; save_postscript passes one only in
  // index mode with a positive colour count.
  bool index_mode = colours != nullptr;
  if (!index_mode) {
    const float* d = RGB_DELTAS[quality];
    for (const char* kind : {"line", "triangle"}) {
      out.put('/').put(kind).put("_delta_r ").number(d[0]).put(" def\n");
      out.put('/').put(kind).put("_delta_g ").number(d[1]).put(" def\n");
      out.put('/').put(kind).put("_delta_b ").number(d[2]).put(" def\n");
    }
    out.put(colour ? RGB_COLOUR : GREY_COLOUR);
    out.put(RGB_PROCEDURES);
  } else {
    unsigned delta = index_delta(quality, unsigned(colour_count));
    out.put("/triangle_delta ").integer(delta).put(" def\n");
    out.put("/line_delta ").integer(delta).put(" def\n");
    out.put(colour ? INDEX_RGB_COLOUR : INDEX_GREY_COLOUR);
    // The array is created, then one [r g b] per colour is pushed, with channels scaled from 16
    // bits to 0..1. INDEX_PROCEDURES then stores them into the array with astore.
    out.put("/color_map ").integer(unsigned(colour_count)).put(" array def\n");
    for (int i = 0; i < colour_count; ++i)
      out.put('[').number(colours[3 * i] / 65535.0).put(' ').number(colours[3 * i + 1] / 65535.0).put(' ')
          .number(colours[3 * i + 2] / 65535.0).put("]\n");
    out.put(INDEX_PROCEDURES);
  }
  out.put("%%EndProlog\n");
  out.put(eps ? "gsave\n" : "%%Page: 1\n");
  // The page transform applies in this order: scale; for landscape a quarter turn, after a
  // translation by h so the turned picture lands at x ≥ 0; then the viewport origin moved to 0,0.
  if (s != 1) out.number(s).put(" dup scale\n");
  if (landscape) out.number(h).put(" 0 translate\n90 rotate\n");
  if (viewport[0] != 0 || viewport[1] != 0)
    out.number(-viewport[0]).put(' ').number(-viewport[1]).put(" translate\n");
  // Nothing is drawn outside the picture (and the bounding box).
  out.number(viewport[0]).put(' ').number(viewport[1]).put(' ').number(w).put(' ').number(h).put(" rectclip\n");
  // write_sorted_feedback starts from this same width and writes setlinewidth only when a line's
  // width differs.
  out.put('\n').number(line_width).put(" setlinewidth\n");
  // Colour pages are first filled with the clear colour; grey pages keep the paper's.
  if (colour) {
    out.number(clear_rgb[0]).put(' ').number(clear_rgb[1]).put(' ').number(clear_rgb[2]).put(" setrgbcolor\n");
    out.number(viewport[0]).put(' ').number(viewport[1]).put(' ').number(w).put(' ').number(h).put(" rectfill\n");
  }
}

namespace {

// Every colour channel of the primitive's vertices finite and within 0..1 (an
// index at least 0): GL's feedback may return garbage colours, and the
// prolog's splitting would recurse on them without end.
void sanitise_colours(float* v, int n, bool index_mode) {
  int size = vertex_size(index_mode), channels = index_mode ? 1 : 3;
  const float* sound = nullptr;
  // Finds the first vertex whose colour channels are all finite. Its values replace non-finite
  // ones in the other vertices, or 0 is used when no vertex qualifies.
  for (int j = 0; j < n && sound == nullptr; ++j) {
    bool finite = true;
    for (int c = 0; c < channels; ++c) finite &= std::isfinite(v[j * size + 3 + c]);
    if (finite) sound = v + j * size;
  }
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < channels; ++c) {
      float& x = v[j * size + 3 + c];
      if (!std::isfinite(x)) x = sound != nullptr ? sound[3 + c] : 0;
      float high = index_mode ? 2147483520.0f : 1.0f;
      // Values smaller in size than the smallest normal float become 0; the rest are clamped to
      // 0..1, or for an index to the range starting at 0.
      x = std::fabs(x) < FLT_MIN ? 0 : std::clamp(x, 0.0f, high);
    }
}

}  // namespace

// Walks the tokens into a table of primitives, sorts them farthest first and writes each one.
// Pass-through tokens set the width of the lines that follow them.
void write_sorted_feedback(FILE* f, int count, const float* feedback, bool index_mode, float line_width) {
  int size = vertex_size(index_mode);
  std::vector<float> copy(feedback, feedback + count);  // colours are made sound in place
  float* buffer = copy.data();
  table list;
  table_create(&list, sizeof(primitive), 1024);
  float width = line_width;
  for (int p = 0; p < count;) {
    const float* token = buffer + p;
    int kind = int(token[0]);
    float depth = 0;
    int used;
    switch (kind) {
      case GL_PASS_THROUGH_TOKEN:
        // A pass-through token is two floats, the token and its value, taken as a line width. When
        // it is cut short at the end, the skip only ends the walk.
        if (p + 1 < count) width = token[1];
        p += 2;
        continue;
      case GL_POINT_TOKEN:
        used = 1 + size;
        // A point or line whose data runs past the end keeps depth 0 and is not stored; p then
        // passes count and the walk ends.
        if (p + used <= count) depth = token[3];
        break;
      case GL_LINE_TOKEN:
      case GL_LINE_RESET_TOKEN:
        used = 1 + 2 * size;
        if (p + used <= count) depth = (token[3] + token[3 + size]) / 2;
        break;
      case GL_POLYGON_TOKEN: {
        // Polygon layout: the token, the vertex count, then n vertices, with z at offset 2 of
        // each, i.e. token[4 + j*size].
        int n = p + 1 < count ? int(token[1]) : 0;
        used = n >= 3 ? 2 + n * size : count - p;
        if (n >= 3 && p + used <= count) {
          for (int j = 0; j < n; ++j) depth += token[4 + j * size];
          depth /= float(n);
        } else {
          used = count - p;  // a cut or degenerate polygon ends the walk
          kind = -1;
        }
        break;
      }
      case GL_BITMAP_TOKEN:
      case GL_DRAW_PIXEL_TOKEN:
      case GL_COPY_PIXEL_TOKEN:
        // Bitmap and pixel tokens carry one vertex and are skipped.
        p += 1 + size;
        continue;
      default:
        fprintf(stderr, "save_postscript/write_sorted_feedback - Unexpected token (0x%x).\n", unsigned(kind));
        internal_error(3, MODULE);
    }
    // Colours are sanitised in the copy before the primitive is stored, so the prolog's splitting
    // always gets finite channels in range.
    if (kind != -1 && p + used <= count) {
      if (kind == GL_POLYGON_TOKEN)
        sanitise_colours(buffer + p + 2, int(token[1]), index_mode);
      else
        sanitise_colours(buffer + p + 1, kind == GL_POINT_TOKEN ? 1 : 2, index_mode);
      // The table is grown before it would fill.
      if (list.length + 1 >= list.capacity) table_expand(&list, 1);
      list.as<primitive>()[list.length++] = primitive{token, depth, width};
    }
    p += used;
  }
  primitive* items = list.as<primitive>();
  // Largest window depth first, so far things are painted before near ones. stable_sort keeps the
  // feedback order for equal depths, so later drawing stays on top.
  std::stable_sort(items, items + list.length, [](const primitive& a, const primitive& b) { return a.depth > b.depth; });
  // The width the header set. setlinewidth is written only before a line whose width differs;
  // points and polygons do not use it.
  float written = line_width;
  ps_text out(f);
  for (uint32_t i = 0; i < list.length; ++i) {
    int kind = int(items[i].start[0]);
    if ((kind == GL_LINE_TOKEN || kind == GL_LINE_RESET_TOKEN) && items[i].line_width != written) {
      written = items[i].line_width;
      out.number(written).put(" setlinewidth\n");
    }
    write_primitive(out, items[i].start, index_mode);
  }
  table_delete(&list);
}

// Returns 0 or a negative code. The atomic file is abandoned on -3 and -4 and committed only at
// the end.
int save_postscript(const float viewport[4], void (*draw)(), Display* display, Window window, int colour_count,
                    const char* path, bool colour, bool eps, bool landscape, int page_width, int page_height,
                    int quality) {
  atomic_file file;
  if (int e = atomic_file_open(&file, path)) {
    fprintf(stderr, "SAVE_POSTSCRIPT - error opening '%s' - %s.\n", path, strerror(e));
    return -2;
  }
  make_graphics_context_active();
  // The size that held the last export's feedback: a scene is seldom drawn
  // into a buffer too small for it more than once.
  static size_t fitting = FIRST_FEEDBACK_SIZE;
  size_t size = fitting;
  float* buffer = nullptr;
  int n;
  // Doubles the buffer until glRenderMode reports no overflow (a non-negative count) or the next
  // size would exceed FEEDBACK_LIMIT. Each try draws the whole scene again.
  for (;;) {
    buffer = static_cast<float*>(CheckedMalloc(size * sizeof(float)));
    glFeedbackBuffer(GLsizei(size), GL_3D_COLOR, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    n = glRenderMode(GL_RENDER);
    if (n >= 0) {
      fitting = size;
      break;
    }
    CheckedFree(buffer);
    buffer = nullptr;
    size *= 2;
    // Leaves n negative, which is returned as -3.
    if (size * sizeof(float) > FEEDBACK_LIMIT) break;
  }
  // n of 0 means the scene produced no feedback, returned as -4.
  if (n <= 0) {
    if (buffer != nullptr) CheckedFree(buffer);
    atomic_file_abandon(&file);
    return n == 0 ? -4 : -3;
  }
  bool index_mode = get_color_index_mode();
  uint16_t* colours = nullptr;
  float clear[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  // In index mode the window colormap's cells for pixels 0 to colour_count-1 become the RGB table.
  // The clear index, clamped into the table, gives the background colour.
  if (index_mode && colour_count > 0) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XColor* cells = static_cast<XColor*>(CheckedMalloc(sizeof(XColor) * size_t(colour_count)));
    for (int i = 0; i < colour_count; ++i) cells[i].pixel = static_cast<unsigned long>(i);
    XQueryColors(display, attributes.colormap, cells, colour_count);
    colours = static_cast<uint16_t*>(CheckedMalloc(sizeof(uint16_t) * 3 * size_t(colour_count)));
    for (int i = 0; i < colour_count; ++i)
      colours[3 * i] = cells[i].red, colours[3 * i + 1] = cells[i].green, colours[3 * i + 2] = cells[i].blue;
    GLfloat clear_index = 0;
    glGetFloatv(GL_INDEX_CLEAR_VALUE, &clear_index);
    int c = std::clamp(int(clear_index), 0, colour_count - 1);
    for (int k = 0; k < 3; ++k) clear[k] = colours[3 * c + k] / 65535.0f;
    CheckedFree(cells);
  }
  float point_size = 1, line_width = 1;
  glGetFloatv(GL_POINT_SIZE, &point_size);
  glGetFloatv(GL_LINE_WIDTH, &line_width);
  // Numbers with a decimal point whatever the server's locale.
  begin_c_numbers();
  write_header(file.stream, viewport, colour, eps, landscape, page_width, page_height, colours, colour_count, quality,
               point_size, line_width, clear);
  // Index mode without a colour table is written as RGB, matching the header, which received no
  // table either.
  write_sorted_feedback(file.stream, n, buffer, index_mode && colour_count > 0, line_width);
  // Both writers have flushed their text by now, so the trailer follows it in the stream.
  fputs(eps ? "grestore\n" : "showpage\n%%EndPage\n", file.stream);
  end_c_numbers();
  CheckedFree(buffer);
  if (colours != nullptr) CheckedFree(colours);
  if (int e = atomic_file_commit(&file)) {
    fprintf(stderr, "SAVE_POSTSCRIPT - I/O error saving '%s' - %s.\n", path, strerror(e));
    return -2;
  }
  return 0;
}
