/*
 * Drives one Workspace through load, transform and save on real files, checking what each step
 * leaves behind when it succeeds and when it fails. A load fills the source picture and the view,
 * a transform sizes the source for the named phone and makes the produced picture, and a save
 * writes that picture's encoded bytes. The order matters: a save needs a transform made since the
 * last load. Failures are compared by their message text, so the French wording and the libjpeg
 * error numbers are part of what is pinned here.
 */
#include "workspace/workspace.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>

#include "base/messages.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"

namespace fenmora {
namespace {

using test_support::ErrorOf;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

const std::string kNothingToSave = messages::kNothingToSave;

// Members are destroyed in reverse order, so the workspace goes before the temporary folder that
// holds its files.
class WorkspaceTest : public ::testing::Test {
 protected:
  // Writes a generated JPEG and returns its full path. A second call with the same name overwrites
  // the first file, so a test that needs two photos at once must name one of them.
  std::string Photo(int width, int height, const std::string& name = "photo.jpg") {
    JpegFixture f;
    f.width = width;
    f.height = height;
    WriteBytes(dir.File(name), MakeJpeg(f));
    return dir.File(name);
  }

  TempDir dir;
  Workspace workspace;
};

// Before any transform the produced picture is a null pointer, while the rasters can already be
// asked for and are empty.
TEST_F(WorkspaceTest, StartsEmpty) {
  EXPECT_EQ(workspace.PictureFileName(), "");
  EXPECT_TRUE(workspace.ViewBitmap().IsEmpty());
  EXPECT_EQ(workspace.SourcePicture(), nullptr);
  EXPECT_EQ(workspace.ProducedPicture(), nullptr);
  EXPECT_TRUE(workspace.ProducedRaster().IsEmpty());
}

TEST_F(WorkspaceTest, LoadTransformAndSaveTheRealPhotograph) {
  workspace.LoadPicture(test_support::RealPhotoPath());
  const Raster& view = workspace.ViewBitmap();
  EXPECT_EQ(view.Width(), 5312);
  EXPECT_EQ(view.Height(), 2988);
  ASSERT_TRUE(workspace.SourcePicture()->DecodedRaster().has_value());
  EXPECT_TRUE(view.SharesPixelsWith(*workspace.SourcePicture()->DecodedRaster()))
      << "one decoded copy, not two";

  workspace.TransformPicture("Sony Ericsson z1010");
  EXPECT_EQ(workspace.Screen(), (ScreenBox{176, 220}));
  // The width limits the fit: 2988 * 176 / 5312 is exactly 99, well under the screen's 220.
  EXPECT_EQ(workspace.Fitted(), (FittedSize{176, 99}));
  const auto& produced = workspace.ProducedPicture()->DecodedRaster();
  ASSERT_TRUE(produced.has_value());
  // Point sampling: every produced pixel is the photo's pixel under its centre, unchanged.
  for (int y = 0; y < produced->Height(); y += 7) {
    for (int x = 0; x < produced->Width(); x += 5) {
      // The centre of produced pixel x lies at (x + 1/2) * 5312 / 176, doubled here to stay in
      // integers. For x = 5 that is 11 * 5312 / 352 = 166; for y = 7 it is 15 * 2988 / 198 = 226,
      // rounded down.
      const int sx = (2 * x + 1) * 5312 / (2 * 176), sy = (2 * y + 1) * 2988 / (2 * 99);
      ASSERT_EQ(produced->PixelColour(x, y), view.PixelColour(sx, sy)) << x << "," << y;
    }
  }

  workspace.SaveProducedPicture(dir.File("out.jpg"));
  JpegPicture saved;
  saved.LoadFromFile(dir.File("out.jpg"));
  EXPECT_EQ(saved.Width(), 176);
  EXPECT_EQ(saved.Height(), 99);
  EXPECT_FALSE(saved.Progressive());
}

// The photo is 4:3, so width decides every case. Heights are rounded, not cut: 85 * 48 / 64 =
// 63.75 gives 64. An unknown name and an empty one both get the 128-wide fit instead of an error.
TEST_F(WorkspaceTest, EachTransformFollowsItsModelName) {
  workspace.LoadPicture(Photo(64, 48));
  const struct {
    const char* model;
    FittedSize fitted;
  } cases[] = {
      {"Hitachi P300", {120, 90}}, {"Siemens", {100, 75}}, {"Sony Ericsson P900", {108, 81}},
      {"not a phone", {128, 96}},  {"", {128, 96}},        {"Motorola V60 color", {85, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    workspace.TransformPicture(c.model);
    EXPECT_EQ(workspace.Fitted(), c.fitted);
    const auto& produced = workspace.ProducedPicture()->DecodedRaster();
    ASSERT_TRUE(produced.has_value());
    EXPECT_EQ(produced->Width(), c.fitted.FittedWidth);
    EXPECT_EQ(produced->Height(), c.fitted.FittedHeight);
    EXPECT_TRUE(workspace.ProducedRaster().SharesPixelsWith(*produced)) << "the preview's copy";
  }
}

// The transform returns quietly here; it is the save that reports, and it must do so before
// creating the target.
TEST_F(WorkspaceTest, TransformWithNothingLoadedDoesNothing) {
  workspace.TransformPicture("Siemens");
  EXPECT_EQ(workspace.ProducedPicture(), nullptr);
  EXPECT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(dir.File("x.jpg")); }), kNothingToSave);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.jpg")));
}

TEST_F(WorkspaceTest, ANewLoadEmptiesTheProducedPictureAndSavingItTouchesNoFile) {
  workspace.LoadPicture(Photo(64, 48));
  workspace.TransformPicture("Siemens");
  workspace.LoadPicture(Photo(30, 40, "second.jpg"));
  // Unlike a fresh workspace, the object remains after a new load but holds neither pixels nor
  // encoded bytes, so a null check alone does not tell whether there is something to save.
  ASSERT_NE(workspace.ProducedPicture(), nullptr);
  EXPECT_FALSE(workspace.ProducedPicture()->DecodedRaster().has_value());
  EXPECT_TRUE(workspace.ProducedRaster().IsEmpty());
  EXPECT_TRUE(workspace.ProducedPicture()->EncodedData().empty());
  WriteBytes(dir.File("keep.jpg"), {42});
  EXPECT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(dir.File("keep.jpg")); }), kNothingToSave);
  EXPECT_EQ(ReadBytes(dir.File("keep.jpg")), std::vector<uint8_t>{42});
}

