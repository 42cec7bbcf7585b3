// The window's load of a 12 MP HEIC photo (48 tiles of 512 x 512, as an iPhone stores it) against libheif's
// bare decode of it with its default options and tile threads: the load may take at most 1.15 x the bare
// decode. The photo is the one scripts/bench.sh makes (bench/make_heif_photo); without it the rows are
// skipped.

#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "workspace/formats/heif/grid_tiles.h"
#include "workspace/workspace.h"

namespace fenmora::bench {
namespace {

const std::string kPhoto = FENMORA_BENCH_HEIC;

bool HavePhoto(benchmark::State& state) {
  if (std::filesystem::exists(kPhoto)) return true;
  state.SkipWithError(("no " + kPhoto + ": scripts/bench.sh makes it").c_str());
  return false;
}

void WindowLoad(benchmark::State& state) {
  if (!HavePhoto(state)) return;
  for (auto _ : state) {
    Workspace workspace;
    workspace.LoadPicture(kPhoto);
    benchmark::DoNotOptimize(workspace.ViewBitmap().Width());
  }
}

void BareDecode(benchmark::State& state) {
  if (!HavePhoto(state)) return;
  for (auto _ : state) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    const bool decoded =
        heif_context_read_from_file(context, kPhoto.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok;
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    if (!decoded) state.SkipWithError("libheif could not decode the photo");
  }
}

// The look at the file's boxes and tiles' parameter sets that decides whether the tiles are decoded on
// threads: part of the window's load.
void GridCheck(benchmark::State& state) {
  if (!HavePhoto(state)) return;
  std::ifstream in(kPhoto, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) benchmark::DoNotOptimize(GridTilesPasteApart(file.data(), file.size()));
}

BENCHMARK(GridCheck)->Name("Heic12MP/GridTilesCheck")->Unit(benchmark::kMicrosecond);
BENCHMARK(WindowLoad)->Name("Heic12MP/WindowLoad")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareDecode)->Name("Heic12MP/LibheifBareDecode")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fenmora::bench
