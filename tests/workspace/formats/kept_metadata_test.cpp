// What a picture keeps of its photo's Exif, read back from the picture's file by the format's own library
// (libspng, libwebp's demuxer) and its Exif by ImageMagick's identify, an Exif reader of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <spng.h>
#include <webp/demux.h>

#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/jpeg/kept_exif.h"
#include "workspace/formats/picture_file.h"
#include "workspace/formats/png/png_encoder.h"
#include "workspace/formats/webp/webp_decoder.h"

namespace fenmora {
namespace {

using test_support::Bytes;

// The Exif block of a PNG by libspng, of a WebP by libwebp's demuxer; a JPEG's as it stands.
Bytes AsJpegWithExif(const Bytes& file, PictureFormat format) {
  if (format == PictureFormat::Jpeg) return file;
  Bytes block;
  if (format == PictureFormat::Png) {
    spng_ctx* png = spng_ctx_new(0);
    spng_set_png_buffer(png, file.data(), file.size());
    spng_exif exif{};
    if (spng_get_exif(png, &exif) == 0) block.assign(exif.data, exif.data + exif.length);
    spng_ctx_free(png);
  } else {
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    WebPChunkIterator chunk;
    if (demux && WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
      block.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
  }
  test_support::JpegFixture small;
  small.width = 8;
  small.height = 8;
  return test_support::WithApp1(test_support::MakeJpeg(small), block);
}

// identify's Exif fields of a file, one "key=value" a line.
std::string ExifFields(const Bytes& file, PictureFormat format) {
  const test_support::TempDir dir;
  const std::string name = dir.File("picture.jpg");
  test_support::WriteBytes(name, AsJpegWithExif(file, format));
  const std::string command = "identify -format '%[EXIF:*]' " + name + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 4096> chunk{};
  while (pipe && std::fgets(chunk.data(), chunk.size(), pipe.get())) out += chunk.data();
  return out;
}

Raster SmallPicture() {
  Raster picture(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) test_support::FixtureColour(x, y, picture.MutableScanLine(y) + 3 * x);
  return picture;
}

TEST(KeptMetadataTest, KeepsDateCameraArtistCopyrightAndNothingElse) {
  struct Row {
    const char* what;
    PictureFormat format;
    bool bigEndian;
  };
  for (const Row row : {Row{"JPEG", PictureFormat::Jpeg, false},
                        Row{"JPEG from a big-endian block", PictureFormat::Jpeg, true},
                        Row{"PNG", PictureFormat::Png, false}, Row{"WebP", PictureFormat::Webp, true}}) {
    SCOPED_TRACE(row.what);
    const Bytes camera = test_support::CameraExif(row.bigEndian);
    const Bytes kept = KeptExif(camera.data(), camera.size());
    PictureFile file;
    file.format = row.format;
    file.keepMetadata = true;
    const Bytes picture = EncodePictureFile(SmallPicture(), file, kept).bytes;
    const std::string fields = ExifFields(picture, row.format);
    EXPECT_NE(fields.find("exif:DateTimeOriginal=2023:12:24 18:30:00"), std::string::npos) << fields;
    EXPECT_NE(fields.find("exif:Make=FenCam"), std::string::npos) << fields;
    EXPECT_NE(fields.find("exif:Model=Model X-100"), std::string::npos) << fields;
    EXPECT_NE(fields.find("exif:Copyright=(c) 2024 Ann Photographer"), std::string::npos) << fields;
    EXPECT_NE(fields.find("exif:Artist=Ann Photographer"), std::string::npos) << fields;
    EXPECT_NE(fields.find("exif:Orientation=1"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("GPS"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("Software"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("UserComment"), std::string::npos) << fields;
    EXPECT_EQ(fields.find("exif:DateTime="), std::string::npos) << "DateTimeOriginal is the date taken";
    EXPECT_EQ(fields.find("JPEGInterchangeFormat"), std::string::npos) << "no thumbnail";
  }
}

TEST(KeptMetadataTest, PhotosOfEachFormatGiveTheirExif) {
  const Bytes camera = test_support::CameraExif(false);
  const Bytes expected = KeptExif(camera.data(), camera.size());
  PictureFile keep;
  keep.keepMetadata = true;
  const Raster picture = SmallPicture();
  // The photo in each format the program writes, its metadata put in by the writer under test, then read
  // back as a photo.
  for (const PictureFormat format : {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Webp}) {
    PictureFile file = keep;
    file.format = format;
    const Bytes photo = EncodePictureFile(picture, file, camera).bytes;
    const PhotoFormat read = format == PictureFormat::Png    ? PhotoFormat::Png
                             : format == PictureFormat::Webp ? PhotoFormat::Webp
                                                             : PhotoFormat::Jpeg;
    EXPECT_EQ(KeptPhotoExif(keep, photo.data(), photo.size(), read), expected) << PictureExtension(format);
    EXPECT_TRUE(KeptPhotoExif(PictureFile{}, photo.data(), photo.size(), read).empty());
  }
  // A HEIF photo's Exif item, as libheif adds it.
  test_support::HeifFixture heif;
  heif.exif = camera;
  const Bytes heic = test_support::MakeHeif(heif);
  EXPECT_EQ(KeptPhotoExif(keep, heic.data(), heic.size(), PhotoFormat::Heif), expected);
  // A WebP whose EXIF chunk starts with the JPEG segment's header, as some writers make it.
  const std::string header("Exif\0\0", 6);
  Bytes withHeader(header.begin(), header.end());
  withHeader.resize(header.size() + camera.size());
  std::copy(camera.begin(), camera.end(), withHeader.begin() + 6);
  PictureFile webp;
  webp.format = PictureFormat::Webp;
  const Bytes photo = EncodePictureFile(picture, webp, withHeader).bytes;
  EXPECT_EQ(KeptPhotoExif(keep, photo.data(), photo.size(), PhotoFormat::Webp), expected);
}

TEST(KeptMetadataTest, NothingToKeepOrDamagedGivesNoBlock) {
  const Bytes camera = test_support::CameraExif(false);
  const Bytes orientationOnly = test_support::OrientationTiff(6);
  EXPECT_TRUE(KeptExif(orientationOnly.data(), orientationOnly.size()).empty());
  EXPECT_TRUE(KeptExif(nullptr, 0).empty());
  // Every cut of the block reads safely; those cut inside the texts keep less or nothing.
  for (std::size_t size = 0; size < camera.size(); ++size) KeptExif(camera.data(), size);
  Bytes loop = camera;
  loop[4] = 200;  // IFD0 out of place
  EXPECT_TRUE(KeptExif(loop.data(), loop.size()).empty());
  // Without a picture to keep metadata for, the file is the one without it.
  PictureFile file;
  const Bytes plain = EncodePictureFile(SmallPicture(), file, {}).bytes;
  file.keepMetadata = true;
  EXPECT_EQ(EncodePictureFile(SmallPicture(), file, {}).bytes, plain);
}

}  // namespace
}  // namespace fenmora