// The height comes to 2 * 128 / 1000 = 0.256, which rounds to 0. The produced raster is then
// present but empty, a different state from having no raster at all, and the save must refuse
// both.
TEST_F(WorkspaceTest, AFittedSideOfZeroGivesAnEmptyPictureThatSavesNothing) {
  workspace.LoadPicture(Photo(1000, 2));
  workspace.TransformPicture("no such phone");
  EXPECT_EQ(workspace.Fitted(), (FittedSize{128, 0}));
  EXPECT_TRUE(workspace.ProducedPicture()->DecodedRaster()->IsEmpty());
  EXPECT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(dir.File("x.jpg")); }), kNothingToSave);
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.jpg")));
}

TEST_F(WorkspaceTest, TheFileNameExtensionPlaysNoPart) {
  workspace.LoadPicture(Photo(20, 10, "really-a-jpeg.png"));
  EXPECT_EQ(workspace.ViewBitmap().Width(), 20);
  WriteBytes(dir.File("fake.jpg"), {'G', 'I', 'F', '8', '9', 'a'});
  // The bytes lack the FF D8 that starts a JPEG, so libjpeg itself refuses them.
  EXPECT_EQ(ErrorOf([&] { workspace.LoadPicture(dir.File("fake.jpg")); }),
            "Erreur JPEG #" + std::to_string(JERR_NO_SOI));
}

TEST_F(WorkspaceTest, AFailedLoadKeepsTheNameAndTheOldViewAndTheTransformThenFails) {
  workspace.LoadPicture(Photo(64, 48));
  workspace.TransformPicture("Siemens");
  // Held as a separate object, because a reference could follow the view and end up compared with
  // itself.
  const Raster before = workspace.ViewBitmap();
  const std::string missing = dir.File("missing.jpg");
  EXPECT_EQ(ErrorOf([&] { workspace.LoadPicture(missing); }), "Impossible d'ouvrir le fichier " + missing);
  // The name changes even though the open fails, so a non-empty name does not prove that a picture
  // is loaded.
  EXPECT_EQ(workspace.PictureFileName(), missing);
  EXPECT_TRUE(workspace.ViewBitmap().SharesPixelsWith(before)) << "ViewBitmap still holds the previous photo";
  // The transform must not fall back on the photo still in view, and the picture produced from it
  // is gone too.
  EXPECT_EQ(ErrorOf([&] { workspace.TransformPicture("Siemens"); }),
            "Opération en virgule flottante incorrecte");
  EXPECT_FALSE(workspace.ProducedPicture()->DecodedRaster().has_value());
}

