#pragma once

#include <libde265/de265.h>

namespace fenmora {

// The libde265 functions the program calls itself, looked up in libheif's own copy of libde265 (opened by
// its soname, never linked): all null when it is not there.
struct Libde265 {
  decltype(&de265_get_default_image_allocation_functions) defaultAllocation = nullptr;
  decltype(&de265_set_image_plane) setPlane = nullptr;
  decltype(&de265_get_image_plane_user_data) planeUserData = nullptr;
  decltype(&de265_get_chroma_format) chromaFormat = nullptr;
  decltype(&de265_get_bits_per_pixel) bitsPerPixel = nullptr;
  decltype(&de265_init) init = nullptr;
  decltype(&de265_new_decoder) newDecoder = nullptr;
  decltype(&de265_push_NAL) pushNal = nullptr;
  decltype(&de265_flush_data) flushData = nullptr;
  decltype(&de265_decode) decode = nullptr;
  decltype(&de265_get_next_picture) nextPicture = nullptr;
  decltype(&de265_release_next_picture) releasePicture = nullptr;
  decltype(&de265_get_warning) warning = nullptr;
  decltype(&de265_free_decoder) freeDecoder = nullptr;
  decltype(&de265_set_parameter_bool) setBool = nullptr;
};

// Loads libde265 (see hevc_pictures.h) on the first call.
const Libde265& LoadedLibde265();

}  // namespace fenmora
