#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/photo_format.h"
#include "workspace/formats/picture_file.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// A JPEG picture: a file's encoded bytes with the size from their header, decoded into a raster on the first
// draw and kept; or a raster handed in, encoded on the first save and kept. A loaded file whose first bytes
// say HEIF, PNG or WebP is read and decoded by libheif, libspng or libwebp instead; from its raster on it is
// a picture like any other.
class JpegPicture {
 public:
  // `displayDepth` is the display's bits per pixel: 8 or fewer makes decodes 8-bit and draws average.
  explicit JpegPicture(int displayDepth = 24) : displayDepth_(displayDepth) {}

  // Reads the whole file and its header; any raster is discarded. Throws Error("Impossible d'ouvrir le
  // fichier <name>") leaving the picture as it was, or Error("Erreur JPEG #n") (for a HEIF, PNG or WebP file,
  // "Erreur HEIF/PNG/WebP dans le fichier <name> : <reason>") keeping the bytes at 0 x 0.
  void LoadFromFile(const std::string& fileName);

  // The raster's size when there is one, else the header's; never decodes.
  int32_t Width() const;
  int32_t Height() const;
  bool Grayscale() const { return grayscale_; }
  bool Progressive() const { return progressive_; }
  // What the loaded file's first bytes say it is; anything but HEIF, PNG and WebP goes to libjpeg.
  PhotoFormat Format() const { return format_; }
  // The file's colour profile and the kind of pixels it stores, from its header.
  const EmbeddedProfile& Profile() const { return profile_; }

  // Draws the picture into `rect` of `target`, decoding first when there is no raster yet. A draw that covers
  // the whole target one to one hands the target the picture's own pixels (shared until either writes).
  void Draw(Raster& target, Rect rect);

  // Takes a copy of `raster` and empties the encoded data; nothing is encoded yet.
  void Assign(const Raster& raster);

  // Encodes when the encoded data is empty, then replaces the file with it. Throws Error with the program's
  // "nothing to save" text, touching no file, when there are no pixels to encode.
  void SaveToFile(const std::string& fileName);
  // Encodes the raster as `file` asks, with `exif` in it, and replaces the file with that; the encoded data
  // kept for the default save stays as it is. Throws as SaveToFile, or the encoder's Error, touching no file.
  void SaveToFile(const std::string& fileName, const PictureFile& file, const std::vector<uint8_t>& exif);

  const std::vector<uint8_t>& EncodedData() const { return encoded_; }
  const std::optional<Raster>& DecodedRaster() const { return raster_; }

 private:
  // The loaded file's pixels, by the decoder its format names.
  Raster Decode() const;

  int displayDepth_;
  std::vector<uint8_t> encoded_;
  int32_t headerWidth_ = 0;
  int32_t headerHeight_ = 0;
  bool grayscale_ = false;
  bool progressive_ = false;
  PhotoFormat format_ = PhotoFormat::Jpeg;
  std::string fileName_;  // named in a HEIF, PNG or WebP decode's errors
  EmbeddedProfile profile_;
  std::optional<Raster> raster_;
};

}  // namespace fenmora
