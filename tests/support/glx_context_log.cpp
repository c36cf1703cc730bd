// Preloaded into a server under test: every GLX context the server makes
// appends one line to the file that GLX_CONTEXT_LOG names.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Opens the log again for each context, with O_APPEND so every line goes to the end of the file.
// Does nothing when GLX_CONTEXT_LOG is unset or the file cannot be opened.
void note_context() {
  const char* path = getenv("GLX_CONTEXT_LOG");
  if (path == nullptr) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  static const char line[] = "context\n";
  if (write(fd, line, strlen(line)) < 0) {
  }
  close(fd);
}

template <typename F>
F next_of(const char* name) {
  // RTLD_NEXT finds the next definition of the symbol after this library, which is the GLX
  // function this one hides.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" GLXContext glXCreateContext(Display* d, XVisualInfo* vi, GLXContext share, Bool direct) {
  using Create = GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool);
  // A function-local static, so the lookup runs only on the first call.
  static Create next = next_of<Create>("glXCreateContext");
  note_context();
  return next(d, vi, share, direct);
}

extern "C" GLXContext glXCreateNewContext(Display* d, GLXFBConfig config, int type, GLXContext share, Bool direct) {
  using Create = GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool);
  static Create next = next_of<Create>("glXCreateNewContext");
  note_context();
  return next(d, config, type, share, direct);
}
