/*
 * Keeps the error handlers for the layer's X calls. Installing a handler returns the one it
 * replaces, and a null error handler installs the message-box default. The error text lookup
 * always hands back an empty string.
 */
#include "platform/win/x_errors.h"

#include "platform/win/error_names.h"
#include "platform/win/layer.h"

namespace {

XErrorHandler error_handler = nullptr;
XIOErrorHandler io_error_handler = nullptr;

}  // namespace

int DefaultErrorHandler(Display*, XErrorEvent* error) {
  char text[256];
  Lx_FormatErrorText(error->error_code, error->resourceid, text, sizeof text);
  Lx_MessageBox(text, "Error Handler", MB_OK);
  return 0;
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  const XErrorHandler previous = error_handler;
  // A null argument reinstates the default rather than clearing the handler, so from the first
  // call on the stored handler is never null.
  error_handler = handler != nullptr ? handler : DefaultErrorHandler;
  return previous;
}

XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
  const XIOErrorHandler previous = io_error_handler;
  io_error_handler = handler;
  return previous;
}

void Lx_PostError(Display*, XID, int, int) {}

int XGetErrorText(Display*, int, char* buffer, int length) {
  if (buffer != nullptr && length > 0) buffer[0] = '\0';
  return 0;
}
