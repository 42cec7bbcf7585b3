// The picture file's options from a terminal: each picture is the file the window saves with the same choices
// (EncodePhonePicture with that PictureFile), named with its format's extension, and --json says its quality
// and size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/exif_blocks.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/program_runs.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/pictures/phone_picture.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;

// What one run of the program leaves behind. The texts are copies, so a result stays valid after a
// later Run overwrites the stream files.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

class PictureFileOptions : public ::testing::Test {
 protected:
  // Gives each test an empty output directory and a 400 × 300 JPEG with an Exif block put in as
  // APP1, so that --keep-metadata has something to keep.
  void SetUp() override {
    fs::create_directory(out());
    test_support::JpegFixture photo;
    photo.width = 400;
    photo.height = 300;
    test_support::WriteBytes(
        Photo(), test_support::WithApp1(test_support::MakeJpeg(photo), test_support::CameraExif(false)));
  }
  std::string Photo() const { return dir.File("photo.jpg"); }
  fs::path out() const { return dir.path() / "out"; }

  // Runs the program to its end with both streams sent to files, then reads the files back. With
  // files instead of pipes, a long output cannot fill a buffer and block the program while this
  // waits for it.
  Finished Run(std::vector<std::string> arguments) {
    const std::string outName = dir.File("stdout"), errName = dir.File("stderr");
    // Several tests call Run more than once on the same two names, so O_TRUNC is what keeps a
    // longer earlier output from showing behind a shorter one.
    const int outFile = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFile = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test_support::ProgramStart start;
    start.out = outFile;
    start.err = errFile;
    // Temporary files of a program that honours TMPDIR land beside the output directory, not in
    // it, where a test counts the entries.
    start.environment = {"TMPDIR=" + dir.path().string()};
    std::string error;
    const pid_t pid = test_support::StartProgram(FENMORA_PROGRAM, std::move(arguments), start, error);
    // The fatal ASSERT form does not compile in a function that returns a value, so this one is
    // EXPECT.
    EXPECT_GT(pid, 0) << error;
    Finished finished;
    finished.status = test_support::WaitForProgram(pid).status;
    close(outFile);
    close(errFile);
    // Reads the stream byte for byte, white space included; a file that cannot be opened gives an
    // empty string.
    const auto text = [](const std::string& name) {
      std::ifstream in(name);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    finished.out = text(outName);
    finished.err = text(errName);
    return finished;
  }

  // The window's file for the same choices.
  std::vector<uint8_t> WindowsFile(const PictureFile& file) {
    // Encodes in this process from the photo on disk, for one screen. The tests compare these
    // bytes with the program's, so the encoders must give the same bytes for the same input every
    // time.
    return EncodePhonePicture(ReadPhotoFile(Photo()), {LookUpScreen("Sony Ericsson z1010")}, file);
  }

  test_support::TempDir dir;
};

// Each row pairs command-line options with the PictureFile they should amount to and the name the
// picture should get.
TEST_F(PictureFileOptions, EachOptionWritesTheWindowsFileUnderItsFormatsName) {
  struct Row {
    std::vector<std::string> options;
    PictureFile file;
    const char* picture;
  };
  // Each variant starts from the defaults and sets just what its row's options name, so a default
  // changed by the command line alone would show as a difference in bytes.
  PictureFile quality50;
  quality50.quality = 50;
  PictureFile optimized;
  optimized.optimize = true;
  optimized.progressive = true;
  PictureFile png;
  png.format = PictureFormat::Png;
  PictureFile webp;
  webp.format = PictureFormat::Webp;
  webp.quality = 70;
  PictureFile limited;
  // 3072 bytes, which the row below asks for as "3K": the suffix counts in units of 1024.
  limited.maxBytes = 3 * 1024;
  PictureFile kept;
  kept.keepMetadata = true;
  PictureFile keptPng = png;
  keptPng.keepMetadata = true;
  PictureFile limitedWebp = webp;
  limitedWebp.maxBytes = 1500;
  // In a --name pattern %s becomes the photo's name without its extension and %p the phone's name,
  // so "%s-%p" gives "photo-Sony Ericsson z1010" and the format adds ".png". "%s.WEBP" already
  // ends in the format's extension in another case, so nothing is added.
  const Row rows[] = {
      {{}, {}, "photo.jpg"},
      {{"--quality", "50"}, quality50, "photo.jpg"},
      {{"--optimize", "--progressive"}, optimized, "photo.jpg"},
      {{"--format", "png"}, png, "photo.png"},
      {{"--format", "webp", "--quality", "70"}, webp, "photo.webp"},
      {{"--max-bytes", "3K"}, limited, "photo.jpg"},
      {{"--format", "webp", "--quality", "70", "--max-bytes", "1500"}, limitedWebp, "photo.webp"},
      {{"--format", "png", "--name", "%s-%p"}, png, "photo-Sony Ericsson z1010.png"},
      {{"--keep-metadata"}, kept, "photo.jpg"},
      {{"--keep-metadata", "--format", "png"}, keptPng, "photo.png"},
      {{"--format", "webp", "--quality", "70", "--name", "%s.WEBP"}, webp, "photo.WEBP"},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& option : row.options) trace += option + " ";
    SCOPED_TRACE(trace);
    // Rows share names such as photo.jpg, so a picture left by the row before could pass for this
    // row's or spoil the count of files.
    fs::remove_all(out());
    fs::create_directory(out());
    std::vector<std::string> arguments = {"-p", "Sony Ericsson z1010", "-o", out().string(), "--json"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.push_back(Photo());
    const Finished finished = Run(arguments);
    ASSERT_EQ(finished.status, 0) << finished.err;
    const std::vector<uint8_t> expected = WindowsFile(row.file);
    EXPECT_EQ(ReadBytes((out() / row.picture).string()), expected);
    // Exactly one entry: neither a second picture nor a leftover working file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
    // The closing brace makes the match cover the whole number: a size of 1500 is looked for as
    // "bytes":1500}, which 15001 would not satisfy.
    const std::string bytes = ",\"bytes\":" + std::to_string(expected.size()) + "}";
    EXPECT_NE(finished.out.find(bytes), std::string::npos) << finished.out;
  }
  // The photo's Exif is in the picture kept, and only there.
  EXPECT_NE(WindowsFile(kept), WindowsFile({}));
  // The default file is the program's own: a baseline quality-90 JPEG.
  std::vector<uint8_t> baseline;
  // This run has no options at all, not even --json, and is compared with the encoder called
  // without a PictureFile, so the two sets of defaults are held together.
  fs::remove_all(out());
  fs::create_directory(out());
  ASSERT_EQ(Run({"-p", "Sony Ericsson z1010", "-o", out().string(), Photo()}).status, 0);
  EXPECT_EQ(ReadBytes((out() / "photo.jpg").string()),
            EncodePhonePicture(ReadPhotoFile(Photo()), {LookUpScreen("Sony Ericsson z1010")}));
}

TEST_F(PictureFileOptions, JsonTellsTheQualityASizeLimitChose) {
  const Finished finished = Run({"-p", "Sony Ericsson z1010", "-o", out().string(), "--json", "--max-bytes",
                                 "2000", "--quality", "80", Photo()});
  ASSERT_EQ(finished.status, 0) << finished.err;
  const fs::path picture = out() / "photo.jpg";
  EXPECT_LE(fs::file_size(picture), 2000u);
  // The quality said is the one whose file this is.
  const std::size_t at = finished.out.find("\"quality\":");
  ASSERT_NE(at, std::string::npos) << finished.out;
  // The key with its quotes and colon is 10 characters, so the number starts at at + 10; stoi
  // stops at the first character that is not a digit, so "quality":37, would give 37.
  const int quality = std::stoi(finished.out.substr(at + 10));
  // Strictly below the 80 asked for, or the limit would have changed nothing and the test would
  // show nothing.
  EXPECT_LT(quality, 80);
  PictureFile file;
  file.quality = quality;
  // A size limit turns on both settings though the command line names neither. With them and the
  // reported quality, an encoding without any limit must give the same bytes.
  file.optimize = file.progressive = true;
  EXPECT_EQ(ReadBytes(picture.string()), WindowsFile(file));
}

TEST_F(PictureFileOptions, APictureThatNeverFitsFailsAndTheOthersGoOn) {
  test_support::JpegFixture small;
  small.width = 8;
  small.height = 6;
  const std::string tiny = dir.File("tiny.jpg");
  test_support::WriteBytes(tiny, test_support::MakeJpeg(small));
  // The photo that cannot fit comes first, so the tiny picture is written only if the run goes on
  // after a failure.
  const Finished finished =
      Run({"-p", "Sony Ericsson z1010", "-o", out().string(), "--max-bytes", "700", Photo(), tiny});
  EXPECT_EQ(finished.status, 1);
  // The match stops before the smallest size itself, which depends on the encoder.
  EXPECT_NE(finished.err.find(Photo() + ": The picture does not fit in 700 bytes, even at quality 1. (its "
                                        "smallest file is "),
            std::string::npos)
      << finished.err;
  EXPECT_FALSE(fs::exists(out() / "photo.jpg"));
  EXPECT_TRUE(fs::exists(out() / "tiny.jpg"));
}

TEST_F(PictureFileOptions, KeepExistingLooksForTheFormatsName) {
  // Three bytes that are no JPEG are enough, since a WebP run should look for photo.webp and pass
  // this name by.
  test_support::WriteBytes((out() / "photo.jpg").string(), {1, 2, 3});
  const Finished first = Run(
      {"-p", "Sony Ericsson z1010", "-o", out().string(), "--keep-existing", "--format", "webp", Photo()});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(fs::exists(out() / "photo.webp")) << "a JPEG of that name is not the WebP picture";
  const auto written = fs::last_write_time(out() / "photo.webp");
  const Finished again = Run({"-p", "Sony Ericsson z1010", "-o", out().string(), "--keep-existing",
                              "--format", "webp", "--json", Photo()});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("\"status\":\"kept\""), std::string::npos) << again.out;
  // The unchanged write time shows the file was left alone; the word "kept" alone would not rule
  // out rewriting it.
  EXPECT_EQ(fs::last_write_time(out() / "photo.webp"), written);
}

