#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fenmora::test_support {

enum class FixtureColours { Rgb, Gray, Cmyk, Ycck };

struct JpegFixture {
  int width = 64;
  int height = 48;
  FixtureColours colours = FixtureColours::Rgb;
  bool adobeMarker = true;  // for CMYK/YCCK: whether the file says it stores inverted CMYK (Adobe's way)
  bool progressive = false;
  bool arithmetic = false;
  int quality = 90;
  int restartRows = 0;  // restart interval in MCU rows; 0 for none
  int hSampling = 2;    // luma sampling factors: 2x2 is 4:2:0, 2x1 is 4:2:2, 1x1 is 4:4:4
  int vSampling = 2;
  bool black = false;                    // every pixel black instead of the gradients
  std::vector<uint8_t> iccProfile = {};  // embedded by libjpeg's jpeg_write_icc_profile when not empty
};

// The colour the fixtures paint at (x, y): smooth gradients with distinct rows and columns, so a wrong
// mapping shows as a wrong colour. Smooth (no wrap-around) up to 85 x 85.
void FixtureColour(int x, int y, uint8_t rgb[3]);

// Encodes a fixture with libjpeg directly (not with the code under test).
std::vector<uint8_t> MakeJpeg(const JpegFixture& fixture);

// Encodes the given pixel rows (RGB, packed) at quality 100 with 4:4:4 sampling, so decoded colours stay
// within a few levels of the given pixels.
std::vector<uint8_t> EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb);

// A folder of its own for one test, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& fileName);

// Every entry under `folder` with its bytes (none for a folder), so that a changed, added or removed file
// shows when two snapshots are compared.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& folder);

// The project's real photograph (5312 x 2988 baseline JPEG).
std::string RealPhotoPath();

}  // namespace fenmora::test_support
