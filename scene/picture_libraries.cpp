/*
 * Supplies tables of libtiff and libjpeg function addresses. On Windows the tables are filled once
 * from the linked functions and never come back null. Elsewhere each library is opened with dlopen
 * on the first call, and every listed symbol is resolved by name. A table is returned only when
 * all of its symbols resolve. Load state lives in one Library record per library, which
 * use_picture_library_names repoints and resets.
 */
#include "scene/picture_libraries.h"

#ifdef _WIN32

// A function-local static, built on first use; the brace order must follow the member order of
// TiffCalls.
const TiffCalls* tiff_calls() {
  static const TiffCalls calls{TIFFSetErrorHandler,  TIFFSetWarningHandler,     TIFFClientOpen,
                               TIFFGetFieldDefaulted, TIFFSetField,             TIFFReadRGBAImageOriented,
                               TIFFDefaultStripSize,  TIFFWriteScanline,        TIFFFlush,
                               TIFFClose};
  return &calls;
}

const JpegCalls* jpeg_calls() {
  static const JpegCalls calls{jpeg_std_error,        jpeg_CreateDecompress,  jpeg_CreateCompress,
                               jpeg_destroy_decompress, jpeg_destroy_compress, jpeg_stdio_src,
                               jpeg_stdio_dest,       jpeg_read_header,       jpeg_start_decompress,
                               jpeg_read_scanlines,   jpeg_finish_decompress, jpeg_set_defaults,
                               jpeg_set_quality,      jpeg_start_compress,    jpeg_write_scanlines,
                               jpeg_finish_compress};
  return &calls;
}

// The names are ignored here, since nothing is loaded at run time.
void use_picture_library_names(const char*, const char*) {}

#else

#include <dlfcn.h>

namespace {
// One library: the name it is loaded by, and its table once every function resolved.
template <class Calls>
struct Library {
  // built_name keeps the build's name so that name can be restored after a test switches it.
  const char* built_name;
  const char* name;
  // Once tried is set while loaded stays false, later calls return null without loading again.
  bool tried = false;
  bool loaded = false;
  Calls calls{};
};

Library<TiffCalls> tiff_library{QOB_TIFF_SONAME, QOB_TIFF_SONAME};
Library<JpegCalls> jpeg_library{QOB_JPEG_SONAME, QOB_JPEG_SONAME};

// Resolves `symbol` into `slot`; false when the library lacks it.
template <class F>
bool resolve(void* handle, const char* symbol, F* slot) {
  void* address = dlsym(handle, symbol);
  *slot = reinterpret_cast<F>(address);
  return address != nullptr;
}

// The library's table, loaded and resolved by `resolve_all` on the first
// call; null when the library or any of its functions is missing.
template <class Calls, class ResolveAll>
const Calls* calls_of(Library<Calls>* library, ResolveAll resolve_all) {
  if (library->loaded) return &library->calls;
  if (library->tried) return nullptr;
  library->tried = true;
  // RTLD_NOW resolves the library's own references at load, so a broken library fails here rather
  // than at the first picture call. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = dlopen(library->name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  library->loaded = resolve_all(handle, &library->calls);
  // On success the handle stays open, keeping the resolved addresses valid. On any missing symbol
  // it is closed and the partly filled table is left unused.
  if (!library->loaded) dlclose(handle);
  return library->loaded ? &library->calls : nullptr;
}
}  // namespace

const TiffCalls* tiff_calls() {
  return calls_of(&tiff_library, [](void* h, TiffCalls* c) {
    // The && chain stops at the first missing symbol, so later slots may stay empty; calls_of then
    // returns null.
    return resolve(h, "TIFFSetErrorHandler", &c->SetErrorHandler) &&
           resolve(h, "TIFFSetWarningHandler", &c->SetWarningHandler) &&
           resolve(h, "TIFFClientOpen", &c->ClientOpen) &&
           resolve(h, "TIFFGetFieldDefaulted", &c->GetFieldDefaulted) && resolve(h, "TIFFSetField", &c->SetField) &&
           resolve(h, "TIFFReadRGBAImageOriented", &c->ReadRGBAImageOriented) &&
           resolve(h, "TIFFDefaultStripSize", &c->DefaultStripSize) &&
           resolve(h, "TIFFWriteScanline", &c->WriteScanline) && resolve(h, "TIFFFlush", &c->Flush) &&
           resolve(h, "TIFFClose", &c->Close);
  });
}

const JpegCalls* jpeg_calls() {
  return calls_of(&jpeg_library, [](void* h, JpegCalls* c) {
    return resolve(h, "jpeg_std_error", &c->std_error) &&
           resolve(h, "jpeg_CreateDecompress", &c->CreateDecompress) &&
           resolve(h, "jpeg_CreateCompress", &c->CreateCompress) &&
           resolve(h, "jpeg_destroy_decompress", &c->destroy_decompress) &&
           resolve(h, "jpeg_destroy_compress", &c->destroy_compress) &&
           resolve(h, "jpeg_stdio_src", &c->stdio_src) && resolve(h, "jpeg_stdio_dest", &c->stdio_dest) &&
           resolve(h, "jpeg_read_header", &c->read_header) &&
           resolve(h, "jpeg_start_decompress", &c->start_decompress) &&
           resolve(h, "jpeg_read_scanlines", &c->read_scanlines) &&
           resolve(h, "jpeg_finish_decompress", &c->finish_decompress) &&
           resolve(h, "jpeg_set_defaults", &c->set_defaults) && resolve(h, "jpeg_set_quality", &c->set_quality) &&
           resolve(h, "jpeg_start_compress", &c->start_compress) &&
           resolve(h, "jpeg_write_scanlines", &c->write_scanlines) &&
           resolve(h, "jpeg_finish_compress", &c->finish_compress);
  });
}

void use_picture_library_names(const char* tiff_name, const char* jpeg_name) {
  tiff_library.name = tiff_name != nullptr ? tiff_name : tiff_library.built_name;
  jpeg_library.name = jpeg_name != nullptr ? jpeg_name : jpeg_library.built_name;
  // Clearing both flags makes the next tiff_calls or jpeg_calls open the newly named library.
  tiff_library.tried = tiff_library.loaded = false;
  jpeg_library.tried = jpeg_library.loaded = false;
}

#endif
