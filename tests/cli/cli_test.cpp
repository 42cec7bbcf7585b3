// The real program from a terminal, run the way a script or an ssh session runs it: with no display at all
// (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), standard output and error in files, or standard error
// on a pseudo-terminal for the progress line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/exif_blocks.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/program_runs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora::test_support {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
};

// Starts the program, in the folder `workingFolder` when one is given, with `extraEnvironment` added to the
// environment; its standard output and error go to the given descriptors.
pid_t Start(std::vector<std::string> arguments, int out, int err, const std::string& workingFolder = "",
            const std::vector<std::string>& extraEnvironment = {}) {
  std::string error;
  const pid_t pid = StartProgram(FENMORA_PROGRAM, std::move(arguments),
                                 {.out = out,
                                  .err = err,
                                  .folder = workingFolder,
                                  .environment = extraEnvironment,
                                  .ignoredSignals = {}},
                                 error);
  EXPECT_GT(pid, 0) << error;
  return pid;
}

Finished Wait(pid_t pid) {
  const ProgramEnd end = WaitForProgram(pid);
  Finished finished;
  finished.status = end.status;
  finished.signal = end.signal;
  return finished;
}

class CommandLineProgram : public ::testing::Test {
 protected:
  // A stop's list of the photos not started goes to $TMPDIR: the test's folder, not the machine's.
  void SetUp() override {
    fs::create_directory(out());
    if (const char* tmpdir = std::getenv("TMPDIR")) oldTmpdir_ = tmpdir;
    setenv("TMPDIR", dir.path().c_str(), 1);
  }
  void TearDown() override {
    if (oldTmpdir_) {
      setenv("TMPDIR", oldTmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::optional<std::string> oldTmpdir_;
  fs::path out() const { return dir.path() / "out"; }
  std::string Photo(const std::string& name, int width = 64, int height = 48) {
    JpegFixture f;
    f.width = width;
    f.height = height;
    WriteBytes(dir.File(name), MakeJpeg(f));
    return dir.File(name);
  }
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Finished Run(const std::vector<std::string>& arguments, const std::string& workingFolder = "",
               const std::vector<std::string>& extraEnvironment = {}) {
    const int outFile = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFile = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Finished finished = Wait(Start(arguments, outFile, errFile, workingFolder, extraEnvironment));
    close(outFile);
    close(errFile);
    finished.out = Text(dir.File("stdout"));
    finished.err = Text(dir.File("stderr"));
    return finished;
  }

  TempDir dir;
};

TEST_F(CommandLineProgram, UsageErrorsEndWithStatus2AndOpenNoWindow) {
  const std::string photo = Photo("a.jpg");
  const std::vector<std::vector<std::string>> rows = {
      {"--bogus"},
      {"-platform", "offscreen", photo},
      {photo, photo},
      {"--phone", "Siemens", photo},
      {"--output", out().string(), photo},
      {"-p", "Siemens", "-o", out().string()},
      // Options of the batch alone, with no display to open a window on: a usage error, never a window that
      // drops them.
      {"--parents", photo},
      {"-p", "Siemens", "--parents", photo},
      {"--keep-existing", photo},
      {"--json", photo},
      {"--name", "%s-%p.jpg", photo},
  };
  for (const auto& arguments : rows) {
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, 2) << arguments.front() << ": " << finished.err;
    EXPECT_TRUE(finished.err.starts_with("fenmora: ")) << finished.err;
    EXPECT_NE(finished.err.find("\nUsage: fenmora "), std::string::npos) << finished.err;
    EXPECT_EQ(finished.out, "");
  }
  EXPECT_TRUE(Outputs().empty());
}

TEST_F(CommandLineProgram, ABadSizeIsAUsageErrorNamingIt) {
  const std::string photo = Photo("a.jpg");
  const std::string notWxH = "' is not WxH, two whole numbers joined by an x";
  const struct {
    std::string size;
    std::string error;
  } rows[] = {
      {"", "--size ''" + notWxH.substr(1)},
      {"240", "--size '240" + notWxH},
      {"x320", "--size 'x320" + notWxH},
      {"240x", "--size '240x" + notWxH},
      {"240x320x1", "--size '240x320x1" + notWxH},
      {"240xx320", "--size '240xx320" + notWxH},
      {"240*320", "--size '240*320" + notWxH},
      {"240\xc3\x97"
       "320",
       "--size '240\xc3\x97"
       "320" +
           notWxH},  // the multiplication sign
      {" 240x320", "--size ' 240x320" + notWxH},
      {"240x320 ", "--size '240x320 " + notWxH},
      {"+240x320", "--size '+240x320" + notWxH},
      {"-240x320", "--size '-240x320" + notWxH},
      {"240.0x320", "--size '240.0x320" + notWxH},
      {"0x320", "--size '0x320': the width is not from 1 to 8192"},
      {"240x0", "--size '240x0': the height is not from 1 to 8192"},
      {"0x0", "--size '0x0': the width is not from 1 to 8192"},
      {"8193x320", "--size '8193x320': the width is not from 1 to 8192"},
      {"240x8193", "--size '240x8193': the height is not from 1 to 8192"},
      {"99999999999999999999x1", "--size '99999999999999999999x1': the width is not from 1 to 8192"},
  };
  for (const auto& row : rows) {
    const Finished finished = Run({"--size", row.size, "--output", out().string(), photo});
    EXPECT_EQ(finished.status, 2) << row.size;
    EXPECT_EQ(finished.err,
              "fenmora: " + row.error +
                  "\nUsage: fenmora [PHOTO] | fenmora [--fill] [--smooth [--thumbnails]] --phone "
                  "NAME|--size WxH --output DIR PHOTO... | fenmora --list-phones | --help | --version\n");
    EXPECT_EQ(finished.out, "");
  }
  EXPECT_TRUE(Outputs().empty());
}

// The size of a model's screen is that model: the same fit, the same bytes, filled or not.
TEST_F(CommandLineProgram, ASizeGivesTheFileOfTheModelWithThatScreen) {
  const std::vector<std::string> photos = {Photo("wide.jpg", 97, 61), Photo("tall.jpg", 45, 80)};
  const fs::path byModel = dir.path() / "by-model";
  fs::create_directory(byModel);
  for (const bool fill : {false, true}) {
    std::vector<std::string> sized = {"--size", "176x220", "-o", out().string()};
    std::vector<std::string> named = {"--phone", "Sony Ericsson z1010", "-o", byModel.string()};
    if (fill) sized.push_back("--fill"), named.push_back("--fill");
    sized.insert(sized.end(), photos.begin(), photos.end());
    named.insert(named.end(), photos.begin(), photos.end());
    ASSERT_EQ(Run(sized).status, 0);
    ASSERT_EQ(Run(named).status, 0);
    for (const char* name : {"wide.jpg", "tall.jpg"}) {
      SCOPED_TRACE(std::string(name) + (fill ? " filled" : " fitted"));
      const auto bytes = ReadBytes((out() / name).string());
      EXPECT_EQ(bytes, ReadBytes((byModel / name).string()));
      if (fill) {
        const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
        EXPECT_EQ(header.width, 176);
        EXPECT_EQ(header.height, 220);
      }
    }
  }
}

// A filled picture against one made here from the full decode of the upright photo: the crop's rectangles
// worked out by hand, the picture's pixel (i, j) the photo's (left + (2i + 1)·cw / 2w, top + (2j + 1)·ch /
// 2h).
TEST_F(CommandLineProgram, FillCutsTheUprightPhotosCentreToTheScreensShape) {
  constexpr int kWidth = 40, kHeight = 30;
  // Stored 97 x 61. Upright 97 x 61: 97·30 ≥ 61·40, so all 61 rows and (2·61·40 + 30) / 60 = 81 columns from
  // column (97 − 81) / 2 = 8. Turned upright 61 x 97 (tags 5 to 8): 61·30 < 97·40, so all 61 columns and
  // (2·61·30 + 40) / 80 = 46 rows from row (97 − 46) / 2 = 25.
  struct Crop {
    int left, top, width, height;
  };
  const Crop upright{8, 0, 81, 61}, turned{0, 25, 61, 46};
  std::vector<std::string> arguments = {"--fill", "--size", "40x30", "-o", out().string()};
  for (uint16_t tag = 1; tag <= 8; ++tag) {
    JpegFixture f;
    f.width = 97;
    f.height = 61;
    const std::string photo = dir.File("tag-" + std::to_string(tag) + ".jpg");
    WriteBytes(photo, WithApp1(MakeJpeg(f), OrientationTiff(tag)));
    arguments.push_back(photo);
  }
  const Finished finished = Run(arguments);
  ASSERT_EQ(finished.status, 0) << finished.err;
  for (uint16_t tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE("tag " + std::to_string(tag));
    const auto photo = ReadBytes(dir.File("tag-" + std::to_string(tag) + ".jpg"));
    const Raster full = DecodeJpeg(photo.data(), photo.size(), 24);
    const Crop crop = tag >= 5 ? turned : upright;
    ASSERT_EQ(full.Width(), tag >= 5 ? 61 : 97);
    Raster expected(kWidth, kHeight);
    for (int j = 0; j < kHeight; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        const Rgb colour = full.PixelColour(crop.left + (2 * i + 1) * crop.width / (2 * kWidth),
                                            crop.top + (2 * j + 1) * crop.height / (2 * kHeight));
        uint8_t* pixel = expected.MutableScanLine(j) + 3 * i;
        pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue;
      }
    }
    std::vector<uint8_t> encoded;
    EncodeJpeg(expected, encoded);
    EXPECT_EQ(ReadBytes((out() / ("tag-" + std::to_string(tag) + ".jpg")).string()), encoded);
  }
}

// --focus places the part: the photo's left edge, its right edge and a point between, each the picture made
// in process for that focus, with one JSON line a photo naming it; 50,50 is the run without --focus.
TEST_F(CommandLineProgram, FocusChoosesThePartAndItsJsonLineNamesIt) {
  JpegFixture f;
  f.width = 97;
  f.height = 61;
  const std::string photo = dir.File("wide.jpg");
  WriteBytes(photo, MakeJpeg(f));
  const PhotoFile file = ReadPhotoFile(photo);
  std::vector<uint8_t> previous;
  for (const char* focus : {"0,50", "100,50", "12.5,0", "50,50"}) {
    SCOPED_TRACE(focus);
    const Finished finished =
        Run({"--fill", "--focus", focus, "-s", "40x30", "--json", "-o", out().string(), photo});
    ASSERT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(finished.out.ends_with(",\"focus\":\"" + std::string(focus) + "\"}\n")) << finished.out;
    PictureTarget target{{40, 30}, true};
    target.focus = *ParseFocus(focus);
    const std::vector<uint8_t> saved = ReadBytes((out() / "wide.jpg").string());
    EXPECT_EQ(saved, EncodePhonePicture(file, target));
    EXPECT_NE(saved, previous);
    previous = saved;
  }
  const Finished centred = Run({"--fill", "-s", "40x30", "--json", "-o", out().string(), photo});
  ASSERT_EQ(centred.status, 0) << centred.err;
  EXPECT_EQ(ReadBytes((out() / "wide.jpg").string()), previous) << "50,50 is the fill without --focus";
  EXPECT_TRUE(centred.out.ends_with(",\"focus\":\"50,50\"}\n")) << centred.out;
}

TEST_F(CommandLineProgram, EveryPhotoSavedIsStatus0AndSaysNothing) {
  const Finished finished =
      Run({"-p", "Sony Ericsson t610", "-o", out().string(), Photo("a.jpg"), Photo("b.JPEG")});
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.err, "") << "no progress line when standard error is not a terminal";
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(CommandLineProgram, ABrokenPhotoInTheMiddleIsOneLineAndTheOthersAreSaved) {
  const std::string broken = dir.File("broken.jpg");
  WriteBytes(broken, {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  const std::string missing = dir.File("missing.jpg");
  const Finished finished = Run(
      {"--phone", "Siemens", "--output", out().string(), Photo("a.jpg"), broken, missing, Photo("c.jpg")});
  EXPECT_EQ(finished.status, 1);
  // In either order: two photos are adapted at once.
  const std::string brokenLine =
      broken +
      ": Erreur JPEG #53. (this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, "
      "WebP); libjpeg says: Not a JPEG file: starts with 0x6e 0x6f)\n";
  const std::string missingLine =
      missing + ": Impossible d'ouvrir le fichier " + missing + ". (No such file or directory)\n";
  EXPECT_TRUE(finished.err == brokenLine + missingLine || finished.err == missingLine + brokenLine)
      << finished.err;
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.jpg", "c.jpg"}));
}

TEST_F(CommandLineProgram, WithNoDisplayTheWindowIsOneLineThatSaysWhatToDoAndStatus1) {
  const std::string noDisplay =
      "fenmora: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); to "
      "adapt "
      "photos without a window: fenmora --phone NAME --output DIR PHOTO...\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {Photo("a.jpg")}}) {
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, 1) << "signal " << finished.signal;
    EXPECT_EQ(finished.err, noDisplay);
    EXPECT_EQ(finished.out, "");
  }
}

// A DISPLAY left over from another session (an ssh login's, a stopped Xvfb's) names a server that is not
// there: one line and status 1, as with no display at all, never Qt's abort.
TEST_F(CommandLineProgram, ADisplayThatCannotBeReachedIsOneLineAndStatus1) {
  int unused = 900;  // a display number with no server: no socket for it
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
  for (const std::string& display : {":" + std::to_string(unused), std::string("no display here")}) {
    SCOPED_TRACE(display);
    const Finished finished = Run({Photo("a.jpg")}, "", {"DISPLAY=" + display});
    EXPECT_EQ(finished.status, 1) << "signal " << finished.signal;
    EXPECT_EQ(finished.err,
              "fenmora: the display " + display +
                  " (DISPLAY) cannot be reached to open the window on; to adapt photos without a "
                  "window: fenmora --phone NAME --output DIR PHOTO...\n");
    EXPECT_EQ(finished.out, "");
  }
}

TEST_F(CommandLineProgram, AFileNameStartingWithADashIsToldToGoAfterTwoDashes) {
  JpegFixture f;
  WriteBytes(dir.File("-dash.jpg"), MakeJpeg(f));
  const std::string folder = dir.path().string();
  const Finished asOption = Run({"-p", "Siemens", "-o", "out", "-dash.jpg"}, folder);
  EXPECT_EQ(asOption.status, 2);
  EXPECT_TRUE(
      asOption.err.starts_with("fenmora: there is no option -dash.jpg; to name a file that starts with "
                               "a dash, put -- before it\nUsage: fenmora "))
      << asOption.err;
  // A dashed word that names no file is still an unknown option, as the parser words it.
  const Finished unknown = Run({"-nothere.jpg"}, folder);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("fenmora: Unknown option")) << unknown.err;

