// What a user is told about a photo that cannot be adapted, in the window and in the terminal alike: the
// error box's message and, under it, the cause; the batch's line with the same message and the same cause.
//
// Each row runs in a child process, where it may mount a full disk or make root obey file permissions; a
// row the machine cannot stage is skipped with the reason.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/child_process.h"
#include "tests/ui/ui_test_support.h"
#include "ui/command_runner.h"
#include "ui/error_box.h"
#include "ui/terminal/terminal_batch.h"
#include "workspace/batch/batch.h"
#include "workspace/workspace.h"

namespace fenmora::test_support {
namespace {

namespace fs = std::filesystem;

enum class Stage { Nothing, PermissionsHold, FullDisk };

struct BadInput {
  const char* name;
  Stage stage = Stage::Nothing;
  // Writes the photo into the folder and returns its path.
  std::function<std::string(const fs::path& folder)> photo;
  // The message as the box shows it, with its full stop, for a photo (or, for a failed save, the file being
  // written).
  std::function<std::string(const std::string& file)> shown;
  std::string cause;
};

// gtest names a failed row by this.
void PrintTo(const BadInput& row, std::ostream* out) {
  *out << row.name;
}

std::string WritePhoto(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = (folder / name).string();
  WriteBytes(path, bytes);
  return path;
}

Bytes GoodJpeg(int width = 64, int height = 48) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  return MakeJpeg(fixture);
}

// The first bytes of an iPhone photo: an ISO base media file whose first box names the HEIC brand.
Bytes HeicBytes() {
  const uint8_t start[] = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                           0x00, 0x00, 0x00, 0x00, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
  Bytes bytes(512, 0);
  std::memcpy(bytes.data(), start, sizeof start);
  return bytes;
}

std::function<std::string(const std::string&)> JpegMessage(int code) {
  return [code](const std::string&) { return messages::WithCode(messages::kJpegError, code) + "."; };
}

std::function<std::string(const std::string&)> FileMessage(const char* message) {
  return [message](const std::string& file) { return messages::WithFileName(message, file) + "."; };
}

// A file that is no photo at all: libjpeg's message, then plain words, then libjpeg's own.
std::string NotAPhoto(const std::string& libjpegSays) {
  return std::string(messages::kNotAPhoto) + "; libjpeg says: " + libjpegSays;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

const std::vector<BadInput> kBadInputs = {
    // Files of other kinds, opened as photos; a picture of a format the program does not read among them.
    {"TextFile", Stage::Nothing,
     [](const fs::path& d) { return WritePhoto(d, "README", Text("hello\nThis is no photo.\n")); },
     JpegMessage(53), NotAPhoto("Not a JPEG file: starts with 0x68 0x65")},
    {"Pdf", Stage::Nothing,
     [](const fs::path& d) {
       return WritePhoto(d, "scan.jpg", Text("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"));
     },
     JpegMessage(53), NotAPhoto("Not a JPEG file: starts with 0x25 0x50")},
    {"Gif", Stage::Nothing,
     [](const fs::path& d) {
       return WritePhoto(d, "photo.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
     },
     JpegMessage(53), NotAPhoto("Not a JPEG file: starts with 0x47 0x49")},
    {"Tiff", Stage::Nothing,
     [](const fs::path& d) {
       return WritePhoto(d, "photo.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
     },
     JpegMessage(53), NotAPhoto("Not a JPEG file: starts with 0x49 0x49")},
    // libheif's reason is part of the HEIF message itself, so there is no cause beside it.
    {"HeicBytes", Stage::Nothing,
     [](const fs::path& d) { return WritePhoto(d, "IMG_0042.HEIC", HeicBytes()); },
     [](const std::string& file) {
       return messages::WithFileNameAndReason(messages::kHeifError, file, "Invalid input: No 'meta' box") +
              ".";
     },
     ""},
    {"EmptyFile", Stage::Nothing, [](const fs::path& d) { return WritePhoto(d, "empty.jpg", {}); },
     JpegMessage(42), NotAPhoto("Empty input file")},
    {"TruncatedHeader", Stage::Nothing,
     [](const fs::path& d) {
       Bytes cut = GoodJpeg();
       cut.resize(FirstSegment(cut, 0xDB).begin + 30);
       return WritePhoto(d, "cut.jpg", cut);
     },
     JpegMessage(51), "JPEG datastream contains no image"},
    {"Folder", Stage::Nothing,
     [](const fs::path& d) {
       fs::create_directory(d / "album.jpg");
       return (d / "album.jpg").string();
     },
     FileMessage(messages::kCannotOpenFile), std::strerror(EISDIR)},
    {"MissingFile", Stage::Nothing, [](const fs::path& d) { return (d / "gone.jpg").string(); },
     FileMessage(messages::kCannotOpenFile), std::strerror(ENOENT)},
    {"UnreadableFile", Stage::PermissionsHold,
     [](const fs::path& d) {
       const std::string path = WritePhoto(d, "secret.jpg", GoodJpeg());
       chmod(path.c_str(), 0);
       return path;
     },
     FileMessage(messages::kCannotOpenFile), std::strerror(EACCES)},
    {"FullDisk", Stage::FullDisk, [](const fs::path& d) { return WritePhoto(d, "photo.jpg", GoodJpeg()); },
     FileMessage(messages::kCannotCreateFile), std::strerror(ENOSPC)},
    {"PictureWithASideOf0", Stage::Nothing,
     [](const fs::path& d) { return WritePhoto(d, "needle.jpg", GoodJpeg(1, 700)); },
     [](const std::string&) { return std::string(messages::kNothingToSave) + "."; },
     messages::kPictureZeroPixelsWide},
};

// Mounts a 64 KB disk on `folder` and fills it.
void MountAFullDisk(const fs::path& folder) {
  OwnMounts();
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
    Skip("cannot mount a small tmpfs");
  std::ofstream fill(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (fill.write(block.data(), block.size())) {
  }
}

// Load, Transform and Save as the window runs them, each through the error box's command runner; the save
// goes into `saveFolder`. Returns what the box showed.
std::vector<ShownError> WindowShows(const std::string& photo, const fs::path& saveFolder) {
  RecordingErrorBox box;
  Workspace workspace;
  ui::RunCommand(box, [&] { workspace.LoadPicture(photo); });
  if (box.shown.empty()) ui::RunCommand(box, [&] { workspace.TransformPicture("Siemens"); });
  if (box.shown.empty())
    ui::RunCommand(box, [&] { workspace.SaveProducedPicture((saveFolder / "saved.jpg").string()); });
  return box.shown;
}

// The batch's line for the photo alone, into `outputFolder`.
std::string BatchSays(const std::string& photo, const fs::path& outputFolder) {
  BatchRequest request;
  request.screens = {{"Siemens", {}}};
  request.outputFolder = outputFolder.string();
  request.photos = {photo};
  std::string line;
  const std::atomic<bool> stop{false};
  RunBatch(
      request,
      [&](const PhotoOutcome& outcome, const BatchProgress&) {
        if (!outcome.saved) line = ui::PhotoFailureLine(photo, outcome.message, outcome.cause);
      },
      stop);
  return line;
}

class FailureTexts : public ::testing::TestWithParam<BadInput> {};

TEST_P(FailureTexts, TheBoxAndTheBatchLineGiveTheMessageAndItsCause) {
  const BadInput& row = GetParam();
  TempDir dir;
  const fs::path output = dir.path() / "out";
  fs::create_directory(output);
  const ChildResult result = InChild([&]() -> std::string {
    if (row.stage == Stage::PermissionsHold) ObeyFilePermissions();
    if (row.stage == Stage::FullDisk) MountAFullDisk(output);
    const std::string photo = row.photo(dir.path());
    const bool saving = row.stage == Stage::FullDisk;
    std::string problems;

    const std::vector<ShownError> shown = WindowShows(photo, output);
    const std::string boxText = row.shown(saving ? (output / "saved.jpg").string() : photo);
    if (shown.size() != 1) return "the box was shown " + std::to_string(shown.size()) + " times";
    const QString title = ui::ApplicationTitle(QCoreApplication::applicationFilePath());
    if (shown[0].title != title) problems += "box title \"" + shown[0].title.toStdString() + "\"; ";
    if (shown[0].text.toStdString() != boxText)
      problems += "box text \"" + shown[0].text.toStdString() + "\"; ";
    if (shown[0].cause.toStdString() != row.cause)
      problems += "box cause \"" + shown[0].cause.toStdString() + "\"; ";

    const std::string lineText = row.shown(saving ? OutputFileName(output.string(), photo) : photo);
    const std::string expectedLine =
        photo + ": " + lineText + (row.cause.empty() ? "" : " (" + row.cause + ")") + "\n";
    if (const std::string line = BatchSays(photo, output); line != expectedLine)
      problems += "the batch said \"" + line + "\", not \"" + expectedLine + "\"; ";
    return problems;
  });
  if (result.skipped) GTEST_SKIP() << result.report;
  EXPECT_EQ(result.report, "");
}

INSTANTIATE_TEST_SUITE_P(BadInputs, FailureTexts, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

TEST(FailureTexts, ALineWithoutACauseHasNoParentheses) {
  EXPECT_EQ(
      ui::PhotoFailureLine("a.jpg", "The photo a.jpg, earlier in this run, already writes out/a.jpg", ""),
      "a.jpg: The photo a.jpg, earlier in this run, already writes out/a.jpg.\n");
}

}  // namespace
}  // namespace fenmora::test_support