TEST_F(WorkspaceTest, AFileThatFailsWhileDecodingFailsAgainOnTransform) {
  // A progressive file whose second scan names a component the frame does not have: the header reads, the
  // decode does not.
  JpegFixture f;
  f.progressive = true;
  auto bytes = MakeJpeg(f);
  const uint8_t sos[] = {0xFF, 0xDA};
  // The outer search starts two bytes past the first scan marker, or it would find that same
  // marker again.
  auto second =
      std::search(std::search(bytes.begin(), bytes.end(), sos, sos + 2) + 2, bytes.end(), sos, sos + 2);
  ASSERT_NE(second, bytes.end());
  // Offset 5 skips the two marker bytes, the two length bytes and the component count.
  second[5] = 99;  // the first component selector of that scan
  WriteBytes(dir.File("broken.jpg"), bytes);
  const std::string expected = "Erreur JPEG #" + std::to_string(JERR_BAD_COMPONENT_ID);

  EXPECT_EQ(ErrorOf([&] { workspace.LoadPicture(dir.File("broken.jpg")); }), expected);
  EXPECT_EQ(workspace.ViewBitmap().Width(), 64) << "the new size, pixels undefined";
  EXPECT_EQ(workspace.ViewBitmap().Height(), 48);
  EXPECT_EQ(ErrorOf([&] { workspace.TransformPicture("Siemens"); }), expected);
  // The size comes from the header, so it is already set when the decode fails: 64x48 fitted to a
  // width of 100 gives 75.
  EXPECT_EQ(workspace.Fitted(), (FittedSize{100, 75}));
}

TEST_F(WorkspaceTest, AnEmptyFileFailsWhenDecoding) {
  WriteBytes(dir.File("empty.jpg"), {});
  EXPECT_EQ(ErrorOf([&] { workspace.LoadPicture(dir.File("empty.jpg")); }),
            "Erreur JPEG #" + std::to_string(JERR_INPUT_EMPTY));
  EXPECT_EQ(ErrorOf([&] { workspace.TransformPicture("Siemens"); }),
            "Opération en virgule flottante incorrecte");
}

TEST_F(WorkspaceTest, AFailedSaveKeepsTheFileThatWasThere) {
  workspace.LoadPicture(Photo(64, 48));
  workspace.TransformPicture("Siemens");
  // A folder in the target's place makes the save fail even for root, whom file permissions would
  // not stop.
  std::filesystem::create_directory(dir.File("folder.jpg"));
  const std::string target = dir.File("folder.jpg");
  EXPECT_EQ(ErrorOf([&] { workspace.SaveProducedPicture(target); }),
            "Impossible de créer le fichier " + target);
  EXPECT_TRUE(std::filesystem::is_directory(target));
  // The encoded bytes are kept: the next save writes them without encoding again.
  const auto encoded = workspace.ProducedPicture()->EncodedData();
  // Without this, two empty byte lists would compare equal below and prove nothing.
  ASSERT_FALSE(encoded.empty());
  workspace.SaveProducedPicture(dir.File("ok.jpg"));
  EXPECT_EQ(ReadBytes(dir.File("ok.jpg")), encoded);
}

// The gray source is decoded to palette indexes, yet the saved file must be a colour JPEG, so the
// transform cannot simply carry the source's format over.
TEST_F(WorkspaceTest, GrayPhotosProduceColourJpegs) {
  JpegFixture f;
  f.colours = test_support::FixtureColours::Gray;
  WriteBytes(dir.File("gray.jpg"), MakeJpeg(f));
  workspace.LoadPicture(dir.File("gray.jpg"));
  EXPECT_EQ(workspace.ViewBitmap().Format(), PixelFormat::Indexed8);
  workspace.TransformPicture("Siemens");
  workspace.SaveProducedPicture(dir.File("out.jpg"));
  JpegPicture saved;
  saved.LoadFromFile(dir.File("out.jpg"));
  EXPECT_FALSE(saved.Grayscale());
  EXPECT_EQ(saved.Width(), 100);
}

}  // namespace
}  // namespace fenmora
