// Load, transform, save and scroll against the plain libjpeg-turbo decode of the same bytes, side by side in
// one run. Prints Google Benchmark's medians, then a table of ratios against the goals.
//
// Own flags: --photos_only makes the cached photos, prints one "label path width height" line each and exits;
// --batch_photos_only does the same for the batch bench's photos.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_photos.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/jpeg/speed_levers.h"
#include "workspace/workspace.h"

namespace fenmora::bench {
namespace {

const char* const kModels[] = {"Sony Ericsson z1010", "Sony Ericsson P900", "Motorola V60 color"};
// A phone of today's screen, typed in the model box as its size.
const std::string kTodaysScreen = "1179x2556";
constexpr int32_t kViewWidth = 321, kViewHeight = 393;  // the main window's picture view

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults an iteration took, to show whether first-touch cost was paid and in how large pages.
void CountFaults(benchmark::State& state, long faults) {
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

std::size_t PixelBytes(const BenchPhoto& photo) {
  return std::size_t(photo.width) * photo.height * photo.components;
}

void DecodeWarm(benchmark::State& state, const BenchPhoto& photo) {
  const auto jpeg = ReadFileBytes(photo.path);
  std::vector<uint8_t> pixels(PixelBytes(photo), 1);
  PlainDecode(jpeg, pixels.data());
  const long faults = MinorFaults();
  for (auto _ : state) {
    PlainDecode(jpeg, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  CountFaults(state, MinorFaults() - faults);
}

void DecodeFresh(benchmark::State& state, const BenchPhoto& photo) {
  const auto jpeg = ReadFileBytes(photo.path);
  const std::size_t size = PixelBytes(photo);
  const long faults = MinorFaults();
  for (auto _ : state) {
    auto* pixels = new uint8_t[size];
    PlainDecode(jpeg, pixels);
    benchmark::DoNotOptimize(pixels);
    state.PauseTiming();
    delete[] pixels;
    state.ResumeTiming();
  }
  CountFaults(state, MinorFaults() - faults);
}

// What the program did for a grayscale file before it quantised gray itself: libjpeg's quantised decode.
void DecodeQuantised(benchmark::State& state, const BenchPhoto& photo) {
  const auto jpeg = ReadFileBytes(photo.path);
  std::vector<uint8_t> pixels(PixelBytes(photo), 1);
  QuantisedGrayDecode(jpeg, pixels.data());
  for (auto _ : state) {
    QuantisedGrayDecode(jpeg, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}

// Whether the workspace's view bitmap holds exactly what libjpeg gives: the plain decode of a colour file,
// the quantised decode (indices and palette) of a grayscale one.
bool SameAsLibjpeg(const Workspace& workspace, const BenchPhoto& photo) {
  const Raster& view = workspace.ViewBitmap();
  const bool gray = photo.components == 1;
  if (view.Width() != photo.width || view.Height() != photo.height ||
      view.Format() != (gray ? PixelFormat::Indexed8 : PixelFormat::Rgb24))
    return false;
  std::vector<uint8_t> reference(PixelBytes(photo));
  if (gray) {
    QuantisedGrayDecode(ReadFileBytes(photo.path), reference.data());
    const auto& palette = view.Palette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const auto level = static_cast<uint8_t>((i * 255 + 117) / 235);  // libjpeg's 236-level gray map
      if (palette.size() != 236 || palette[i] != Rgb{level, level, level}) return false;
    }
  } else {
    PlainDecode(ReadFileBytes(photo.path), reference.data());
  }
  if (photo.orientation == Orientation::Upright)
    return std::memcmp(view.ScanLine(0), reference.data(), reference.size()) == 0;
  const bool swapped = SwapsSides(photo.orientation);
  const int32_t storedWidth = swapped ? photo.height : photo.width;
  const int32_t storedHeight = swapped ? photo.width : photo.height;
  const std::size_t bytes = std::size_t(photo.components);
  for (int32_t y = 0; y < view.Height(); ++y) {
    for (int32_t x = 0; x < view.Width(); ++x) {
      const StoredPoint p = StoredPointOf(photo.orientation, x, y, storedWidth, storedHeight);
      if (std::memcmp(view.ScanLine(y) + bytes * std::size_t(x),
                      reference.data() + bytes * (std::size_t(p.y) * storedWidth + p.x), bytes) != 0)
        return false;
    }
  }
  return true;
}

// The speed levers, each switched off on its own for the lever table; "every lever on" is LoadPicture itself.
struct Lever {
  const char* name;
  const char* id;  // in the benchmark's name
  SpeedLevers off;
  bool (*appliesTo)(const BenchPhoto&);
};
const Lever kLevers[] = {
    {"two-decoder split",
     "split",
     {.split = SpeedLevers::Split::Never},
     [](const BenchPhoto& p) { return !p.progressive; }},
    {"MADV_POPULATE_WRITE",
     "populate-write",
     {.populateWrite = false},
     [](const BenchPhoto&) { return true; }},
    {"huge pages", "huge-pages", {.hugePages = false}, [](const BenchPhoto&) { return true; }},
    {"coefficient-array prefault",
     "coefficient-prefault",
     {.coefficientPrefault = false},
     [](const BenchPhoto& p) { return p.progressive; }},
    {"own gray quantiser",
     "gray-quantiser",
     {.ownGrayQuantiser = false},
     [](const BenchPhoto& p) { return p.components == 1; }},
};
const char* const kLeverPhotos[] = {"16MP", "100MP", "16MP-progressive", "16MP-gray", "100MP-gray"};

void LoadPicture(benchmark::State& state, const BenchPhoto& photo, const SpeedLevers& levers) {
  ScopedLevers scoped(levers);
  auto workspace = std::make_unique<Workspace>(24);
  workspace->LoadPicture(photo.path);
  if (!SameAsLibjpeg(*workspace, photo)) {
    state.SkipWithError("LoadPicture's pixels differ from libjpeg's decode");
    return;
  }
  const long faults = MinorFaults();
  const int splits = SplitDecodes();
  for (auto _ : state) {
    state.PauseTiming();
    workspace = std::make_unique<Workspace>(24);
    state.ResumeTiming();
    workspace->LoadPicture(photo.path);
  }
  CountFaults(state, MinorFaults() - faults);
  state.counters["splits"] = benchmark::Counter(SplitDecodes() - splits, benchmark::Counter::kAvgIterations);
}

// Peak resident memory growth of one load, in a fresh process so that nothing this one holds hides it.
void PeakGrowth(benchmark::State& state, const BenchPhoto& photo) {
  std::size_t growth = 0, anonHuge = 0;
  for (auto _ : state) {
    const std::string command = std::string("'") + FENMORA_JOB + "' --load-peak '" + photo.path + "'";
    std::FILE* child = popen(command.c_str(), "r");
    if (!child || std::fscanf(child, "growth=%zu anon_huge=%zu", &growth, &anonHuge) != 2) {
      if (child) pclose(child);
      state.SkipWithError("the load-peak child failed");
      return;
    }
    pclose(child);
  }
  const double budget = double(PixelBytes(photo)) + double(photo.fileBytes) + double(photo.coefficientBytes);
  state.counters["growth_MB"] = double(growth) / 1e6;
  state.counters["budget_MB"] = budget / 1e6;
  state.counters["ratio"] = double(growth) / budget;
  state.counters["anon_huge_MB"] = double(anonHuge) / 1e6;
}

// Photo-sized workspaces are loaded once and kept for the benchmarks that start from a loaded photo.
Workspace& Loaded(const BenchPhoto& photo) {
  static std::map<std::string, std::unique_ptr<Workspace>> loaded;
  auto& workspace = loaded[photo.label];
  if (!workspace) {
    workspace = std::make_unique<Workspace>(24);
    workspace->LoadPicture(photo.path);
  }
  return *workspace;
}

void TransformPicture(benchmark::State& state, const BenchPhoto& photo, const char* model) {
  Workspace& workspace = Loaded(photo);
  for (auto _ : state) workspace.TransformPicture(model);
  const FittedSize fitted = workspace.Fitted();
  state.SetLabel(std::to_string(fitted.FittedWidth) + "x" + std::to_string(fitted.FittedHeight));
}

// The window's Transform with "Smooth picture" checked: the loaded photo's bytes decoded again at the DCT
// scale the picture needs, then filtered.
void SmoothTransformPicture(benchmark::State& state, const BenchPhoto& photo, const char* model) {
  Workspace workspace(24);
  workspace.LoadPicture(photo.path);
  workspace.SetSmoothPicture(true);
  for (auto _ : state) workspace.TransformPicture(model);
  const FittedSize fitted = workspace.Fitted();
  state.SetLabel(std::to_string(fitted.FittedWidth) + "x" + std::to_string(fitted.FittedHeight));
}

// One step of a drag in the window's preview with Tools > Fill screen checked: from the moment the focus is
// known to the new picture's pixels ready for the preview, for a phone of today's screen. The photo was
// loaded and the first fill picture made before the clock starts, as they are before a drag; each step moves
// the part by a few pixels, alternately left and right.
void FillDragStep(benchmark::State& state, const BenchPhoto& photo, bool smooth) {
  Workspace workspace(24);
  workspace.LoadPicture(photo.path);
  workspace.SetFillScreen(true);
  workspace.SetSmoothPicture(smooth);
  workspace.TransformPicture(kTodaysScreen);
  if (workspace.Screen() != ScreenBox{1179, 2556}) {
    state.SkipWithError("the model box does not take 1179x2556 as a screen size");
    return;
  }
  int32_t step = 0;
  for (auto _ : state) {
    workspace.MoveFill({step++ % 2 == 0 ? 4900 : 5100, 5000});
    benchmark::DoNotOptimize(workspace.ProducedRaster().ScanLine(0));
  }
  state.SetLabel(smooth ? "smooth" : "point-sampled");
}

void SaveProducedPicture(benchmark::State& state, const BenchPhoto& photo) {
  Workspace& workspace = Loaded(photo);
  char folder[] = "/tmp/fenmora-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/produced.jpg";
  for (auto _ : state) {
    // A fresh transform each time, so that every save encodes.
    state.PauseTiming();
    workspace.TransformPicture(kModels[0]);
    state.ResumeTiming();
    workspace.SaveProducedPicture(file);
  }
  unlink(file.c_str());
  rmdir(folder);
}

// Transform, then the view's first window drawn, as a load and a transform show them: for a photo with a
// colour profile both convert their pixels to sRGB.
void TransformAndFirstDraw(benchmark::State& state, const BenchPhoto& photo) {
  Workspace& workspace = Loaded(photo);
  const Raster& bitmap = workspace.ViewBitmap();
  Raster view(std::min(bitmap.Width(), kViewWidth), std::min(bitmap.Height(), kViewHeight));
  for (auto _ : state) {
    workspace.TransformPicture(kModels[0]);
    workspace.DrawViewWindow(view, {0, 0, kViewWidth, kViewHeight});
    benchmark::DoNotOptimize(view.ScanLine(0));
  }
}

// One step of the scrolling view: the visible window drawn from the full-size bitmap, as the view does (in
// sRGB for a photo with a colour profile). Every step shows another part of the photo, so the copy reads
// memory that is not in cache.
void ScrollView(benchmark::State& state, const BenchPhoto& photo) {
  const Workspace& workspace = Loaded(photo);
  const Raster& bitmap = workspace.ViewBitmap();
  Raster view(std::min(bitmap.Width(), kViewWidth), std::min(bitmap.Height(), kViewHeight));
  const int32_t spanX = std::max(bitmap.Width() - kViewWidth, 1),
                spanY = std::max(bitmap.Height() - kViewHeight, 1);
  uint32_t step = 0;
  for (auto _ : state) {
    ++step;
    const int32_t left = static_cast<int32_t>((step * 7919u) % 97u) * spanX / 96;
    const int32_t top = static_cast<int32_t>((step * 104729u) % 89u) * spanY / 88;
    workspace.DrawViewWindow(view, {left, top, left + kViewWidth, top + kViewHeight});
    benchmark::DoNotOptimize(view.ScanLine(0));
  }
}

// --- The summary: medians collected from the console reporter, then ratios against the goals. ---

struct Figure {
  double ms = 0;
  std::map<std::string, double> counters;
};

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // The median when there were repetitions, else the single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type == Run::RT_Aggregate || run.repetitions > 1)) continue;
      Figure& figure = figures[run.run_name.function_name];
      figure.ms = run.GetAdjustedRealTime() * ToMilliseconds(run.time_unit);
      for (const auto& [name, counter] : run.counters) figure.counters[name] = counter.value;
    }
  }

  std::map<std::string, Figure> figures;

 private:
  static double ToMilliseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-6;
      case benchmark::kMicrosecond:
        return 1e-3;
      case benchmark::kMillisecond:
        return 1;
      case benchmark::kSecond:
        return 1e3;
    }
    return 1;
  }
};

const Figure* Find(const SummaryReporter& reporter, const std::string& name) {
  const auto found = reporter.figures.find(name);
  return found == reporter.figures.end() ? nullptr : &found->second;
}

std::string Cell(const Figure* figure, int decimals = 1) {
  if (!figure) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, figure->ms);
  return text;
}

