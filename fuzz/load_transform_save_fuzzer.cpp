// Arbitrary bytes through what the program does with a file: load it as the photo, make the picture for a
// few phones, save it. Errors are the expected outcome for most inputs; a crash, a sanitizer report, a hang
// or a broken promise below is a fault. Built with FENMORA_FUZZ_HEIF_ONLY, every input is made to start as
// a HEIF file (its bytes 4 to 11 become "ftypheic"), so that all of it goes to libheif.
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
#include "workspace/workspace.h"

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
    unlink(output.c_str());
  }
  Require(FilesIn(folder) == 1, "nothing but the input is left");
  return 0;
}
