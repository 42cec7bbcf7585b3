#include "workspace/formats/heif/libheif_library.h"

#include <dlfcn.h>
#include <libheif/heif.h>

#include "base/error.h"
#include "base/messages.h"

static_assert(LIBHEIF_NUMERIC_VERSION >= 0x01000000 && LIBHEIF_NUMERIC_VERSION < 0x02000000,
              "every libheif 1.x is libheif.so.1; another major version needs its own soname here");

namespace fenmora {
namespace {

// The library, opened by the first caller (whichever of the batch's threads that is) and kept open for the
// process's life. A failed open throws, and the next HEIF photo tries again.
void* Library() {
  static void* const library = OpenLibheif(kLibheifSoname);
  return library;
}

// The address of the library's function `name`, as the type heif.h declares it with.
template <typename Function>
Function Symbol(const char* name) {
  void* const library = Library();
  ::dlerror();
  void* const address = ::dlsym(library, name);
  if (!address) {
    const char* reason = ::dlerror();
    throw Error(messages::kHeifUnavailable, reason ? reason : name);
  }
  return reinterpret_cast<Function>(address);
}

}  // namespace

void* OpenLibheif(const char* soname) {
  // RTLD_NOW: whatever the library or its decoders lack shows here, before a photo is decoded.
  void* const library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* reason = ::dlerror();
    throw Error(messages::kHeifUnavailable, reason ? reason : soname);
  }
  return library;
}

}  // namespace fenmora

// Each libheif function the decoder calls, defined with the parameters heif.h declares it with (inside
// extern "C", a definition that differs from the declaration does not compile). The first call of each looks
// it up once; a failure to load throws before the caller gets anything to release, so the releasing functions
// never throw. A libheif function the decoder starts to call needs its line here, or the program does not
// link.
#define FENMORA_LIBHEIF_FORWARD(result, name, parameters, arguments)       \
  result name parameters {                                                 \
    static const auto forwarded = fenmora::Symbol<decltype(&name)>(#name); \
    return forwarded arguments;                                            \
  }

extern "C" {

FENMORA_LIBHEIF_FORWARD(heif_context*, heif_context_alloc, (void), ())
FENMORA_LIBHEIF_FORWARD(void, heif_context_free, (heif_context * context), (context))
FENMORA_LIBHEIF_FORWARD(void, heif_context_set_maximum_image_size_limit, (heif_context * context, int width),
                        (context, width))
FENMORA_LIBHEIF_FORWARD(void, heif_context_set_max_decoding_threads, (heif_context * context, int threads),
                        (context, threads))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_context_read_from_memory_without_copy,
                        (heif_context * context, const void* data, size_t size,
                         const heif_reading_options* options),
                        (context, data, size, options))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_context_get_primary_image_handle,
                        (heif_context * context, heif_image_handle** handle), (context, handle))
FENMORA_LIBHEIF_FORWARD(void, heif_image_handle_release, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_list_of_metadata_block_IDs,
                        (const heif_image_handle* handle, const char* type_filter, heif_item_id* ids,
                         int count),
                        (handle, type_filter, ids, count))
FENMORA_LIBHEIF_FORWARD(size_t, heif_image_handle_get_metadata_size,
                        (const heif_image_handle* handle, heif_item_id metadata_id), (handle, metadata_id))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_image_handle_get_metadata,
                        (const heif_image_handle* handle, heif_item_id metadata_id, void* out_data),
                        (handle, metadata_id, out_data))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_width, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_height, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_ispe_width, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_ispe_height, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_has_alpha_channel, (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_luma_bits_per_pixel, (const heif_image_handle* handle),
                        (handle))
FENMORA_LIBHEIF_FORWARD(size_t, heif_image_handle_get_raw_color_profile_size,
                        (const heif_image_handle* handle), (handle))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_image_handle_get_raw_color_profile,
                        (const heif_image_handle* handle, void* profile), (handle, profile))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_image_handle_get_nclx_color_profile,
                        (const heif_image_handle* handle, heif_color_profile_nclx** nclx), (handle, nclx))
FENMORA_LIBHEIF_FORWARD(void, heif_nclx_color_profile_free, (heif_color_profile_nclx * nclx), (nclx))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_decode_image,
                        (const heif_image_handle* handle, heif_image** image, heif_colorspace colourspace,
                         heif_chroma chroma, const heif_decoding_options* options),
                        (handle, image, colourspace, chroma, options))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_number_of_thumbnails, (const heif_image_handle* handle),
                        (handle))
FENMORA_LIBHEIF_FORWARD(int, heif_image_handle_get_list_of_thumbnail_IDs,
                        (const heif_image_handle* handle, heif_item_id* ids, int count), (handle, ids, count))
FENMORA_LIBHEIF_FORWARD(heif_error, heif_image_handle_get_thumbnail,
                        (const heif_image_handle* handle, heif_item_id id, heif_image_handle** thumbnail),
                        (handle, id, thumbnail))
FENMORA_LIBHEIF_FORWARD(void, heif_image_release, (const heif_image* image), (image))
FENMORA_LIBHEIF_FORWARD(const uint8_t*, heif_image_get_plane_readonly,
                        (const heif_image* image, heif_channel channel, int* stride),
                        (image, channel, stride))
FENMORA_LIBHEIF_FORWARD(int, heif_image_get_width, (const heif_image* image, heif_channel channel),
                        (image, channel))
FENMORA_LIBHEIF_FORWARD(int, heif_image_get_height, (const heif_image* image, heif_channel channel),
                        (image, channel))
FENMORA_LIBHEIF_FORWARD(int, heif_image_get_bits_per_pixel_range,
                        (const heif_image* image, heif_channel channel), (image, channel))

}  // extern "C"
