// Cursors made by the core requests alone. Xlib's XCreateGlyphCursor and
// XCreatePixmapCursor first offer each cursor to a cursor-theme search, which
// loads libXcursor, reads the X resources and the theme's files, and can
// replace the core picture with the theme's.
#include "toolkit/ui_app_context.h"

#ifdef _WIN32

Cursor core_font_cursor(Display* display, unsigned shape) {
  return XCreateFontCursor(display, shape);  // the layer's font cursors are its glyphs already
}

Cursor plain_pixmap_cursor(Display* display, Pixmap source, Pixmap mask, const XColor& fg, const XColor& bg,
                           unsigned x_hot, unsigned y_hot) {
  XColor f = fg, b = bg;
  return XCreatePixmapCursor(display, source, mask, &f, &b, x_hot, y_hot);
}

#else

#include <X11/Xlibint.h>

// Xlib's request macros name the connection `dpy`.

Cursor core_font_cursor(Display* dpy, unsigned shape) {
  Font font = XLoadFont(dpy, "cursor");
  if (font == None) return None;
  LockDisplay(dpy);
  xCreateGlyphCursorReq* request;
  GetReq(CreateGlyphCursor, request);
  const Cursor cursor = XAllocID(dpy);
  request->cid = CARD32(cursor);
  request->source = request->mask = CARD32(font);
  request->sourceChar = CARD16(shape);
  request->maskChar = CARD16(shape + 1);
  request->foreRed = request->foreGreen = request->foreBlue = 0;
  request->backRed = request->backGreen = request->backBlue = 65535;
  UnlockDisplay(dpy);
  SyncHandle();
  XUnloadFont(dpy, font);  // the cursor keeps its glyphs
  return cursor;
}

Cursor plain_pixmap_cursor(Display* dpy, Pixmap source, Pixmap mask, const XColor& fg, const XColor& bg,
                           unsigned x_hot, unsigned y_hot) {
  LockDisplay(dpy);
  xCreateCursorReq* request;
  GetReq(CreateCursor, request);
  const Cursor cursor = XAllocID(dpy);
  request->cid = CARD32(cursor);
  request->source = CARD32(source);
  request->mask = CARD32(mask);
  request->foreRed = fg.red, request->foreGreen = fg.green, request->foreBlue = fg.blue;
  request->backRed = bg.red, request->backGreen = bg.green, request->backBlue = bg.blue;
  request->x = CARD16(x_hot);
  request->y = CARD16(y_hot);
  UnlockDisplay(dpy);
  SyncHandle();
  return cursor;
}

#endif
