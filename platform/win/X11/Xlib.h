// The X library interface as the Windows build's layer gives it: the records
// of the published Xlib layout (display and GC opaque), the event records and
// the calls the server makes. No system header: any folder may include it.
#pragma once

#include <X11/X.h>

#include <stddef.h>

// Code that tests this macro in #if sees release 6, so it takes the paths meant for that Xlib
// release and later.
#define XlibSpecificationRelease 6

// Bool and Status are plain int, so a test such as if (b) takes any nonzero value as true, while b
// == True matches 1 alone.
typedef int Bool;
typedef int Status;
// XPointer is a byte pointer. It carries any object pointer through a cast, as in private_data and
// the argument of XCheckIfEvent, and arithmetic on it counts bytes.
typedef char* XPointer;
#define True 1
#define False 0
// The mode values taken by XEventsQueued; the names give how much work the count may do first:
// none, reading, or flushing then reading.
#define QueuedAlready 0
#define QueuedAfterReading 1
#define QueuedAfterFlush 2
// All bits of an unsigned long are set. With the 32-bit unsigned long of Windows compilers this is
// 0xFFFFFFFF, which selects every plane in plane masks such as that of XGetImage.
#define AllPlanes (~0UL)

struct _XDisplay;  // the layer's display record
// Display is an incomplete type to code including this header, so callers hold only pointers and
// cannot read its fields; the display and screen queries below are functions for that reason.
typedef struct _XDisplay Display;
// GC points to an incomplete record, so code including this header reaches a context's state
// through the graphics-context calls, e.g. XGetGCValues to read it back.
typedef struct _XGC* GC;  // the layer's graphics context record
typedef struct _XRegion* Region;

// Extension data forms a singly linked chain through next, hung from the ext_data field of Visual,
// Screen and XFontStruct; free_private receives the node itself so it can release private_data.
typedef struct _XExtData {
  int number;
  struct _XExtData* next;
  int (*free_private)(struct _XExtData* extension);
  XPointer private_data;
} XExtData;

// The field is c_class rather than class because class is a C++ keyword; the same holds in
// XWindowAttributes. Each mask picks one colour channel's bits from a pixel: with red_mask
// 0xFF0000, pixel 0x123456 has red 0x12.
typedef struct {
  XExtData* ext_data;
  VisualID visualid;
  int c_class;
  unsigned long red_mask, green_mask, blue_mask;
  int bits_per_rgb;
  int map_entries;
} Visual;

// visuals points to an array of nvisuals entries that share this depth.
typedef struct {
  int depth;
  int nvisuals;
  Visual* visuals;
} Depth;

// depths points to ndepths entries, each listing the visuals for one depth. width and height are
// in pixels, mwidth and mheight in millimetres, and display points back at the owning display.
typedef struct {
  XExtData* ext_data;
  struct _XDisplay* display;
  Window root;
  int width, height;
  int mwidth, mheight;
  int ndepths;
  Depth* depths;
  int root_depth;
  Visual* root_visual;
  GC default_gc;
  Colormap cmap;
  unsigned long white_pixel;
  unsigned long black_pixel;
  int max_maps, min_maps;
  int backing_store;
  Bool save_unders;
  long root_input_mask;
} Screen;

// In the Xlib interface the valuemask passed with this record to XCreateGC, XChangeGC or
// XGetGCValues selects which fields are read or filled. dashes holds a single dash length;
// XSetDashes sets a full list.
typedef struct {
  int function;
  unsigned long plane_mask;
  unsigned long foreground;
  unsigned long background;
  int line_width;
  int line_style;
  int cap_style;
  int join_style;
  int fill_style;
  int fill_rule;
  int arc_mode;
  Pixmap tile;
  Pixmap stipple;
  int ts_x_origin;
  int ts_y_origin;
  Font font;
  int subwindow_mode;
  Bool graphics_exposures;
  int clip_x_origin;
  int clip_y_origin;
  Pixmap clip_mask;
  int dash_offset;
  char dashes;
} XGCValues;

// As with XGCValues, the valuemask passed to XCreateWindow or XChangeWindowAttributes chooses
// which of these fields apply.
typedef struct {
  Pixmap background_pixmap;
  unsigned long background_pixel;
  Pixmap border_pixmap;
  unsigned long border_pixel;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  Bool save_under;
  long event_mask;
  long do_not_propagate_mask;
  Bool override_redirect;
  Colormap colormap;
  Cursor cursor;
} XSetWindowAttributes;

