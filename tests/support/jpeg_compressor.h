#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// libjpeg set up to make inputs for tests and benchmarks: never the code under test.
namespace fenmora::test_support {

// Sets `errors` up as libjpeg's standard error manager whose fatal errors throw std::runtime_error with
// libjpeg's text, and returns it for `cinfo.err`. The throw crosses libjpeg's C frames, which the program
// never allows; here libjpeg fails only on a mistake in the caller's own settings or a broken cache file, and
// the exception ends the test or benchmark at once.
jpeg_error_mgr* ThrowingErrors(jpeg_error_mgr& errors);

// A compressor writing into memory, with throwing errors; the caller sets the image and calls libjpeg.
struct JpegCompressor {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;

  JpegCompressor();
  ~JpegCompressor();
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  // The file written so far (all of it after jpeg_finish_compress).
  std::vector<uint8_t> Bytes() const { return {buffer, buffer + size}; }
};

}  // namespace fenmora::test_support
