// Helpers for the end-to-end test: makes the photo it loads and checks what the program showed and saved.
//
//   e2e_tool photo FILE WIDTH HEIGHT            writes the test photo (16 x 16 blocks of known colours)
//   e2e_tool turned-photo FILE WIDTH HEIGHT     the same upright photo, stored on its side (HEIGHT x WIDTH)
//                                                 with Exif orientation 6, as phones store portraits
//   e2e_tool heif-photo FILE WIDTH HEIGHT       the same photo as a HEIC file, made by libheif
//   e2e_tool view SHOT X Y W H DX DY             the W x H area at (X, Y) of the screenshot shows the photo
//                                                 from its pixel (DX, DY)
//   e2e_tool locate SHOT X Y W H                 prints the DX DY from which that area shows the photo
//   e2e_tool preview SHOT X Y W H PHOTO_W PHOTO_H  the area shows the photo point-sampled to W x H, and the
//                                                 phone-screen field shows right of and below it
//   e2e_tool saved FILE W H                      FILE is a baseline JPEG of W x H that decodes completely
//   e2e_tool pixel SHOT X Y                       prints the pixel's red, green and blue
//
// Exit status 0 when the check holds, 1 with a message on standard error when not.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <QColor>
#include <QImage>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"

namespace {

constexpr int kBlock = 16;
// Decoded colours stay within a few levels of the written ones: flat 8 x 8 blocks at quality 100, 4:4:4.
constexpr int kTolerance = 8;

struct Colour {
  int r, g, b;
};

// Neighbouring blocks differ by at least 64 in blue, so a window shifted by one pixel never matches.
Colour PhotoColour(int x, int y) {
  const int bx = x / kBlock, by = y / kBlock;
  return {(bx * 4) & 0xFF, (by * 5) & 0xFF, 32 + (bx % 2) * 128 + (by % 2) * 64};
}

bool Near(const QColor& shown, const Colour& want) {
  return std::abs(shown.red() - want.r) <= kTolerance && std::abs(shown.green() - want.g) <= kTolerance &&
         std::abs(shown.blue() - want.b) <= kTolerance;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "e2e_tool: %s\n", message.c_str());
  return 1;
}

std::optional<QImage> LoadShot(const char* file) {
  QImage image(QString::fromLocal8Bit(file));
  if (image.isNull()) return std::nullopt;
  return image.convertToFormat(QImage::Format_RGB32);
}

std::string Describe(const QColor& c) {
  return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// The first pixel of the area that does not show the photo from (dx, dy), or "" when all do.
std::string Mismatch(const QImage& shot, int x0, int y0, int w, int h, int dx, int dy) {
  if (x0 < 0 || y0 < 0 || x0 + w > shot.width() || y0 + h > shot.height())
    return "area outside the screenshot";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QColor shown = shot.pixelColor(x0 + x, y0 + y);
      const Colour want = PhotoColour(dx + x, dy + y);
      if (!Near(shown, want))
        return "view pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Describe(shown) +
               ", photo pixel (" + std::to_string(dx + x) + ", " + std::to_string(dy + y) + ") is " +
               std::to_string(want.r) + "," + std::to_string(want.g) + "," + std::to_string(want.b);
    }
  }
  return "";
}

int MakeHeifPhoto(const char* file, int width, int height) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = PhotoColour(x, y);
      uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  }
  fenmora::test_support::WriteBytes(file, fenmora::test_support::EncodeHeifRgb(width, height, rgb, 100));
  return 0;
}

