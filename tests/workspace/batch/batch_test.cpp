// The batch against the window: every photo's saved file must hold exactly the bytes that Load, Transform
// and Save give in the window, or the photo must fail with the message the window shows; the batch goes on.
#include "workspace/batch/batch.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/png_webp_fixtures.h"
#include "tests/support/scratch_cgroup.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/pictures/phone_picture.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/memory_budget.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ErrorOf;
using test_support::FixtureColours;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

const std::atomic<bool> kNoStop{false};

Bytes Fixture(int width, int height, const std::function<void(JpegFixture&)>& change = {}) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  if (change) change(f);
  return MakeJpeg(f);
}

// A good file with a second frame header before its end: libjpeg meets it only after the last row, when it
// reads on to the end of the file.
Bytes WithSecondFrameHeaderAtTheEnd() {
  const Bytes good = Fixture(64, 48);
  const auto frame = test_support::FirstSegment(good, 0xC0);
  Bytes bytes(good.begin(), good.end() - 2);
  bytes.insert(bytes.end(), good.begin() + static_cast<long>(frame.begin),
               good.begin() + static_cast<long>(frame.end));
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

Bytes Turned(const Bytes& jpeg, uint16_t orientation) {
  return test_support::WithApp1(jpeg, test_support::OrientationTiff(orientation));
}

struct PhotoRow {
  const char* name;
  std::function<void(const std::string& path)> create;
  const char* model = "Sony Ericsson z1010";
};

PhotoRow File(const char* name, std::function<Bytes()> make, const char* model = "Sony Ericsson z1010") {
  return {name, [make](const std::string& path) { WriteBytes(path, make()); }, model};
}

const PhotoRow kRows[] = {
    File("colour", [] { return Fixture(97, 61); }),
    File(
        "colour-422", [] { return Fixture(80, 60, [](JpegFixture& f) { f.vSampling = 1; }); }, "Nokia 3588"),
    File(
        "colour-444-restarts",
        [] {
          return Fixture(70, 90, [](JpegFixture& f) { f.hSampling = f.vSampling = 1, f.restartRows = 1; });
        },
        "Sony Ericsson P800"),
    File(
        "gray", [] { return Fixture(90, 70, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }); },
        "Siemens"),
    File(
        "gray-progressive",
        [] {
          return Fixture(90, 70,
                         [](JpegFixture& f) { f.colours = FixtureColours::Gray, f.progressive = true; });
        },
        "N341i"),
    File(
        "progressive", [] { return Fixture(85, 64, [](JpegFixture& f) { f.progressive = true; }); },
        "Sony Ericsson P900"),
    File("arithmetic", [] { return Fixture(64, 48, [](JpegFixture& f) { f.arithmetic = true; }); }),
    File(
        "cmyk-adobe",
        [] { return Fixture(60, 80, [](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }); },
        "LG LX5350"),
    File("ycck-plain",
         [] {
           return Fixture(60, 80,
                          [](JpegFixture& f) { f.colours = FixtureColours::Ycck, f.adobeMarker = false; });
         }),
    File(
        "truncated", [] { return test_support::CutInFirstScan(Fixture(96, 80), 0.5); }, "Hitachi P300"),
    File("truncated-progressive",
         [] {
           return test_support::CutInFirstScan(Fixture(96, 80, [](JpegFixture& f) { f.progressive = true; }),
                                               0.5);
         }),
    File("damaged-scan-data", [] { return test_support::WithDamagedScanData(Fixture(64, 48), 7); }),
    // Photos stored turned, with an Exif orientation: sampled upright.
    File("tag-2", [] { return Turned(Fixture(97, 61), 2); }),
    File("tag-3", [] { return Turned(Fixture(97, 61), 3); }),
    File("tag-4", [] { return Turned(Fixture(97, 61), 4); }),
    File("tag-5", [] { return Turned(Fixture(97, 61), 5); }),
    File("tag-6", [] { return Turned(Fixture(97, 61), 6); }),
    File("tag-7", [] { return Turned(Fixture(97, 61), 7); }),
    File(
        "tag-8", [] { return Turned(Fixture(97, 61), 8); }, "Sony Ericsson P800"),
    File(
        "gray-tag-6",
        [] { return Turned(Fixture(90, 70, [](JpegFixture& f) { f.colours = FixtureColours::Gray; }), 6); },
        "Siemens"),
    File("cmyk-tag-7",
         [] { return Turned(Fixture(60, 80, [](JpegFixture& f) { f.colours = FixtureColours::Cmyk; }), 7); }),
    File(
        "progressive-tag-5",
        [] { return Turned(Fixture(85, 64, [](JpegFixture& f) { f.progressive = true; }), 5); }, "N341i"),
    File(
        "the-real-photograph-tag-6", [] { return Turned(ReadBytes(test_support::RealPhotoPath()), 6); },
        "N341i"),
    File(
        "tiny", [] { return Fixture(1, 1); }, "an unknown phone"),
    File(
        "tiny-3x2", [] { return Fixture(3, 2); }, "Motorola V60 color"),
    File(
        "the-real-photograph", [] { return ReadBytes(test_support::RealPhotoPath()); }, "N341i"),
    // HEIF photos, decoded whole by libheif and then sampled.
    File("heif", [] { return test_support::MakeHeif({}); }),
    File(
        "heif-turned-and-mirrored",
        [] {
          test_support::HeifFixture f;
          f.width = 97, f.height = 61, f.orientation = 5;
          return test_support::MakeHeif(f);
        },
        "Sony Ericsson P800"),
    File(
        "heif-10-bit-with-alpha",
        [] {
          test_support::HeifFixture f;
          f.bitDepth = 10, f.alpha = true;
          return test_support::MakeHeif(f);
        },
        "Siemens"),
    File(
        "avif-odd-size",
        [] {
          test_support::HeifFixture f;
          f.codec = test_support::HeifCodec::Av1, f.width = 35, f.height = 19;
          return test_support::MakeHeif(f);
        },
        "Nokia 3588"),
    File(
        "heif-truncated",
        [] {
          const Bytes good = test_support::MakeHeif({});
          return Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
        },
        "N341i"),
    // Photos with a colour profile: converted to sRGB once sampled, or by the decoder for CMYK.
    File(
        "p3-profile",
        [] { return Fixture(97, 61, [](JpegFixture& f) { f.iccProfile = test_support::P3LikeProfile(); }); }),
    File("p3-profile-tag-6",
         [] {
           return Turned(
               Fixture(97, 61, [](JpegFixture& f) { f.iccProfile = test_support::P3LikeProfile(); }), 6);
         }),
    File(
        "cmyk-profile",
        [] {
          return Fixture(60, 80, [](JpegFixture& f) {
            f.colours = FixtureColours::Cmyk;
            f.iccProfile = test_support::CmykProfile();
          });
        },
        "LG LX5350"),
    // Fits to 100 x 0: there is nothing to save.
    File(
        "side-of-0", [] { return Fixture(1000, 2); }, "Siemens"),
    // Failures, each with the window's message.
    File("empty", [] { return Bytes{}; }),
    File("png", test_support::PngBytes),
    File("bogus-huffman-table", [] { return test_support::WithBogusHuffmanTable(Fixture(64, 48)); }),
    File("frame-header-at-the-end", WithSecondFrameHeaderAtTheEnd),
    File("too-many-scans", [] { return test_support::ManyScanProgressive(64, 64); }),
    File("warning-bomb",
         [] {
           const Bytes good = Fixture(256, 256, [](JpegFixture& f) {
             f.colours = FixtureColours::Gray;
             f.restartRows = 1;
           });
           return test_support::WithEmptyRestartIntervals(good, 32 * 32);
         }),
    {"missing", [](const std::string&) {}},
    {"folder", [](const std::string& path) { fs::create_directory(path); }},
    {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
};

struct Outcome {
  Bytes bytes;
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.message.empty() ? std::to_string(outcome.bytes.size()) + " bytes" : outcome.message);
}

