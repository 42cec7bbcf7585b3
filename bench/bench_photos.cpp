/*
 * Derives the benchmark's JPEG files from one real photograph, keeps them in a cache folder, and
 * decodes JPEG bytes with plain libjpeg as the reference. BenchPhotos, ColourPhotos and
 * BatchPhotos follow the same path: make the files the folder lacks, then let Describe read each
 * header back into a BenchPhoto. The folder is the state shared between runs, and a file that
 * exists is taken as finished, so writes go through a temporary name. Some cached files are made
 * from other cached ones, so the order of the steps matters. Decompress wraps the libjpeg decoder
 * for both the making and the reference decodes.
 */
#include "bench/bench_photos.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_compressor.h"

namespace fenmora::bench {
namespace {

// libjpeg fails here only on a broken cache file; the exception ends the benchmark at once.
struct Decompress {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  // Leaves the decoder with its header read, so sizes and colour space are known and output
  // settings can still be changed before jpeg_start_decompress. jpeg_mem_src keeps a pointer to
  // the bytes and copies nothing, so the vector must outlive this object.
  explicit Decompress(const std::vector<uint8_t>& jpeg) {
    // The error manager has to be set before jpeg_create_decompress, which already reports its own
    // failures through it.
    cinfo.err = test_support::ThrowingErrors(errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  // Destroying is allowed at any stage, so callers that read only the header need not finish a
  // decode.
  ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

// Packed RGB without padding between rows. In an image 4 pixels wide, At(1, 2) is at byte (2 * 4 +
// 1) * 3 = 27. At checks no bounds.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int32_t x, int32_t y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
};

// The first decoder is opened for the size alone, because the buffer must exist before PlainDecode
// opens its own. The file must be a colour one: for a grayscale file PlainDecode writes one byte a
// pixel, not three.
Image DecodeImage(const std::vector<uint8_t>& jpeg) {
  Image image;
  {
    Decompress d(jpeg);
    image.width = static_cast<int32_t>(d.cinfo.image_width);
    image.height = static_cast<int32_t>(d.cinfo.image_height);
  }
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  PlainDecode(jpeg, image.rgb.data());
  return image;
}

// Bilinear resampling, pixel centres aligned; good enough to make a photo-like picture of another size.
Image Resample(const Image& in, int32_t width, int32_t height) {
  Image out{width, height, std::vector<uint8_t>(std::size_t(width) * height * 3)};
  for (int32_t y = 0; y < height; ++y) {
    // Halving 4 rows to 2 puts row 0 at 0.5 * 4 / 2 - 0.5 = 0.5, midway between source rows 0 and
    // 1. Doubling 2 rows to 4 gives -0.25 for row 0, which the clamp turns into 0.
    const double sy = std::max(0.0, (y + 0.5) * in.height / height - 0.5);
    const int32_t y0 = std::min(static_cast<int32_t>(sy), in.height - 1);
    // On the last source row both neighbours are the same row, so the blend gives that row instead
    // of reading past the image.
    const int32_t y1 = std::min(y0 + 1, in.height - 1);
    const double fy = sy - y0;
    uint8_t* row = out.rgb.data() + std::size_t(y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      const double sx = std::max(0.0, (x + 0.5) * in.width / width - 0.5);
      const int32_t x0 = std::min(static_cast<int32_t>(sx), in.width - 1);
      const int32_t x1 = std::min(x0 + 1, in.width - 1);
      const double fx = sx - x0;
      for (int c = 0; c < 3; ++c) {
        const double top = in.At(x0, y0)[c] * (1 - fx) + in.At(x1, y0)[c] * fx;
        const double bottom = in.At(x0, y1)[c] * (1 - fx) + in.At(x1, y1)[c] * fx;
        // The weights add up to 1, so the blend stays within 0 to 255, and the 0.5 makes the cast
        // round to nearest.
        row[3 * x + c] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
      }
    }
  }
  return out;
}

// `tile` repeated `times` x `times`, every other copy mirrored so that no seam shows; quality 90, 4:2:0.
std::vector<uint8_t> EncodeTiled(const Image& tile, int times) {
  test_support::JpegCompressor c;
  c.cinfo.image_width = static_cast<JDIMENSION>(tile.width * times);
  c.cinfo.image_height = static_cast<JDIMENSION>(tile.height * times);
  c.cinfo.input_components = 3;
  c.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, 90, TRUE);
  // This comes after jpeg_set_defaults, which sets the sampling factors itself. Luma at 2 x 2
  // beside chroma at 1 x 1 is what makes the file 4:2:0.
  c.cinfo.comp_info[0].h_samp_factor = 2;
  c.cinfo.comp_info[0].v_samp_factor = 2;
  jpeg_start_compress(&c.cinfo, TRUE);
  std::vector<uint8_t> row(std::size_t(c.cinfo.image_width) * 3);
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    const int32_t y = static_cast<int32_t>(c.cinfo.next_scanline);
    // With a tile 100 rows high, rows 99 and 100 both read tile row 99, and rows 199 and 200 both
    // read row 0, so neighbouring copies meet on equal rows. Columns work the same way.
    const int32_t ty = (y / tile.height) % 2 ? tile.height - 1 - y % tile.height : y % tile.height;
    for (int32_t x = 0; x < tile.width * times; ++x) {
      const int32_t tx = (x / tile.width) % 2 ? tile.width - 1 - x % tile.width : x % tile.width;
      const uint8_t* p = tile.At(tx, ty);
      row[3 * std::size_t(x)] = p[0], row[3 * std::size_t(x) + 1] = p[1], row[3 * std::size_t(x) + 2] = p[2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c.cinfo, rows, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return c.Bytes();
}

// The photo's luma as a one-component file at quality 90.
std::vector<uint8_t> ToGray(const std::vector<uint8_t>& jpeg) {
  Decompress d(jpeg);
  // Has to be set between reading the header and starting the decode, which fixes the output
  // format.
  d.cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&d.cinfo);
  test_support::JpegCompressor c;
  c.cinfo.image_width = d.cinfo.output_width;
  c.cinfo.image_height = d.cinfo.output_height;
  c.cinfo.input_components = 1;
  c.cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, 90, TRUE);
  jpeg_start_compress(&c.cinfo, TRUE);
  std::vector<uint8_t> row(d.cinfo.output_width);
  // Both sides have the same height and move one row at a time, so a single row buffer serves both
  // and they end together.
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&d.cinfo, rows, 1);
    jpeg_write_scanlines(&c.cinfo, rows, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  return c.Bytes();
}

// The same coefficients written as a progressive file: no loss, only the scan order changes.
std::vector<uint8_t> ToProgressive(const std::vector<uint8_t>& jpeg) {
  Decompress d(jpeg);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d.cinfo);
  test_support::JpegCompressor c;
  jpeg_copy_critical_parameters(&d.cinfo, &c.cinfo);
  // Must follow jpeg_copy_critical_parameters, which resets the compressor to its defaults and
  // would drop the progressive scan script.
  jpeg_simple_progression(&c.cinfo);
  jpeg_write_coefficients(&c.cinfo, coefficients);
  // The coefficient arrays belong to the decoder and are read until the compressor finishes, so
  // the compressor has to finish first.
  jpeg_finish_compress(&c.cinfo);
  jpeg_finish_decompress(&d.cinfo);
  return c.Bytes();
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The final name appears only through the rename. A run stopped during the write leaves just the
  // ".part" file, which the existence checks do not mistake for a finished photo.
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

// Parses the header only and decodes no pixels. Width and height are the stored ones and
// orientation keeps its default, so the caller corrects both for a turned photo.
BenchPhoto Describe(const std::string& label, const std::string& path) {
  BenchPhoto photo{label, path};
  const auto bytes = ReadFileBytes(path);
  Decompress d(bytes);
  photo.width = static_cast<int32_t>(d.cinfo.image_width);
  photo.height = static_cast<int32_t>(d.cinfo.image_height);
  photo.fileBytes = bytes.size();
  photo.components = d.cinfo.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
  photo.progressive = jpeg_has_multiple_scans(&d.cinfo);
  if (photo.progressive) {
    // jpeg_start_decompress sizes each component's array in whole MCUs.
    for (int i = 0; i < d.cinfo.num_components; ++i) {
      const auto& component = d.cinfo.comp_info[i];
      // Rounds up to a multiple of the sampling factor: 375 blocks at factor 2 become (375 + 1) /
      // 2 * 2 = 376, while factor 1 changes nothing.
      const std::size_t columns = (component.width_in_blocks + component.h_samp_factor - 1) /
                                  component.h_samp_factor * component.h_samp_factor;
      const std::size_t rows = (component.height_in_blocks + component.v_samp_factor - 1) /
                               component.v_samp_factor * component.v_samp_factor;
      photo.coefficientBytes += columns * rows * DCTSIZE2 * sizeof(JCOEF);
    }
  }
  return photo;
}

// The JPEG bytes with an Exif segment (little-endian TIFF, IFD0 holding Orientation = 6) after the SOI.
std::vector<uint8_t> WithOrientation6(const std::vector<uint8_t>& jpeg) {
  const uint8_t segment[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                             1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0, 6,   0,   0,  0, 0, 0, 0, 0};
  std::vector<uint8_t> out(jpeg.begin(), jpeg.end());
  out.insert(out.begin() + 2, std::begin(segment), std::end(segment));
  return out;
}

}  // namespace

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Colour space and quantising must be chosen before this call, since jpeg_start_decompress fixes
// them and derives output_components. `pixels` must hold output_height rows of `stride` bytes.
void DecodeInto(Decompress& d, uint8_t* pixels) {
  d.cinfo.do_block_smoothing = TRUE;
  jpeg_start_decompress(&d.cinfo);
  const std::size_t stride = std::size_t(d.cinfo.output_width) * d.cinfo.output_components;
  std::vector<JSAMPROW> rows(d.cinfo.output_height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = pixels + y * stride;
  // jpeg_read_scanlines may deliver fewer rows than asked for, so each turn goes on from
  // output_scanline.
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    jpeg_read_scanlines(&d.cinfo, rows.data() + d.cinfo.output_scanline,
                        d.cinfo.output_height - d.cinfo.output_scanline);
  }
  jpeg_finish_decompress(&d.cinfo);
}

}  // namespace

void PlainDecode(const std::vector<uint8_t>& jpeg, uint8_t* pixels) {
  Decompress d(jpeg);
  // A grayscale file keeps libjpeg's one byte a pixel, matching the components value Describe
  // gives it.
  if (d.cinfo.jpeg_color_space != JCS_GRAYSCALE) d.cinfo.out_color_space = JCS_RGB;
  DecodeInto(d, pixels);
}

void QuantisedGrayDecode(const std::vector<uint8_t>& jpeg, uint8_t* pixels) {
  Decompress d(jpeg);
  // Quantised output is one palette index a pixel, so DecodeInto's stride becomes the width alone.
  d.cinfo.quantize_colors = TRUE;
  d.cinfo.desired_number_of_colors = 236;
  DecodeInto(d, pixels);
}

namespace {

struct Made {
  const char* label;
  const char* file;
  double scale;  // of the photograph, before tiling
  int times;     // tiles a side
};

// Makes the photos that are not in the cache yet, decoding the photograph once when one is needed.
void MakeMissing(const std::string& cacheDir, const std::vector<Made>& made) {
  std::filesystem::create_directories(cacheDir);
  Image photograph;
  for (const Made& m : made) {
    const std::string path = cacheDir + "/" + m.file;
    // Only the name is checked, so after a change to `scale` or `times` the old file is still used
    // until it is deleted or `file` gets a new name.
    if (std::filesystem::exists(path)) continue;
    if (photograph.rgb.empty()) photograph = DecodeImage(ReadFileBytes(FENMORA_REAL_PHOTO));
    std::fprintf(stderr, "making %s\n", path.c_str());
    // The tile is rounded to whole pixels before it is repeated: at 0.866 it is 4600 x 2588, and 2
    // x 2 of them make 9200 x 5176.
    const Image tile = Resample(photograph, static_cast<int32_t>(photograph.width * m.scale + 0.5),
                                static_cast<int32_t>(photograph.height * m.scale + 0.5));
    WriteFileBytes(path, EncodeTiled(tile, m.times));
  }
}

}  // namespace

std::vector<BenchPhoto> BenchPhotos(const std::string& cacheDir) {
  const std::string real = FENMORA_REAL_PHOTO;
  // 5312 x 2988 halved is 4.0 MP; scaled by 0.866 and tiled 2 x 2 it is 47.6 MP; by 1.25 and 2 x 2, 99.2 MP.
  const std::vector<Made> made = {{"4MP", "photo_4mp_q90.jpg", 0.5, 1},
                                  {"48MP", "photo_48mp_q90.jpg", 0.866, 2},
                                  {"100MP", "photo_100mp_q90.jpg", 1.25, 2}};
  MakeMissing(cacheDir, made);
  const std::string progressive = cacheDir + "/photo_16mp_progressive.jpg";
  if (!std::filesystem::exists(progressive)) WriteFileBytes(progressive, ToProgressive(ReadFileBytes(real)));
  const std::string gray16 = cacheDir + "/photo_16mp_gray.jpg";
  if (!std::filesystem::exists(gray16)) WriteFileBytes(gray16, ToGray(ReadFileBytes(real)));
  const std::string gray100 = cacheDir + "/photo_100mp_gray.jpg";
  // Reads the 100 MP colour file, so MakeMissing has to have run before.
  if (!std::filesystem::exists(gray100))
    WriteFileBytes(gray100, ToGray(ReadFileBytes(cacheDir + "/" + made[2].file)));

  const std::string turned = cacheDir + "/photo_16mp_orientation6.jpg";
  if (!std::filesystem::exists(turned)) WriteFileBytes(turned, WithOrientation6(ReadFileBytes(real)));
  BenchPhoto turnedPhoto = Describe("16MP-tag6", turned);
  // libjpeg ignores the Exif tag, so Describe reported the stored 5312 x 2988. Setting the
  // orientation and swapping the sides gives the upright 2988 x 5312 that BenchPhoto promises.
  turnedPhoto.orientation = Orientation::StoredTurnedLeft;
  std::swap(turnedPhoto.width, turnedPhoto.height);

  // The benchmark's summary finds its figures by these labels. After a change to one that it
  // names, such as "16MP-tag6", the affected goal would read "not measured".
  return {Describe("4MP", cacheDir + "/" + made[0].file),
          Describe("16MP", real),
          Describe("48MP", cacheDir + "/" + made[1].file),
          Describe("100MP", cacheDir + "/" + made[2].file),
          Describe("16MP-progressive", progressive),
          turnedPhoto,
          Describe("16MP-gray", gray16),
          Describe("100MP-gray", gray100)};
}

std::vector<BenchPhoto> ColourPhotos(const std::string& cacheDir) {
  // 5312 x 2988 scaled by 0.8696 is 4619 x 2598, 12.0 MP.
  const Made made = {"12MP", "photo_12mp_q90.jpg", 0.8696, 1};
  MakeMissing(cacheDir, {made});
  const std::string untagged = cacheDir + "/" + made.file;
  const std::string tagged = cacheDir + "/photo_12mp_p3.jpg";
  // The tagged copy is built from the untagged file, which MakeMissing has put in place by now.
  if (!std::filesystem::exists(tagged))
    WriteFileBytes(tagged,
                   test_support::WithIccProfile(ReadFileBytes(untagged), test_support::P3LikeProfile()));
  return {Describe(made.label, untagged), Describe("12MP-P3", tagged)};
}

std::vector<BenchPhoto> BatchPhotos(const std::string& cacheDir) {
  // 5312 x 2988 scaled by 1.12 is 19.9 MP; by 1.775 and tiled 2 x 2, 200.0 MP.
  const std::vector<Made> made = {{"20MP", "photo_20mp_q90.jpg", 1.12, 1},
                                  {"200MP", "photo_200mp_q90.jpg", 1.775, 2}};
  // Both sizes are made on the first call, even for a caller that uses only one of them, as the
  // benchmark's Register does with "20MP".
  MakeMissing(cacheDir, made);
  std::vector<BenchPhoto> photos;
  for (const Made& m : made) photos.push_back(Describe(m.label, cacheDir + "/" + m.file));
  return photos;
}

}  // namespace fenmora::bench
