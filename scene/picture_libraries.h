// libtiff and libjpeg through tables of their functions. Under POSIX the
// libraries are loaded at the first picture read or written, so a start that
// touches no picture file does not pay for them and theirs; elsewhere they
// are linked and the tables hold the functions' own addresses.
#pragma once

#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

struct TiffCalls {
  decltype(&TIFFSetErrorHandler) SetErrorHandler;
  decltype(&TIFFSetWarningHandler) SetWarningHandler;
  decltype(&TIFFClientOpen) ClientOpen;
  decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted;
  decltype(&TIFFSetField) SetField;
  decltype(&TIFFReadRGBAImageOriented) ReadRGBAImageOriented;
  decltype(&TIFFDefaultStripSize) DefaultStripSize;
  decltype(&TIFFWriteScanline) WriteScanline;
  decltype(&TIFFFlush) Flush;
  decltype(&TIFFClose) Close;
};

struct JpegCalls {
  decltype(&jpeg_std_error) std_error;
  decltype(&jpeg_CreateDecompress) CreateDecompress;
  decltype(&jpeg_CreateCompress) CreateCompress;
  decltype(&jpeg_destroy_decompress) destroy_decompress;
  decltype(&jpeg_destroy_compress) destroy_compress;
  decltype(&jpeg_stdio_src) stdio_src;
  decltype(&jpeg_stdio_dest) stdio_dest;
  decltype(&jpeg_read_header) read_header;
  decltype(&jpeg_start_decompress) start_decompress;
  decltype(&jpeg_read_scanlines) read_scanlines;
  decltype(&jpeg_finish_decompress) finish_decompress;
  decltype(&jpeg_set_defaults) set_defaults;
  decltype(&jpeg_set_quality) set_quality;
  decltype(&jpeg_start_compress) start_compress;
  decltype(&jpeg_write_scanlines) write_scanlines;
  decltype(&jpeg_finish_compress) finish_compress;
};

// The library's functions, loaded and resolved on the first call; null when
// the library or one of its functions cannot be had (tried again next time).
const TiffCalls* tiff_calls();
const JpegCalls* jpeg_calls();

// Tests: the names the libraries are loaded by from now on (null: the
// build's own), as if not loaded yet.
void use_picture_library_names(const char* tiff_name, const char* jpeg_name);