  const Finished afterDashes = Run({"-p", "Siemens", "-o", "out", "--", "-dash.jpg"}, folder);
  EXPECT_EQ(afterDashes.status, 0) << afterDashes.err;
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"-dash.jpg"}));

  const Finished help = Run({"--help"});
  EXPECT_NE(help.out.find("\n      --             ends the options"), std::string::npos) << help.out;
}

// A name that is no model's would quietly give 128 x 160 pictures: the terminal refuses it, naming the models
// meant, and makes nothing; --size 128x160 gives that screen when it is what the user wants.
TEST_F(CommandLineProgram, ANameThatIsNoPhonesIsAUsageErrorThatNamesTheNearestModels) {
  const std::string photo = Photo("a.jpg", 640, 480);
  const std::string after =
      "; fenmora --list-phones lists the 39 models, and --size 128x160 gives the default 128 \u00d7 160 "
      "screen\nUsage: fenmora ";
  const struct {
    std::string name;
    std::string error;
  } rows[] = {
      {"sony ericsson z1010",
       "no phone is named \"sony ericsson z1010\" (did you mean \"Sony Ericsson z1010\"?)"},
      {"Nokia 7650", "no phone is named \"Nokia 7650\" (did you mean \"Nokia 3588\" or \"Nokia 3589\"?)"},
      {"iPhone 15", "no phone is named \"iPhone 15\""},
      // Part of a model's name: the models whose names hold it.
      {"Nokia",
       "no phone is named \"Nokia\" (did you mean \"Nokia 3588\", \"Nokia 3589\" or \"Nokia (other)\"?)"},
      {"z1010", "no phone is named \"z1010\" (did you mean \"Sony Ericsson z1010\"?)"},
      {"P800", "no phone is named \"P800\" (did you mean \"Sony Ericsson P800\"?)"},
      {"motorola t7",
       "no phone is named \"motorola t7\" (did you mean \"Motorola t720\", \"Motorola t721\", \"Motorola "
       "t722\" "
       "or \"Motorola t730\"?)"},
      {"sony",
       "no phone is named \"sony\" (did you mean \"Sony Ericsson t68i\", \"Sony Ericsson t300\", \"Sony "
       "Ericsson "
       "t310\", \"Sony Ericsson t226\" or another of the 12 models whose names hold \"sony\"?)"},
  };
  for (const auto& row : rows) {
    const Finished finished = Run({"-p", row.name, "-o", out().string(), "--json", photo});
    EXPECT_EQ(finished.status, 2) << row.name;
    EXPECT_TRUE(finished.err.starts_with("fenmora: " + row.error + after)) << finished.err;
    EXPECT_EQ(finished.out, "");
  }
  EXPECT_TRUE(Outputs().empty());
  const Finished sized = Run({"--size", "128x160", "-o", out().string(), photo});
  EXPECT_EQ(sized.status, 0) << sized.err;
  EXPECT_EQ(sized.err, "");
  const auto picture = ReadBytes((out() / "a.jpg").string());
  const JpegHeader header = ReadJpegHeader(picture.data(), picture.size());
  EXPECT_EQ(header.width, 128);
  EXPECT_EQ(header.height, 96);
}

