#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora::ui {

// The About dialog's picture (assets/about_picture.jpg), built into the program as JPEG bytes.
extern const uint8_t kAboutPictureJpeg[];
extern const std::size_t kAboutPictureJpegSize;

}  // namespace fenmora::ui