Outcome InTheWindow(const std::string& photo, const std::string& model, const std::string& target) {
  Workspace workspace(24);
  Outcome outcome;
  outcome.message = ErrorOf([&] {
    workspace.LoadPicture(photo);
    workspace.TransformPicture(model);
    workspace.SaveProducedPicture(target);
  });
  if (outcome.message.empty()) outcome.bytes = ReadBytes(target);
  return outcome;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(in());
    fs::create_directory(out());
  }
  fs::path in() const { return dir.path() / "in"; }
  fs::path out() const { return dir.path() / "out"; }
  std::string Photo(const std::string& name, int width = 40, int height = 30) {
    const std::string path = (in() / name).string();
    WriteBytes(path, Fixture(width, height));
    return path;
  }
  // Runs the batch and gives each photo's outcome by its index.
  std::map<std::size_t, std::string> Run(BatchRequest request, BatchResult* result = nullptr,
                                         const std::atomic<bool>& stop = kNoStop) {
    std::map<std::size_t, std::string> failures;
    std::size_t reports = 0;
    const BatchResult got = RunBatch(
        request,
        [&](const PhotoOutcome& outcome, const BatchProgress& progress) {
          ++reports;
          EXPECT_EQ(progress.done, reports);
          EXPECT_EQ(progress.total, request.photos.size());
          if (!outcome.saved) failures[outcome.index] = outcome.message;
        },
        stop);
    if (result) *result = got;
    return failures;
  }

  TempDir dir;
};

TEST_F(BatchTest, EachPhotoGivesTheWindowsFileOrTheWindowsMessage) {
  std::map<std::string, Outcome> expected;
  std::map<std::string, std::vector<std::string>> photosByModel;
  for (const PhotoRow& row : kRows) {
    const std::string photo = (in() / (std::string(row.name) + ".jpg")).string();
    row.create(photo);
    expected[photo] = InTheWindow(photo, row.model, (dir.path() / "window.jpg").string());
    EXPECT_FALSE(expected[photo].message.empty() && expected[photo].bytes.empty()) << row.name;
    photosByModel[row.model].push_back(photo);
  }
  // The photos of one model in one run, good and bad mixed, several at once.
  for (const auto& [model, photos] : photosByModel) {
    BatchRequest request;
    request.screens = {{model, {}}};
    request.outputFolder = out().string();
    request.photos = photos;
    const auto failures = Run(request);
    for (std::size_t i = 0; i < photos.size(); ++i) {
      SCOPED_TRACE(photos[i]);
      Outcome got;
      if (failures.count(i)) {
        got.message = failures.at(i);
      } else {
        got.bytes = ReadBytes(OutputFileName(request.outputFolder, photos[i]));
      }
      EXPECT_EQ(got, expected[photos[i]]);
    }
  }
  EXPECT_EQ(expected[(in() / "side-of-0.jpg").string()].message, messages::kNothingToSave);
  EXPECT_NE(expected[(in() / "frame-header-at-the-end.jpg").string()].message, "")
      << "found after the last row";
  const std::string fifo = (in() / "fifo.jpg").string();
  EXPECT_EQ(expected[fifo].message, messages::WithFileName(messages::kCannotOpenFile, fifo));
}