// Filled by XGetWindowAttributes. Unlike XSetWindowAttributes it also carries geometry, depth, map
// state and the screen pointer; all_event_masks combines every client's selected events,
// your_event_mask this client's alone.
typedef struct {
  int x, y;
  int width, height;
  int border_width;
  int depth;
  Visual* visual;
  Window root;
  int c_class;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  Bool save_under;
  Colormap colormap;
  Bool map_installed;
  int map_state;
  long all_event_masks;
  long your_event_mask;
  long do_not_propagate_mask;
  Bool override_redirect;
  Screen* screen;
} XWindowAttributes;

// Paired with the value_mask of XConfigureWindow, which picks which of these seven fields are
// applied.
typedef struct {
  int x, y;
  int width, height;
  int border_width;
  Window sibling;
  int stack_mode;
} XWindowChanges;

// Channels are 16-bit, 0 to 65535, so full intensity is 65535, not 255; flags marks which channels
// a store call writes.
typedef struct {
  unsigned long pixel;
  unsigned short red, green, blue;
  char flags;
  char pad;
} XColor;

// Coordinates in these geometry records are short, ranging from -32768 to 32767, and widths and
// heights are unsigned short, at most 65535; int values outside those ranges do not fit.
typedef struct {
  short x1, y1, x2, y2;
} XSegment;

typedef struct {
  short x, y;
} XPoint;

typedef struct {
  short x, y;
  unsigned short width, height;
} XRectangle;

typedef struct {
  short x, y;
  unsigned short width, height;
  // Arc angles are in sixty-fourths of a degree, counterclockwise from three o'clock, with angle2
  // relative to angle1: a full circle is angle1 0 and angle2 360*64 = 23040, which still fits in a
  // short.
  short angle1, angle2;
} XArc;

typedef struct {
  Time time;
  short x, y;
} XTimeCoord;

// Pixels sit in data with rows bytes_per_line apart: a 10-pixel row at 32 bits_per_pixel padded to
// 32 bits takes 40 bytes, and in Z format pixel (x, y) starts at data + y*40 + x*4. byte_order and
// the bitmap fields say how bits and bytes are laid out within each row.
typedef struct _XImage {
  int width, height;
  int xoffset;
  int format;
  char* data;
  int byte_order;
  int bitmap_unit;
  int bitmap_bit_order;
  int bitmap_pad;
  int depth;
  int bytes_per_line;
  int bits_per_pixel;
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  XPointer obdata;
  // The functions travel with the image, so each image operation goes through its own record's
  // table; create_image takes the same arguments in the same order as XCreateImage. In C++ this
  // struct is named _XImage::funcs, while in C it is a file-scope tag.
  struct funcs {
    struct _XImage* (*create_image)(struct _XDisplay*, Visual*, unsigned int, int, int, char*, unsigned int,
                                    unsigned int, int, int);
    int (*destroy_image)(struct _XImage*);
    unsigned long (*get_pixel)(struct _XImage*, int, int);
    int (*put_pixel)(struct _XImage*, int, int, unsigned long);
    struct _XImage* (*sub_image)(struct _XImage*, int, int, unsigned int, unsigned int);
    int (*add_pixel)(struct _XImage*, long);
  } f;
} XImage;

// lbearing and rbearing are the ink's left and right edges measured from the origin, width the
// advance to the next origin, and ascent and descent the ink above and below the baseline.
typedef struct {
  short lbearing;
  short rbearing;
  short width;
  short ascent;
  short descent;
  unsigned short attributes;
} XCharStruct;

typedef struct {
  Atom name;
  unsigned long card32;
} XFontProp;

// For one-byte fonts a character c has per_char entry c - min_char_or_byte2, so with a minimum of
// 32 the letter A (65) is entry 33. For two-byte fonts the entry is (byte1 - min_byte1) *
// (max_char_or_byte2 - min_char_or_byte2 + 1) + (byte2 - min_char_or_byte2).
typedef struct {
  XExtData* ext_data;
  Font fid;
  unsigned direction;
  unsigned min_char_or_byte2;
  unsigned max_char_or_byte2;
  unsigned min_byte1;
  unsigned max_byte1;
  Bool all_chars_exist;
  unsigned default_char;
  int n_properties;
  XFontProp* properties;
  XCharStruct min_bounds;
  XCharStruct max_bounds;
  XCharStruct* per_char;
  int ascent;
  int descent;
} XFontStruct;

// Events.
typedef struct {
  // Every event record below begins with these five fields in this order except XErrorEvent, so
  // xany.window in XEvent reads the fifth field of whatever record is stored. That is the
  // receiving window for most records, the drawable for the graphics-expose records, and the event
  // or parent window for the structure and request records.
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
} XAnyEvent;

