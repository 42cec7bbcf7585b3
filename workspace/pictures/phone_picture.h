#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/photo_format.h"
#include "workspace/formats/picture_file.h"

namespace fenmora {

// A photo read whole, with its header facts. A HEIF photo's facts are those of its upright primary image.
struct PhotoFile {
  std::string name;
  std::vector<uint8_t> bytes;
  PhotoFormat format = PhotoFormat::Jpeg;  // HEIF, PNG, WebP, or JPEG for anything else (libjpeg decides)
  JpegHeader header;
};

// Reads the photo and its header. Throws the Error the window's Load would show at that point.
PhotoFile ReadPhotoFile(const std::string& fileName);

// The screen a phone picture is made for, and how the photo is put on it.
struct PictureTarget {
  ScreenBox screen = DefaultScreen;
  // Off: the window's Transform, the whole photo point-sampled to its fitted size. On: the picture is the
  // screen's size, point-sampled the same way from the photo's largest part of the screen's shape
  // (FillCrop, in upright coordinates), placed at `focus`.
  bool fill = false;
  // Off: point-sampled, each picture pixel one photo pixel. On: the smooth picture (MakeSmoothPicture), the
  // file the window saves with "Smooth picture" checked.
  bool smooth = false;
  // With `smooth`: a HEIF photo's picture is made from its stored thumbnail where one serves
  // (MakeSmoothPicture), the file the window saves with "Use stored thumbnails" checked too.
  bool thumbnails = false;
  // With `fill`: where the part sits in the room beside it; centred unless asked.
  FillFocus focus = kCentredFocus;
};

// About how many bytes making the phone picture for `target` takes besides the photo's own bytes.
std::size_t PhonePictureMemory(const PhotoFile& photo, const PictureTarget& target);

// The file of the phone picture for `target` (a JPEG unless its PictureFile says otherwise). Fitted to a
// model's screen, it is the file that the window saves (Load, Transform with that model's name, Save, on a
// display of more than 8 bits per pixel), byte for byte. Throws the Error the window would show instead, the
// "nothing to save" one when a fitted side is 0, with the side that is 0 as its cause. Only the rows that the
// point sampling reads are decoded: no full-size raster is made, so a photo too large for the window's memory
// check can still be adapted. `fromThumbnail`, when given, is told whether the picture was made from the
// photo's stored thumbnail.
std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target,
                                        bool* fromThumbnail = nullptr);
// The same picture written as `file` asks (format, quality, size limit, metadata kept): the file the window
// saves with those choices.
std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target,
                                        const PictureFile& file);

// Several pictures of one photo, one per target, from one read of it: the point-sampled and filled ones from
// one decode of every stored row any of them reads, the smooth ones from the stored thumbnail where it serves
// that target (`thumbnails`), else from one decode per DCT scale. Each picture is byte for byte
// EncodePhonePicture's for its target; a decode that fails fails every picture made from it.
struct MadePhonePicture {
  std::vector<uint8_t> bytes;
  int quality = 0;    // the file's quality (EncodedPicture's)
  int32_t width = 0;  // the picture's size
  int32_t height = 0;
  std::exception_ptr failure;  // what EncodePhonePicture would have thrown, or null
  bool fromThumbnail = false;  // made from the photo's stored thumbnail, not its full decode
};
// Every picture is written as `file` asks.
std::vector<MadePhonePicture> EncodePhonePictures(const PhotoFile& photo,
                                                  const std::vector<PictureTarget>& targets,
                                                  const PictureFile& file = {});

// About how many bytes making the pictures for `targets` takes besides the photo's own bytes.
std::size_t PhonePicturesMemory(const PhotoFile& photo, const std::vector<PictureTarget>& targets);

}  // namespace fenmora