// A mistyped long option is named with the one meant.
TEST_F(CommandLineProgram, AMistypedOptionNamesTheNearestOne) {
  const Finished finished = Run({"--sise", "240x320", "-o", out().string(), Photo("a.jpg")});
  EXPECT_EQ(finished.status, 2);
  EXPECT_TRUE(finished.err.starts_with("fenmora: Unknown option 'sise'. Did you mean --size?\nUsage: "))
      << finished.err;
  EXPECT_TRUE(Outputs().empty());
}

// A batch onto a small disk: the photos before the disk filled up are saved whole, the one whose write found
// no room says why, no photo starts after it, and one line says how many were not started.
TEST_F(CommandLineProgram, AFullDiskStopsTheBatchWithOneLine) {
  std::vector<std::uint8_t> noise(400 * 300 * 3);
  std::uint32_t seed = 1;
  for (auto& byte : noise) byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  WriteBytes(dir.File("noise.jpg"), EncodeRgb(400, 300, noise));
  std::vector<std::string> arguments = {"-p", "Siemens", "-o", out().string()};
  constexpr std::size_t kPhotos = 60;
  for (std::size_t i = 0; i < kPhotos; ++i) {
    const std::string link = dir.File("photo" + std::to_string(i) + ".jpg");
    fs::create_symlink(dir.File("noise.jpg"), link);
    arguments.push_back(link);
  }
  const ChildResult result = InChild([&]() -> std::string {
    OwnMounts();
    if (mount("tmpfs", out().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      Skip("cannot mount a small tmpfs");
    const Finished finished = Run(arguments);
    std::string problems;
    if (finished.status != 1) problems += "status " + std::to_string(finished.status) + "; ";
    std::size_t failed = 0;
    std::string last;
    std::istringstream lines(finished.err);
    for (std::string line; std::getline(lines, line); last = line) {
      if (line.starts_with("fenmora: ")) continue;
      ++failed;
      if (!line.ends_with(". (No space left on device)")) problems += "a photo's line: " + line + "; ";
    }
    const auto saved = Outputs();
    const std::string notStarted = std::to_string(kPhotos - saved.size() - failed);
    if (last != "fenmora: the disk is full: stopped, " + notStarted + " of 60 photos not started")
      problems += "the last line: " + last + "; ";
    if (failed == 0 || saved.empty() || saved.size() + failed >= kPhotos)
      problems += std::to_string(saved.size()) + " saved and " + std::to_string(failed) + " failed; ";
    for (const std::string& name : saved) {
      const auto bytes = ReadBytes((out() / name).string());
      if (!name.starts_with("photo")) problems += "left " + name + "; ";
      if (bytes.size() < 4 || bytes[bytes.size() - 2] != 0xFF || bytes.back() != 0xD9)
        problems += name + " is not whole; ";
    }
    return problems + (problems.empty() ? "" : finished.err);
  });
  if (result.skipped) GTEST_SKIP() << result.report;
  EXPECT_EQ(result.report, "");
}

// A missing output folder is made with the folders above it, as mkdir -p makes them, and the run says so (the
// README's first example on a fresh folder); one that cannot be made, or is no folder, is one message and
// status 1, nothing written.
TEST_F(CommandLineProgram, AMissingOutputFolderIsMadeAndTheRunSaysSo) {
  const std::string photo = Photo("a.jpg");
  WriteBytes(dir.File("file"), {'x'});
  const struct {
    std::string folder;  // relative to the test's folder
    int status;
    std::string err;
  } rows[] = {
      {"new", 0, "fenmora: the output folder new was made\n"},
      {"deep/er/still/", 0, "fenmora: the output folder deep/er/still/ was made\n"},
      {"out", 0, ""},
      {"file/x", 1,
       "fenmora: The output folder file/x does not exist and cannot be made (Not a directory)\n"},
      {"file", 1, "fenmora: The output folder file is not a folder\n"},
  };
  for (const auto& row : rows) {
    const Finished finished = Run({"-p", "Siemens", "-o", row.folder, photo}, dir.path().string());
    EXPECT_EQ(finished.status, row.status) << row.folder;
    EXPECT_EQ(finished.err, row.err);
    EXPECT_EQ(fs::is_regular_file(dir.path() / row.folder / "a.jpg"), row.status == 0) << row.folder;
  }
  EXPECT_EQ(Text(dir.File("file")), "x");
}

// A photo's name template without the photo's name would give every photo one picture: with several photos
// that is said before any is read.
TEST_F(CommandLineProgram, ANameWithoutThePhotosNameIsAUsageErrorForSeveralPhotos) {
  const std::string a = Photo("a.jpg");
  const std::string b = Photo("b.jpg");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  } rows[] = {
      {{"--name", "wall", a, b},
       2,
       "fenmora: --name 'wall' holds no %s (the photo's name): the 2 photos' pictures would all have one "
       "name\n"},
      {{"--name", "%%s-%p", a, b},
       2,
       "fenmora: --name '%%s-%p' holds no %s (the photo's name): the 2 photos' pictures would all have one "
       "name\n"},
      {{"--name", "%e", a, b, a},
       2,
       "fenmora: --name '%e' holds no %s (the photo's name): the 3 photos' pictures would all have one "
       "name\n"},
      {{"--name", "wall", a}, 0, ""},
      {{"--name", "%s-x", a, b}, 0, ""},
      {{"-s", "240x320", "--name", "%p", a}, 0, ""},
  };
  for (const auto& row : rows) {
    fs::remove_all(out());
    fs::create_directory(out());
    std::vector<std::string> arguments{"-p", "Siemens", "-o", out().string()};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, row.status) << row.arguments[1];
    if (row.status == 2) {
      EXPECT_TRUE(finished.err.starts_with(row.err + "Usage: ")) << finished.err;
      EXPECT_TRUE(Outputs().empty());
    } else {
      EXPECT_EQ(finished.err, row.err);
      EXPECT_FALSE(Outputs().empty());
    }
  }
}