// state holds the modifier and button mask at the moment of the event; keycode is the raw key,
// turned into a keysym with XLookupKeysym or XKeycodeToKeysym.
typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  unsigned int keycode;
  Bool same_screen;
} XKeyEvent;
// Press and release share one layout; the type field alone tells them apart.
typedef XKeyEvent XKeyPressedEvent;
typedef XKeyEvent XKeyReleasedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  unsigned int button;
  Bool same_screen;
} XButtonEvent;
typedef XButtonEvent XButtonPressedEvent;
typedef XButtonEvent XButtonReleasedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  // A set is_hint marks a motion hint: the record just tells that the pointer moved, and the
  // current position is read with XQueryPointer.
  char is_hint;
  Bool same_screen;
} XMotionEvent;
typedef XMotionEvent XPointerMovedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  int mode;
  int detail;
  Bool same_screen;
  Bool focus;
  unsigned int state;
} XCrossingEvent;
typedef XCrossingEvent XEnterWindowEvent;
typedef XCrossingEvent XLeaveWindowEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int mode;
  int detail;
} XFocusChangeEvent;
typedef XFocusChangeEvent XFocusInEvent;
typedef XFocusChangeEvent XFocusOutEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  // key_vector holds one bit per keycode, 32 bytes for 256 keycodes: keycode k is bit k % 8 of
  // byte k / 8, so keycode 38 is bit 6 of byte 4.
  char key_vector[32];
} XKeymapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int x, y;
  int width, height;
  // count tells how many more Expose events follow for the same window; 0 marks the last of a
  // series, so a client can redraw once on that one.
  int count;
} XExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  int x, y;
  int width, height;
  int count;
  int major_code;
  int minor_code;
} XGraphicsExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  int major_code;
  int minor_code;
} XNoExposeEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int state;
} XVisibilityEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window parent;
  Window window;
  int x, y;
  int width, height;
  int border_width;
  Bool override_redirect;
} XCreateWindowEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  // event is the window the report went to and window the one destroyed. xany.window reads event,
  // so code acting on the destroyed window must read xdestroywindow.window; the same split holds
  // in the unmap, map, reparent, configure, gravity and circulate records.
  Window event;
  Window window;
} XDestroyWindowEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  Bool from_configure;
} XUnmapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  Bool override_redirect;
} XMapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  // In request records the parent takes the fifth place, so xany.window gives the parent, and
  // window names the child whose change was asked for; the configure and circulate requests follow
  // the same order.
  Window parent;
  Window window;
} XMapRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  Window parent;
  int x, y;
  Bool override_redirect;
} XReparentEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  int x, y;
  int width, height;
  int border_width;
  Window above;
  Bool override_redirect;
} XConfigureEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  int x, y;
} XGravityEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int width, height;
} XResizeRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window parent;
  Window window;
  int x, y;
  int width, height;
  int border_width;
  Window above;
  int detail;
  // value_mask tells which of x, y, width, height, border_width, above and detail the request set;
  // the other fields carry no requested value.
  unsigned long value_mask;
} XConfigureRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  int place;
} XCirculateEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window parent;
  Window window;
  int place;
} XCirculateRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom atom;
  Time time;
  int state;
} XPropertyEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom selection;
  Time time;
} XSelectionClearEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  // owner fills the fifth place, so xany.window of a selection request is the owner; the answer
  // goes to requestor, in property, converted to target.
  Window owner;
  Window requestor;
  Atom selection;
  Atom target;
  Atom property;
  Time time;
} XSelectionRequestEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  // requestor is the window that asked; property is None when the owner could not convert to
  // target.
  Window requestor;
  Atom selection;
  Atom target;
  Atom property;
  Time time;
} XSelectionEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Colormap colormap;
  // c_new is named so for the same C++ keyword reason as c_class.
  Bool c_new;
  int state;
} XColormapEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom message_type;
  // format is 8, 16 or 32 and picks b, s or l. On Windows long is 32 bits, so l[5] takes 20 bytes
  // like b[20] and s[10], and a 32-bit message carries five values.
  int format;
  union {
    char b[20];
    short s[10];
    long l[5];
  } data;
} XClientMessageEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  // request names which mapping changed; first_keycode and count give the changed keycode range,
  // e.g. 8 and 3 cover keycodes 8 to 10.
  int request;
  int first_keycode;
  int count;
} XMappingEvent;

// Laid out unlike the other records: display follows type directly and serial comes after
// resourceid, so xany fields do not line up with an error record. error_code is the code
// XGetErrorText turns into text.
typedef struct {
  int type;
  Display* display;
  XID resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
} XErrorEvent;

