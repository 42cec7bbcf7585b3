#include "workspace/pictures/phone_picture.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/messages.h"
#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/not_a_photo.h"
#include "workspace/formats/photo_header.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/pictures/photo_colours.h"
#include "workspace/pictures/smooth_picture.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/file_io.h"

namespace fenmora {
namespace {

// The picture's size: the screen's for a fill, else the photo's fitted size.
FittedSize PictureSize(const JpegHeader& header, const PictureTarget& target) {
  if (target.fill) return {target.screen.ScreenWidth, target.screen.ScreenHeight};
  return FitToScreen(header.width, header.height, target.screen);
}

// The part of the upright photo that the picture is sampled from: all of it for a fit.
CropRect SampledPart(const JpegHeader& header, const PictureTarget& target) {
  if (target.fill) return FillCrop(header.width, header.height, target.screen, target.focus);
  return {0, 0, header.width, header.height};
}

// The upright index that each of `count` picture positions takes within a part of `size` starting at `start`.
std::vector<int32_t> SampledIndices(int32_t count, int32_t start, int32_t size) {
  std::vector<int32_t> indices = NearestIndices(count, size);
  for (int32_t& index : indices) index += start;
  return indices;
}

// Where each pixel of the phone picture comes from in the photo's raster as the file stores it: the upright
// pixel that the point sampling takes, turned back by the Exif orientation. Its memory grows with the
// picture's sides, not their product, so a screen of 8192 x 8192 costs no more than its picture.
struct Sampling {
  FittedSize size;
  std::vector<int32_t> columns;  // the upright column of each picture column
  std::vector<int32_t> rows;     // the upright row of each picture row
  Orientation orientation = Orientation::Upright;
  int32_t storedWidth = 0;
  int32_t storedHeight = 0;
  std::vector<int32_t> storedRows;  // the stored rows the picture's pixels lie on, ascending

  StoredPoint StoredPointAt(int32_t x, int32_t y) const {
    return StoredPointOf(orientation, columns[x], rows[y], storedWidth, storedHeight);
  }
};

Sampling SamplingFor(const JpegHeader& header, const PictureTarget& target) {
  Sampling sampling;
  sampling.size = PictureSize(header, target);
  const CropRect part = SampledPart(header, target);
  sampling.columns = SampledIndices(sampling.size.FittedWidth, part.left, part.width);
  sampling.rows = SampledIndices(sampling.size.FittedHeight, part.top, part.height);
  sampling.orientation = header.orientation;
  const bool swapped = SwapsSides(header.orientation);
  sampling.storedWidth = swapped ? header.height : header.width;
  sampling.storedHeight = swapped ? header.width : header.height;
  std::vector<bool> rowUsed(static_cast<std::size_t>(sampling.storedHeight), false);
  // A point's stored row follows from its upright column alone when the sides swap, else from its row alone.
  const int32_t width = static_cast<int32_t>(sampling.columns.size());
  const int32_t height = static_cast<int32_t>(sampling.rows.size());
  if (width > 0 && height > 0) {
    for (int32_t i = 0; i < (swapped ? width : height); ++i) {
      const StoredPoint point = swapped ? sampling.StoredPointAt(i, 0) : sampling.StoredPointAt(0, i);
      rowUsed[static_cast<std::size_t>(point.y)] = true;
    }
  }
  for (int32_t y = 0; y < sampling.storedHeight; ++y) {
    if (rowUsed[static_cast<std::size_t>(y)]) sampling.storedRows.push_back(y);
  }
  return sampling;
}

// The stored columns [left, right) that hold the part of the photo a picture is sampled from: all of them
// for a fit, the crop's for a fill.
struct ColumnSpan {
  int32_t left = 0;
  int32_t right = 0;