TEST_F(BatchTest, ABrokenPhotoFailsAndTheOthersAreSaved) {
  BatchRequest request;
  request.screens = {{"Siemens", {}}};
  request.outputFolder = out().string();
  request.photos = {Photo("a.jpg"), (in() / "broken.jpg").string(), Photo("c.jpeg", 300, 200)};
  WriteBytes(request.photos[1], {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
  BatchResult result;
  const auto failures = Run(request, &result);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.at(1), messages::WithCode(messages::kJpegError, 53));
  EXPECT_EQ(result.saved, 2u);
  EXPECT_EQ(result.failed, 1u);
  EXPECT_EQ(FilesIn(out()), (std::vector<std::string>{"a.jpg", "c.jpg"}));
}

// The window may refuse these for want of memory for its full-size raster, before it looks at the data; the
// batch makes no such raster and refuses them for their size claim, at once.
TEST_F(BatchTest, AFileTooSmallForThePictureItClaimsIsRefused) {
  BatchRequest request;
  request.outputFolder = out().string();
  request.photos = {(in() / "gigapixels.jpg").string(), (in() / "65500.jpg").string()};
  WriteBytes(request.photos[0], test_support::ClaimingGigapixels(Fixture(64, 48)));
  WriteBytes(request.photos[1], test_support::WithFrameSize(Fixture(64, 48), 65500, 65500));
  const auto failures = Run(request);
  EXPECT_EQ(failures.size(), 2u);
  for (const auto& [index, message] : failures) EXPECT_EQ(message, messages::kFileTooSmall) << index;
}

// Each screen's pictures of a several-screens run, read once and decoded once for the point-sampled ones, are
// byte for byte those of a run for that screen alone; a photo that fails there fails the same way. With
// stored thumbnails asked for, each smooth picture of the HEIF photo comes from its thumbnail exactly where a
// run for that screen alone takes it from there: the 192 x 144 thumbnail serves the z1010's 176 x 132 and
// Siemens' pictures, not the 240 x 180 one, so one photo has pictures of both decodes in one run.
TEST_F(BatchTest, SeveralScreensInOneRunGiveEachScreenItsOneScreenPictures) {
  std::vector<std::string> photos;
  for (const PhotoRow& row : kRows) {
    photos.push_back((in() / (std::string(row.name) + ".jpg")).string());
    row.create(photos.back());
  }
  test_support::PngFixture png;
  png.width = 53, png.height = 29;
  photos.push_back(Photo("rgb.png"));
  WriteBytes(photos.back(), test_support::MakePng(png));
  png.colourType = 0, png.orientation = 6;
  photos.push_back(Photo("gray-turned.png"));
  WriteBytes(photos.back(), test_support::MakePng(png));
  test_support::WebpFixture webp;
  photos.push_back(Photo("photo.webp"));
  WriteBytes(photos.back(), test_support::MakeWebp(webp));
  test_support::HeifFixture heif;
  heif.width = 320, heif.height = 240;
  heif.thumbnails = {{192, 144, {}}};
  photos.push_back(Photo("thumbnailed.heic"));
  WriteBytes(photos.back(), test_support::MakeHeif(heif));
  const std::size_t heifPhoto = photos.size() - 1;
  const std::vector<BatchScreen> screens = {
      {"Sony Ericsson z1010", {}}, {"", ScreenBox{240, 320}}, {"Siemens", {}}, {"", ScreenBox{3, 700}}};
  const struct {
    bool fill;
    bool smooth;
    bool thumbnails;
  } modes[] = {{false, false, false}, {true, false, false}, {false, true, false},
               {true, true, false},   {false, true, true},  {true, true, true}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(testing::Message() << "fill " << mode.fill << ", smooth " << mode.smooth << ", thumbnails "
                                    << mode.thumbnails);
    const fs::path folder = dir.path() / ("mode" + std::to_string(mode.fill) + std::to_string(mode.smooth) +
                                          std::to_string(mode.thumbnails));
    BatchRequest several;
    several.screens = screens;
    several.fill = mode.fill;
    several.smooth = mode.smooth;
    several.thumbnails = mode.thumbnails;
    several.photos = photos;
    several.outputFolder = (folder / "several").string();
    fs::create_directories(several.outputFolder);
    std::map<std::pair<std::size_t, std::string>, std::string> failures;
    std::map<std::pair<std::size_t, std::string>, bool> fromThumbnail;
    std::size_t reports = 0;
    RunBatch(
        several,
        [&](const PhotoOutcome& outcome, const BatchProgress& progress) {
          ++reports;
          EXPECT_EQ(progress.total, photos.size() * screens.size());
          EXPECT_EQ(outcome.screen, ScreenNameOf(screens[outcome.screenIndex]));
          if (!outcome.saved) failures[{outcome.index, outcome.screen}] = outcome.message;
          fromThumbnail[{outcome.index, outcome.screen}] = outcome.fromThumbnail;
        },
        kNoStop);
    EXPECT_EQ(reports, photos.size() * screens.size());
    std::set<bool> heifSources;
    for (const BatchScreen& screen : screens) {
      const std::string name = ScreenNameOf(screen);
      BatchRequest one;
      one.screens = {screen};
      one.fill = mode.fill;
      one.smooth = mode.smooth;
      one.thumbnails = mode.thumbnails;
      one.photos = photos;
      one.outputFolder = (folder / ("one " + name)).string();
      fs::create_directories(one.outputFolder);
      std::map<std::size_t, std::string> alone;
      std::map<std::size_t, bool> aloneFromThumbnail;
      RunBatch(
          one,
          [&](const PhotoOutcome& outcome, const BatchProgress&) {
            if (!outcome.saved) alone[outcome.index] = outcome.message;
            aloneFromThumbnail[outcome.index] = outcome.fromThumbnail;
          },
          kNoStop);
      for (std::size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i] + " for " + name);
        EXPECT_EQ(fromThumbnail.at({i, name}), aloneFromThumbnail.at(i));
        const auto failed = failures.find({i, name});
        if (alone.count(i)) {
          ASSERT_NE(failed, failures.end());
          EXPECT_EQ(failed->second, alone.at(i));
          continue;
        }
        EXPECT_EQ(failed, failures.end());
        EXPECT_EQ(ReadBytes(OutputFileName(several.outputFolder + "/" + name, photos[i])),
                  ReadBytes(OutputFileName(one.outputFolder, photos[i])));
        if (i == heifPhoto) heifSources.insert(fromThumbnail.at({i, name}));
        if (i != heifPhoto || !mode.thumbnails) {
          EXPECT_FALSE(fromThumbnail.at({i, name}));
        }
      }
    }
    // The thumbnail serves some screens' pictures and not others, whether the pictures fill or not.
    if (mode.thumbnails) {
      EXPECT_EQ(heifSources, (std::set<bool>{false, true}));
    }
  }
}