// type overlays the first field of every member, so reading it is how code picks the member. pad
// makes the union at least 24 longs, 96 bytes on Windows, so copying an event must copy the whole
// XEvent, not one member.
typedef union _XEvent {
  int type;
  XAnyEvent xany;
  XKeyEvent xkey;
  XButtonEvent xbutton;
  XMotionEvent xmotion;
  XCrossingEvent xcrossing;
  XFocusChangeEvent xfocus;
  XExposeEvent xexpose;
  XGraphicsExposeEvent xgraphicsexpose;
  XNoExposeEvent xnoexpose;
  XVisibilityEvent xvisibility;
  XCreateWindowEvent xcreatewindow;
  XDestroyWindowEvent xdestroywindow;
  XUnmapEvent xunmap;
  XMapEvent xmap;
  XMapRequestEvent xmaprequest;
  XReparentEvent xreparent;
  XConfigureEvent xconfigure;
  XGravityEvent xgravity;
  XResizeRequestEvent xresizerequest;
  XConfigureRequestEvent xconfigurerequest;
  XCirculateEvent xcirculate;
  XCirculateRequestEvent xcirculaterequest;
  XPropertyEvent xproperty;
  XSelectionClearEvent xselectionclear;
  XSelectionRequestEvent xselectionrequest;
  XSelectionEvent xselection;
  XColormapEvent xcolormap;
  XClientMessageEvent xclient;
  XMappingEvent xmapping;
  XErrorEvent xerror;
  XKeymapEvent xkeymap;
  long pad[24];
} XEvent;

// The handler type XSetErrorHandler takes and returns; it receives the display and the error
// record of the failed request.
typedef int (*XErrorHandler)(Display* display, XErrorEvent* event);
typedef int (*XIOErrorHandler)(Display* display);

// Display and screen: functions where Xlib has field macros, since the
// display record is the layer's own.
int XConnectionNumber(Display* display);
int XDefaultScreen(Display* display);
// Screen arguments are indexes into the display's screens, from 0 to ScreenCount - 1, with
// DefaultScreen giving the one to use by default.
Screen* XDefaultScreenOfDisplay(Display* display);
Screen* XScreenOfDisplay(Display* display, int screen);
Window XRootWindow(Display* display, int screen);
Window XDefaultRootWindow(Display* display);
Visual* XDefaultVisual(Display* display, int screen);
int XDefaultDepth(Display* display, int screen);
Colormap XDefaultColormap(Display* display, int screen);
GC XDefaultGC(Display* display, int screen);
unsigned long XBlackPixel(Display* display, int screen);
unsigned long XWhitePixel(Display* display, int screen);
int XDisplayWidth(Display* display, int screen);
int XDisplayHeight(Display* display, int screen);
int XDisplayWidthMM(Display* display, int screen);
int XDisplayHeightMM(Display* display, int screen);
int XDisplayCells(Display* display, int screen);
int XDisplayPlanes(Display* display, int screen);
int XScreenCount(Display* display);
char* XDisplayString(Display* display);
// NextRequest gives the serial the next request will get; comparing it with an event's serial or
// with LastKnownRequestProcessed tells whether that event came after the request.
unsigned long XNextRequest(Display* display);
unsigned long XLastKnownRequestProcessed(Display* display);
int XWidthOfScreen(Screen* screen);
int XHeightOfScreen(Screen* screen);

// Each macro expands to one function call, so its arguments are evaluated exactly once and the
// result is a value, not a field that can be assigned.
#define ConnectionNumber(display) XConnectionNumber(display)
#define DefaultScreen(display) XDefaultScreen(display)
#define DefaultScreenOfDisplay(display) XDefaultScreenOfDisplay(display)
#define ScreenOfDisplay(display, screen) XScreenOfDisplay(display, screen)
#define RootWindow(display, screen) XRootWindow(display, screen)
#define DefaultRootWindow(display) XDefaultRootWindow(display)
#define DefaultVisual(display, screen) XDefaultVisual(display, screen)
#define DefaultDepth(display, screen) XDefaultDepth(display, screen)
#define DefaultColormap(display, screen) XDefaultColormap(display, screen)
#define DefaultGC(display, screen) XDefaultGC(display, screen)
#define BlackPixel(display, screen) XBlackPixel(display, screen)
#define WhitePixel(display, screen) XWhitePixel(display, screen)
#define DisplayWidth(display, screen) XDisplayWidth(display, screen)
#define DisplayHeight(display, screen) XDisplayHeight(display, screen)
#define DisplayWidthMM(display, screen) XDisplayWidthMM(display, screen)
#define DisplayHeightMM(display, screen) XDisplayHeightMM(display, screen)
#define DisplayCells(display, screen) XDisplayCells(display, screen)
#define DisplayPlanes(display, screen) XDisplayPlanes(display, screen)
#define ScreenCount(display) XScreenCount(display)
#define DisplayString(display) XDisplayString(display)
#define NextRequest(display) XNextRequest(display)
#define LastKnownRequestProcessed(display) XLastKnownRequestProcessed(display)
#define WidthOfScreen(screen) XWidthOfScreen(screen)
#define HeightOfScreen(screen) XHeightOfScreen(screen)
// These four read Screen fields directly, since Screen's layout is public; the argument must be a
// valid Screen pointer and is expanded once.
#define RootWindowOfScreen(screen) ((screen)->root)
#define DefaultVisualOfScreen(screen) ((screen)->root_visual)
#define DefaultDepthOfScreen(screen) ((screen)->root_depth)
#define DefaultColormapOfScreen(screen) ((screen)->cmap)

