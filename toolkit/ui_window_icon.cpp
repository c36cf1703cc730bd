/*
 * Builds the icon pixmap for the toolkit's windows. It reads the window manager's preferred icon
 * size, picks the largest of three logo sizes that fits, and resolves the 27 logo colours. Each
 * colour is computed directly for an 8-bit TrueColor visual; otherwise XAllocColor allocates it,
 * falling back to black. It then fills the pixmap white and draws the shaded ring one point at a
 * time.
 */
#include "toolkit/ui_window_icon.h"

#include <X11/Xutil.h>

#include <bit>
#include <cmath>

namespace {

// A logo is a grid of characters: a blank leaves the pixel white, any other
// character c selects colour c - 96 of the logo's 27 colours.
struct Logo {
  int width;
  int height;
};
const Logo logos[3] = {{85, 41}, {48, 24}, {32, 30}};

// 27 shades from deep blue to light cyan.
void logo_colour(int entry, unsigned char rgb[3]) {
  // Entry 0 gives (0, 40, 120) and entry 26 gives (156, 248, 250).
  rgb[0] = static_cast<unsigned char>(entry * 6);
  rgb[1] = static_cast<unsigned char>(40 + entry * 8);
  rgb[2] = static_cast<unsigned char>(120 + entry * 5);
}

// An elliptic ring shaded from left to right.
char logo_pixel(const Logo& logo, int col, int row) {
  // dx and dy are scaled so that the logo's edge lies at 1. The ring keeps the pixels whose scaled
  // distance lies between 0.55 and 0.95.
  double dx = (col + 0.5 - logo.width / 2.0) / (logo.width / 2.0);
  double dy = (row + 0.5 - logo.height / 2.0) / (logo.height / 2.0);
  double r = std::sqrt(dx * dx + dy * dy);
  if (r > 0.95 || r < 0.55) return ' ';
  // Column 0 yields 96, which is colour 0, and the last column yields 122, which is colour 26, so
  // every ring pixel selects one of the 27 colours.
  return static_cast<char>(96 + (col * 26) / (logo.width - 1));
}

}  // namespace

bool true_colour_pixel(const Visual* visual, const unsigned char rgb[3], unsigned long* pixel) {
#ifdef _WIN32
  // The layer's colormaps answer the screen's nearest colour, without a request.
  (void)visual, (void)rgb, (void)pixel;
  return false;
#else
  if (visual == nullptr || visual->c_class != TrueColor) return false;
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  unsigned long value = 0;
  for (int i = 0; i < 3; ++i) {
    if (masks[i] == 0) return false;
    int shift = std::countr_zero(masks[i]);
    // A mask must be exactly eight contiguous bits. For 0xFF0000 the shift is 16, but a 5-bit mask
    // such as 0xF800 shifts down to 0x1F and is refused.
    if (masks[i] >> shift != 0xFF) return false;
    value |= static_cast<unsigned long>(rgb[i]) << shift;
  }
  *pixel = value;
  return true;
#endif
}

Pixmap make_window_icon(Display* display) {
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  int icon_width = 32;
  int icon_height = 32;
  XIconSize* sizes = nullptr;
  int count = 0;
  // Only the first size the window manager lists counts. Without that property the icon stays 32 x
  // 32.
  if (XGetIconSizes(display, root, &sizes, &count) && count > 0) {
    icon_width = sizes[0].max_width;
    icon_height = sizes[0].max_height;
  }
  if (sizes != nullptr) XFree(sizes);
  // A 96 x 48 icon takes the 85 x 41 logo, 64 x 64 takes the 48 x 24 one, and 32 x 32 takes the 32
  // x 30 one.
  const Logo& logo = icon_width > 84 && icon_height > 40   ? logos[0]
                     : icon_width > 47 && icon_height > 23 ? logos[1]
                                                           : logos[2];
  Colormap colormap = DefaultColormap(display, screen);
  unsigned long pixels[27];
  for (int i = 0; i < 27; ++i) {
    unsigned char rgb[3];
    logo_colour(i, rgb);
    if (true_colour_pixel(DefaultVisual(display, screen), rgb, &pixels[i])) continue;
    XColor colour = {};
    // Multiplying by 257 maps 0..255 onto X's 0..65535 (255 * 257 = 65535).
    colour.red = static_cast<unsigned short>(rgb[0] * 257);
    colour.green = static_cast<unsigned short>(rgb[1] * 257);
    colour.blue = static_cast<unsigned short>(rgb[2] * 257);
    pixels[i] = XAllocColor(display, colormap, &colour) ? colour.pixel : BlackPixel(display, screen);
  }
  Pixmap pixmap = XCreatePixmap(display, root, unsigned(icon_width), unsigned(icon_height),
                                unsigned(DefaultDepth(display, screen)));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XGCValues values;
  values.foreground = WhitePixel(display, screen);
  XChangeGC(display, gc, GCForeground, &values);
  XFillRectangle(display, pixmap, gc, 0, 0, unsigned(icon_width), unsigned(icon_height));
  // The logo is centred. For a 32 x 32 icon and the 32 x 30 logo, left is 0 and top is 1.
  int left = (icon_width - logo.width) / 2;
  int top = (icon_height - logo.height) / 2;
  for (int row = 0; row < logo.height; ++row) {
    for (int col = 0; col < logo.width; ++col) {
      char c = logo_pixel(logo, col, row);
      if (c == ' ') continue;
      values.foreground = pixels[c - 96];
      XChangeGC(display, gc, GCForeground, &values);
      XDrawPoint(display, pixmap, gc, left + col, top + row);
    }
  }
  XFreeGC(display, gc);
  return pixmap;
}