std::string Ratio(const Figure* a, const Figure* b) {
  if (!a || !b || b->ms <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a->ms / b->ms);
  return text;
}

struct Goal {
  std::string text;
  double worst = 0;
  bool measured = false;
  bool Holds(double limit) const { return measured && worst <= limit; }
  void Take(double value) {
    worst = measured ? std::max(worst, value) : value;
    measured = true;
  }
};

// LoadPicture with each lever switched off on its own, and how much slower that is than with every lever on:
// what the lever gains.
void PrintLeverTable(const SummaryReporter& r) {
  std::printf("\nLoadPicture with one lever switched off (ms, and the time it adds over every lever on)\n\n");
  std::printf("| lever switched off |");
  for (const char* photo : kLeverPhotos) std::printf(" %s |", photo);
  std::printf(" largest gain |\n|---|");
  for (std::size_t i = 0; i <= std::size(kLeverPhotos); ++i) std::printf("---|");
  std::printf("\n| none (every lever on) |");
  for (const char* photo : kLeverPhotos)
    std::printf(" %s |", Cell(Find(r, std::string("LoadPicture/") + photo)).c_str());
  std::printf(" |\n");
  for (const Lever& lever : kLevers) {
    std::printf("| %s |", lever.name);
    double largest = -1;
    for (const char* photo : kLeverPhotos) {
      const Figure* on = Find(r, std::string("LoadPicture/") + photo);
      const Figure* off = Find(r, std::string("LeverOff/") + photo + "/" + lever.id);
      if (!on || !off || on->ms <= 0) {
        std::printf(" - |");
        continue;
      }
      const double gain = off->ms / on->ms - 1;
      largest = std::max(largest, gain);
      std::printf(" %.1f (%+.0f %%) |", off->ms, 100 * gain);
    }
    if (largest < -0.5)
      std::printf(" - |\n");
    else
      std::printf(" %.0f %%%s |\n", 100 * largest, largest < 0.05 ? " (under 5 %)" : "");
  }
}