Display* XOpenDisplay(const char* name);
int XCloseDisplay(Display* display);
int XFree(void* data);
int XFlush(Display* display);
int XSync(Display* display, Bool discard);
// The declarator reads: XSynchronize takes a display and a flag and returns a pointer to a
// function taking Display* and returning int.
int (*XSynchronize(Display* display, Bool onoff))(Display*);
int XBell(Display* display, int percent);
Bool XQueryExtension(Display* display, const char* name, int* major_opcode, int* first_event, int* first_error);
VisualID XVisualIDFromVisual(Visual* visual);
int XForceScreenSaver(Display* display, int mode);
int XNoOp(Display* display);

// Windows.
Window XCreateWindow(Display* display, Window parent, int x, int y, unsigned int width, unsigned int height,
                     unsigned int border_width, int depth, unsigned int c_class, Visual* visual,
                     unsigned long valuemask, XSetWindowAttributes* attributes);
// border and background are pixel values, such as those from BlackPixel and WhitePixel, not colour
// records.
Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width, unsigned int height,
                           unsigned int border_width, unsigned long border, unsigned long background);
int XDestroyWindow(Display* display, Window window);
int XMapWindow(Display* display, Window window);
int XMapRaised(Display* display, Window window);
int XMapSubwindows(Display* display, Window window);
int XUnmapWindow(Display* display, Window window);
int XUnmapSubwindows(Display* display, Window window);
Status XWithdrawWindow(Display* display, Window window, int screen);
Status XIconifyWindow(Display* display, Window window, int screen);
// The fields of changes whose bits are set in value_mask are the ones used, which lets one call
// move, resize, restack or set the border.
int XConfigureWindow(Display* display, Window window, unsigned int value_mask, XWindowChanges* changes);
int XMoveWindow(Display* display, Window window, int x, int y);
int XResizeWindow(Display* display, Window window, unsigned int width, unsigned int height);
int XMoveResizeWindow(Display* display, Window window, int x, int y, unsigned int width, unsigned int height);
int XSetWindowBorderWidth(Display* display, Window window, unsigned int width);
int XRaiseWindow(Display* display, Window window);
int XLowerWindow(Display* display, Window window);
int XReparentWindow(Display* display, Window window, Window parent, int x, int y);
int XChangeWindowAttributes(Display* display, Window window, unsigned long valuemask,
                            XSetWindowAttributes* attributes);
int XSetWindowBackground(Display* display, Window window, unsigned long pixel);
int XSetWindowBorder(Display* display, Window window, unsigned long pixel);
int XSetWindowBorderPixmap(Display* display, Window window, Pixmap pixmap);
int XSetWindowColormap(Display* display, Window window, Colormap colormap);
Status XGetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes);
// Works on any drawable, windows and pixmaps alike; each result comes back through the pointer
// arguments.
Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border_width, unsigned int* depth);
// children comes back as an array of nchildren windows, bottom-most first, which the caller frees
// with XFree.
Status XQueryTree(Display* display, Window window, Window* root, Window* parent, Window** children,
                  unsigned int* nchildren);
Bool XTranslateCoordinates(Display* display, Window source, Window destination, int source_x, int source_y,
                           int* destination_x, int* destination_y, Window* child);
int XClearWindow(Display* display, Window window);
// With exposures True the cleared area also yields Expose events; a width or height of 0 reaches
// to the window's edge.
int XClearArea(Display* display, Window window, int x, int y, unsigned int width, unsigned int height,
               Bool exposures);
