// The icon pixmap shared by all top-level windows.
#pragma once

#include <X11/Xlib.h>

// Built once, in the size the window manager asks for (32x32 by default).
Pixmap make_window_icon(Display* display);

// The pixel of colour rgb in a TrueColor visual of 8 bits a channel, which an
// X server gives any client without keeping a cell: set without a request,
// true. False for other visuals, whose colours XAllocColor must allocate.
bool true_colour_pixel(const Visual* visual, const unsigned char rgb[3], unsigned long* pixel);