// A folder given as a photo fails like any file that is not one, and its line says how to give its tree.
TEST_F(CommandLineProgram, AFolderGivenAsAPhotoSaysHowToGiveItsTree) {
  const std::string advice = "; a folder's photos are given as a list, its subfolders kept: find ";
  const std::string command = " -type f -print0 | fenmora -0 --files-from - --parents ...\n";
  const struct {
    std::string folder;
    std::string asTyped;  // as a shell takes it
  } rows[] = {
      {"holiday", "holiday"},
      {"holiday/2026/", "holiday/2026/"},
      {"my photos", "'my photos'"},
      {"it's", "'it'\\''s'"},
  };
  for (const auto& row : rows) {
    fs::create_directories(dir.path() / row.folder);
    const Finished finished =
        Run({"-p", "Siemens", "-o", "out", row.folder, Photo("a.jpg")}, dir.path().string());
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, row.folder + ": Impossible d'ouvrir le fichier " + row.folder +
                                ". (Is a directory)" + advice + row.asTyped + command);
    EXPECT_EQ(Outputs(), std::vector<std::string>{"a.jpg"});
  }
  // What the line says works: the tree's photos, its folders kept.
  Photo("holiday/b.jpg");
  WriteBytes(dir.File("list"), {'h', 'o', 'l', 'i', 'd', 'a', 'y', '/', 'b', '.', 'j', 'p', 'g', '\0'});
  const Finished tree =
      Run({"-p", "Siemens", "-o", "out", "-0", "--files-from", "list", "--parents"}, dir.path().string());
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_TRUE(fs::is_regular_file(out() / "holiday/b.jpg"));
}

