// Arbitrary bytes through what the program does with a file: load it as the photo, make the picture for a
// few phones, save it. Errors are the expected outcome for most inputs; a crash, a sanitizer report, a hang
// or a broken promise below is a fault. Built with FENMORA_FUZZ_HEIF_ONLY, every input is made to start as
// a HEIF file (its bytes 4 to 11 become "ftypheic"), so that all of it goes to libheif. Built with
// FENMORA_FUZZ_PNG_ONLY, every input is made a PNG (the signature and an IHDR chunk first, every chunk's CRC
// made right, so that libspng looks past them); with FENMORA_FUZZ_WEBP_ONLY, a WebP (its RIFF header made
// right). For those two the batch's picture is made too, and must be the window's saved file.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "workspace/jpeg_picture.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/workspace.h"

#if defined(FENMORA_FUZZ_PNG_ONLY)
#include <zlib.h>
#endif

namespace {

// Larger pictures only take longer to decode and take the fuzzer's memory; the memory limits they meet
// are tested directly.
constexpr int64_t kMaxPixels = int64_t{1} << 21;

const char* const kModels[] = {"Siemens", "Sony Ericsson P900", "no such phone"};

void Require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// A folder of our own, in memory when the machine has one: every input is written and saved there. It goes
// when the fuzzer ends normally; after a crash it is left for a look.
const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp")) +
                          "/fenmora-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
    return pattern;
  }();
  static const bool removedAtExit = [] {
    return std::atexit([] { std::filesystem::remove_all(Folder()); }) == 0;
  }();
  (void)removedAtExit;
  return folder;
}

// Only the files we put there: a failed save leaves no temporary file behind.
int FilesIn(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.' || std::string(entry->d_name).rfind(".fenmora", 0) == 0) ++count;
  }
  closedir(dir);
  return count;
}

void WriteInput(const std::string& name, const uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(static_cast<bool>(out), "the input can be written");
}

// Every row of a raster that has pixels can be read from end to end.
void TouchEveryRow(const fenmora::Raster& raster) {
  if (raster.IsEmpty()) return;
  volatile uint8_t sink = 0;
  for (int32_t y = 0; y < raster.Height(); ++y) {
    const uint8_t* row = raster.ScanLine(y);
    sink = sink + row[0] + row[raster.BytesPerLine() - 1];
  }
}

bool SmallEnough(const std::string& input) {
  fenmora::JpegPicture probe;
  try {
    probe.LoadFromFile(input);
  } catch (const fenmora::Error&) {
    return true;  // refused on the header: cheap whatever it claims
  }
  return int64_t{probe.Width()} * probe.Height() <= kMaxPixels;
}

#if defined(FENMORA_FUZZ_PNG_ONLY)
// The input behind a PNG signature and an IHDR chunk's length and type, every chunk's CRC made right.
std::vector<uint8_t> AsPng(const uint8_t* data, std::size_t size) {
  static const uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                     0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  std::vector<uint8_t> png(kStart, kStart + 16);
  png.insert(png.end(), data, data + size);
  for (std::size_t at = 8; png.size() - at >= 12;) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (length > png.size() - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4)));
    for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
  return png;
}
#endif

#if defined(FENMORA_FUZZ_WEBP_ONLY)
// The input behind a RIFF header of a WebP file whose size is the input's.
std::vector<uint8_t> AsWebp(const uint8_t* data, std::size_t size) {
  const auto riffSize = static_cast<uint32_t>(size + 4);
  std::vector<uint8_t> webp = {'R', 'I', 'F', 'F'};
  for (int shift = 0; shift < 32; shift += 8) webp.push_back(static_cast<uint8_t>(riffSize >> shift));
  webp.insert(webp.end(), {'W', 'E', 'B', 'P'});
  webp.insert(webp.end(), data, data + size);
  return webp;
}
#endif

// The batch's picture for `model`, or empty when it fails.
std::vector<uint8_t> BatchPicture(const std::string& input, const char* model) {
  try {
    const fenmora::PhotoFile photo = fenmora::ReadPhotoFile(input);
    return fenmora::EncodePhonePicture(photo, {.screen = fenmora::LookUpScreen(model), .fill = false});
  } catch (const fenmora::Error&) {
    return {};
  }
}

std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& folder = Folder();
  const std::string input = folder + "/input.jpg";
  const std::string output = folder + "/output.jpg";
#if defined(FENMORA_FUZZ_HEIF_ONLY)
  if (size < 12) return 0;
  std::vector<uint8_t> heif(data, data + size);
  std::copy_n("ftypheic", 8, heif.begin() + 4);
  data = heif.data();
#endif
#if defined(FENMORA_FUZZ_PNG_ONLY) || defined(FENMORA_FUZZ_WEBP_ONLY)
#if defined(FENMORA_FUZZ_PNG_ONLY)
  const std::vector<uint8_t> made = AsPng(data, size);
#else
  const std::vector<uint8_t> made = AsWebp(data, size);
#endif
  data = made.data();
  size = made.size();
  constexpr bool kBatchToo = true;
#else
  constexpr bool kBatchToo = false;
#endif
  WriteInput(input, data, size);
  if (!SmallEnough(input)) return 0;

  // Both decoding paths: full colour, and the 8-bit one with a palette.
  fenmora::Workspace workspace(size % 3 == 0 ? 8 : 24);
  try {
    workspace.LoadPicture(input);
  } catch (const fenmora::Error&) {
  }
  TouchEveryRow(workspace.ViewBitmap());

  for (const char* model : kModels) {
    try {
      workspace.TransformPicture(model);
    } catch (const fenmora::Error&) {
      continue;
    }
    const auto& produced = workspace.ProducedPicture()->DecodedRaster();
    Require(produced.has_value(), "a transform that succeeds leaves a produced picture");
    Require(produced->Width() == workspace.Fitted().FittedWidth &&
                produced->Height() == workspace.Fitted().FittedHeight,
            "the produced picture has the fitted size");
    TouchEveryRow(*produced);
    try {
      workspace.SaveProducedPicture(output);
    } catch (const fenmora::Error&) {
      Require(produced->IsEmpty(), "only an empty picture fails to save into a good folder");
      continue;
    }
    fenmora::JpegPicture saved;
    saved.LoadFromFile(output);  // what we saved must read back
    Require(saved.Width() == produced->Width() && saved.Height() == produced->Height(),
            "the saved file has the produced picture's size");
    Require(FilesIn(folder) == 2, "a save leaves the input and the output only");
    if (kBatchToo && workspace.DisplayDepth() > 8)
      Require(BatchPicture(input, model) == ReadAll(output),
              "the batch's picture is the window's saved file");
    unlink(output.c_str());
  }
  Require(FilesIn(folder) == 1, "nothing but the input is left");
  return 0;
}
