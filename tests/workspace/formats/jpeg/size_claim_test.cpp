/*
 * Tests the check that compares the number of blocks a JPEG's frame claims with the bytes of scan
 * data present, which lets a tiny file with a huge claimed size be turned down. A table exercises
 * the rule on its own around its limits. The decoder tests then confirm that DecodeJpeg applies
 * it, counting the blocks of all components and only the bytes behind the first scan's header.
 */
#include "workspace/formats/jpeg/size_claim.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"

namespace fenmora {
namespace {

using test_support::Bytes;
using test_support::ErrorOf;
using test_support::JpegFixture;
using test_support::MakeJpeg;
namespace bad = test_support;

struct Claim {
  const char* what;
  std::size_t scanBytes;
  std::uint64_t blocks;
  // Arithmetic-coded data is exempt from the limit, since a few bytes can stand for millions of
  // blocks.
  bool arithmetic;
  bool holds;
};

// 49157 x 27397 with 2 x 3 luma sampling: 6145 x 3425 luma blocks and twice 3073 x 1142 chroma blocks.
constexpr std::uint64_t kGigapixelBlocks = 28'065'357;

// The rule rounds down: blocks / 1000 must not exceed the bytes. 28,065,357 blocks therefore need
// 28,065 bytes, 999 blocks need none and 1000 need one.
const Claim kClaims[] = {
    {"a few hundred bytes claiming 1.35 gigapixels", 600, kGigapixelBlocks, false, false},
    {"the same picture's least data", 28'065, kGigapixelBlocks, false, true},
    {"one byte short of it", 28'064, kGigapixelBlocks, false, false},
    {"an all-black 8000 x 8000 progressive 4:2:0 file from cjpeg", 375'800, 1'500'000, false, true},
    {"the tests' 16 MP photo cut at 1 %", 15'947, 372'504, false, true},
    {"no data for a frame of fewer than 1000 blocks", 0, 999, false, true},
    {"no data for 1000 blocks", 0, 1000, false, false},
    {"an all-black 16000 x 16000 gray arithmetic-coded file from cjpeg", 7, 4'000'000, true, true},
    {"no data at all, arithmetic-coded", 0, kGigapixelBlocks, true, true},
};

TEST(SizeClaim, HuffmanDataNeedsOneByteForEveryThousandBlocks) {
  for (const Claim& c : kClaims)
    EXPECT_EQ(ScanDataCanHold(c.scanBytes, c.blocks, c.arithmetic), c.holds) << c.what;
}

Bytes SmallProgressive() {
  JpegFixture f;
  f.width = f.height = 16;
  f.progressive = true;
  return MakeJpeg(f);
}

TEST(SizeClaim, TheDecoderRefusesATinyFileClaimingGigapixelsBeforeItAllocates) {
  const Bytes hostile = bad::ClaimingGigapixels(SmallProgressive());
  // Keeps the premise honest: the file really is tiny, so its refusal comes from the claim and not
  // from its length.
  EXPECT_LT(hostile.size(), 1000u);
  EXPECT_EQ(ErrorOf([&] { DecodeJpeg(hostile.data(), hostile.size(), 24); }), messages::kFileTooSmall);
}

// 5336 x 16 in 4:2:0 is 667 x 2 luma blocks and twice 334 x 1 chroma blocks, 2002 in all: the file needs two
// bytes after its first scan's header, where its luma blocks alone would need one.
TEST(SizeClaim, TheDecoderCountsEveryComponentsBlocksAndTheBytesAfterTheFirstScanHeader) {
  const Bytes claim = bad::WithFrameSize(MakeJpeg(JpegFixture{}), 5336, 16);
  // The two files differ by one byte of scan data, on either side of the limit of 2002 / 1000 = 2.
  // Counting luma alone (1334 blocks) would accept the first, and so would counting header bytes
  // as data.
  const Bytes one = bad::CutAfterFirstScanHeader(claim, 1), two = bad::CutAfterFirstScanHeader(claim, 2);
  EXPECT_EQ(ErrorOf([&] { DecodeJpeg(one.data(), one.size(), 24); }), messages::kFileTooSmall);
  // An empty text means no error: a file with enough bytes for its claim is decoded even though
  // its data is cut short.
  EXPECT_EQ(ErrorOf([&] { DecodeJpeg(two.data(), two.size(), 24); }), "");
}

}  // namespace
}  // namespace fenmora