// Two photos that would write one picture: the second's line names the first and how to keep them apart.
TEST_F(CommandLineProgram, TwoPhotosOfOnePictureNameAreToldHowToKeepThemApart) {
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  for (const char* name : {"x.jpeg", "x.jpg", "a/y.jpg", "b/y.jpg"}) Photo(name);
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } rows[] = {
      {{"x.jpeg", "x.jpg"},
       "x.jpg: The photo x.jpeg, earlier in this run, already writes out/x.jpg: --name %s.%e keeps each "
       "photo's "
       "extension in its picture's name.\n"},
      {{"a/y.jpg", "b/y.jpg"},
       "b/y.jpg: The photo a/y.jpg, earlier in this run, already writes out/y.jpg: --parents keeps each "
       "photo's "
       "folders below the output folder.\n"},
      {{"--parents", "a/y.jpg", "./a/y.jpg"},
       "./a/y.jpg: The photo a/y.jpg, earlier in this run, already writes out/a/y.jpg.\n"},
      {{"x.jpg", "x.jpg"}, "x.jpg: The photo x.jpg, earlier in this run, already writes out/x.jpg.\n"},
      {{"--name", "%s-%e", "x.jpeg", "x.jpg"}, ""},
  };
  for (const auto& row : rows) {
    fs::remove_all(out());
    fs::create_directory(out());
    std::vector<std::string> arguments{"-p", "Siemens", "-o", "out"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const Finished finished = Run(arguments, dir.path().string());
    EXPECT_EQ(finished.status, row.err.empty() ? 0 : 1);
    EXPECT_EQ(finished.err, row.err);
  }
}

