// Stops of the real program by a signal: how soon it ends with large photos being decoded, and whether what
// it says afterwards (the JSON lines, the failure lines, the list of the photos not started) agrees with the
// files it left, with one screen or several.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/program_runs.h"

namespace fenmora::test_support {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far above what a stop takes (docs/performance.md has the figures); a stop that waits for whole decodes of
// photos of this size on a busy machine takes longer.
constexpr auto kPromptStop = std::chrono::seconds(10);

// The text of a string field of a JSON line whose value holds no quote or backslash.
std::string Field(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const std::size_t at = line.find(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  return line.substr(from, line.find('"', from) - from);
}

// What the program said about each picture: by photo and screen, its JSON lines' statuses.
using Statuses = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;

Statuses StatusesOf(const std::string& json) {
  Statuses statuses;
  for (const std::string& line : Lines(json))
    statuses[{Field(line, "photo"), Field(line, "screen")}].push_back(Field(line, "status"));
  return statuses;
}

// The photos listed as not started after the summary line (those printed, not in a file).
std::vector<std::string> ListedNotStarted(const std::string& stderrText) {
  std::vector<std::string> listed;
  bool summarySeen = false;
  for (const std::string& line : Lines(stderrText)) {
    if (line.starts_with("fenmora: stopped, ") || line.find(": stopped, ") != std::string::npos) {
      summarySeen = true;
      continue;
    }
    static const std::string kInFile = " photos not started are listed in ";
    if (const std::size_t at = line.find(kInFile); at != std::string::npos) {
      // More than the terminal shows: the names are in a file, a line each (told of before the summary).
      const std::string rest = line.substr(at + kInFile.size());
      const std::string file = rest.substr(0, rest.find(", "));
      for (const std::string& name : Lines(Text(file))) listed.push_back(name);
      fs::remove(file);
      continue;
    }
    if (summarySeen && !line.starts_with("fenmora: ")) listed.push_back(line);
  }
  return listed;
}

bool Whole(const std::string& picture) {
  const auto bytes = ReadBytes(picture);
  return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
         bytes.back() == 0xD9;
}

// Whether the process has loaded a library whose file name holds `name`.
bool HasLoaded(pid_t pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

class Stops : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(out()); }
  fs::path out() const { return dir.path() / "out"; }
  std::string Folder() const { return dir.path().string(); }

  pid_t Start(const std::vector<std::string>& arguments, int in = -1) {
    const int outFile = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFile = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string error;
    const pid_t pid = StartProgram(FENMORA_PROGRAM, arguments,
                                   {.in = in,
                                    .out = outFile,
                                    .err = errFile,
                                    .folder = Folder(),
                                    .environment = {"TMPDIR=" + Folder()},
                                    .ignoredSignals = {}},
                                   error);
    close(outFile);
    close(errFile);
    EXPECT_GT(pid, 0) << error;
    return pid;
  }

  // Every picture's JSON line against the disk: one line each; a saved picture is there and whole; a
  // picture not started is not there and its photo is listed once after the summary; nothing else is in
  // the output folder. Gives the statuses.
  Statuses CheckReportsAgreeWithTheDisk(const std::vector<std::string>& photos,
                                        const std::vector<std::string>& screens) {
    const Statuses statuses = StatusesOf(Text(dir.File("stdout")));
    const std::vector<std::string> listed = ListedNotStarted(Text(dir.File("stderr")));
    std::set<std::string> notStarted;
    std::set<std::string> pictures;
    for (const std::string& photo : photos) {
      for (const std::string& screen : screens) {
        SCOPED_TRACE(photo + " for " + screen);
        const auto found = statuses.find({photo, screen});
        if (found == statuses.end() || found->second.size() != 1) {
          ADD_FAILURE() << "not one JSON line";
          continue;
        }
        const std::string& status = found->second.front();
        const fs::path picture =
            (screens.size() > 1 ? out() / screen : out()) / (photo.substr(0, photo.rfind('.')) + ".jpg");
        if (status == "saved") {
          EXPECT_TRUE(Whole(picture.string()));
          pictures.insert(picture.string());
        } else {
          EXPECT_EQ(status, "not started");
          EXPECT_FALSE(fs::exists(picture));
          notStarted.insert(photo);
        }
      }
    }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), notStarted);
    EXPECT_EQ(listed.size(), notStarted.size()) << "a photo listed more than once";
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out())) {
      if (entry.is_regular_file()) files.insert(entry.path().string());
    }
    EXPECT_EQ(files, pictures) << "only the saved pictures are in the output folder";
    return statuses;
  }

  TempDir dir;
};

