/*
 * Turns a picture into the bytes of a JPEG, PNG or WebP file, and picks the format from a file
 * name. Without a size limit EncodePictureFile encodes once; with one, Searched lowers the quality
 * step by step and takes the first file from FilesAt that fits. The Exif to embed comes from the
 * caller, who can get it from KeptPhotoExif, which passes the photo's own block through KeptExif.
 */
#include "workspace/formats/picture_file.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/formats/jpeg/kept_exif.h"
#include "workspace/formats/png/png_encoder.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/formats/webp/webp_encoder.h"

namespace fenmora {
namespace {

constexpr int kLowestQuality = 1;

std::vector<uint8_t> EncodedJpeg(const Raster& picture, JpegSettings settings) {
  std::vector<uint8_t> bytes;
  EncodeJpeg(picture, settings, bytes);
  return bytes;
}

// The files tried at one quality, in the order they are tried: for JPEG at the highest quality, the file
// asked for and then with each size lever added; below it, with both levers.
std::vector<std::vector<uint8_t>> FilesAt(const Raster& picture, const PictureFile& file,
                                          const std::vector<uint8_t>& exif, int quality, bool first,
                                          std::size_t maxBytes) {
  // WebP has no size levers here, so each quality gives one file.
  if (file.format == PictureFormat::Webp) return {EncodeWebp(picture, quality, exif)};
  JpegSettings settings{quality, file.optimize, file.progressive, exif};
  if (!first) settings.optimize = settings.progressive = true;
  std::vector<std::vector<uint8_t>> files{EncodedJpeg(picture, settings)};
  // A lever is added only while the latest file is still too big. With a limit of 500000 bytes,
  // files of 520000, 505000 and 490000 bytes make a list of three, and the last one fits.
  if (first && files.back().size() > maxBytes && !settings.optimize) {
    settings.optimize = true;
    files.push_back(EncodedJpeg(picture, settings));
  }
  if (first && files.back().size() > maxBytes && !settings.progressive) {
    settings.progressive = true;
    files.push_back(EncodedJpeg(picture, settings));
  }
  return files;
}

EncodedPicture Searched(const Raster& picture, const PictureFile& file, const std::vector<uint8_t>& exif) {
  std::size_t smallest = 0;
  // Going down by one makes the first fit the highest quality that fits. A JPEG asked for at 90
  // with both levers off can take 92 encodes: three at 90, then one at each of 89 to 1.
  for (int quality = std::clamp(file.quality, kLowestQuality, 100); quality >= kLowestQuality; --quality) {
    for (std::vector<uint8_t>& bytes :
         FilesAt(picture, file, exif, quality, quality == file.quality, file.maxBytes)) {
      if (bytes.size() <= file.maxBytes) return {std::move(bytes), quality};
      // 0 stands for no file measured yet; the minimum is kept for the error thrown when even the
      // lowest quality is too big.
      smallest = smallest == 0 ? bytes.size() : std::min(smallest, bytes.size());
    }
  }
  throw Error(messages::WithFileName(messages::kPictureDoesNotFit, std::to_string(file.maxBytes)),
              messages::WithFileName(messages::kSmallestPictureMade, std::to_string(smallest)));
}

}  // namespace

const char* PictureExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "png";
    case PictureFormat::Webp:
      return "webp";
    case PictureFormat::Jpeg:
      break;
  }
  return "jpg";
}

PictureFormat PictureFormatOfName(const std::string& fileName) {
  // Searching for the slash as well keeps a dot in a folder's name from counting: "trip.png/photo"
  // stops at the slash and gives Jpeg.
  const std::size_t dot = fileName.find_last_of("./");
  if (dot == std::string::npos || fileName[dot] != '.') return PictureFormat::Jpeg;
  std::string extension = fileName.substr(dot + 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char can hold.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return PictureFormat::Png;
  if (extension == "webp") return PictureFormat::Webp;
  return PictureFormat::Jpeg;
}

EncodedPicture EncodePictureFile(const Raster& picture, const PictureFile& file,
                                 const std::vector<uint8_t>& exif) {
  if (picture.IsEmpty()) return {};
  // PNG returns before maxBytes is looked at, so the limit does not apply to it, and its quality
  // is reported as 0.
  if (file.format == PictureFormat::Png) return {EncodePng(picture, exif), 0};
  if (file.maxBytes != 0) return Searched(picture, file, exif);
  if (file.format == PictureFormat::Webp) return {EncodeWebp(picture, file.quality, exif), file.quality};
  return {EncodedJpeg(picture, {file.quality, file.optimize, file.progressive, exif}), file.quality};
}

std::vector<uint8_t> KeptPhotoExif(const PictureFile& file, const uint8_t* photo, std::size_t size,
                                   PhotoFormat format) {
  if (!file.keepMetadata) return {};
  std::vector<uint8_t> block;
  switch (format) {
    case PhotoFormat::Png:
      block = ReadPngExif(photo, size);
      break;
    case PhotoFormat::Webp:
      block = ReadWebpExif(photo, size);
      break;
    case PhotoFormat::Heif:
      block = ReadHeifExif(photo, size);
      break;
    case PhotoFormat::Jpeg:
    case PhotoFormat::Unknown: {
      const ExifBlock exif = FindJpegExif(photo, size);
      return KeptExif(exif.data, exif.size);
    }
  }
  return KeptExif(block.data(), block.size());
}

}  // namespace fenmora