TEST_F(CommandLineProgram, ListsPhonesAndPrintsItsVersionAndHelp) {
  const Finished list = Run({"--list-phones"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 39);
  EXPECT_TRUE(list.out.starts_with("Hitachi P300\t120\t160\nLG LX5350\t120\t133\n")) << list.out;

  const Finished version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "fenmora " FENMORA_VERSION "\n");

  const Finished help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: fenmora")) << help.out;
  EXPECT_EQ(help.err, "");
}

// What the dynamic loader loaded in the runs started while it lives: each run's LD_DEBUG=files trace.
class LoaderTrace {
 public:
  explicit LoaderTrace(std::string prefix) : prefix_(std::move(prefix)) {
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", prefix_.c_str(), 1);  // the loader adds ".<pid>"
  }
  ~LoaderTrace() {
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
  }
  std::string Text() const {
    std::string text;
    const fs::path prefix(prefix_);
    for (const auto& entry : fs::directory_iterator(prefix.parent_path())) {
      if (entry.path().filename().string().starts_with(prefix.filename().string() + "."))
        text += fenmora::test_support::Text(entry.path().string());
    }
    return text;
  }

 private:
  std::string prefix_;
};

// libheif and the decoders it brings are opened on the first HEIF photo: a run over JPEG photos never loads
// them (they cost every start about 9 ms), and a run that meets a HEIF photo loads them and saves its
// picture.
TEST_F(CommandLineProgram, LibheifIsLoadedOnlyWhenAHeifPhotoIsMet) {
  const std::string heif = dir.File("photo.heic");
  WriteBytes(heif, MakeHeif(HeifFixture{}));
  const std::string jpeg = Photo("photo.jpg");
  std::string jpegTrace, heifTrace;
  Finished jpegRun, heifRun;
  {
    const LoaderTrace trace(dir.File("jpeg-trace"));
    jpegRun = Run({"--phone", "Siemens", "--output", out().string(), jpeg});
    jpegTrace = trace.Text();
  }
  fs::remove(out() / "photo.jpg");
  {
    const LoaderTrace trace(dir.File("heif-trace"));
    heifRun = Run({"--phone", "Siemens", "--output", out().string(), heif});
    heifTrace = trace.Text();
  }
  EXPECT_EQ(jpegRun.status, 0) << jpegRun.err;
  EXPECT_EQ(heifRun.status, 0) << heifRun.err;
  EXPECT_EQ(Outputs(), std::vector<std::string>{"photo.jpg"});
  ASSERT_NE(jpegTrace.find("file=libjpeg.so"), std::string::npos) << "no loader trace";
  for (const char* library : {"libheif.so", "libde265.so", "libx265.so", "libaom.so", "libdav1d.so"})
    EXPECT_EQ(jpegTrace.find(std::string("file=") + library), std::string::npos) << library;
  EXPECT_NE(heifTrace.find("file=libheif.so.1 [0];  dynamically loaded by"), std::string::npos) << heifTrace;
  EXPECT_NE(heifTrace.find("file=libde265.so"), std::string::npos);
}