// 256 photos of 20 MP, two decoded at a time: a SIGTERM once the first picture is saved ends the decodes in
// progress within a row band; the pictures made before it are saved. The signal waits for a saved picture
// rather than a fixed time, and the photos are many, so that the batch is under way and far from its end
// however fast the machine; progressive, so that each decode reads every scan.
TEST_F(Stops, ASignalASecondIntoABatchOf20MpJpegsEndsItPromptly) {
  JpegFixture f;
  f.width = 5472;
  f.height = 3648;
  f.progressive = true;
  WriteBytes(dir.File("photo.jpg"), MakeJpeg(f));
  std::vector<std::string> photos;
  std::vector<std::string> arguments = {"-p", "Siemens", "-o", "out", "--json"};
  for (int i = 0; i < 256; ++i) {
    photos.push_back("photo" + std::to_string(i) + ".jpg");
    fs::create_hard_link(dir.File("photo.jpg"), dir.File(photos.back()));
    arguments.push_back(photos.back());
  }
  const auto started = Clock::now();
  const pid_t pid = Start(arguments);
  const auto anyPicture = [this] {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(out(), error)) {
      if (entry.is_regular_file() && entry.path().extension() == ".jpg") return true;
    }
    return false;
  };
  while (!anyPicture() && Clock::now() - started < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const auto signalled = Clock::now();
  const ProgramEnd end = WaitForProgram(pid);
  const auto took = Clock::now() - signalled;
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the signal\n";
  EXPECT_LT(took, kPromptStop);
  EXPECT_EQ(end.status, 1) << Text(dir.File("stderr"));
  CheckReportsAgreeWithTheDisk(photos, {"Siemens"});
}