TEST(BatchOutputName, IsThePhotosFileNameWithoutItsLastExtension) {
  const struct {
    const char* folder;
    const char* photo;
    const char* output;
  } cases[] = {
      {"out", "IMG_0001.JPG", "out/IMG_0001.jpg"},
      {"out/", "/photos/holiday.2024.jpeg", "out/holiday.2024.jpg"},
      {"/tmp/x", "photos/no-extension", "/tmp/x/no-extension.jpg"},
      {"out", ".hidden", "out/.hidden.jpg"},
      {"out", "photos/trailing.jpg/", "out/trailing.jpg"},
      {"/", "a.b.c", "/a.b.jpg"},
      // A dot in a folder's name starts no extension.
      {"out", "holiday.2024/IMG_0001", "out/IMG_0001.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputFileName(c.folder, c.photo), c.output) << c.photo;
}

TEST_F(BatchTest, NoPictureOfTheRunIsOverwrittenAndNoPhotoIsReplaced) {
  fs::create_directory(in() / "other");
  BatchRequest request;
  request.outputFolder = in().string();
  // x.jpeg would be written to x.jpg, which is a photo of the run; x.jpg to the same name again (and to
  // itself); other/y.jpg to y.jpg, then y.png to y.jpg again.
  request.photos = {Photo("x.jpeg"), Photo("x.jpg"), Photo("other/y.jpg"), Photo("y.png")};
  const auto before = ReadBytes(request.photos[1]);
  const auto failures = Run(request);
  EXPECT_EQ(failures.size(), 3u);
  const std::string x = (in() / "x.jpg").string(), y = (in() / "y.jpg").string();
  EXPECT_EQ(failures.at(0), messages::WithFileName(messages::kOutputWouldReplacePhoto, x));
  // x.jpeg failed, so it holds no name: x.jpg is refused for what its picture would replace. y.png's
  // refusal names the photo that has the name, with how to keep the two apart.
  EXPECT_EQ(failures.at(1), messages::WithFileName(messages::kOutputWouldReplacePhoto, x));
  EXPECT_EQ(failures.at(3),
            messages::WithFileNameAndReason(messages::kOutputNameTaken, request.photos[2], y) + ": " +
                messages::kKeepExtensionsApart);
  EXPECT_EQ(ReadBytes(request.photos[1]), before);
  EXPECT_EQ(FilesIn(in()), (std::vector<std::string>{"other", "x.jpeg", "x.jpg", "y.jpg", "y.png"}));
}

// Names that come one at a time, the later ones after a pause, as from a pipe.
class SlowNames : public PhotoNames {
 public:
  explicit SlowNames(std::vector<std::string> names) : names_(std::move(names)) {}
  bool Next(std::string& name) override {
    if (next_ == names_.size()) return false;
    if (next_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    name = names_[next_++];
    return true;
  }

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

// The first photo starts before the list is read to its end, yet its picture never replaces a photo named
// later: a photo whose picture exists waits for the whole list.
TEST_F(BatchTest, APictureNeverReplacesAPhotoNamedLaterInTheList) {
  const std::string first = Photo("x.jpeg"), later = Photo("x.jpg"), other = Photo("y.jpg");
  const auto before = ReadBytes(later);
  SlowNames names({other, first, later});
  BatchRequest request;
  request.outputFolder = in().string();
  request.morePhotos = &names;
  request.photos = {};
  std::vector<PhotoOutcome> outcomes;
  const BatchResult result = RunBatch(
      request, [&](const PhotoOutcome& outcome, const BatchProgress&) { outcomes.push_back(outcome); },
      kNoStop);
  ASSERT_EQ(outcomes.size(), 3u);
  std::map<std::string, PhotoOutcome> byPhoto;
  for (const auto& outcome : outcomes) byPhoto[outcome.photo] = outcome;
  EXPECT_EQ(byPhoto[other].status, PhotoStatus::Failed) << "y.jpg is its own picture";
  EXPECT_EQ(byPhoto[first].message,
            messages::WithFileName(messages::kOutputWouldReplacePhoto, (in() / "x.jpg").string()));
  EXPECT_EQ(byPhoto[later].message,
            messages::WithFileName(messages::kOutputWouldReplacePhoto, (in() / "x.jpg").string()));
  EXPECT_EQ(byPhoto[first].index, 1u);
  EXPECT_EQ(result.failed, 3u);
  EXPECT_EQ(ReadBytes(later), before);
}

// A photo that fails holds no name: a later photo of that name gets it, whichever thread comes first.
TEST_F(BatchTest, APhotoThatFailedHoldsNoName) {
  fs::create_directories(in() / "a");
  fs::create_directories(in() / "b");
  WriteBytes((in() / "a/x.png").string(), {'n', 'o', 't', 'e', 's'});
  BatchRequest request;
  request.outputFolder = out().string();
  request.workers = 2;
  request.photos = {(in() / "a/x.png").string(), Photo("b/x.jpg")};
  const auto failures = Run(request);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures.count(0)) << "the text fails to read";
  EXPECT_TRUE(fs::is_regular_file(out() / "x.jpg"));
}

// With --parents, x.jpg/y.png's picture would go inside x.png's picture (out/x.jpg): the first of the two in
// the run's order is saved and the other refused with the same words on every run, whatever the timing.
TEST_F(BatchTest, APictureWhereAnotherPicturesFolderGoesIsRefusedTheSameWayEveryRun) {
  fs::create_directories(in() / "x.jpg");
  const std::string inside = Photo("x.jpg/y.png"), beside = Photo("x.png");
  const std::string picture = (out() / fs::path(in()).relative_path() / "x.jpg").string();
  struct Row {
    std::vector<std::string> photos;
    std::string refusal;
  };
  const Row rows[] = {
      {{beside, inside},
       messages::WithFileNameAndReason(messages::kOutputInsidePicture, picture + "/y.jpg", picture)},
      {{inside, beside}, messages::WithFileName(messages::kOutputNameIsFolder, picture)},
  };
  for (const Row& row : rows) {
    for (int run = 0; run < 10; ++run) {
      fs::remove_all(out());
      fs::create_directory(out());
      BatchRequest request;
      request.outputFolder = out().string();
      request.parents = true;
      request.workers = 2;
      request.photos = row.photos;
      const auto failures = Run(request);
      ASSERT_EQ(failures.size(), 1u) << row.refusal;
      EXPECT_EQ(failures.at(1), row.refusal);
    }
  }
}

// The words for what is at a picture's place say what it is; only a picture the run could have made (a
// JPEG no larger than the screen) is replaced without --overwrite, and with --keep-existing only a whole
// one is kept.
TEST_F(BatchTest, WhatIsAtAPicturesPlaceIsNamedAndOnlyAPictureIsReplacedOrKept) {
  const std::string photo = Photo("p.jpg", 400, 300);
  const std::string place = (out() / "p.jpg").string();
  const auto picture = [&] {
    BatchRequest request;
    request.screens = {{"Siemens", {}}};
    request.outputFolder = dir.File("reference");
    request.photos = {photo};
    fs::create_directory(request.outputFolder);
    EXPECT_TRUE(Run(request).empty());
    return ReadBytes(dir.File("reference/p.jpg"));
  }();
  enum class Plain { Replaced, Refused, NotAFile };
  struct Row {
    const char* description;
    std::function<void()> make;
    Plain plain;       // what a run without --keep-existing or --overwrite does
    const char* what;  // the words for it, when a run refuses it ("" for the picture, which is kept)
  };
  const Row rows[] = {
      {"the picture of an earlier run", [&] { WriteBytes(place, picture); }, Plain::Replaced, ""},
      {"a picture cut short",
       [&] {
         WriteBytes(place, {picture.begin(), picture.end() - 50});
       },
       Plain::Replaced, "a JPEG picture cut short (it has no end marker)"},
      {"an empty file", [&] { WriteBytes(place, {}); }, Plain::Replaced, "an empty file"},
      {"a photo larger than the screen", [&] { WriteBytes(place, Fixture(400, 300)); }, Plain::Refused,
       "a 400 × 300 JPEG, larger than the 100 × 80 screen"},
      {"a text",
       [&] {
         WriteBytes(place, {'h', 'i'});
       },
       Plain::Refused, "not a JPEG picture"},
      {"a PNG", [&] { WriteBytes(place, test_support::MakePng(test_support::PngFixture{})); }, Plain::Refused,
       "a PNG picture"},
      {"a folder", [&] { fs::create_directory(place); }, Plain::NotAFile, "a folder"},
      {"a named pipe", [&] { mkfifo(place.c_str(), 0600); }, Plain::NotAFile, "a named pipe"},
      {"a link to nothing", [&] { fs::create_symlink("nowhere.jpg", place); }, Plain::NotAFile,
       "a symbolic link that leads to no file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    for (const int mode : {0, 1, 2}) {  // plain, --keep-existing, --overwrite
      SCOPED_TRACE(mode);
      fs::remove_all(out());
      fs::create_directory(out());
      row.make();
      const auto before = test_support::Snapshot(out());
      BatchRequest request;
      request.screens = {{"Siemens", {}}};
      request.outputFolder = out().string();
      request.photos = {photo};
      request.keepExisting = mode == 1;
      request.overwrite = mode == 2;
      BatchResult result;
      const auto failures = Run(request, &result);
      const bool kept = mode == 1 && std::string(row.what).empty();
      const bool written =
          row.plain != Plain::NotAFile && (mode == 2 || (mode == 0 && row.plain == Plain::Replaced));
      if (written) {
        EXPECT_TRUE(failures.empty()) << failures.begin()->second;
        EXPECT_EQ(ReadBytes(place), picture);
        continue;
      }
      EXPECT_EQ(test_support::Snapshot(out()), before);
      if (kept) {
        EXPECT_EQ(result.kept, 1u);
        EXPECT_EQ(result.failed, 0u);
        continue;
      }
      const char* message = row.plain == Plain::NotAFile ? messages::kPlaceNotAFile
                            : mode == 1                  ? messages::kPlaceNotKept
                                                         : messages::kPlaceNotAPicture;
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures.at(0), messages::WithFileNameAndReason(message, place, row.what));
    }
  }
}

TEST_F(BatchTest, AnUnusableOutputFolderIsOneMessageAndNothingIsWritten) {
  const std::string file = Photo("a.jpg");
  const std::string missing = (dir.path() / "missing").string();
  const struct {
    std::string folder;
    std::string message;
  } cases[] = {
      {missing, messages::WithFileName(messages::kOutputFolderMissing, missing)},
      {missing + "/deeper", messages::WithFileName(messages::kOutputFolderMissing, missing + "/deeper")},
      {file, messages::WithFileName(messages::kOutputFolderNotFolder, file)},
  };
  for (const auto& c : cases) {
    BatchRequest request;
    request.outputFolder = c.folder;
    request.photos = {file};
    bool reported = false;
    EXPECT_EQ(ErrorOf([&] {
                RunBatch(
                    request, [&](auto&&...) { reported = true; }, kNoStop);
              }),
              c.message);
    EXPECT_FALSE(reported);
  }
  EXPECT_EQ(FilesIn(in()), std::vector<std::string>{"a.jpg"});
}

// Permissions do not stop root, so the child drops root's rights first.
TEST_F(BatchTest, AFolderThatCannotBeWrittenIsOneMessageAndNothingIsWritten) {
  const std::string photo = Photo("a.jpg");
  chmod(dir.path().c_str(), 0755);
  chmod(out().c_str(), 0555);
  const auto child = test_support::InChild([&]() -> std::string {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      test_support::Skip("cannot become another user");
    BatchRequest request;
    request.outputFolder = out().string();
    request.photos = {photo};
    const std::string error = ErrorOf([&] { RunBatch(request, {}, kNoStop); });
    const std::string expected = messages::WithFileName(messages::kOutputFolderReadOnly, out().string());
    return error == expected ? "" : "the message was \"" + error + "\"";
  });
  if (child.skipped) GTEST_SKIP() << child.report;
  EXPECT_EQ(child.report, "");
  EXPECT_TRUE(FilesIn(out()).empty());
}

TEST_F(BatchTest, AfterAStopThePhotosInProgressAreSavedWholeAndNoOtherStarts) {
  BatchRequest request;
  request.outputFolder = out().string();
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
    request.photos.push_back(Photo(name));
  std::atomic<bool> stop{true};
  BatchResult result = RunBatch(request, {}, stop);
  EXPECT_EQ(result.notStarted, 6u);
  EXPECT_TRUE(FilesIn(out()).empty());

  stop = false;
  request.workers = 1;
  result = RunBatch(
      request, [&](const PhotoOutcome&, const BatchProgress&) { stop = true; }, stop);
  EXPECT_EQ(result.failed, 0u);
  EXPECT_GE(result.saved, 1u);
  EXPECT_EQ(result.saved + result.notStarted, 6u);
  const auto files = FilesIn(out());
  EXPECT_EQ(files.size(), result.saved) << "no temporary file is left";
  for (const std::string& name : files) EXPECT_EQ(ReadBytes((out() / name).string()).back(), 0xD9) << name;
}

// With several screens a stop tells of every picture not started, each photo's in screen order, and the
// pictures of a photo some of whose pictures were kept are told of as well.
TEST_F(BatchTest, AfterAStopEveryPictureNotStartedIsToldOfOnceInTheRunsOrder) {
  BatchRequest request;
  request.outputFolder = out().string();
  request.screens = {{}, {"", ScreenBox{240, 320}}, {"Siemens", {}}};
  request.keepExisting = true;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) request.photos.push_back(Photo(name));
  fs::create_directories(out() / "240x320");
  WriteBytes((out() / "240x320" / "b.jpg").string(), Fixture(8, 8));
  std::atomic<bool> stop{false};
  std::vector<std::pair<std::size_t, std::size_t>> notStarted;
  request.workers = 1;
  const BatchResult result = RunBatch(
      request,
      [&](const PhotoOutcome& outcome, const BatchProgress& progress) {
        EXPECT_EQ(progress.total, 12u);
        if (outcome.status == PhotoStatus::NotStarted)
          notStarted.push_back({outcome.index, outcome.screenIndex});
        // The stop comes once b's 240x320 picture is kept, before its other pictures are made.
        if (outcome.status == PhotoStatus::Kept) stop = true;
      },
      stop);
  EXPECT_EQ(result.saved, 3u);
  EXPECT_EQ(result.kept, 1u);
  EXPECT_EQ(result.notStarted, notStarted.size());
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 0}, {1, 2}, {2, 0}, {2, 1},
                                                                     {2, 2}, {3, 0}, {3, 1}, {3, 2}};
  EXPECT_EQ(notStarted, expected);
}