// The upright photo is width x height; with `turned` it is stored as height x width, its top along the
// stored picture's left side, and tagged with orientation 6.
int MakePhoto(const char* file, int width, int height, bool turned) {
  const int storedWidth = turned ? height : width, storedHeight = turned ? width : height;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (int sy = 0; sy < storedHeight; ++sy) {
    for (int sx = 0; sx < storedWidth; ++sx) {
      const Colour c = turned ? PhotoColour(storedHeight - 1 - sy, sx) : PhotoColour(sx, sy);
      uint8_t* p = rgb.data() + (static_cast<std::size_t>(sy) * storedWidth + sx) * 3;
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  }
  auto jpeg = fenmora::test_support::EncodeRgb(storedWidth, storedHeight, rgb);
  if (turned) jpeg = fenmora::test_support::WithApp1(jpeg, fenmora::test_support::OrientationTiff(6));
  fenmora::test_support::WriteBytes(file, jpeg);
  return 0;
}

int CheckView(const char* file, int x, int y, int w, int h, int dx, int dy) {
  const auto shot = LoadShot(file);
  if (!shot) return Fail(std::string("cannot read ") + file);
  const std::string mismatch = Mismatch(*shot, x, y, w, h, dx, dy);
  return mismatch.empty() ? 0 : Fail(mismatch);
}

int Locate(const char* file, int x, int y, int w, int h) {
  const auto shot = LoadShot(file);
  if (!shot) return Fail(std::string("cannot read ") + file);
  // Candidates from the top-left pixel's block colour, then the whole area decides.
  for (int dy = 0; dy < 4096; ++dy) {
    for (int dx = 0; dx < 4096; ++dx) {
      if (!Near(shot->pixelColor(x, y), PhotoColour(dx, dy))) {
        dx += kBlock - 1 - dx % kBlock;  // the rest of this block has the same colour
        continue;
      }
      if (Mismatch(*shot, x, y, w, h, dx, dy).empty()) {
        std::printf("%d %d\n", dx, dy);
        return 0;
      }
    }
  }
  return Fail("the area shows no window of the photo");
}

int CheckPreview(const char* file, int x0, int y0, int w, int h, int photoWidth, int photoHeight) {
  const auto shot = LoadShot(file);
  if (!shot) return Fail(std::string("cannot read ") + file);
  // Point sampling gives each shown pixel the colour of one photo pixel under it; which one is the program's
  // choice, so any pixel of its footprint (and one beyond) will do.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QColor shown = shot->pixelColor(x0 + x, y0 + y);
      const int left = x * photoWidth / w - 1, right = (x + 1) * photoWidth / w + 1;
      const int top = y * photoHeight / h - 1, bottom = (y + 1) * photoHeight / h + 1;
      bool matches = false;
      for (int sy = top; sy <= bottom && !matches; ++sy)
        for (int sx = left; sx <= right && !matches; ++sx) matches = Near(shown, PhotoColour(sx, sy));
      if (!matches)
        return Fail("preview pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                    Describe(shown) + ", not the photo's colour anywhere in (" + std::to_string(left) + ".." +
                    std::to_string(right) + ", " + std::to_string(top) + ".." + std::to_string(bottom) + ")");
    }
  }
  const auto isField = [](const QColor& c) {
    return c == QColor(0, 255, 0) || c == QColor(206, 36, 255) || c == QColor(0, 0, 0);
  };
  for (int y = 0; y < h; ++y)
    if (!isField(shot->pixelColor(x0 + w, y0 + y)))
      return Fail("right of the preview at row " + std::to_string(y) + " is " +
                  Describe(shot->pixelColor(x0 + w, y0 + y)) + ", not the screen field");
  for (int x = 0; x < w; ++x)
    if (!isField(shot->pixelColor(x0 + x, y0 + h)))
      return Fail("below the preview at column " + std::to_string(x) + " is not the screen field");
  return 0;
}

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

int CheckSaved(const char* file, int width, int height) {
  std::vector<uint8_t> bytes;
  try {
    bytes = fenmora::test_support::ReadBytes(file);
  } catch (const std::exception&) {
    return Fail(std::string("cannot read ") + file);
  }
  // The first frame marker says which kind of JPEG this is: SOF0 is baseline.
  int frameMarker = -1;
  for (std::size_t i = 2; i + 3 < bytes.size();) {
    if (bytes[i] != 0xFF) return Fail("broken marker structure");
    const int marker = bytes[i + 1];
    const std::size_t length = (bytes[i + 2] << 8) | bytes[i + 3];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      frameMarker = marker;
      break;
    }
    i += 2 + length;
  }
  if (frameMarker != 0xC0)
    return Fail("not a baseline JPEG (frame marker " + std::to_string(frameMarker) + ")");

  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Fail("libjpeg cannot decode the saved file");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // libjpeg's own memory for the row: nothing with a destructor may live across a longjmp.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
  jpeg_finish_decompress(&cinfo);
  const int gotWidth = static_cast<int>(cinfo.image_width), gotHeight = static_cast<int>(cinfo.image_height);
  const bool jfif = cinfo.saw_JFIF_marker;
  jpeg_destroy_decompress(&cinfo);
  if (gotWidth != width || gotHeight != height)
    return Fail("saved picture is " + std::to_string(gotWidth) + "x" + std::to_string(gotHeight) +
                ", expected " + std::to_string(width) + "x" + std::to_string(height));
  if (!jfif) return Fail("no JFIF marker");
  return 0;
}

int Pixel(const char* file, int x, int y) {
  const auto shot = LoadShot(file);
  if (!shot || x < 0 || y < 0 || x >= shot->width() || y >= shot->height()) return Fail("no such pixel");
  const QColor c = shot->pixelColor(x, y);
  std::printf("%d %d %d\n", c.red(), c.green(), c.blue());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const auto n = [argv](int i) { return std::atoi(argv[i]); };
  if (command == "photo" && argc == 5) return MakePhoto(argv[2], n(3), n(4), false);
  if (command == "turned-photo" && argc == 5) return MakePhoto(argv[2], n(3), n(4), true);
  if (command == "heif-photo" && argc == 5) return MakeHeifPhoto(argv[2], n(3), n(4));
  if (command == "view" && argc == 9) return CheckView(argv[2], n(3), n(4), n(5), n(6), n(7), n(8));
  if (command == "locate" && argc == 7) return Locate(argv[2], n(3), n(4), n(5), n(6));
  if (command == "preview" && argc == 9) return CheckPreview(argv[2], n(3), n(4), n(5), n(6), n(7), n(8));
  if (command == "saved" && argc == 5) return CheckSaved(argv[2], n(3), n(4));
  if (command == "pixel" && argc == 5) return Pixel(argv[2], n(3), n(4));
  return Fail("usage: see the comment at the top of e2e_tool.cpp");
}