int XWarpPointer(Display* display, Window source, Window destination, int source_x, int source_y,
                 unsigned int source_width, unsigned int source_height, int destination_x, int destination_y);

// Events, focus, grabs and the keyboard.
int XPending(Display* display);
// mode is one of QueuedAlready, QueuedAfterReading or QueuedAfterFlush; XPending gives the same
// count as QueuedAfterFlush.
int XEventsQueued(Display* display, int mode);
int XNextEvent(Display* display, XEvent* event);
int XPeekEvent(Display* display, XEvent* event);
// The event handed back goes to the front of the queue, so the next XNextEvent returns it.
int XPutBackEvent(Display* display, XEvent* event);
int XWindowEvent(Display* display, Window window, long mask, XEvent* event);
Bool XCheckWindowEvent(Display* display, Window window, long mask, XEvent* event);
Bool XCheckTypedWindowEvent(Display* display, Window window, int type, XEvent* event);
Bool XCheckTypedEvent(Display* display, int type, XEvent* event);
Bool XCheckMaskEvent(Display* display, long mask, XEvent* event);
// predicate runs on each queued event with argument passed through unchanged; the first event for
// which it returns True is removed into event.
Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer argument);
Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event);
int XSelectInput(Display* display, Window window, long mask);
int XSetInputFocus(Display* display, Window focus, int revert_to, Time time);
int XGetInputFocus(Display* display, Window* focus, int* revert_to);
int XGrabPointer(Display* display, Window grab_window, Bool owner_events, unsigned int event_mask,
                 int pointer_mode, int keyboard_mode, Window confine_to, Cursor cursor, Time time);
int XUngrabPointer(Display* display, Time time);
int XGrabKeyboard(Display* display, Window grab_window, Bool owner_events, int pointer_mode, int keyboard_mode,
                  Time time);
int XUngrabKeyboard(Display* display, Time time);
Bool XQueryPointer(Display* display, Window window, Window* root, Window* child, int* root_x, int* root_y,
                   int* window_x, int* window_y, unsigned int* mask);
KeyCode XKeysymToKeycode(Display* display, KeySym keysym);
// index picks a column of the keycode's keysym list, 0 for unshifted and 1 for shifted.
KeySym XKeycodeToKeysym(Display* display, KeyCode keycode, int index);
KeySym XStringToKeysym(const char* name);
char* XKeysymToString(KeySym keysym);
KeySym XLookupKeysym(XKeyEvent* event, int index);

// Row r spans entries r*max_keypermod to r*max_keypermod + max_keypermod - 1, so with 2 keys per
// modifier Control, row 2, is entries 4 and 5; a 0 entry is an empty slot.
typedef struct {
  int max_keypermod;      // keys per modifier
  KeyCode* modifiermap;   // 8 rows of max_keypermod keycodes: Shift, Lock, Control, Mod1 to Mod5
} XModifierKeymap;
XModifierKeymap* XGetModifierMapping(Display* display);
// A map from XGetModifierMapping is released with this call, which frees the keycode array along
// with the record.
int XFreeModifiermap(XModifierKeymap* modmap);

// Atoms and properties.
Atom XInternAtom(Display* display, const char* name, Bool only_if_exists);
// Reverses XInternAtom; the returned name is freed with XFree. For XInternAtom, only_if_exists
// True gives None for a name not yet interned instead of creating an atom.
char* XGetAtomName(Display* display, Atom atom);
// format is bits per item, 8, 16 or 32, and nelements counts items, not bytes; with format 32,
// data is an array of long, 4 bytes each on Windows.
int XChangeProperty(Display* display, Window window, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements);
// long_offset and long_length count 32-bit units, so long_length 2 asks for 8 bytes; bytes_after
// reports what remains, and prop is freed with XFree.
int XGetWindowProperty(Display* display, Window window, Atom property, long long_offset, long long_length,
                       Bool remove, Atom req_type, Atom* actual_type, int* actual_format, unsigned long* nitems,
                       unsigned long* bytes_after, unsigned char** prop);
int XDeleteProperty(Display* display, Window window, Atom property);
int XStoreName(Display* display, Window window, const char* name);
// The fetched name is allocated and freed by the caller with XFree.
Status XFetchName(Display* display, Window window, char** name);
Status XGetWMProtocols(Display* display, Window window, Atom** protocols, int* count);
Status XSetWMProtocols(Display* display, Window window, Atom* protocols, int count);
int XSetTransientForHint(Display* display, Window window, Window prop_window);
Status XGetTransientForHint(Display* display, Window window, Window* prop_window);

