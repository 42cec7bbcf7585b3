#pragma once

namespace fenmora {

// libheif, with the HEVC and AV1 decoders it brings (libde265, dav1d, aom, x265), is not linked into the
// program: it is opened on the first call of a libheif function, that is on the first HEIF photo, so that
// a process that meets only JPEG photos never loads it (it costs every start about 9 ms otherwise).
// libheif_library.cpp defines the libheif functions the decoder calls; each forwards to the opened library.

// The soname the program opens; the package depends on the package that holds it.
inline constexpr char kLibheifSoname[] = "libheif.so.1";

// Opens the library `soname` and returns its handle, or throws Error(kHeifUnavailable, the loader's reason).
// The libheif functions call it once, with kLibheifSoname, and keep the handle for the process's life.
void* OpenLibheif(const char* soname);

}  // namespace fenmora