// A picture's place is judged in the format asked: the PNG a run made is replaced by the next run and kept
// under --keep-existing; a PNG cut short is never kept, and a PNG larger than the screen (a photo, say) or a
// JPEG at the PNG's name is left as it is.
TEST_F(PictureFileOptions, APicturesPlaceIsJudgedInTheFormatAsked) {
  // Every run here asks for PNG and the same photo, so all of them aim at the one path in picture.
  const auto run = [this](std::vector<std::string> options) {
    std::vector<std::string> arguments = {"-p", "Sony Ericsson z1010", "-o", out().string(), "--format",
                                          "png"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(Photo());
    return Run(arguments);
  };
  const std::string picture = (out() / "photo.png").string();
  ASSERT_EQ(run({}).status, 0);
  const std::vector<uint8_t> made = test_support::ReadBytes(picture);
  const Finished replaced = run({});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  const Finished kept = run({"--keep-existing", "--json"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_NE(kept.out.find("\"status\":\"kept\""), std::string::npos) << kept.out;

  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
    const char* words;
  };
  // An IEND chunk carries no data and is 12 bytes: 4 of length, 4 of type and 4 of checksum.
  std::vector<uint8_t> cut(made.begin(), made.end() - 12);  // all but its IEND chunk
  const std::string large = dir.File("large.png");
  // Needs ImageMagick's convert on the path; 1000 × 800 exceeds the 176 × 220 screen both ways.
  ASSERT_EQ(std::system(("convert -size 1000x800 xc:red PNG24:" + large).c_str()), 0);
  // The cut PNG is tried with --keep-existing, where it could be mistaken for a finished picture.
  // The other two are tried without it, where the run would otherwise replace what is there.
  const Row rows[] = {
      {"a PNG cut short", cut, {"--keep-existing"}, "a PNG picture cut short (it has no IEND chunk)"},
      {"a larger PNG",
       test_support::ReadBytes(large),
       {},
       "a 1000 × 800 PNG, larger than the 176 × 220 screen"},
      {"a JPEG", test_support::ReadBytes(Photo()), {}, "a JPEG picture"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Overwrites whatever the row before left, so the rows do not depend on their order.
    test_support::WriteBytes(picture, row.bytes);
    const Finished refused = run(row.options);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find(row.words), std::string::npos) << refused.err;
    EXPECT_EQ(test_support::ReadBytes(picture), row.bytes);
  }
}

TEST_F(PictureFileOptions, UsageErrors) {
  struct Row {
    std::vector<std::string> options;
    const char* error;
  };
  // Values just outside the range (0 and 101), trailing letters, a suffix without digits, a suffix
  // that is not accepted, and a number too large for 64 bits. The format rows use values valid in
  // themselves, such as 1M, so the complaint can only be about the combination.
  const Row rows[] = {
      {{"--quality", "0"}, "--quality '0' is not a whole number from 1 to 100"},
      {{"--quality", "101"}, "--quality '101' is not a whole number from 1 to 100"},
      {{"--quality", "9x"}, "--quality '9x' is not a whole number from 1 to 100"},
      {{"--max-bytes", "0"}, "--max-bytes '0' is not a size"},
      {{"--max-bytes", "12G"}, "--max-bytes '12G' is not a size"},
      {{"--max-bytes", "K"}, "--max-bytes 'K' is not a size"},
      {{"--max-bytes", "99999999999999999999999"}, "--max-bytes '99999999999999999999999' is not a size"},
      {{"--format", "gif"}, "--format 'gif' is not png, webp or jpeg"},
      {{"--format", "png", "--quality", "50"}, "--quality is not for --format png"},
      {{"--format", "png", "--max-bytes", "1M"}, "--max-bytes is not for --format png"},
      {{"--format", "webp", "--optimize"}, "--optimize is for JPEG pictures, not --format webp"},
      {{"--format", "png", "--progressive"}, "--progressive is for JPEG pictures, not --format png"},
      {{"--quality", "5", "--quality", "6"}, "--quality is given more than once"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"-p", "Sony Ericsson z1010", "-o", out().string()};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.push_back(Photo());
    const Finished finished = Run(arguments);
    // Status 2 sets a bad command line apart from status 1, which a run gives when a picture
    // fails.
    EXPECT_EQ(finished.status, 2) << row.error;
    EXPECT_NE(finished.err.find(std::string("fenmora: ") + row.error), std::string::npos) << finished.err;
  }
  // The directory is not emptied between rows, so this one check covers every run above: a refused
  // command line writes nothing.
  EXPECT_TRUE(fs::is_empty(out()));
}

}  // namespace
}  // namespace fenmora