// libheif gives no way to end a decode it has begun: a SIGTERM during a 12 MP HEIC's decode lets the decode
// finish, and its picture is saved.
TEST_F(Stops, ASignalDuringA12MpHeicsDecodeLetsItFinishAndSavesItsPicture) {
  HeifFixture tile;
  tile.width = tile.height = 512;
  HeifGrid grid;
  grid.columns = 8;
  grid.rows = 6;
  grid.width = 4032;
  grid.height = 3024;
  grid.tiles.assign(static_cast<std::size_t>(grid.columns * grid.rows), TileOf(MakeHeif(tile), 512, 512));
  WriteBytes(dir.File("photo.heic"), AssembleHeifGrid(grid));
  const auto started = Clock::now();
  const pid_t pid = Start({"-p", "Siemens", "-o", "out", "--json", "photo.heic"});
  // libheif is loaded for the first HEIF photo, right before its decode.
  while (!HasLoaded(pid, "libheif") && Clock::now() - started < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A tenth of a second into the decode: a 12 MP HEIC takes longer than that on one thread on any machine
  // this runs on, while a second could see the whole run over on an idle one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const auto signalled = Clock::now();
  const ProgramEnd end = WaitForProgram(pid);
  std::cout << "ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()
            << " ms after the signal\n";
  const Statuses statuses = CheckReportsAgreeWithTheDisk({"photo.heic"}, {"Siemens"});
  const std::pair<std::string, std::string> picture{"photo.heic", "Siemens"};
  ASSERT_TRUE(statuses.count(picture));
  if (statuses.at(picture) == std::vector<std::string>{"saved"}) {
    // The stop came while the photo was in progress: the batch ends as one that was stopped.
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(Text(dir.File("stderr")).find("fenmora: stopped, 0 of 1 photos not started"), std::string::npos)
        << Text(dir.File("stderr"));
  } else {
    ADD_FAILURE() << "the photo whose decode had begun was not saved: " << Text(dir.File("stderr"));
  }
}

// A stop in a run for three screens: each photo not started is listed once, so that a run from that list
// makes each of its pictures once; a photo that fails is one line, not one per screen.
TEST_F(Stops, AStopInASeveralScreenRunListsEachPhotoOnceAndEachFailureOnce) {
  struct sigaction ignore {};
  struct sigaction pipeBefore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  JpegFixture f;
  f.width = 64;
  f.height = 48;
  const Bytes photo = MakeJpeg(f);
  WriteBytes(dir.File("broken.jpg"), {'n', 'o', ' ', 'p', 'h', 'o', 't', 'o'});
  std::vector<std::string> before = {"broken.jpg"}, after;
  for (int i = 0; i < 3; ++i) before.push_back("before" + std::to_string(i) + ".jpg");
  for (int i = 0; i < 5; ++i) after.push_back("after" + std::to_string(i) + ".jpg");
  for (const auto& names : {before, after}) {
    for (const std::string& name : names) {
      if (name != "broken.jpg") WriteBytes(dir.File(name), photo);
    }
  }
  const std::vector<std::string> screens = {"Siemens", "240x320", "Sony Ericsson z1010"};
  const std::vector<std::string> screenOptions = {"-p",      "Siemens", "-s",
                                                  "240x320", "-p",      "Sony Ericsson z1010"};
  std::vector<std::string> arguments = screenOptions;
  for (const char* option : {"-o", "out", "--json", "--files-from", "-"}) arguments.push_back(option);

  int list[2];
  ASSERT_EQ(pipe2(list, O_CLOEXEC), 0);
  const pid_t pid = Start(arguments, list[0]);
  close(list[0]);
  std::string names;
  for (const auto& name : before) names += name + "\n";
  ASSERT_EQ(write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
  // Every picture of the photos before the stop is told of before it.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Lines(Text(dir.File("stdout"))).size() < before.size() * screens.size() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  WaitUntilDelivered(pid, SIGTERM);
  names.clear();
  for (const auto& name : after) names += name + "\n";
  ASSERT_EQ(write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
  close(list[1]);
  const ProgramEnd end = WaitForProgram(pid);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  EXPECT_EQ(end.status, 1);

  const std::string stderrText = Text(dir.File("stderr"));
  std::size_t brokenLines = 0;
  for (const std::string& line : Lines(stderrText)) brokenLines += line.starts_with("broken.jpg: ");
  EXPECT_EQ(brokenLines, 1u) << stderrText;
  std::vector<std::string> listed = ListedNotStarted(stderrText);
  EXPECT_EQ(listed, after) << stderrText;

  // The run from the list of the photos not started makes every one of their pictures.
  std::string again;
  for (const std::string& name : listed) again += name + "\n";
  WriteBytes(dir.File("again.txt"), Bytes(again.begin(), again.end()));
  arguments = screenOptions;
  for (const char* option : {"-o", "out", "--json", "--files-from", "again.txt"}) arguments.push_back(option);
  const ProgramEnd rerun = WaitForProgram(Start(arguments));
  EXPECT_EQ(rerun.status, 0) << Text(dir.File("stderr"));
  const Statuses statuses = StatusesOf(Text(dir.File("stdout")));
  for (const std::string& photo : after) {
    for (const std::string& screen : screens) {
      EXPECT_EQ(statuses.count({photo, screen}) ? statuses.at({photo, screen}) : std::vector<std::string>{},
                std::vector<std::string>{"saved"})
          << photo << " for " << screen;
    }
  }
}

// A picture whose file is already there waits, without --keep-existing, until the whole list is read (it
// must not replace a photo named later). A stop while it waits: the photo is told of as not started and
// listed, and the file stays as it was.
TEST_F(Stops, AStopWhileAPictureWaitsForTheWholeListToldOfAsNotStarted) {
  JpegFixture f;
  f.width = 64;
  f.height = 48;
  WriteBytes(dir.File("a.jpg"), MakeJpeg(f));
  f.width = f.height = 8;
  const Bytes earlier = MakeJpeg(f);
  WriteBytes((out() / "a.jpg").string(), earlier);
  int list[2];
  ASSERT_EQ(pipe2(list, O_CLOEXEC), 0);
  const pid_t pid = Start({"-p", "Siemens", "-o", "out", "--json", "--files-from", "-"}, list[0]);
  close(list[0]);
  const std::string name = "a.jpg\n";
  ASSERT_EQ(write(list[1], name.data(), name.size()), static_cast<ssize_t>(name.size()));
  // Time to read the name and take the photo; the list stays open.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  WaitUntilDelivered(pid, SIGTERM);
  close(list[1]);
  const ProgramEnd end = WaitForProgram(pid);
  EXPECT_EQ(end.status, 1);
  const Statuses statuses = StatusesOf(Text(dir.File("stdout")));
  const std::pair<std::string, std::string> picture{"a.jpg", "Siemens"};
  EXPECT_EQ(statuses.count(picture) ? statuses.at(picture) : std::vector<std::string>{},
            std::vector<std::string>{"not started"})
      << Text(dir.File("stdout"));
  EXPECT_EQ(ListedNotStarted(Text(dir.File("stderr"))), std::vector<std::string>{"a.jpg"})
      << Text(dir.File("stderr"));
  EXPECT_EQ(ReadBytes((out() / "a.jpg").string()), earlier);
}

}  // namespace
}  // namespace fenmora::test_support
