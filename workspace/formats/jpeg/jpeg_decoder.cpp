#include "workspace/formats/jpeg/jpeg_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <jerror.h>

#include "base/messages.h"
#include "workspace/colour/colour_transform.h"
#include "workspace/formats/jpeg/data_end.h"
#include "workspace/formats/jpeg/gray_quantiser.h"
#include "workspace/formats/jpeg/jpeg_error_manager.h"
#include "workspace/formats/jpeg/row_placement.h"
#include "workspace/formats/jpeg/size_claim.h"
#include "workspace/formats/jpeg/speed_levers.h"
#include "workspace/system/pixel_memory.h"
#include "workspace/system/work_stop.h"

namespace fenmora {
namespace {

// A progressive file needs one pass over the input per scan; files made of thousands of tiny scans are a
// known way to make a decoder spin for minutes.
constexpr int kMaxScans = 500;
constexpr int kQuantisedColours = GrayQuantiser::kLevels;

// A multi-scan file keeps every DCT coefficient of the image in arrays that libjpeg mallocs and then first
// touches during the decode, one page fault per 4 KB page: on a virtual machine those faults cost more than
// the decode itself. Two hooks on libjpeg's memory manager note each coefficient array it is asked for and,
// once it has allocated them all, prefault each one in a single call. Nothing else changes.
struct CoefficientArrays {
  struct Array {
    jvirt_barray_ptr handle = nullptr;
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
  };
  Array arrays[MAX_COMPONENTS];
  int count = 0;
  decltype(jpeg_memory_mgr::request_virt_barray) request = nullptr;
  decltype(jpeg_memory_mgr::realize_virt_arrays) realize = nullptr;
};

jvirt_barray_ptr RequestCoefficients(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                     JDIMENSION rows, JDIMENSION maxAccess) {
  auto& coefficients = *static_cast<CoefficientArrays*>(cinfo->client_data);
  jvirt_barray_ptr handle = coefficients.request(cinfo, pool, preZero, blocksPerRow, rows, maxAccess);
  if (coefficients.count < MAX_COMPONENTS)
    coefficients.arrays[coefficients.count++] = {handle, blocksPerRow, rows};
  return handle;
}

void RealizeArrays(j_common_ptr cinfo) {
  auto& coefficients = *static_cast<CoefficientArrays*>(cinfo->client_data);
  coefficients.realize(cinfo);
  // libjpeg-turbo has no backing store: having returned, it holds every row of every array in memory.
  for (int i = 0; i < coefficients.count && Levers().coefficientPrefault; ++i) {
    const auto& array = coefficients.arrays[i];
    // An access of no rows changes nothing and gives the row pointers.
    JBLOCKARRAY rows = (*cinfo->mem->access_virt_barray)(cinfo, array.handle, 0, 0, FALSE);
    // Rows come in chunks of consecutive rows; each run is prefaulted whole.
    JDIMENSION first = 0;
    for (JDIMENSION row = 1; row <= array.rows; ++row) {
      if (row < array.rows && rows[row] == rows[row - 1] + array.blocksPerRow) continue;
      PrefaultForWriting(rows[first], std::size_t{row - first} * array.blocksPerRow * sizeof(JBLOCK),
                         Levers().Pages());
      first = row;
    }
  }
  coefficients.count = 0;
}

// Owns the decompressor; destroying it on every path, including after a longjmp out of a phase.
struct Decompressor {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager errors;
  jpeg_progress_mgr progress{};
  CoefficientArrays coefficients;
  DataEndWatch dataEnd;
  bool multiScan = false;  // read with the header, while an error jump is armed
  // Once the data has ended in a single-scan Huffman file: a copy of the first row read that is made only
  // from empty blocks, in libjpeg's memory, its stored row, and whether the rows after it were filled in
  // with it instead of being decoded (libjpeg then stopped short of them and is not finished).
  JSAMPROW settledRow = nullptr;
  JDIMENSION settledRowIndex = 0;
  bool filledIn = false;
  Decompressor() {
    cinfo.err = InstallErrorManager(errors);
    errors.dataEnd = &dataEnd;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

// libjpeg calls its progress monitor for every row band it reads, and every band of input a multi-scan
// file's scans take: a stop asked of the work ends the decode there.
void OnProgress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (WorkStopRequested()) {
    auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    errors->interrupted = true;
    std::longjmp(errors->jump, 1);
  }
  // A multi-scan file's scans are all read in jpeg_start_decompress, which calls here first.
  WatchDataEnd(decompress);
  if (decompress->input_scan_number <= kMaxScans) return;
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  errors->ownMessage = messages::kTooManyScans;
  std::longjmp(errors->jump, 1);
}

// --- Phases. Each arms its own setjmp and keeps no C++ object with a destructor in its frame. ---

bool StartReading(Decompressor& d, const uint8_t* data, std::size_t size) {
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.client_data = &d.coefficients;
  d.coefficients.request = d.cinfo.mem->request_virt_barray;
  d.coefficients.realize = d.cinfo.mem->realize_virt_arrays;
  d.cinfo.mem->request_virt_barray = RequestCoefficients;
  d.cinfo.mem->realize_virt_arrays = RealizeArrays;
  jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
  // The APP2 segments are kept for the colour profile; they cost the file's own bytes at most.
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.cinfo, TRUE);
  d.multiScan = jpeg_has_multiple_scans(&d.cinfo);
  return true;
}

// The profile libjpeg reassembles from the saved APP2 chunks, into `data` (malloc'ed, for the caller to free)
// and `length`; none when the chunks are missing, numbered wrongly or duplicated. Fails only when the
// profile's bytes cannot be had.
bool ReadProfile(Decompressor& d, JOCTET** data, unsigned* length) {
  *data = nullptr;
  *length = 0;
  if (setjmp(d.errors.jump)) return false;
  jpeg_read_icc_profile(&d.cinfo, data, length);
  return true;
}

// The file's profile and the kind of pixels it stores, once the header is read. A profile that cannot be
// read is no profile: it never stops a photo from loading.
EmbeddedProfile ProfileOf(Decompressor& d) {
  EmbeddedProfile profile;
  switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      profile.kind = ColourKind::Gray;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      profile.kind = d.cinfo.saw_Adobe_marker ? ColourKind::InvertedCmyk : ColourKind::Cmyk;
      break;
    default:
      profile.kind = ColourKind::Rgb;
  }
  JOCTET* data = nullptr;
  unsigned length = 0;
  if (ReadProfile(d, &data, &length) && data && length <= kMaxProfileBytes)
    profile.bytes.assign(data, data + length);
  std::free(data);
  return profile;
}

struct DecodeSettings {
  bool quantise = false;  // an 8-bit raster with a palette
  // A grayscale file is decoded to plain samples and quantised by GrayQuantiser, not by libjpeg.
  bool grayQuantiser = false;
  bool cmyk = false;
  // A CMYK file's profile, converting its 24-bit rows to sRGB; none for the formula.
  std::shared_ptr<const ColourTransform> cmykColours;
};

// CMYK and YCCK files decode to CMYK (converted afterwards), gray ones stay gray, every other one is RGB.
void ChooseColourSpace(jpeg_decompress_struct& cinfo, DecodeSettings& settings) {
  settings.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (settings.cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else if (cinfo.jpeg_color_space != JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_RGB;
  }
}

bool ChooseOutput(Decompressor& d, int displayDepth, DecodeSettings& settings) {
  if (setjmp(d.errors.jump)) return false;
  auto& cinfo = d.cinfo;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_block_smoothing = TRUE;
  ChooseColourSpace(cinfo, settings);
  settings.quantise = cinfo.out_color_space == JCS_GRAYSCALE || displayDepth <= 8;
  settings.grayQuantiser = cinfo.out_color_space == JCS_GRAYSCALE && Levers().ownGrayQuantiser;
  if (settings.quantise && !settings.grayQuantiser) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = kQuantisedColours;
  }
  d.progress.progress_monitor = OnProgress;
  cinfo.progress = &d.progress;
  jpeg_calc_output_dimensions(&cinfo);
  return true;
}

// The output of a decode at DCT scale `scale`/8 for a smooth picture: never quantised, gray files as plain
// gray samples, CMYK ones as CMYK to be converted.
bool ChooseScaledOutput(Decompressor& d, int scale, DecodeSettings& settings) {
  if (setjmp(d.errors.jump)) return false;
  auto& cinfo = d.cinfo;
  cinfo.scale_num = static_cast<unsigned>(scale);
  cinfo.scale_denom = 8;
  cinfo.do_block_smoothing = TRUE;
  ChooseColourSpace(cinfo, settings);
  d.progress.progress_monitor = OnProgress;
  cinfo.progress = &d.progress;
  jpeg_calc_output_dimensions(&cinfo);
  return true;
}

struct Palette {
  int count = 0;
  uint8_t colours[256][4] = {};
};

// What is done with the rows as the decoder writes them: each is quantised first, in stored order, when there
// is a quantiser; and the count of stored rows in their places so far is published, when another thread
// waits for them.
struct RowSink {
  GrayQuantiser* quantiser = nullptr;
  std::atomic<JDIMENSION>* placed = nullptr;
};

constexpr JDIMENSION kMostRows = 16;

std::size_t StoredRowBytes(const jpeg_decompress_struct& cinfo) {
  return std::size_t{cinfo.output_width} * static_cast<std::size_t>(cinfo.output_components);
}

// Keeps a copy of stored row `index`, just read into `row` and not yet quantised or turned, when it is the
// first row read of those that every later row equals (the data has ended in a single-scan Huffman file).
// Not where libjpeg quantises: its dithering carries from row to row. Called only while an error jump is
// armed: the copy is libjpeg's memory, freed with the decompressor.
void KeepSettledRow(Decompressor& d, const uint8_t* row, JDIMENSION index) {
  auto& cinfo = d.cinfo;
  if (d.settledRow || !d.dataEnd.settled || cinfo.quantize_colors || index < SettledFrom(cinfo, d.dataEnd))
    return;
  const std::size_t bytes = StoredRowBytes(cinfo);
  d.settledRow = static_cast<JSAMPROW>(
      (*cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, bytes));
  std::memcpy(d.settledRow, row, bytes);
  d.settledRowIndex = index;
}

// Ends a decode whose rows from here to `last` are all the settled row: puts a copy of it in each of their
// places, as the rows libjpeg would have decoded, and counts the warnings libjpeg would have given on its
// way through the rest of the scan. Returns false when those are too many, as libjpeg's decode would.
bool FillSettledRows(Decompressor& d, RowPlacement& placement, JDIMENSION last, const RowSink& sink) {
  const std::size_t bytes = StoredRowBytes(d.cinfo);
  for (JDIMENSION row = d.cinfo.output_scanline; row < last;) {
    JSAMPROW rows[kMostRows];
    const unsigned count = placement.NextRows(rows, std::min(kMostRows, last - row));
    for (unsigned i = 0; i < count; ++i) {
      std::memcpy(rows[i], d.settledRow, bytes);
      if (sink.quantiser) sink.quantiser->QuantiseRow(rows[i], rows[i]);
    }
    placement.Written(count);
    row += count;
    if (sink.placed) {
      sink.placed->store(row, std::memory_order_release);
      sink.placed->notify_all();
    }
  }
  d.filledIn = true;
  CountFilledDecode();
  return CountSkippedWarnings(d.errors, WarningsLeft(d.cinfo, d.dataEnd.scanMcus));
}

// Reads stored rows [first, last) into their places. The rows above `first` are skipped: libjpeg still runs
// its entropy decoder through them, about half the work of decoding them, but no inverse DCT, upsampling or
// colour conversion. Once the data has ended and the rows left are known to be all alike, they are filled
// in instead of decoded.
bool ReadRows(Decompressor& d, RowPlacement& placement, JDIMENSION first, JDIMENSION last,
              const RowSink& sink) {
  if (setjmp(d.errors.jump)) return false;
  auto& cinfo = d.cinfo;
  jpeg_start_decompress(&cinfo);
  WatchDataEnd(&cinfo);
  if (first > 0) jpeg_skip_scanlines(&cinfo, first);
  while (cinfo.output_scanline < last) {
    if (d.settledRow) return FillSettledRows(d, placement, last, sink);
    JSAMPROW rows[kMostRows];
    const unsigned count = placement.NextRows(rows, std::min(kMostRows, last - cinfo.output_scanline));
    const JDIMENSION before = cinfo.output_scanline;
    const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
    for (JDIMENSION i = 0; i < read; ++i) KeepSettledRow(d, rows[i], before + i);
    // Quantised in stored order, while the rows are in cache, before they are turned into place.
    for (JDIMENSION i = 0; sink.quantiser && i < read; ++i) sink.quantiser->QuantiseRow(rows[i], rows[i]);
    placement.Written(read);
    if (sink.placed) {
      sink.placed->store(cinfo.output_scanline, std::memory_order_release);
      sink.placed->notify_all();
    }
  }
  return true;
}

// Ends a decode that read every row, keeping the palette of a quantised one first: libjpeg frees it on
// finishing.
bool FinishReading(Decompressor& d, Palette& palette) {
  if (d.filledIn) return true;
  if (setjmp(d.errors.jump)) return false;
  auto& cinfo = d.cinfo;
  if (cinfo.quantize_colors) {
    palette.count = cinfo.actual_number_of_colors;
    for (int i = 0; i < palette.count && i < 256; ++i) {
      for (int c = 0; c < cinfo.out_color_components && c < 4; ++c)
        palette.colours[i][c] = cinfo.colormap[c][i];
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

// Where an image is split between two decoders, one per core, or 0 to decode it in one piece. The lower
// part's decoder first runs through the entropy-coded data of the upper part, so the upper part takes the
// larger share. Only single-scan files split: a multi-scan file is entropy-decoded whole before its first
// row, which each decoder would do again. Nor do files that libjpeg quantises, whose dithering runs from the
// first row to the last; a gray file's own quantiser takes the lower rows after the upper ones, so there they
// must land as whole rows, unmirrored (upright or mirrored top to bottom).
JDIMENSION SplitRow(const Decompressor& d, const DecodeSettings& settings, Orientation orientation) {
  constexpr double kSplitArea = 2'000'000;
  constexpr double kUpperShare = 0.62;
  // A gray file's upper decoder also quantises every row of the picture, the lower part's as they come, and
  // the lower one skips at nearly the cost of decoding, since the entropy decoding is most of a gray decode:
  // the upper part takes the smaller share so that both finish together (the benchmark's split rows show it).
  constexpr double kUpperShareGray = 0.41;
  const SpeedLevers& levers = Levers();
  const auto& cinfo = d.cinfo;
  if (levers.split == SpeedLevers::Split::Never || d.multiScan) return 0;
  if (settings.quantise && !settings.grayQuantiser) return 0;
  if (settings.grayQuantiser && (SwapsSides(orientation) || MirrorsRows(orientation))) return 0;
  const bool forced = levers.split == SpeedLevers::Split::Always;
  if (!forced && std::thread::hardware_concurrency() < 2) return 0;
  if (!forced && double(cinfo.output_width) * cinfo.output_height < kSplitArea) return 0;
  // On a boundary between rows of MCUs, where skipping is cheapest.
  const auto mcuRows = static_cast<JDIMENSION>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
  const auto wanted = forced && levers.splitRow > 0
                          ? static_cast<JDIMENSION>(levers.splitRow)
                          : static_cast<JDIMENSION>(cinfo.output_height *
                                                    (settings.grayQuantiser ? kUpperShareGray : kUpperShare));
  const JDIMENSION split = wanted / mcuRows * mcuRows;
  return split > 0 && split < cinfo.output_height ? split : 0;
}

// The memory a decode takes besides the raster: a multi-scan file keeps every DCT coefficient of the image.
std::size_t CoefficientBytes(const Decompressor& d) {
  if (!d.multiScan) return 0;
  std::size_t bytes = 0;
  for (int i = 0; i < d.cinfo.num_components; ++i) {
    const auto& component = d.cinfo.comp_info[i];
    bytes += static_cast<std::size_t>(component.width_in_blocks + 2) * (component.height_in_blocks + 2) *
             DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

std::vector<Rgb> ToColours(const Palette& palette, int components, bool cmyk, bool inverted) {
  std::vector<Rgb> colours(static_cast<std::size_t>(palette.count));
  for (int i = 0; i < palette.count; ++i) {
    const uint8_t* p = palette.colours[i];
    if (components == 1) {
      colours[i] = {p[0], p[0], p[0]};
    } else if (cmyk) {
      colours[i] = {CmykChannel(p[0], p[3], inverted), CmykChannel(p[1], p[3], inverted),
                    CmykChannel(p[2], p[3], inverted)};
    } else {
      colours[i] = {p[0], p[1], p[2]};
    }
  }
  return colours;
}

std::vector<Rgb> GrayPalette() {
  std::vector<Rgb> colours;
  for (const uint8_t level : GrayQuantiser::Levels()) colours.push_back({level, level, level});
  return colours;
}

// The file being decoded and for what display.
struct Source {
  const uint8_t* data;
  std::size_t size;
  int displayDepth;
};

// Where the decoded rows go.
struct Target {
  Raster& raster;
  uint8_t* base;  // the raster's first byte
  Orientation orientation;
  const ColourTransform* cmykColours;
};

// Decodes stored rows [first, last) of `d` into the target raster in their upright places.
bool DecodeRows(Decompressor& d, const Target& target, JDIMENSION first, JDIMENSION last,
                const RowSink& sink) {
  const auto& cinfo = d.cinfo;
  const RowPlacement::StoredRows stored{static_cast<int32_t>(cinfo.output_width),
                                        static_cast<int32_t>(cinfo.output_height), cinfo.output_components,
                                        cinfo.saw_Adobe_marker != 0, target.cmykColours};
  RowPlacement placement(target.raster, target.orientation, stored, static_cast<int32_t>(first));
  if (!ReadRows(d, placement, first, last, sink)) return false;
  placement.Flush();
  return true;
}

// Moves the decoder down to stored row `row`, reading every row on the way when `readEveryRow`, else
// skipping, and stopping early at a settled row. A gray file's quantiser takes every row read, since each
// row's dithering depends on those above.
void MoveTo(Decompressor& d, JDIMENSION row, bool readEveryRow, uint8_t* scratch, GrayQuantiser* quantiser) {
  j_decompress_ptr cinfo = &d.cinfo;
  if (!readEveryRow) {
    if (cinfo->output_scanline < row) jpeg_skip_scanlines(cinfo, row - cinfo->output_scanline);
    return;
  }
  while (cinfo->output_scanline < row && !d.settledRow) {
    JSAMPROW discarded = scratch;
    if (jpeg_read_scanlines(cinfo, &discarded, 1) != 1) continue;
    KeepSettledRow(d, scratch, cinfo->output_scanline - 1);
    if (quantiser) quantiser->QuantiseRow(scratch, scratch);
  }
}

// Stored rows [next, row) past the settled row that nobody keeps: only a quantiser takes them, for the error
// each carries down.
void PassSettledRows(const Decompressor& d, JDIMENSION next, JDIMENSION row, uint8_t* scratch,
                     GrayQuantiser* quantiser) {
  for (; quantiser && next < row; ++next) {
    std::memcpy(scratch, d.settledRow, StoredRowBytes(d.cinfo));
    quantiser->QuantiseRow(scratch, scratch);
  }
}

// Whether jpeg_skip_scanlines leaves the rows after a skip exactly as a full decode has them. It does not
// when a component is enlarged vertically by plain row repetition (libjpeg's generic upsampler, as for 1x4 or
// 4x2 sampling, or 4:2:0 under 3 chroma columns wide): the rows it then returns can be off. The common
// samplings are exact: no vertical enlargement, or the smooth 2:1 one that works from neighbouring rows.
bool SkippingIsExact(const jpeg_decompress_struct& cinfo) {
  for (int i = 0; i < cinfo.num_components; ++i) {
    const auto& component = cinfo.comp_info[i];
    const int across = cinfo.max_h_samp_factor / component.h_samp_factor;
    const int down = cinfo.max_v_samp_factor / component.v_samp_factor;
    const bool smooth = down == 2 && (across == 1 || (across == 2 && component.downsampled_width > 2));
    if (down != 1 && !smooth) return false;
  }
  return true;
}

// Reads the listed stored rows into consecutive rows of `pixels` (rows of `stride` bytes), converting CMYK
// through `scratch` (a row of four bytes a pixel), then reads on through the rest of the file. Its last row
// is read rather than skipped: skipping to the end stops reading the file, and a fault further on must fail
// here as it fails a full decode. Once the data has ended and the rows left are known to be all alike, the
// rest are copies of the settled row, and only the warnings libjpeg would still give are counted.
bool ReadListedRows(Decompressor& d, const int32_t* rows, std::size_t count, uint8_t* pixels,
                    std::size_t stride, const DecodeSettings& settings, uint8_t* scratch,
                    GrayQuantiser* quantiser) {
  if (setjmp(d.errors.jump)) return false;
  auto& cinfo = d.cinfo;
  jpeg_start_decompress(&cinfo);
  WatchDataEnd(&cinfo);
  const bool inverted = cinfo.saw_Adobe_marker;
  const bool skip = SkippingIsExact(cinfo);
  JDIMENSION next = 0;  // the first stored row not yet read or passed
  for (std::size_t i = 0; i < count; ++i) {
    const auto wanted = static_cast<JDIMENSION>(rows[i]);
    // A skip to the next listed row calls no progress monitor.
    if (WorkStopRequested()) {
      d.errors.interrupted = true;
      return false;
    }
    if (!d.settledRow) {
      MoveTo(d, wanted, settings.quantise || !skip, scratch, quantiser);
      next = cinfo.output_scanline;
    }
    uint8_t* out = pixels + i * stride;
    JSAMPROW row = settings.cmyk ? scratch : out;
    JDIMENSION read = 1;
    if (d.settledRow) {
      PassSettledRows(d, next, wanted, scratch, quantiser);
      std::memcpy(row, d.settledRow, StoredRowBytes(cinfo));
    } else {
      read = jpeg_read_scanlines(&cinfo, &row, 1);
      if (read == 1) KeepSettledRow(d, row, wanted);
    }
    next = wanted + 1;
    if (quantiser && read == 1) quantiser->QuantiseRow(out, out);
    if (settings.cmykColours)
      settings.cmykColours->ConvertPixels(scratch, out, cinfo.output_width);
    else if (settings.cmyk)
      CmykToColour(scratch, out, static_cast<int32_t>(cinfo.output_width), inverted);
  }
  if (!d.settledRow && cinfo.output_scanline < cinfo.output_height) {
    MoveTo(d, cinfo.output_height - 1, !skip, scratch, nullptr);
    JSAMPROW last = scratch;
    if (!d.settledRow) jpeg_read_scanlines(&cinfo, &last, 1);
  }
  if (!d.settledRow) return true;
  d.filledIn = true;
  CountFilledDecode();
  return CountSkippedWarnings(d.errors, WarningsLeft(cinfo, d.dataEnd.scanMcus));
}

// libjpeg's own buffers for a decode that returns rows one at a time: a few rows of MCUs of every component,
// with the rows above and below that upsampling reads, and the row being converted.
std::size_t WorkingBytes(const Decompressor& d) {
  constexpr std::size_t kBytesPerColumn = 128;
  return static_cast<std::size_t>(d.cinfo.image_width) * kBytesPerColumn;
}

// Reads the header and chooses the output for `displayDepth`, refusing a file too small for the size it
// claims and an output libjpeg cannot give as one, three or four components a pixel.
void OpenForDecoding(Decompressor& d, const uint8_t* data, std::size_t size, int displayDepth,
                     DecodeSettings& settings) {
  if (!StartReading(d, data, size) || !ChooseOutput(d, displayDepth, settings)) ThrowJpegFailure(d.errors);
  CheckSizeClaim(d.cinfo);
  const int components = settings.cmyk && !settings.quantise ? 4 : (settings.quantise ? 1 : 3);
  if (d.cinfo.output_components != components) {
    RecordJpegError(reinterpret_cast<j_common_ptr>(&d.cinfo), JERR_CONVERSION_NOTIMPL);
    ThrowJpegFailure(d.errors);
  }
  // CMYK rows are turned into colour as they are decoded, so that is where their profile applies; rows
  // quantised to a palette keep it by formula.
  if (settings.cmyk && !settings.quantise) settings.cmykColours = ColourTransform::ToSrgb(ProfileOf(d));
}

// The palette of an 8-bit decode: the gray quantiser's levels, or what libjpeg's quantiser chose.
void SetDecodedPalette(Raster& raster, const Decompressor& d, const DecodeSettings& settings,
                       const GrayQuantiser* quantiser, const Palette& palette) {
  if (quantiser) {
    raster.SetPalette(GrayPalette());
  } else if (settings.quantise) {
    raster.SetPalette(
        ToColours(palette, d.cinfo.out_color_components, settings.cmyk, d.cinfo.saw_Adobe_marker));
  }
}

// Decodes a large image with two decoders at once: `d` the rows above `split` on this thread, a second
// decoder the rows from `split` down on a thread of its own. Should either fail, the upper part's failure is
// the one a single decoder would have met first, and is thrown. A gray image's quantiser takes the lower
// part's rows after the upper part's, each as soon as it is in place. Returns false, having decoded
// nothing, when no second decoder or thread can be had.
bool DecodeInTwoParts(Decompressor& d, const Source& source, const Target& target, JDIMENSION split,
                      GrayQuantiser* quantiser) {
  const auto rows = static_cast<JDIMENSION>(d.cinfo.output_height);
  Decompressor lower;
  DecodeSettings lowerSettings;
  if (!StartReading(lower, source.data, source.size) ||
      !ChooseOutput(lower, source.displayDepth, lowerSettings))
    return false;
  lower.cinfo.mem->max_memory_to_use = d.cinfo.mem->max_memory_to_use;
  bool lowerRead = false;
  std::atomic<JDIMENSION> lowerPlaced{split};
  std::jthread lowerThread;
  try {
    lowerThread = std::jthread([&] {
      Palette unused;
      lowerRead =
          DecodeRows(lower, target, split, rows, {.placed = &lowerPlaced}) && FinishReading(lower, unused);
      // Ends any wait for its rows, failed or not.
      lowerPlaced.store(rows, std::memory_order_release);
      lowerPlaced.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  const bool upperRead = DecodeRows(d, target, 0, split, {.quantiser = quantiser});
  const std::size_t stride = target.raster.BytesPerLine();
  for (JDIMENSION row = split; quantiser && upperRead && row < rows; ++row) {
    for (JDIMENSION placed; (placed = lowerPlaced.load(std::memory_order_acquire)) <= row;)
      lowerPlaced.wait(placed, std::memory_order_acquire);
    uint8_t* samples = target.base + stride * (UpsideDown(target.orientation) ? rows - 1 - row : row);
    quantiser->QuantiseRow(samples, samples);
  }
  lowerThread.join();
  if (!upperRead) ThrowJpegFailure(d.errors);
  if (!lowerRead) ThrowJpegFailure(lower.errors);
  CountSplitDecode();
  return true;
}

// Reads the header and chooses the output of a decode at `scale`/8, refusing what OpenForDecoding refuses.
void OpenForScaledDecoding(Decompressor& d, const uint8_t* data, std::size_t size, int scale,
                           DecodeSettings& settings) {
  if (!StartReading(d, data, size) || !ChooseScaledOutput(d, std::clamp(scale, 1, 8), settings))
    ThrowJpegFailure(d.errors);
  CheckSizeClaim(d.cinfo);
  const bool gray = d.cinfo.out_color_space == JCS_GRAYSCALE;
  const int components = settings.cmyk ? 4 : (gray ? 1 : 3);
  if (d.cinfo.output_components != components) {
    RecordJpegError(reinterpret_cast<j_common_ptr>(&d.cinfo), JERR_CONVERSION_NOTIMPL);
    ThrowJpegFailure(d.errors);
  }
  if (settings.cmyk) settings.cmykColours = ColourTransform::ToSrgb(ProfileOf(d));
}

std::size_t ScaledBytes(const Decompressor& d) {
  const std::size_t samples = d.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
  return std::size_t{d.cinfo.output_width} * d.cinfo.output_height * samples;
}

std::vector<Rgb> PlainGrayPalette() {
  std::vector<Rgb> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return colours;
}

}  // namespace

int32_t ScaledSide(int32_t side, int scale) {
  return static_cast<int32_t>((int64_t{side} * scale + 7) / 8);
}

Raster DecodeJpegScaled(const uint8_t* data, std::size_t size, int scale) {
  Decompressor d;
  DecodeSettings settings;
  OpenForScaledDecoding(d, data, size, scale, settings);
  const auto& cinfo = d.cinfo;
  const auto width = static_cast<int32_t>(cinfo.output_width);
  const auto height = static_cast<int32_t>(cinfo.output_height);
  const bool gray = cinfo.out_color_space == JCS_GRAYSCALE;
  CheckMemoryFor(ScaledBytes(d) + CoefficientBytes(d) + WorkingBytes(d));
  if (const std::size_t budget = MemoryBudget()) d.cinfo.mem->max_memory_to_use = static_cast<long>(budget);
  const Orientation orientation = ReadExifOrientation(data, size);
  const bool swapped = SwapsSides(orientation);
  Raster raster(swapped ? height : width, swapped ? width : height,
                gray ? PixelFormat::Indexed8 : PixelFormat::Rgb24);
  uint8_t* base = raster.IsEmpty() ? nullptr : raster.MutableScanLine(0);
  const Target target{raster, base, orientation, settings.cmykColours.get()};
  Palette unused;
  if (!DecodeRows(d, target, 0, static_cast<JDIMENSION>(height), {}) || !FinishReading(d, unused))
    ThrowJpegFailure(d.errors);
  if (gray) raster.SetPalette(PlainGrayPalette());
  return raster;
}

std::size_t JpegScaledMemory(const uint8_t* data, std::size_t size, int scale) {
  Decompressor d;
  DecodeSettings settings;
  if (!StartReading(d, data, size) || !ChooseScaledOutput(d, std::clamp(scale, 1, 8), settings))
    ThrowJpegFailure(d.errors);
  return ScaledBytes(d) + CoefficientBytes(d) + WorkingBytes(d);
}

JpegHeader ReadJpegHeader(const uint8_t* data, std::size_t size) {
  Decompressor d;
  if (!StartReading(d, data, size)) ThrowJpegFailure(d.errors);
  JpegHeader header;
  header.orientation = ReadExifOrientation(data, size);
  const bool swapped = SwapsSides(header.orientation);
  header.width = static_cast<int32_t>(swapped ? d.cinfo.image_height : d.cinfo.image_width);
  header.height = static_cast<int32_t>(swapped ? d.cinfo.image_width : d.cinfo.image_height);
  header.grayscale = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  header.progressive = d.multiScan;
  header.profile = ProfileOf(d);
  return header;
}

void CheckJpegSizeClaim(const uint8_t* data, std::size_t size) {
  Decompressor d;
  if (!StartReading(d, data, size)) ThrowJpegFailure(d.errors);
  CheckSizeClaim(d.cinfo);
}

Raster DecodeJpeg(const uint8_t* data, std::size_t size, int displayDepth) {
  Decompressor d;
  DecodeSettings settings;
  OpenForDecoding(d, data, size, displayDepth, settings);

  const auto& cinfo = d.cinfo;
  const auto width = static_cast<int32_t>(cinfo.output_width);
  const auto height = static_cast<int32_t>(cinfo.output_height);
  const std::size_t area = static_cast<std::size_t>(width) * height;
  // Two-pass colour quantisation keeps the whole colour image before it picks the palette.
  const bool fullImageQuantiser = settings.quantise && cinfo.out_color_components == 3;
  CheckMemoryFor(area * (settings.quantise ? 1 : 3) + CoefficientBytes(d) +
                 (fullImageQuantiser ? area * 3 : 0));
  // libjpeg's own large buffers stop at the same budget: past it the decode fails instead of exhausting
  // memory.
  if (const std::size_t budget = MemoryBudget()) d.cinfo.mem->max_memory_to_use = static_cast<long>(budget);

  const Orientation orientation = ReadExifOrientation(data, size);
  const bool swapped = SwapsSides(orientation);
  Raster raster(swapped ? height : width, swapped ? width : height,
                settings.quantise ? PixelFormat::Indexed8 : PixelFormat::Rgb24, Levers().Pages());
  uint8_t* base = raster.IsEmpty() ? nullptr : raster.MutableScanLine(0);
  std::optional<GrayQuantiser> grayQuantiser;
  if (settings.grayQuantiser) grayQuantiser.emplace(width);
  GrayQuantiser* quantiser = grayQuantiser ? &*grayQuantiser : nullptr;

  // A large image is decoded by two decoders at once; where that cannot be had, by one.
  const Target target{raster, base, orientation, settings.cmykColours.get()};
  const JDIMENSION split = SplitRow(d, settings, orientation);
  if (split > 0 && DecodeInTwoParts(d, {data, size, displayDepth}, target, split, quantiser)) {
    SetDecodedPalette(raster, d, settings, quantiser, Palette{});
    return raster;
  }
  Palette palette;
  if (!DecodeRows(d, target, 0, static_cast<JDIMENSION>(height), {.quantiser = quantiser}) ||
      !FinishReading(d, palette))
    ThrowJpegFailure(d.errors);
  SetDecodedPalette(raster, d, settings, quantiser, palette);
  return raster;
}

Raster DecodeJpegRows(const uint8_t* data, std::size_t size, const std::vector<int32_t>& rows) {
  constexpr int kColourDisplay = 24;
  Decompressor d;
  DecodeSettings settings;
  OpenForDecoding(d, data, size, kColourDisplay, settings);
  const auto& cinfo = d.cinfo;
  const auto width = static_cast<int32_t>(cinfo.output_width);
  Raster raster(width, static_cast<int32_t>(rows.size()),
                settings.quantise ? PixelFormat::Indexed8 : PixelFormat::Rgb24);
  CheckMemoryFor(raster.BytesPerLine() * rows.size() + CoefficientBytes(d) + WorkingBytes(d));
  if (const std::size_t budget = MemoryBudget()) d.cinfo.mem->max_memory_to_use = static_cast<long>(budget);
  // A grayscale file's one output component always takes libjpeg's one-pass quantiser, whatever this flag
  // says; jpeg_skip_scanlines refuses to run while it is set.
  d.cinfo.two_pass_quantize = FALSE;

  std::vector<uint8_t> scratch(static_cast<std::size_t>(width) * 4);
  uint8_t* pixels = raster.IsEmpty() ? nullptr : raster.MutableScanLine(0);
  std::optional<GrayQuantiser> grayQuantiser;
  if (settings.grayQuantiser) grayQuantiser.emplace(width);
  GrayQuantiser* quantiser = grayQuantiser ? &*grayQuantiser : nullptr;
  Palette palette;
  if (!ReadListedRows(d, rows.data(), rows.size(), pixels, raster.BytesPerLine(), settings, scratch.data(),
                      quantiser) ||
      !FinishReading(d, palette)) {
    ThrowJpegFailure(d.errors);
  }
  SetDecodedPalette(raster, d, settings, quantiser, palette);
  return raster;
}

std::size_t JpegRowsMemory(const uint8_t* data, std::size_t size, std::size_t rowCount) {
  Decompressor d;
  if (!StartReading(d, data, size)) ThrowJpegFailure(d.errors);
  return static_cast<std::size_t>(d.cinfo.image_width) * 3 * rowCount + CoefficientBytes(d) + WorkingBytes(d);
}

}  // namespace fenmora