// A 12 MP photo with a Display P3-like profile beside the same photo untagged.
void PrintColourTable(const SummaryReporter& r) {
  std::printf("\n| 12 MP photo | untagged | P3-tagged | |\n|---|---|---|---|\n");
  const char* const rows[] = {"LoadPicture", "TransformAndFirstDraw", "ScrollView"};
  for (const char* row : rows) {
    const Figure* plain = Find(r, std::string(row) + "/12MP");
    const Figure* tagged = Find(r, std::string(row) + "/12MP-P3");
    std::printf("| %s | %s ms | %s ms | ÷ %s |\n", row, Cell(plain, 3).c_str(), Cell(tagged, 3).c_str(),
                Ratio(tagged, plain).c_str());
  }
  const Figure* plainLoad = Find(r, "LoadPicture/12MP");
  const Figure* taggedLoad = Find(r, "LoadPicture/12MP-P3");
  const Figure* plainDraw = Find(r, "TransformAndFirstDraw/12MP");
  const Figure* taggedDraw = Find(r, "TransformAndFirstDraw/12MP-P3");
  const Figure* taggedStep = Find(r, "ScrollView/12MP-P3");
  Goal load, draw, step;
  if (plainLoad && taggedLoad) load.Take(taggedLoad->ms / plainLoad->ms);
  if (plainDraw && taggedDraw) draw.Take(taggedDraw->ms - plainDraw->ms);
  if (taggedStep) step.Take(taggedStep->ms);
  auto line = [](const char* text, const Goal& goal, double limit) {
    if (!goal.measured) {
      std::printf("| %s | not measured | - |\n", text);
      return;
    }
    std::printf("| %s | %.3f | %s |\n", text, goal.worst, goal.Holds(limit) ? "holds" : "MISSED");
  };
  std::printf("\n| goal (12 MP, Display P3-like profile) | measured | |\n|---|---|---|\n");
  line("LoadPicture <= 1.05 x untagged", load, 1.05);
  line("Transform + first view draw <= untagged + 2 ms (ms more)", draw, 2);
  line("ScrollView step <= 1 ms", step, 1);
}

