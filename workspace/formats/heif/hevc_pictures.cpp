#include "workspace/formats/heif/hevc_pictures.h"

#include "workspace/formats/heif/libde265_functions.h"

#include <dlfcn.h>
#include <libde265/de265.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fenmora {
namespace {

// The soname libheif 1.x is linked against: opening it gives the copy libheif uses (or will load), kept open
// for the process's life.
constexpr char kLibde265Soname[] = "libde265.so.0";

// Plane memory as libde265 allocates it: rows of a whole number of 16-pixel units, and the bytes its
// vector code may read past the last row (at most 8); 64 here.
constexpr int kRowUnit = 16;
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kPadding = 64;

Libde265 library;

template <typename Function>
bool LookUp(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

// Each plane's memory filled with the middle of its sample range, the allocation kept as the plane's user
// data for the release.
bool AllocateFilledPlane(de265_image* image, int plane, int width, int height) {
  const int bits = library.bitsPerPixel(image, plane);
  const int stride = (width + kRowUnit - 1) / kRowUnit * kRowUnit;
  const std::size_t rowBytes = static_cast<std::size_t>(stride) * (bits > 8 ? 2 : 1);
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(height);
  const std::size_t allocated = (bytes + kPadding + kAlignment - 1) / kAlignment * kAlignment;
  auto* const memory = static_cast<uint8_t*>(std::aligned_alloc(kAlignment, allocated));
  if (!memory) return false;
  if (bits <= 8) {
    std::memset(memory, 0x80, allocated);
  } else {
    const auto middle = static_cast<uint16_t>(1u << (bits - 1));
    for (std::size_t at = 0; at + 2 <= allocated; at += 2) std::memcpy(memory + at, &middle, 2);
  }
  // The stride given to libde265 is in bytes.
  library.setPlane(image, plane, memory, static_cast<int>(rowBytes), memory);
  return true;
}

void ReleasePlanes(de265_decoder_context*, de265_image* image, void*) {
  for (int plane = 0; plane < 3; ++plane) {
    std::free(library.planeUserData(image, plane));
    library.setPlane(image, plane, nullptr, 0, nullptr);
  }
}

int AllocateFilledPlanes(de265_decoder_context* context, de265_image_spec* layout, de265_image* image,
                         void*) {
  int chromaWidth = layout->width;
  int chromaHeight = layout->height;
  switch (library.chromaFormat(image)) {
    case de265_chroma_mono:
      chromaWidth = chromaHeight = 0;
      break;
    case de265_chroma_420:
      chromaWidth /= 2;
      chromaHeight /= 2;
      break;
    case de265_chroma_422:
      chromaWidth /= 2;
      break;
    case de265_chroma_444:
      break;
  }
  bool allocated = AllocateFilledPlane(image, 0, layout->width, layout->height);
  if (chromaWidth > 0 && chromaHeight > 0) {
    allocated = allocated && AllocateFilledPlane(image, 1, chromaWidth, chromaHeight) &&
                AllocateFilledPlane(image, 2, chromaWidth, chromaHeight);
  }
  if (!allocated) ReleasePlanes(context, image, nullptr);
  return allocated ? 1 : 0;
}

}  // namespace

const Libde265& LoadedLibde265() {
  FillNewHevcPictures();
  return library;
}

void FillNewHevcPictures() {
  static std::once_flag changed;
  std::call_once(changed, [] {
    // A libheif without libde265 decodes HEVC some other way: there is no libde265 picture to fill.
    void* const handle = ::dlopen(kLibde265Soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    Libde265 found;
    if (!LookUp(handle, "de265_get_default_image_allocation_functions", found.defaultAllocation) ||
        !LookUp(handle, "de265_set_image_plane", found.setPlane) ||
        !LookUp(handle, "de265_get_image_plane_user_data", found.planeUserData) ||
        !LookUp(handle, "de265_get_chroma_format", found.chromaFormat) ||
        !LookUp(handle, "de265_get_bits_per_pixel", found.bitsPerPixel) ||
        !LookUp(handle, "de265_init", found.init) || !LookUp(handle, "de265_new_decoder", found.newDecoder) ||
        !LookUp(handle, "de265_push_NAL", found.pushNal) ||
        !LookUp(handle, "de265_flush_data", found.flushData) ||
        !LookUp(handle, "de265_decode", found.decode) ||
        !LookUp(handle, "de265_get_next_picture", found.nextPicture) ||
        !LookUp(handle, "de265_release_next_picture", found.releasePicture) ||
        !LookUp(handle, "de265_get_warning", found.warning) ||
        !LookUp(handle, "de265_free_decoder", found.freeDecoder) ||
        !LookUp(handle, "de265_set_parameter_bool", found.setBool))
      return;
    // Kept initialised for the process's life, as libheif keeps it while it is loaded.
    if (found.init() != DE265_OK) return;
    library = found;
    auto* const table = const_cast<de265_image_allocation*>(library.defaultAllocation());
    table->get_buffer = AllocateFilledPlanes;
    table->release_buffer = ReleasePlanes;
  });
}

}  // namespace fenmora
