// The Tools menu's "Smooth picture" item: unchecked at the first start, remembered across runs in the user's
// settings (the test run's own folder, see ui_test_main), and with it checked the window saves the file the
// batch makes with --smooth.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QtTest>
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "tests/support/heif_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "workspace/batch/batch.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora {
namespace {

using test_support::MainWindowTest;
using test_support::ReadBytes;

using test_support::UserSettings;

class SmoothPictureItem : public test_support::FreshSettingsTest {
 protected:
};

TEST_F(SmoothPictureItem, StartsUncheckedAndIsRememberedInTheUsersSettingsOnly) {
  // The settings live in the test run's own folder, never the user's real one.
  EXPECT_TRUE(UserSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + '/'))
      << UserSettings().fileName().toStdString();
  {
    MainWindowTest t;
    QAction* item = t.form().Smoothpicture1;
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "the first start";
    t.ChooseMenuItem(t.form().Tools1, item);
    EXPECT_TRUE(item->isChecked());
  }
  {
    MainWindowTest t;
    EXPECT_TRUE(t.form().Smoothpicture1->isChecked()) << "as left in the last run";
    t.ChooseMenuItem(t.form().Tools1, t.form().Smoothpicture1);
  }
  MainWindowTest t;
  EXPECT_FALSE(t.form().Smoothpicture1->isChecked());
}

TEST_F(SmoothPictureItem, CheckedTransformAndSaveWriteTheBatchsSmoothFile) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo.jpg", 1200, 800);
  t.ClickLoad(photo);
  const std::string out = t.dir().File("out");
  std::filesystem::create_directory(out);
  for (const char* model : {"Sony Ericsson z1010", "Nokia 3588", "Sony Ericsson P900"}) {
    SCOPED_TRACE(model);
    f.ComboBox1->setCurrentText(model);
    for (const bool smooth : {true, false}) {
      if (f.Smoothpicture1->isChecked() != smooth) t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
      t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1);
      const std::string saved = t.dir().File("saved.jpg");
      t.ClickSave(saved);
      ASSERT_TRUE(t.errors().shown.empty());
      BatchRequest request;
      request.screens = {{model, {}}};
      request.smooth = smooth;
      request.outputFolder = out;
      request.photos = {photo};
      const std::atomic<bool> noStop{false};
      // The last model's picture may be larger than this screen: a run leaves it as no picture of its own.
      std::filesystem::remove(OutputFileName(out, photo));
      RunBatch(request, {}, noStop);
      EXPECT_EQ(ReadBytes(saved), ReadBytes(OutputFileName(out, photo)))
          << (smooth ? "smooth" : "point-sampled");
      // The preview shows the picture that was saved.
      EXPECT_EQ(f.workspace().ProducedRaster().Width(), f.workspace().Fitted().FittedWidth);
    }
  }
}