void PrintSummary(const SummaryReporter& r, const std::vector<BenchPhoto>& photos) {
  std::printf("\nFenmora bench summary (medians; ms unless said)\n\n");
  std::printf(
      "| photo | size | file MB | decode warm (i) | decode fresh (ii) | LoadPicture | load/(i) | load/(ii) "
      "| peak growth MB | pixels+file(+coef) MB | growth ratio | huge pages MB |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  Goal warm, fresh, peak;
  for (const BenchPhoto& p : photos) {
    const Figure* i = Find(r, "DecodeWarm/" + p.label);
    const Figure* ii = Find(r, "DecodeFresh/" + p.label);
    const Figure* load = Find(r, "LoadPicture/" + p.label);
    const Figure* growth = Find(r, "PeakGrowth/" + p.label);
    auto counter = [&](const char* name) {
      if (!growth || !growth->counters.count(name)) return std::string("-");
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", growth->counters.at(name));
      return std::string(text);
    };
    std::printf("| %s | %dx%d | %.1f | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", p.label.c_str(),
                p.width, p.height, p.fileBytes / 1e6, Cell(i).c_str(), Cell(ii).c_str(), Cell(load).c_str(),
                Ratio(load, i).c_str(), Ratio(load, ii).c_str(), counter("growth_MB").c_str(),
                counter("budget_MB").c_str(), counter("ratio").c_str(), counter("anon_huge_MB").c_str());
    if (std::int64_t(p.width) * p.height < 15'000'000) continue;
    // A gray photo's plain decode gives unquantised samples; the decode that gives LoadPicture's pixels is
    // libjpeg's quantised one.
    const Figure* samePixels = p.components == 1 ? Find(r, "DecodeQuantised/" + p.label) : i;
    if (load && samePixels) warm.Take(load->ms / samePixels->ms);
    if (load && ii) fresh.Take(load->ms / ii->ms);
    if (growth && !p.progressive && growth->counters.count("ratio")) peak.Take(growth->counters.at("ratio"));
  }

  std::printf("\n| grayscale photo | libjpeg's quantised decode | LoadPicture | ÷ |\n|---|---|---|---|\n");
  for (const BenchPhoto& p : photos) {
    if (p.components != 1) continue;
    const Figure* quantised = Find(r, "DecodeQuantised/" + p.label);
    const Figure* load = Find(r, "LoadPicture/" + p.label);
    std::printf("| %s | %s | %s | %s |\n", p.label.c_str(), Cell(quantised).c_str(), Cell(load).c_str(),
                Ratio(load, quantised).c_str());
  }
  PrintLeverTable(r);

  const BenchPhoto& largest =
      *std::max_element(photos.begin(), photos.end(), [](const auto& a, const auto& b) {
        return std::int64_t(a.width) * a.height < std::int64_t(b.width) * b.height;
      });
  std::printf("\n| on %s | median |\n|---|---|\n", largest.label.c_str());
  Goal transform, scroll;
  for (const char* model : kModels) {
    const Figure* f = Find(r, "TransformPicture/" + largest.label + "/" + model);
    std::printf("| TransformPicture(\"%s\") | %s ms |\n", model, Cell(f, 3).c_str());
    if (f) transform.Take(f->ms);
  }
  const Figure* save = Find(r, "SaveProducedPicture/" + largest.label);
  const Figure* step = Find(r, "ScrollView/" + largest.label);
  std::printf("| SaveProducedPicture (encode + safe write) | %s ms |\n", Cell(save, 3).c_str());
  std::printf("| ScrollView step (321x393 window) | %s ms |\n", Cell(step, 3).c_str());
  if (step) scroll.Take(step->ms);

  auto line = [](const char* text, const Goal& goal, double limit) {
    if (!goal.measured) {
      std::printf("| %s | not measured | - |\n", text);
      return;
    }
    std::printf("| %s | %.3f | %s |\n", text, goal.worst, goal.Holds(limit) ? "holds" : "MISSED");
  };
  std::printf("\n| goal (16 MP and larger) | worst | |\n|---|---|---|\n");
  line("LoadPicture <= 1.3 x warm decode (i; gray: libjpeg's quantised decode)", warm, 1.3);
  Goal turned;
  const Figure* plainLoad = Find(r, "LoadPicture/16MP");
  const Figure* turnedLoad = Find(r, "LoadPicture/16MP-tag6");
  if (plainLoad && turnedLoad) turned.Take(turnedLoad->ms / plainLoad->ms);
  line("LoadPicture, Exif tag 6 <= 1.3 x untagged (16 MP)", turned, 1.3);
  line("LoadPicture <= 0.5 x fresh decode (ii)", fresh, 0.5);
  line("peak growth <= 1.10 x (pixels + file), baseline", peak, 1.10);
  line("TransformPicture <= 1 ms (largest photo)", transform, 1.0);
  line("ScrollView step <= 0.5 ms (largest photo)", scroll, 0.5);
  PrintColourTable(r);
  std::printf("\nThe whole-process comparison with other programs is scripts/bench.sh.\n");
}

void Register(const std::vector<BenchPhoto>& photos) {
  using benchmark::RegisterBenchmark;
  for (const BenchPhoto& p : photos) {
    RegisterBenchmark(("DecodeWarm/" + p.label).c_str(), DecodeWarm, p)->Unit(benchmark::kMillisecond);
    RegisterBenchmark(("DecodeFresh/" + p.label).c_str(), DecodeFresh, p)->Unit(benchmark::kMillisecond);
    RegisterBenchmark(("LoadPicture/" + p.label).c_str(), LoadPicture, p, SpeedLevers{})
        ->Unit(benchmark::kMillisecond);
    if (p.components == 1) {
      RegisterBenchmark(("DecodeQuantised/" + p.label).c_str(), DecodeQuantised, p)
          ->Unit(benchmark::kMillisecond);
    }
    if (std::find(std::begin(kLeverPhotos), std::end(kLeverPhotos), p.label) != std::end(kLeverPhotos)) {
      for (const Lever& lever : kLevers) {
        if (!lever.appliesTo(p)) continue;
        RegisterBenchmark(("LeverOff/" + p.label + "/" + lever.id).c_str(), LoadPicture, p, lever.off)
            ->Unit(benchmark::kMillisecond);
      }
    }
    RegisterBenchmark(("PeakGrowth/" + p.label).c_str(), PeakGrowth, p)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3);
  }
  const BenchPhoto& largest =
      *std::max_element(photos.begin(), photos.end(), [](const auto& a, const auto& b) {
        return std::int64_t(a.width) * a.height < std::int64_t(b.width) * b.height;
      });
  for (const char* model : kModels) {
    RegisterBenchmark(("TransformPicture/" + largest.label + "/" + model).c_str(), TransformPicture, largest,
                      model)
        ->Unit(benchmark::kMillisecond);
  }
  for (const BenchPhoto& p : BatchPhotos(FENMORA_BENCH_CACHE_DIR)) {
    if (p.label != "20MP") continue;
    for (const char* model : kModels) {
      RegisterBenchmark(("SmoothTransformPicture/" + p.label + "/" + model).c_str(), SmoothTransformPicture,
                        p, model)
          ->Unit(benchmark::kMillisecond);
    }
    for (const bool smooth : {false, true}) {
      RegisterBenchmark(
          ("FillDragStep/" + p.label + "/" + kTodaysScreen + (smooth ? "/smooth" : "/point")).c_str(),
          FillDragStep, p, smooth)
          ->Unit(benchmark::kMillisecond);
    }
  }
  RegisterBenchmark(("SaveProducedPicture/" + largest.label).c_str(), SaveProducedPicture, largest)
      ->Unit(benchmark::kMillisecond);
  RegisterBenchmark(("ScrollView/" + largest.label).c_str(), ScrollView, largest)
      ->Unit(benchmark::kMillisecond);
  for (const BenchPhoto& p : ColourPhotos(FENMORA_BENCH_CACHE_DIR)) {
    RegisterBenchmark(("LoadPicture/" + p.label).c_str(), LoadPicture, p, SpeedLevers{})
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark(("TransformAndFirstDraw/" + p.label).c_str(), TransformAndFirstDraw, p)
        ->Unit(benchmark::kMillisecond);
    RegisterBenchmark(("ScrollView/" + p.label).c_str(), ScrollView, p)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace fenmora::bench

int main(int argc, char** argv) {
  using namespace fenmora::bench;
  // A photo-sized new[] then always gets a fresh mapping, as it would in a fresh process, instead of memory
  // malloc kept from an earlier iteration.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);

  bool photosOnly = false;
  bool batchPhotosOnly = false;
  // Our defaults first, so that the same flags given on the command line win.
  std::vector<char*> args = {argv[0]};
  char repetitions[] = "--benchmark_repetitions=7";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  char minTime[] = "--benchmark_min_time=0.2";
  args.insert(args.end(), {repetitions, interleave, aggregates, minTime});
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--photos_only") == 0) {
      photosOnly = true;
    } else if (std::strcmp(argv[i], "--batch_photos_only") == 0) {
      batchPhotosOnly = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  if (batchPhotosOnly) {
    for (const BenchPhoto& p : BatchPhotos(FENMORA_BENCH_CACHE_DIR))
      std::printf("%s %s %d %d %zu\n", p.label.c_str(), p.path.c_str(), p.width, p.height, p.fileBytes);
    return 0;
  }
  const auto photos = BenchPhotos(FENMORA_BENCH_CACHE_DIR);
  if (photosOnly) {
    for (const BenchPhoto& p : photos)
      std::printf("%s %s %d %d\n", p.label.c_str(), p.path.c_str(), p.width, p.height);
    return 0;
  }
  Register(photos);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, photos);
  benchmark::Shutdown();
  return 0;
}