  void Include(const ColumnSpan& other) {
    if (other.left >= other.right) return;
    if (left >= right) {
      *this = other;
      return;
    }
    left = std::min(left, other.left);
    right = std::max(right, other.right);
  }
};

ColumnSpan StoredColumns(const JpegHeader& header, const PictureTarget& target) {
  const CropRect part = SampledPart(header, target);
  if (part.width <= 0 || part.height <= 0) return {};
  const bool swapped = SwapsSides(header.orientation);
  const int32_t storedWidth = swapped ? header.height : header.width;
  const int32_t storedHeight = swapped ? header.width : header.height;
  const StoredPoint a = StoredPointOf(header.orientation, part.left, part.top, storedWidth, storedHeight);
  const StoredPoint b = StoredPointOf(header.orientation, part.left + part.width - 1,
                                      part.top + part.height - 1, storedWidth, storedHeight);
  return {std::min(a.x, b.x), std::max(a.x, b.x) + 1};
}

// Stored rows as decoded: the raster's column 0 is the stored column `left`.
struct StoredRows {
  Raster raster;
  int32_t left = 0;
};

// The stored rows the sampling reads, by the decoder the photo's format names. A WebP photo keeps only the
// columns of `columns` (an animation's canvas may be millions of pixels wide over a few bytes, and its rows
// are made by us); the other decoders give whole rows.
StoredRows DecodeStoredRows(const PhotoFile& photo, const std::vector<int32_t>& rows, ColumnSpan columns) {
  const uint8_t* data = photo.bytes.data();
  const std::size_t size = photo.bytes.size();
  switch (photo.format) {
    case PhotoFormat::Heif:
      return {DecodeHeifRows(data, size, photo.name, rows)};
    case PhotoFormat::Png:
      return {DecodePngRows(data, size, photo.name, rows)};
    case PhotoFormat::Webp:
      return {DecodeWebpRows(data, size, photo.name, rows, columns.left, columns.right - columns.left),
              columns.left};
    case PhotoFormat::Jpeg:
    case PhotoFormat::Unknown:
      break;
  }
  return {ReadWithLibjpeg(data, size, [&] { return DecodeJpegRows(data, size, rows); })};
}

SmoothSource SmoothSourceOf(const PhotoFile& photo, bool thumbnails) {
  SmoothSource source;
  source.data = photo.bytes.data();
  source.size = photo.bytes.size();
  source.format = photo.format;
  source.width = photo.header.width;
  source.height = photo.header.height;
  source.profile = &photo.header.profile;
  source.fileName = photo.name;
  source.thumbnails = thumbnails;
  return source;
}

// Fills `made` with the picture's file; `exif` is the block the target's file keeps, read once per photo.
void Encode(const Raster& picture, const PictureFile& file, const std::vector<uint8_t>& exif,
            MadePhonePicture& made) {
  EncodedPicture encoded = EncodePictureFile(picture, file, exif);
  // The window's words, and which side is 0 as the cause: in a terminal that is all that happened.
  if (encoded.bytes.empty()) throw Error(messages::kNothingToSave, messages::ZeroSideCause(picture.Width()));
  made.bytes = std::move(encoded.bytes);
  made.quality = encoded.quality;
  made.width = picture.Width();
  made.height = picture.Height();
}

// The point-sampled picture, from `rows`: the photo's stored rows `storedRows` (ascending), which hold at
// least those the sampling reads.
Raster PointSampled(const PhotoFile& photo, const Sampling& sampling, const StoredRows& rows,
                    const std::vector<int32_t>& storedRows) {
  std::vector<int32_t> rowPlace(static_cast<std::size_t>(sampling.storedHeight), -1);
  for (std::size_t place = 0; place < storedRows.size(); ++place)
    rowPlace[static_cast<std::size_t>(storedRows[place])] = static_cast<int32_t>(place);
  Raster produced(sampling.size.FittedWidth, sampling.size.FittedHeight);
  for (int32_t y = 0; y < produced.Height(); ++y) {
    uint8_t* out = produced.MutableScanLine(y);
    for (int32_t x = 0; x < produced.Width(); ++x) {
      const StoredPoint point = sampling.StoredPointAt(x, y);
      const Rgb colour =
          rows.raster.PixelColour(point.x - rows.left, rowPlace[static_cast<std::size_t>(point.y)]);
      out[3 * x] = colour.red;
      out[3 * x + 1] = colour.green;
      out[3 * x + 2] = colour.blue;
    }
  }
  constexpr int kColourDisplay = 24;
  if (const auto colours = SampledPixelColours(photo.header.profile, kColourDisplay))
    colours->ConvertRect(produced, {0, 0, produced.Width(), produced.Height()});
  return produced;
}

// The memory a decode of `rows` stored rows takes, with the rows kept.
std::size_t StoredRowsMemory(const PhotoFile& photo, std::size_t rows, ColumnSpan columns) {
  if (photo.format == PhotoFormat::Heif) {
    // libheif decodes the whole photo; only the sampled rows are kept of it.
    return HeifDecodeMemory(photo.header.width, photo.header.height) +
           std::size_t{3} * static_cast<std::size_t>(photo.header.width) * rows;
  }
  if (photo.format == PhotoFormat::Png) {
    const PngHeader png = ReadPngHeader(photo.bytes.data(), photo.bytes.size(), photo.name);
    return PngRowsMemory(png, rows);
  }
  if (photo.format == PhotoFormat::Webp) {
    const WebpHeader webp = ReadWebpHeader(photo.bytes.data(), photo.bytes.size(), photo.name);
    return WebpRowsMemory(webp, rows, columns.right - columns.left);
  }
  return JpegRowsMemory(photo.bytes.data(), photo.bytes.size(), rows);
}

// Makes the point-sampled pictures `group` (places in `samplings`, `columns` and `made`) from one decode of
// every stored row any of them reads. When those rows together do not fit in memory the group is made in two
// halves, down to one picture a decode, so that each picture is made whenever it would be alone; each row
// decodes the same whichever other rows are read. A decode that fails otherwise fails every picture of its
// group.
void MakeSampledPictures(const PhotoFile& photo, const std::vector<std::optional<Sampling>>& samplings,
                         const std::vector<ColumnSpan>& columns, const std::vector<std::size_t>& group,
                         const PictureFile& file, const std::vector<uint8_t>& exif,
                         std::vector<MadePhonePicture>& made) {
  std::vector<int32_t> storedRows;
  ColumnSpan storedColumns;
  for (const std::size_t i : group) {
    storedRows.insert(storedRows.end(), samplings[i]->storedRows.begin(), samplings[i]->storedRows.end());
    storedColumns.Include(columns[i]);
  }
  std::sort(storedRows.begin(), storedRows.end());
  storedRows.erase(std::unique(storedRows.begin(), storedRows.end()), storedRows.end());
  std::optional<StoredRows> rows;
  try {
    // Even with no row to sample (a fitted side of 0) the whole file is decoded through, so that a broken
    // photo fails as it fails in the window.
    rows.emplace(DecodeStoredRows(photo, storedRows, storedColumns));
  } catch (const Error& failure) {
    if (group.size() > 1 && std::string(failure.what()) == messages::kOutOfMemory) {
      const auto middle = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
      MakeSampledPictures(photo, samplings, columns, {group.begin(), middle}, file, exif, made);
      MakeSampledPictures(photo, samplings, columns, {middle, group.end()}, file, exif, made);
      return;
    }
    for (const std::size_t i : group) made[i].failure = std::current_exception();
    return;
  } catch (...) {
    for (const std::size_t i : group) made[i].failure = std::current_exception();
    return;
  }
  for (const std::size_t i : group) {
    try {
      Encode(PointSampled(photo, *samplings[i], *rows, storedRows), file, exif, made[i]);
    } catch (...) {
      made[i].failure = std::current_exception();
    }
  }
}

}  // namespace

PhotoFile ReadPhotoFile(const std::string& fileName) {
  PhotoFile photo;
  photo.name = fileName;
  photo.bytes = ReadWholeFile(fileName);
  // An empty file fails here with the same libjpeg error that the window's first decode of it gives.
  PhotoHeader read = ReadPhotoHeader(photo.bytes.data(), photo.bytes.size(), fileName);
  photo.format = read.format;
  photo.header = std::move(read.header);
  return photo;
}

std::size_t PhonePictureMemory(const PhotoFile& photo, const PictureTarget& target) {
  return PhonePicturesMemory(photo, {target});
}

std::size_t PhonePicturesMemory(const PhotoFile& photo, const std::vector<PictureTarget>& targets) {
  // The point-sampled pictures share one decode of their rows, then are made one after the other; the
  // smooth ones are made one decode at a time. The largest of these steps is what the photo takes.
  std::size_t largest = 0;
  std::size_t rows = 0;
  std::size_t picture = 0;
  ColumnSpan columns;
  bool sampled = false;
  for (const PictureTarget& target : targets) {
    if (target.smooth) {
      largest = std::max(largest, SmoothPictureMemory(SmoothSourceOf(photo, target.thumbnails),
                                                      {target.screen, target.fill, target.focus}));
      continue;
    }
    const FittedSize size = PictureSize(photo.header, target);
    picture = std::max(picture, 3 * static_cast<std::size_t>(size.FittedWidth) * size.FittedHeight);
    // At most one stored row per produced row, or per produced column for a turned photo.
    rows +=
        static_cast<std::size_t>(SwapsSides(photo.header.orientation) ? size.FittedWidth : size.FittedHeight);
    columns.Include(StoredColumns(photo.header, target));
    sampled = true;
  }
  if (sampled) largest = std::max(largest, StoredRowsMemory(photo, rows, columns) + picture);
  return largest;
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target,
                                        bool* fromThumbnail) {
  std::vector<MadePhonePicture> made = EncodePhonePictures(photo, {target});
  if (fromThumbnail) *fromThumbnail = made.front().fromThumbnail;
  if (made.front().failure) std::rethrow_exception(made.front().failure);
  return std::move(made.front().bytes);
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target,
                                        const PictureFile& file) {
  std::vector<MadePhonePicture> made = EncodePhonePictures(photo, {target}, file);
  if (made.front().failure) std::rethrow_exception(made.front().failure);
  return std::move(made.front().bytes);
}

std::vector<MadePhonePicture> EncodePhonePictures(const PhotoFile& photo,
                                                  const std::vector<PictureTarget>& targets,
                                                  const PictureFile& file) {
  std::vector<MadePhonePicture> made(targets.size());
  const auto fail = [&made](std::size_t i) { made[i].failure = std::current_exception(); };
  // A HEIF side may be far past a JPEG's 65535 and the sampling's tables grow with it: the decoder's
  // memory check comes first, as in the window's load.
  try {
    if (photo.format == PhotoFormat::Heif) CheckHeifDecodeMemory(photo.header.width, photo.header.height, 0);
  } catch (...) {
    for (std::size_t i = 0; i < targets.size(); ++i) fail(i);
    return made;
  }

  // Read only when the pictures keep it.
  const std::vector<uint8_t> exif = KeptPhotoExif(file, photo.bytes.data(), photo.bytes.size(), photo.format);

  // The point-sampled pictures: one decode of every row any of them reads, or fewer at a time.
  std::vector<std::optional<Sampling>> samplings(targets.size());
  std::vector<ColumnSpan> columns(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].smooth) continue;
    try {
      samplings[i] = SamplingFor(photo.header, targets[i]);
      columns[i] = StoredColumns(photo.header, targets[i]);
    } catch (...) {
      samplings[i].reset();
      fail(i);
    }
  }
  std::vector<std::size_t> sampled;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (samplings[i]) sampled.push_back(i);
  }
  if (!sampled.empty()) MakeSampledPictures(photo, samplings, columns, sampled, file, exif, made);

  // The smooth pictures: each from the photo's stored thumbnail where it was asked for and serves that
  // picture's size, as with that screen alone; the others from one decode for those whose scales agree.
  const SmoothSource source = SmoothSourceOf(photo, false);
  std::vector<std::optional<int>> scales(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!targets[i].smooth) continue;
    const SmoothTarget smooth{targets[i].screen, targets[i].fill, targets[i].focus};
    try {
      SmoothPictureSize(photo.header.width, photo.header.height, smooth);
      if (const std::optional<Raster> picture =
              MakeSmoothPictureFromThumbnail(SmoothSourceOf(photo, targets[i].thumbnails), smooth)) {
        Encode(*picture, file, exif, made[i]);
        made[i].fromThumbnail = true;
        continue;
      }
      scales[i] = SmoothDecodeScale(source, smooth);
    } catch (...) {
      fail(i);
    }
  }
  for (std::size_t first = 0; first < targets.size(); ++first) {
    if (!scales[first]) continue;
    const int scale = *scales[first];
    std::vector<std::size_t> group;
    for (std::size_t i = first; i < targets.size(); ++i) {
      if (scales[i] == scale) {
        group.push_back(i);
        scales[i].reset();
      }
    }
    try {
      const Raster decoded = DecodeSmoothSource(source, scale);
      for (const std::size_t i : group) {
        try {
          Encode(
              MakeSmoothPictureFrom(decoded, source, {targets[i].screen, targets[i].fill, targets[i].focus}),
              file, exif, made[i]);
        } catch (...) {
          fail(i);
        }
      }
    } catch (...) {
      for (const std::size_t i : group) fail(i);
    }
  }
  return made;
}

}  // namespace fenmora