// "Use stored thumbnails", under "Smooth picture": unchecked at the first start, remembered, and with both
// checked the window saves the batch's file with --smooth --thumbnails (a HEIF photo's thumbnail serving);
// with Smooth picture unchecked it is greyed out and changes nothing.
TEST_F(SmoothPictureItem, StoredThumbnailsItemIsRememberedAndSavesTheBatchsFile) {
  {
    MainWindowTest t;
    QAction* item = t.form().Usestoredthumbnails1;
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "the first start";
    const QList<QAction*> items = t.form().Tools1->actions();
    EXPECT_EQ(items.indexOf(item), items.indexOf(t.form().Smoothpicture1) + 1);
    // Greyed out while Smooth picture is unchecked, where it would do nothing; it keeps its own check.
    EXPECT_FALSE(item->isEnabled());
    t.ChooseMenuItem(t.form().Tools1, item);
    EXPECT_FALSE(item->isChecked()) << "a greyed-out item is not ticked";
    t.ChooseMenuItem(t.form().Tools1, t.form().Smoothpicture1);
    EXPECT_TRUE(item->isEnabled());
    t.ChooseMenuItem(t.form().Tools1, item);
    EXPECT_TRUE(item->isChecked());
    t.ChooseMenuItem(t.form().Tools1, t.form().Smoothpicture1);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(item->isChecked()) << "greyed out, it keeps its check";
  }
  MainWindowTest t;
  ui::TForm1& f = t.form();
  EXPECT_TRUE(f.Usestoredthumbnails1->isChecked()) << "as left in the last run";
  EXPECT_FALSE(f.Usestoredthumbnails1->isEnabled()) << "and greyed out, Smooth picture being unchecked";
  test_support::HeifFixture fixture;
  fixture.width = 320;
  fixture.height = 240;
  fixture.thumbnails = {{192, 144, {}}};
  const std::string photo = t.dir().File("photo.heic");
  test_support::WriteBytes(photo, test_support::MakeHeif(fixture));
  t.ClickLoad(photo);
  const std::string out = t.dir().File("out");
  std::filesystem::create_directory(out);
  const char* model = "Sony Ericsson z1010";
  f.ComboBox1->setCurrentText(model);
  for (const bool smooth : {true, false}) {
    SCOPED_TRACE(smooth ? "smooth" : "point-sampled");
    if (f.Smoothpicture1->isChecked() != smooth) t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
    t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1);
    const std::string saved = t.dir().File("saved.jpg");
    t.ClickSave(saved);
    ASSERT_TRUE(t.errors().shown.empty());
    const PictureTarget target{.screen = LookUpScreen(model), .smooth = smooth, .thumbnails = smooth};
    bool fromThumbnail = false;
    EXPECT_EQ(ReadBytes(saved), EncodePhonePicture(ReadPhotoFile(photo), target, &fromThumbnail));
    EXPECT_EQ(fromThumbnail, smooth);
  }
  // Unticking the thumbnails item while a smooth picture is produced makes it again from the photo, and
  // ticking it again from the thumbnail: Save follows the item, as it follows Smooth picture.
  t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
  t.ChooseMenuItem(f.Tools1, f.Transformpicturetocurrentphone1);
  for (const bool thumbnails : {false, true}) {
    SCOPED_TRACE(thumbnails ? "thumbnails ticked again" : "thumbnails unticked");
    t.ChooseMenuItem(f.Tools1, f.Usestoredthumbnails1);
    ASSERT_EQ(f.Usestoredthumbnails1->isChecked(), thumbnails);
    const std::string saved = t.dir().File(thumbnails ? "again.jpg" : "photo.jpg");
    t.ClickSave(saved);
    ASSERT_TRUE(t.errors().shown.empty());
    const PictureTarget target{.screen = LookUpScreen(model), .smooth = true, .thumbnails = thumbnails};
    bool fromThumbnail = !thumbnails;
    EXPECT_EQ(ReadBytes(saved), EncodePhonePicture(ReadPhotoFile(photo), target, &fromThumbnail));
    EXPECT_EQ(fromThumbnail, thumbnails);
  }
}

// The two items are remembered apart: from each of the four states the window can start in, ticking or
// unticking one of them leaves the other as it was, in this run and in the next. "Use stored thumbnails" is
// greyed out without "Smooth picture": it is ticked or unticked while Smooth picture is ticked.
TEST_F(SmoothPictureItem, SmoothPictureAndStoredThumbnailsAreRememberedApart) {
  for (const bool smooth : {false, true}) {
    for (const bool thumbnails : {false, true}) {
      for (const bool toggleSmooth : {true, false}) {
        if (!toggleSmooth && !smooth) continue;  // greyed out
        SCOPED_TRACE(testing::Message()
                     << "smooth " << smooth << ", thumbnails " << thumbnails << ", toggling "
                     << (toggleSmooth ? "Smooth picture" : "Use stored thumbnails"));
        std::filesystem::remove(UserSettings().fileName().toStdString());
        {
          MainWindowTest t;
          ui::TForm1& f = t.form();
          if (!f.Smoothpicture1->isChecked()) t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
          if (f.Usestoredthumbnails1->isChecked() != thumbnails)
            t.ChooseMenuItem(f.Tools1, f.Usestoredthumbnails1);
          if (f.Smoothpicture1->isChecked() != smooth) t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
        }
        const bool wantSmooth = toggleSmooth ? !smooth : smooth;
        const bool wantThumbnails = toggleSmooth ? thumbnails : !thumbnails;
        {
          MainWindowTest t;
          ui::TForm1& f = t.form();
          ASSERT_EQ(f.Smoothpicture1->isChecked(), smooth) << "as left in the last run";
          ASSERT_EQ(f.Usestoredthumbnails1->isChecked(), thumbnails) << "as left in the last run";
          t.ChooseMenuItem(f.Tools1, toggleSmooth ? f.Smoothpicture1 : f.Usestoredthumbnails1);
          EXPECT_EQ(f.Smoothpicture1->isChecked(), wantSmooth);
          EXPECT_EQ(f.Usestoredthumbnails1->isChecked(), wantThumbnails);
        }
        MainWindowTest t;
        EXPECT_EQ(t.form().Smoothpicture1->isChecked(), wantSmooth) << "in the next run";
        EXPECT_EQ(t.form().Usestoredthumbnails1->isChecked(), wantThumbnails) << "in the next run";
      }
    }
  }
}

