/*
 * Runs a coded image through a libde265 decoder of its own and turns the outcome into one verdict.
 * The size test comes first and needs no library, so an oversized picture is kFaulty even where
 * libde265 is absent. Units are pushed first, then flushed, and only then does the decode loop
 * run.
 */
#include "workspace/formats/heif/hevc_decode_check.h"

#include <memory>

#include "workspace/formats/heif/hevc_nal_units.h"
#include "workspace/formats/heif/hevc_sizes.h"
#include "workspace/formats/heif/libde265_functions.h"

namespace fenmora {

HevcDecodeCheck CheckHevcDecode(const uint8_t* hvcC, std::size_t hvcCSize, const uint8_t* data,
                                std::size_t dataSize, int64_t maxWidth, int64_t maxHeight) {
  const auto largest = LargestHevcPicture(hvcC, hvcCSize, data, dataSize);
  // No size means the configuration or a sequence parameter set could not be read far enough. A
  // size of 0 x 0 passes here and is left to the decode.
  if (!largest || largest->width > maxWidth || largest->height > maxHeight) return HevcDecodeCheck::kFaulty;
  const Libde265& de265 = LoadedLibde265();
  if (!de265.newDecoder) return HevcDecodeCheck::kUnchecked;
  const auto freeDecoder = [&de265](de265_decoder_context* context) { de265.freeDecoder(context); };
  const std::unique_ptr<de265_decoder_context, decltype(freeDecoder)> decoder(de265.newDecoder(),
                                                                              freeDecoder);
  if (!decoder) return HevcDecodeCheck::kFaulty;
  // The faults are found while the slices are read: the filters after them are left out.
  de265.setBool(decoder.get(), DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);
  de265.setBool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
  bool cut = false;
  ForEachHevcNalUnit(
      hvcC, hvcCSize, data, dataSize,
      [&](const uint8_t* unit, std::size_t size) {
        return de265.pushNal(decoder.get(), unit, static_cast<int>(size), 0, nullptr) == DE265_OK;
      },
      &cut);
  if (cut) return HevcDecodeCheck::kFaulty;
  // Flushing tells libde265 that no more input comes, so it finishes the picture it is holding.
  de265.flushData(decoder.get());
  bool picture = false;
  int more = 1;
  while (more) {
    more = 0;
    const de265_error error = de265.decode(decoder.get(), &more);
    if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;  // all of it decoded
    if (error != DE265_OK) return HevcDecodeCheck::kFaulty;
    if (de265.nextPicture(decoder.get())) {
      picture = true;
      de265.releasePicture(decoder.get());
    }
  }
  // One call is enough: libde265 hands out queued warnings one at a time, and DE265_OK when there
  // are none.
  if (!picture || de265.warning(decoder.get()) != DE265_OK) return HevcDecodeCheck::kFaulty;
  return HevcDecodeCheck::kClean;
}

}  // namespace fenmora