// Selections.
int XSetSelectionOwner(Display* display, Atom selection, Window owner, Time time);
Window XGetSelectionOwner(Display* display, Atom selection);
// The converted data arrives later as a SelectionNotify event, an XSelectionEvent whose property
// is None when the owner could not convert.
int XConvertSelection(Display* display, Atom selection, Atom target, Atom property, Window requestor, Time time);

// Colours and colormaps.
Colormap XCreateColormap(Display* display, Window window, Visual* visual, int alloc);
int XFreeColormap(Display* display, Colormap colormap);
int XInstallColormap(Display* display, Colormap colormap);
// Parses a colour name or specification into exact without allocating a cell.
Status XParseColor(Display* display, Colormap colormap, const char* spec, XColor* exact);
Status XAllocColor(Display* display, Colormap colormap, XColor* color);
// The two outputs come in opposite orders: XAllocNamedColor takes the screen colour before the
// exact one, XLookupColor the exact one before the screen one.
Status XAllocNamedColor(Display* display, Colormap colormap, const char* name, XColor* screen, XColor* exact);
Status XLookupColor(Display* display, Colormap colormap, const char* name, XColor* exact, XColor* screen);
// On success pixels holds npixels cells and plane_masks nplanes masks, and those cells can then be
// set with XStoreColor.
Status XAllocColorCells(Display* display, Colormap colormap, Bool contiguous, unsigned long* plane_masks,
                        unsigned int nplanes, unsigned long* pixels, unsigned int npixels);
int XFreeColors(Display* display, Colormap colormap, unsigned long* pixels, int npixels, unsigned long planes);
int XStoreColor(Display* display, Colormap colormap, XColor* color);
int XStoreColors(Display* display, Colormap colormap, XColor* colors, int ncolors);
int XStoreNamedColor(Display* display, Colormap colormap, const char* name, unsigned long pixel, int flags);
int XQueryColor(Display* display, Colormap colormap, XColor* color);
int XQueryColors(Display* display, Colormap colormap, XColor* colors, int ncolors);

// Graphics contexts and drawing.
GC XCreateGC(Display* display, Drawable drawable, unsigned long valuemask, XGCValues* values);
int XFreeGC(Display* display, GC gc);
// XCreateGC and XChangeGC read the XGCValues fields named in valuemask; each setter below changes
// one field or one related group.
int XChangeGC(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
Status XGetGCValues(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
int XSetForeground(Display* display, GC gc, unsigned long foreground);
int XSetBackground(Display* display, GC gc, unsigned long background);
int XSetFunction(Display* display, GC gc, int function);
int XSetLineAttributes(Display* display, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style);
int XSetFillStyle(Display* display, GC gc, int fill_style);
int XSetStipple(Display* display, GC gc, Pixmap stipple);
int XSetTSOrigin(Display* display, GC gc, int x, int y);
int XSetFont(Display* display, GC gc, Font font);
int XSetClipMask(Display* display, GC gc, Pixmap pixmap);
int XSetClipOrigin(Display* display, GC gc, int x, int y);
// The rectangles are relative to the clip origin x, y; ordering tells how the n rectangles are
// sorted.
int XSetClipRectangles(Display* display, GC gc, int x, int y, XRectangle* rectangles, int n, int ordering);
int XSetArcMode(Display* display, GC gc, int arc_mode);
int XSetPlaneMask(Display* display, GC gc, unsigned long plane_mask);
// dash_list holds n lengths in pixels, not a NUL-terminated string, so n must match it.
int XSetDashes(Display* display, GC gc, int dash_offset, const char* dash_list, int n);
int XSetSubwindowMode(Display* display, GC gc, int subwindow_mode);
int XSetGraphicsExposures(Display* display, GC gc, Bool graphics_exposures);
int XDrawPoint(Display* display, Drawable drawable, GC gc, int x, int y);
// mode says whether each point after the first is absolute or relative to the one before it.
int XDrawPoints(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints, int mode);
int XDrawLine(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2);
int XDrawLines(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints, int mode);
int XDrawSegments(Display* display, Drawable drawable, GC gc, XSegment* segments, int nsegments);
int XDrawRectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XDrawRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n);
int XDrawArc(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2);
int XDrawArcs(Display* display, Drawable drawable, GC gc, XArc* arcs, int narcs);
int XFillRectangle(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XFillRectangles(Display* display, Drawable drawable, GC gc, XRectangle* rectangles, int n);
int XFillPolygon(Display* display, Drawable drawable, GC gc, XPoint* points, int npoints, int shape, int mode);
int XFillArc(Display* display, Drawable drawable, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2);
int XFillArcs(Display* display, Drawable drawable, GC gc, XArc* arcs, int narcs);
// length counts the bytes of string, so no terminator is needed; XDrawImageString also fills the
// background box behind the text.
int XDrawString(Display* display, Drawable drawable, GC gc, int x, int y, const char* string, int length);
int XDrawImageString(Display* display, Drawable drawable, GC gc, int x, int y, const char* string, int length);

// Pixmaps and images.
Pixmap XCreatePixmap(Display* display, Drawable drawable, unsigned int width, unsigned int height,
                     unsigned int depth);
int XFreePixmap(Display* display, Pixmap pixmap);
// Rows of data are padded to whole bytes: a 10-pixel-wide bitmap takes (10 + 7) / 8 = 2 bytes per
// row.
Pixmap XCreateBitmapFromData(Display* display, Drawable drawable, const char* data, unsigned int width,
                             unsigned int height);
// Set bits draw foreground and clear bits background, into a pixmap of the given depth.
Pixmap XCreatePixmapFromBitmapData(Display* display, Drawable drawable, char* data, unsigned int width,
                                   unsigned int height, unsigned long foreground, unsigned long background,
                                   unsigned int depth);
int XCopyArea(Display* display, Drawable source, Drawable destination, GC gc, int source_x, int source_y,
              unsigned int width, unsigned int height, int destination_x, int destination_y);
// plane must have exactly one bit set; that bit of each source pixel picks foreground or
// background in the destination.
int XCopyPlane(Display* display, Drawable source, Drawable destination, GC gc, int source_x, int source_y,
               unsigned int width, unsigned int height, int destination_x, int destination_y,
               unsigned long plane);
// offset counts pixels skipped at the start of each row; bytes_per_line 0 lets the row stride be
// computed from width and bitmap_pad.
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad, int bytes_per_line);
// The image returned is freed through its own f.destroy_image.
XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned int width, unsigned int height,
                  unsigned long plane_mask, int format);
