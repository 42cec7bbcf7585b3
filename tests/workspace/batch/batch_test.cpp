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
  // The photo that has the name is named, with how to keep the two apart: one photo named twice needs
  // nothing, two of one file name their folders, two of one name their extensions.
  EXPECT_EQ(failures.at(1),
            messages::WithFileNameAndReason(messages::kOutputNameTaken, request.photos[0], x) + ": " +
                messages::kKeepExtensionsApart);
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
            messages::WithFileNameAndReason(messages::kOutputNameTaken, first, (in() / "x.jpg").string()) +
                ": " + messages::kKeepExtensionsApart);
  EXPECT_EQ(byPhoto[first].index, 1u);
  EXPECT_EQ(result.failed, 3u);
  EXPECT_EQ(ReadBytes(later), before);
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
        if (outcome.index == 0 && outcome.screenIndex == 2) stop = true;
      },
      stop);
  EXPECT_EQ(result.saved + result.kept + result.notStarted, 12u);
  EXPECT_EQ(result.notStarted, notStarted.size());
  EXPECT_TRUE(std::is_sorted(notStarted.begin(), notStarted.end()));
  EXPECT_EQ(std::adjacent_find(notStarted.begin(), notStarted.end()), notStarted.end());
  const std::pair<std::size_t, std::size_t> last{3, 2};
  ASSERT_FALSE(notStarted.empty());
  EXPECT_EQ(notStarted.back(), last);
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
