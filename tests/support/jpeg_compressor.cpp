/*
 * Prepares libjpeg to compress into memory, with its fatal errors turned into C++ exceptions.
 */
#include "tests/support/jpeg_compressor.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fenmora::test_support {
namespace {

[[noreturn]] void Throw(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  throw std::runtime_error(std::string("libjpeg: ") + text);
}

}  // namespace

jpeg_error_mgr* ThrowingErrors(jpeg_error_mgr& errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors);
  manager->error_exit = Throw;
  return manager;
}

JpegCompressor::JpegCompressor() {
  // The error manager has to be in place first, since jpeg_create_compress already reports through
  // it.
  cinfo.err = ThrowingErrors(errors);
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
}

JpegCompressor::~JpegCompressor() {
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocates this buffer with malloc and leaves freeing it to the caller.
  std::free(buffer);
}

}  // namespace fenmora::test_support