int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int source_x, int source_y,
              int destination_x, int destination_y, unsigned int width, unsigned int height);
// x_hot and y_hot come back -1 when the file gives no hot spot.
int XReadBitmapFile(Display* display, Drawable drawable, const char* filename, unsigned int* width,
                    unsigned int* height, Pixmap* bitmap, int* x_hot, int* y_hot);
int XReadBitmapFileData(const char* filename, unsigned int* width, unsigned int* height, unsigned char** data,
                        int* x_hot, int* y_hot);

// Cursors.
Cursor XCreateFontCursor(Display* display, unsigned int shape);
// x and y are the hot spot inside source; mask chooses which source pixels show.
Cursor XCreatePixmapCursor(Display* display, Pixmap source, Pixmap mask, XColor* foreground, XColor* background,
                           unsigned int x, unsigned int y);
int XFreeCursor(Display* display, Cursor cursor);
int XDefineCursor(Display* display, Window window, Cursor cursor);
int XUndefineCursor(Display* display, Window window);
int XRecolorCursor(Display* display, Cursor cursor, XColor* foreground, XColor* background);
Status XQueryBestCursor(Display* display, Drawable drawable, unsigned int width, unsigned int height,
                        unsigned int* width_return, unsigned int* height_return);

// Fonts.
Font XLoadFont(Display* display, const char* name);
// XLoadQueryFont returns the full metrics record, released with XFreeFont, while XLoadFont gives
// the font id alone, released with XUnloadFont; XQueryFont reads metrics for an id already loaded.
XFontStruct* XLoadQueryFont(Display* display, const char* name);
XFontStruct* XQueryFont(Display* display, XID font);
int XFreeFont(Display* display, XFontStruct* font);
int XUnloadFont(Display* display, Font font);
int XTextWidth(XFontStruct* font, const char* string, int count);
// Measures nchars bytes of string: overall gets the combined bearings and width, and ascent and
// descent the font's values.
int XTextExtents(XFontStruct* font, const char* string, int nchars, int* direction, int* ascent, int* descent,
                 XCharStruct* overall);
int XSetFontPath(Display* display, char** directories, int ndirs);
// The list comes back with its length in npaths and is freed with XFreeFontPath.
char** XGetFontPath(Display* display, int* npaths);
int XFreeFontPath(char** list);

// Errors.
XErrorHandler XSetErrorHandler(XErrorHandler handler);
// The layer's display is the system's desktop, which is never lost: the
// handler is kept and never called.
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler);
// Writes at most length bytes of text for code, such as an XErrorEvent's error_code.
int XGetErrorText(Display* display, int code, char* buffer, int length);