// Everything the program writes to a pseudo-terminal until its side is closed; closes `master`.
std::string ReadUntilClosed(int master) {
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<std::size_t>(got));
  close(master);
  return shown;
}

TEST_F(CommandLineProgram, OnATerminalOneProgressLineIsUpdatedInPlace) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const std::string broken = dir.File("broken.jpg");
  WriteBytes(broken, {});
  const pid_t pid =
      Start({"-p", "Siemens", "-o", out().string(), Photo("a.jpg"), broken, Photo("c.jpg")}, devNull, slave);
  close(slave);
  close(devNull);
  const std::string shown = ReadUntilClosed(master);
  EXPECT_EQ(Wait(pid).status, 1);
  // The terminal turns each new line into a carriage return and a new line.
  EXPECT_NE(shown.find("\r\033[K" + broken + ": Erreur JPEG #"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1/3 photos, "), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\033[K3/3 photos, 1 failed\r\n")) << shown;
}

// What a terminal shows of the bytes written to it: a carriage return goes back to the line's start, ESC [ K
// erases to the line's end, a new line starts the next; any other byte is written where the cursor is.
std::vector<std::string> ShownLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string& line = lines.back();
    if (bytes.compare(i, 3, "\033[K") == 0) {
      line.resize(std::min(line.size(), column));
      i += 2;
    } else if (bytes[i] == '\r') {
      column = 0;
    } else if (bytes[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = bytes[i];
      } else {
        line += bytes[i];
      }
      ++column;
    }
  }
  return lines;
}

// --json with standard output and error on one terminal: each JSON line stands on a line of its own, never
// after the progress line's text, and the progress line is drawn again under it.
TEST_F(CommandLineProgram, OnATerminalAJsonLineIsNeverGluedToTheProgressLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string broken = dir.File("broken.jpg");
  WriteBytes(broken, {});
  const pid_t pid = Start({"-p", "Siemens", "-o", out().string(), "--json", Photo("a.jpg"), broken,
                           Photo("c.jpg"), Photo("d.jpg")},
                          slave, slave);
  close(slave);
  const std::string shown = ReadUntilClosed(master);
  EXPECT_EQ(Wait(pid).status, 1);
  const std::vector<std::string> lines = ShownLines(shown);
  std::size_t jsonLines = 0;
  for (const std::string& line : lines) {
    if (line.find("{\"photo\":") == std::string::npos) continue;
    ++jsonLines;
    EXPECT_TRUE(line.starts_with("{\"photo\":") && line.ends_with("}")) << line;
  }
  EXPECT_EQ(jsonLines, 4u) << shown;
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[lines.size() - 3].ends_with("}")) << shown;
  EXPECT_EQ(lines[lines.size() - 2], "4/4 photos, 1 failed") << shown;
  EXPECT_EQ(lines.back(), "");
}

TEST_F(CommandLineProgram, CtrlCStopsAfterThePhotosInProgressAndLeavesNoTemporaryFile) {
  const std::string photo = Photo("photo.jpg", 800, 600);
  std::vector<std::string> arguments = {"-p", "N341i", "-o", out().string()};
  constexpr int kPhotos = 400;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string link = dir.File("link" + std::to_string(i) + ".jpg");
    fs::create_symlink(photo, link);
    arguments.push_back(link);
  }
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = Start(arguments, devNull, err);
  close(devNull);
  close(err);
  // Once the first picture is there, the program is under way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Outputs().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const Finished finished = Wait(pid);
  EXPECT_EQ(finished.signal, SIGINT) << "a calling script must see the interruption";
  EXPECT_NE(Text(dir.File("stderr")).find("fenmora: stopped, "), std::string::npos)
      << Text(dir.File("stderr"));
  const auto outputs = Outputs();
  EXPECT_LT(outputs.size(), static_cast<std::size_t>(kPhotos));
  for (const std::string& name : outputs) {
    ASSERT_TRUE(name.starts_with("link") && name.ends_with(".jpg")) << "left " << name;
    const auto bytes = ReadBytes((out() / name).string());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF) << name << " is not whole";
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9) << name << " is not whole";
  }
}