// Two screens whose rows each fit in the memory budget alone but not together (one takes the photo's odd
// rows, the other odd rows above and even rows below the middle): each screen's picture is still made, byte
// for byte the one a run for that screen alone makes, inside a real memory cgroup.
TEST_F(BatchTest, SeveralScreensWhoseRowsFitOnlyAloneEachGetTheirOneScreenPicture) {
#if defined(FENMORA_PIXELS_ON_HEAP)
  GTEST_SKIP()
      << "under the sanitizers freed memory stays in AddressSanitizer's quarantine, which the cgroup "
         "counts: the budget shrinks as the run goes";
#endif
  constexpr int kWidth = 8000, kHeight = 6000;
  const std::vector<BatchScreen> screens = {{"", ScreenBox{4000, 3000}}, {"", ScreenBox{3999, 2999}}};
  const Bytes jpeg = Fixture(kWidth, kHeight, [](JpegFixture& f) { f.quality = 50; });
  const std::string photo = (in() / "large.jpg").string();
  WriteBytes(photo, jpeg);
  std::set<int32_t> rows;
  std::size_t oneScreenRows = 0;
  for (const BatchScreen& screen : screens) {
    const FittedSize fitted = FitToScreen(kWidth, kHeight, *screen.size);
    const std::vector<int32_t> sampled = NearestIndices(fitted.FittedHeight, kHeight);
    rows.insert(sampled.begin(), sampled.end());
    oneScreenRows = std::max(oneScreenRows, sampled.size());
  }
  const std::size_t alone = JpegRowsMemory(jpeg.data(), jpeg.size(), oneScreenRows);
  const std::size_t together = JpegRowsMemory(jpeg.data(), jpeg.size(), rows.size());
  // The budget is half the room the cgroup leaves: half way between the two.
  test_support::ScratchMemoryCgroup cgroup(alone + together);
  if (!cgroup.Made()) GTEST_SKIP() << cgroup.WhyNot();

  const test_support::ChildResult result = test_support::InChild([&] {
    if (!cgroup.Join()) test_support::Skip("cannot move a process into the cgroup");
    if (MemoryBudget() < alone || MemoryBudget() >= together)
      test_support::Skip("the cgroup's budget is not between one screen's rows and both screens' rows");
    std::string problems;
    BatchRequest several;
    several.screens = screens;
    several.photos = {photo};
    several.workers = 1;
    several.outputFolder = (out() / "several").string();
    fs::create_directories(several.outputFolder);
    RunBatch(
        several,
        [&](const PhotoOutcome& outcome, const BatchProgress&) {
          if (!outcome.saved) problems += outcome.screen + ": " + outcome.message + "; ";
        },
        kNoStop);
    for (const BatchScreen& screen : screens) {
      BatchRequest one = several;
      one.screens = {screen};
      one.outputFolder = (out() / ("one " + ScreenNameOf(screen))).string();
      fs::create_directories(one.outputFolder);
      RunBatch(
          one,
          [&](const PhotoOutcome& outcome, const BatchProgress&) {
            if (!outcome.saved) problems += "alone " + outcome.screen + ": " + outcome.message + "; ";
          },
          kNoStop);
      const std::string picture = OutputFileName(one.outputFolder, photo);
      const std::string fromSeveral =
          OutputFileName(several.outputFolder + "/" + ScreenNameOf(screen), photo);
      if (!fs::exists(picture) || !fs::exists(fromSeveral) || ReadBytes(picture) != ReadBytes(fromSeveral))
        problems += ScreenNameOf(screen) + "'s picture differs from its one-screen picture; ";
    }
    return problems;
  });
  if (result.skipped) GTEST_SKIP() << result.report;
  EXPECT_EQ(result.report, "");
}