bool SamePixels(const Raster& a, const Raster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerLine() != b.BytesPerLine())
    return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + a.BytesPerLine(), b.ScanLine(y))) return false;
  return true;
}

// The batch's picture of `photo` for `model`, smooth or point-sampled: what Save must write.
std::vector<uint8_t> BatchPicture(const std::string& photo, const std::string& model, bool smooth,
                                  const std::string& folder) {
  std::filesystem::create_directories(folder);
  BatchRequest request;
  request.screens = {{model, {}}};
  request.smooth = smooth;
  request.outputFolder = folder;
  request.photos = {photo};
  const std::atomic<bool> noStop{false};
  RunBatch(request, {}, noStop);
  return ReadBytes(OutputFileName(folder, photo));
}

// Ticking or unticking the item while a picture is produced makes it again the new way, for the model in
// the box: the preview and Save always follow the item.
TEST_F(SmoothPictureItem, TogglingItRemakesAProducedPictureSoPreviewAndSaveFollowIt) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  const std::string photo = t.WritePhoto("photo.jpg", 1200, 800);
  const std::string model = "Sony Ericsson z1010";
  const std::vector<uint8_t> smoothFile = BatchPicture(photo, model, true, t.dir().File("smooth"));
  const std::vector<uint8_t> pointFile = BatchPicture(photo, model, false, t.dir().File("point"));
  ASSERT_NE(smoothFile, pointFile);
  t.ClickLoad(photo);
  f.ComboBox1->setCurrentText(QString::fromStdString(model));
  t.ClickTransform();
  for (const bool smooth : {true, false, true}) {
    SCOPED_TRACE(smooth ? "ticked" : "unticked");
    t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
    ASSERT_EQ(f.Smoothpicture1->isChecked(), smooth);
    const std::string saved = t.dir().File(smooth ? "smooth.jpg" : "point.jpg");
    t.ClickSave(saved);
    ASSERT_TRUE(t.errors().shown.empty());
    EXPECT_EQ(ReadBytes(saved), smooth ? smoothFile : pointFile);
    // The preview shows the picture Save wrote: its pixels are the saved file's before encoding.
    EXPECT_TRUE(SamePixels(f.Image2->Picture(), f.workspace().ProducedRaster()));
    EXPECT_EQ(f.workspace().SmoothPicture(), smooth);
  }
}

// With no produced picture (before any Transform, or after a load) the item changes and nothing else does.
TEST_F(SmoothPictureItem, TogglingItWithNoProducedPictureChangesOnlyTheItem) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
  EXPECT_TRUE(f.Smoothpicture1->isChecked());
  EXPECT_FALSE(f.Button2->isEnabled()) << "nothing was produced";
  EXPECT_EQ(f.workspace().ProducedPicture(), nullptr);

  const std::string photo = t.WritePhoto("photo.jpg", 640, 480);
  t.ClickLoad(photo);
  t.ClickTransform();
  const Raster shown = f.Image2->Picture();
  t.ClickLoad(
      t.WritePhoto("second.jpg", 300, 200));  // leaves no produced picture; the preview keeps its copy
  t.ChooseMenuItem(f.Tools1, f.Smoothpicture1);
  EXPECT_FALSE(f.Smoothpicture1->isChecked());
  EXPECT_FALSE(f.workspace().ProducedPicture()->DecodedRaster().has_value());
  EXPECT_TRUE(SamePixels(f.Image2->Picture(), shown));
  EXPECT_TRUE(t.errors().shown.empty());
}

}  // namespace
}  // namespace fenmora