// --smooth, with --phone or --size, filled or not: the smooth picture the window saves, made in process here.
TEST_F(CommandLineProgram, SmoothMakesTheSmoothPictureFilledOrNot) {
  const std::string photo = Photo("photo.jpg", 640, 360);
  const PhotoFile file = ReadPhotoFile(photo);
  const struct {
    std::vector<std::string> options;
    PictureTarget target;
  } rows[] = {
      {{"--smooth", "--phone", "Sony Ericsson z1010"}, {{176, 220}, false, true}},
      {{"--size", "100x80", "--smooth"}, {{100, 80}, false, true}},
      {{"--smooth", "--fill", "--size", "240x320"}, {{240, 320}, true, true}},
      {{"-f", "-p", "Siemens", "--smooth"}, {{100, 80}, true, true}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.options.front() + " " + row.options[1]);
    std::vector<std::string> arguments = row.options;
    arguments.insert(arguments.end(), {"--output", out().string(), photo});
    // The last row's picture may be larger than this screen: a run leaves it as no picture of its own.
    fs::remove(out() / "photo.jpg");
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, 0) << finished.err;
    const std::vector<uint8_t> saved = ReadBytes((out() / "photo.jpg").string());
    EXPECT_EQ(saved, EncodePhonePicture(file, row.target));
    PictureTarget pointSampled = row.target;
    pointSampled.smooth = false;
    EXPECT_NE(saved, EncodePhonePicture(file, pointSampled));
  }
  const Finished alone = Run({"--smooth", "--output", out().string(), photo});
  EXPECT_EQ(alone.status, 2);
  EXPECT_TRUE(alone.err.starts_with("fenmora: --smooth needs --phone NAME or --size WxH\n")) << alone.err;
  const Finished help = Run({"--help"});
  EXPECT_NE(help.out.find("\n      --smooth "), std::string::npos) << help.out;
}

// A 320 x 240 HEIF photo that stores a 192 x 144 thumbnail: it serves pictures up to that size.
Bytes ThumbnailedHeif() {
  HeifFixture f;
  f.width = 320;
  f.height = 240;
  f.thumbnails = {{192, 144, {}}};
  return MakeHeif(f);
}

// --thumbnails: the picture of a HEIF photo with a thumbnail that serves is the one made in process from it,
// and the JSON line says which decode served; a JPEG photo's is its photo's.
TEST_F(CommandLineProgram, ThumbnailsSayWhichDecodeServedInTheJsonLines) {
  const std::string heif = dir.File("photo.heic");
  WriteBytes(heif, ThumbnailedHeif());
  const std::string jpeg = Photo("other.jpg", 640, 360);
  const PictureTarget target{.screen = {176, 220}, .smooth = true, .thumbnails = true};
  for (const bool thumbnails : {true, false}) {
    SCOPED_TRACE(thumbnails ? "thumbnails" : "photo");
    std::vector<std::string> arguments{"--smooth", "--size",       "176x220", "--json",
                                       "-o",       out().string(), heif,      jpeg};
    if (thumbnails) arguments.insert(arguments.begin(), "--thumbnails");
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, 0) << finished.err;
    // One line a photo, in the order they end.
    std::string heifLine, jpegLine;
    std::istringstream lines(finished.out);
    for (std::string line; std::getline(lines, line);)
      (line.find("\"photo\":\"" + heif + "\"") != std::string::npos ? heifLine : jpegLine) = line;
    EXPECT_NE(heifLine.find(thumbnails ? ",\"source\":\"thumbnail\"," : ",\"source\":\"photo\","),
              std::string::npos)
        << heifLine;
    EXPECT_NE(jpegLine.find(",\"source\":\"photo\","), std::string::npos) << jpegLine;
    PictureTarget made = target;
    made.thumbnails = thumbnails;
    EXPECT_EQ(ReadBytes((out() / "photo.jpg").string()), EncodePhonePicture(ReadPhotoFile(heif), made));
  }
}

// --thumbnails with several screens: each screen's picture comes from the thumbnail or the photo as a run for
// that screen alone would take it, and each JSON line names its screen, then its source.
TEST_F(CommandLineProgram, ThumbnailsServeEachOfSeveralScreensByItsOwnSize) {
  const std::string heif = dir.File("photo.heic");
  WriteBytes(heif, ThumbnailedHeif());
  const Finished finished = Run(
      {"--smooth", "--thumbnails", "-s", "176x220", "-s", "240x320", "--json", "-o", out().string(), heif});
  EXPECT_EQ(finished.status, 0) << finished.err;
  std::vector<std::string> ends;
  std::istringstream lines(finished.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t screen = line.find(",\"screen\":");
    ends.push_back(line.substr(screen, line.find(",\"quality\":") - screen));
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::string>{",\"screen\":\"176x220\",\"source\":\"thumbnail\"",
                                            ",\"screen\":\"240x320\",\"source\":\"photo\""}));
  const PhotoFile file = ReadPhotoFile(heif);
  for (const ScreenBox screen : {ScreenBox{176, 220}, ScreenBox{240, 320}}) {
    const std::string name = std::to_string(screen.ScreenWidth) + "x" + std::to_string(screen.ScreenHeight);
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBytes((out() / name / "photo.jpg").string()),
              EncodePhonePicture(file, {.screen = screen, .smooth = true, .thumbnails = true}));
  }
}

}  // namespace
}  // namespace fenmora::test_support