// Several screens where one screen's picture of a photo is skipped before the decode, while its other
// screens' pictures are made: each made picture is in its own screen's file, byte for byte the picture for
// that screen, and the skipped one is told of as such, its file as it was.
TEST_F(BatchTest, APictureSkippedBeforeTheDecodeLeavesTheOtherScreensPicturesInTheirOwnFiles) {
  const struct {
    const char* what;
    std::vector<BatchScreen> screens;
    std::string nameTemplate;
    bool keepExisting;
    std::vector<std::string> photos;  // in in(), or in out() when the name starts with "out/"
    std::string skipped;              // the picture skipped, in out()
    PhotoStatus status;
    const char* message;  // the skipped picture's, with %s for its path (after the earlier photo's)
  } rows[] = {
      {"kept",
       {{"", ScreenBox{240, 320}}, {"Siemens", {}}, {"Sony Ericsson z1010", {}}},
       "%s.jpg",
       true,
       {"a.jpg"},
       "240x320/a.jpg",
       PhotoStatus::Kept,
       ""},
      {"kept, the last screen",
       {{"Siemens", {}}, {"Sony Ericsson z1010", {}}, {"", ScreenBox{240, 320}}},
       "%s.jpg",
       true,
       {"a.jpg"},
       "240x320/a.jpg",
       PhotoStatus::Kept,
       ""},
      {"it would replace a photo of the run",
       {{"", ScreenBox{240, 320}}, {"Siemens", {}}, {"Sony Ericsson z1010", {}}},
       "%s-%p.jpg",
       false,
       {"a.jpg", "out/a-240x320.jpg"},
       "a-240x320.jpg",
       PhotoStatus::Failed,
       messages::kOutputWouldReplacePhoto},
      // a1's picture for 2x30 is a's for 12x30.
      {"its name is taken by an earlier photo's",
       {{"", ScreenBox{12, 30}}, {"", ScreenBox{2, 30}}},
       "%s%p.jpg",
       false,
       {"a1.jpg", "a.jpg"},
       "a12x30.jpg",
       PhotoStatus::Failed,
       messages::kOutputNameTaken},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(out());
    fs::create_directories(out());
    BatchRequest request;
    request.screens = row.screens;
    request.nameTemplate = row.nameTemplate;
    request.keepExisting = row.keepExisting;
    request.outputFolder = out().string();
    request.workers = 1;
    for (const std::string& name : row.photos) {
      const std::string path =
          name.starts_with("out/") ? (dir.path() / name).string() : (in() / name).string();
      WriteBytes(path, Fixture(40, 30));
      request.photos.push_back(path);
    }
    // A kept picture, or a photo, stays as it is; a taken name holds the earlier photo's picture.
    const std::string skipped = (out() / row.skipped).string();
    const bool stays = row.status == PhotoStatus::Kept || row.message == messages::kOutputWouldReplacePhoto;
    fs::create_directories(fs::path(skipped).parent_path());
    if (!fs::exists(skipped) && stays) WriteBytes(skipped, Fixture(8, 8));
    const Bytes skippedBefore = stays ? ReadBytes(skipped) : Bytes{};
    std::vector<PhotoOutcome> outcomes;
    RunBatch(
        request, [&](const PhotoOutcome& outcome, const BatchProgress&) { outcomes.push_back(outcome); },
        kNoStop);
    EXPECT_EQ(outcomes.size(), row.photos.size() * row.screens.size());
    std::size_t toldSkipped = 0;
    for (const PhotoOutcome& outcome : outcomes) {
      SCOPED_TRACE(outcome.photo + " for " + outcome.screen);
      if (outcome.picture == skipped && outcome.status != PhotoStatus::Saved) {
        ++toldSkipped;
        EXPECT_EQ(outcome.status, row.status);
        // A taken name names the earlier photo first, then the picture, and may add how to keep them apart.
        const std::string expected =
            row.message == messages::kOutputNameTaken
                ? messages::WithFileNameAndReason(row.message, request.photos.front(), skipped)
                : (*row.message ? messages::WithFileName(row.message, skipped) : "");
        EXPECT_TRUE(outcome.message.starts_with(expected)) << outcome.message;
        continue;
      }
      ASSERT_EQ(outcome.status, PhotoStatus::Saved) << outcome.message;
      const BatchScreen& screen = row.screens[outcome.screenIndex];
      EXPECT_EQ(outcome.screen, ScreenNameOf(screen));
      const PictureTarget target{.screen = screen.size ? *screen.size : LookUpScreen(screen.modelName)};
      EXPECT_EQ(ReadBytes(outcome.picture), EncodePhonePicture(ReadPhotoFile(outcome.photo), target));
    }
    EXPECT_EQ(toldSkipped, 1u);
    if (stays) {
      EXPECT_EQ(ReadBytes(skipped), skippedBefore);
    }
  }
}

TEST_F(BatchTest, PhotosLargerThanTheMemoryBudgetRunOneAtATime) {
  BatchRequest request;
  request.outputFolder = out().string();
  request.workers = 3;
  request.memoryBudget = 1;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
    request.photos.push_back(Photo(name, 200, 150));
  BatchResult result;
  EXPECT_TRUE(Run(request, &result).empty());
  EXPECT_EQ(result.saved, 6u);
}

}  // namespace
}  // namespace fenmora
