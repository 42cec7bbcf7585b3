// The batch on the disks phones read: FAT and exFAT through their FUSE drivers, mounted from images the tests
// make (skipped, with the reason, where the machine cannot mount them), and the system calls those disks
// refuse (fchmod, fchown, RENAME_NOREPLACE, hard links) failed on purpose by strace's fault injection. Every
// picture is written whole, --keep-existing never replaces one, and names that differ only in case are one
// name there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fuse_disks.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/program_runs.h"
#include "workspace/system/file_io.h"

namespace fenmora::test_support {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Whether the file is a whole JPEG: its start and end markers are there.
bool WholeJpeg(const std::string& file) {
  const auto bytes = ReadBytes(file);
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
         bytes.back() == 0xD9;
}

// Names of the files the program leaves for itself (temporary files, probes) anywhere under `folder`.
std::vector<std::string> LeftOvers(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".fenmora")) left.push_back(entry.path().string());
  }
  return left;
}

class Disks : public ::testing::Test {
 protected:
  // Mounts a disk of that kind below the test's folder, or skips the test.
  void MountOrSkip(DiskKind kind) {
    std::string whyNot;
    disk_ = FuseDisk::Mount(kind, dir.path().string(), 32, whyNot);
    if (!disk_) GTEST_SKIP() << whyNot;
    card = disk_->Root();
  }

  void Photo(const std::string& name, int width = 48, int height = 36) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    JpegFixture f;
    f.width = width;
    f.height = height;
    WriteBytes(dir.File(name), MakeJpeg(f));
  }

  pid_t Start(std::vector<std::string> arguments, const std::string& name,
              std::vector<std::string> before = {}) {
    const int out = open(dir.File(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(dir.File(name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string program = FENMORA_PROGRAM;
    std::vector<std::string> environment = {"TMPDIR=" + dir.path().string()};
    if (!before.empty()) {
      // LeakSanitizer cannot work in a traced process (the sanitizer build); the rest of its checks can.
      const char* sanitizer = std::getenv("ASAN_OPTIONS");
      environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0");
      program = before.front();
      before.push_back(FENMORA_PROGRAM);
      arguments.insert(arguments.begin(), before.begin() + 1, before.end());
    }
    std::string error;
    const pid_t pid = StartProgram(program, std::move(arguments),
                                   {.in = -1,
                                    .out = out,
                                    .err = err,
                                    .folder = dir.path().string(),
                                    .environment = environment,
                                    .ignoredSignals = {}},
                                   error);
    close(out);
    close(err);
    EXPECT_GT(pid, 0) << error;
    return pid;
  }

  Finished Wait(pid_t pid, const std::string& name) {
    Finished finished;
    finished.status = WaitForProgram(pid).status;
    finished.out = Text(dir.File(name + ".out"));
    finished.err = Text(dir.File(name + ".err"));
    return finished;
  }

  Finished Run(const std::vector<std::string>& arguments, std::vector<std::string> before = {}) {
    return Wait(Start(arguments, "run", std::move(before)), "run");
  }

  // The arguments of a run of smooth pictures (slow enough for two runs to meet) of `count` copies of the
  // real photo, p0.jpg and on, into card/out, with `options`; their pictures made alone are in alone/.
  std::vector<std::string> SmoothRunOfRealPhotos(int count, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--smooth", "-p", "Sony Ericsson z1010", "-o", card + "/out"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("--");
    const auto photo = ReadBytes(RealPhotoPath());
    for (int i = 0; i < count; ++i) {
      arguments.push_back("p" + std::to_string(i) + ".jpg");
      WriteBytes(dir.File(arguments.back()), photo);
    }
    fs::create_directory(dir.path() / "alone");
    std::vector<std::string> alone = arguments;
    alone[4] = "alone";
    EXPECT_EQ(Run(alone).status, 0);
    return arguments;
  }

  TempDir dir;
  std::string card;

 private:
  std::unique_ptr<FuseDisk> disk_;
};

// The same pictures as on the machine's own disk, written there again and kept, on each kind of card.
TEST_F(Disks, TheBatchWritesReplacesAndKeepsPicturesOnFatAndExfat) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Photo(name);
  fs::create_directory(dir.path() / "reference");
  ASSERT_EQ(Run({"-p", "Siemens", "-o", "reference", "a.jpg", "b.jpg", "c.jpg"}).status, 0);
  for (const DiskKind kind : {DiskKind::Fat, DiskKind::Exfat}) {
    SCOPED_TRACE(DiskName(kind));
    MountOrSkip(kind);
    EXPECT_TRUE(NamesIgnoreCase(card));
    const std::vector<std::string> plain = {"-p", "Siemens", "-o", card, "a.jpg", "b.jpg", "c.jpg"};
    for (int time = 0; time < 2; ++time) {
      const Finished run = Run(plain);
      EXPECT_EQ(run.status, 0) << run.err;
    }
    fs::remove(card + "/b.jpg");
    std::vector<std::string> keep = plain;
    keep.push_back("--keep-existing");
    const Finished kept = Run(keep);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "fenmora: 2 of 3 photos kept: their pictures were there already\n");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
      EXPECT_EQ(ReadBytes(card + "/" + name), ReadBytes(dir.File(std::string("reference/") + name))) << name;
    EXPECT_EQ(LeftOvers(card), std::vector<std::string>{});
  }
}

// Two runs over one list at once, onto exFAT (no RENAME_NOREPLACE, no hard links): each picture is saved by
// one of them, whole; the other keeps it or says another run wrote it meanwhile.
TEST_F(Disks, TwoKeepExistingRunsAtOnceOnExfatSaveEachPictureOnceWhole) {
  MountOrSkip(DiskKind::Exfat);
  const std::vector<std::string> arguments = SmoothRunOfRealPhotos(8, {"--keep-existing", "--json"});
  for (int attempt = 0; attempt < 3; ++attempt) {
    fs::remove_all(card + "/out");
    fs::create_directory(card + "/out");
    const pid_t first = Start(arguments, "first");
    const pid_t second = Start(arguments, "second");
    const Finished runs[2] = {Wait(first, "first"), Wait(second, "second")};
    const std::string all = runs[0].out + runs[1].out;
    for (int i = 0; i < 8; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      EXPECT_EQ(Count(all, "\"picture\":\"" + card + "/out/" + name + "\",\"status\":\"saved\""), 1) << name;
      EXPECT_EQ(ReadBytes(card + "/out/" + name), ReadBytes(dir.File("alone/" + name))) << name;
    }
    for (const Finished& run : runs) {
      const int failed = Count(run.out, "\"status\":\"failed\"");
      // A run that looks while the other puts a picture in place finds an empty file, and looks again.
      EXPECT_EQ(failed, Count(run.err, "was written meanwhile by another run")) << run.err;
      EXPECT_EQ(run.status, failed ? 1 : 0) << run.err;
    }
    EXPECT_EQ(LeftOvers(card), std::vector<std::string>{});
  }
}

// A run killed while it writes leaves whole pictures or none (a temporary file may stay, which no run
// counts); what a kill between the two steps of putting a picture in place leaves (an empty file), and a
// picture cut short, are never counted as kept: they are named, and the run's status is 1.
TEST_F(Disks, ARunKilledMidWriteLeavesNoPartPictureAnyRunCountsAsKept) {
  MountOrSkip(DiskKind::Exfat);
  const std::vector<std::string> arguments = SmoothRunOfRealPhotos(12, {"--keep-existing"});
  fs::create_directory(card + "/out");
  const pid_t killed = Start(arguments, "killed");
  // Killed once the first pictures are in place, while others are being written.
  for (int i = 0; i < 3000 && !fs::exists(card + "/out/p1.jpg") && !fs::exists(card + "/out/p0.jpg"); ++i)
    usleep(2000);
  kill(killed, SIGKILL);
  Wait(killed, "killed");
  // Killed between the two steps of putting a picture in place, the run leaves an empty file there.
  std::vector<std::string> empty;
  for (const auto& entry : fs::directory_iterator(card + "/out")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".fenmora")) continue;
    if (fs::file_size(entry.path()) == 0) {
      empty.push_back(name);
    } else {
      EXPECT_TRUE(WholeJpeg(entry.path().string())) << entry.path();
    }
  }
  // What a kill can leave at the worst moment, and what another program may leave.
  fs::remove(card + "/out/p10.jpg");
  WriteBytes(card + "/out/p10.jpg", {});
  empty.push_back("p10.jpg");
  auto cut = ReadBytes(dir.File("alone/p11.jpg"));
  cut.resize(cut.size() / 2);
  WriteBytes(card + "/out/p11.jpg", cut);

  const Finished again = Run(arguments);
  EXPECT_EQ(again.status, 1) << again.err;
  for (const std::string& name : empty) {
    EXPECT_NE(again.err.find(name + ": The picture " + card + "/out/" + name +
                             " is neither kept nor replaced: its place holds an empty file"),
              std::string::npos)
        << again.err;
  }
  EXPECT_NE(
      again.err.find("p11.jpg: The picture " + card +
                     "/out/p11.jpg is neither kept nor replaced: its place holds a JPEG picture cut short"),
      std::string::npos)
      << again.err;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    if (std::find(empty.begin(), empty.end(), name) == empty.end()) {
      EXPECT_EQ(ReadBytes(card + "/out/" + name), ReadBytes(dir.File("alone/" + name))) << name;
    }
  }
  for (const std::string& name : empty) fs::remove(card + "/out/" + name);
  fs::remove(card + "/out/p11.jpg");
  const Finished last = Run(arguments);
  EXPECT_EQ(last.status, 0) << last.err;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    EXPECT_EQ(ReadBytes(card + "/out/" + name), ReadBytes(dir.File("alone/" + name))) << name;
  }
}

// IMG_1.JPG and img_1.jpeg are two photos, but one name on exFAT: one picture and one clear refusal, in one
// run and in a tree split over two runs.
TEST_F(Disks, NamesThatDifferInCaseOnExfatGiveOnePictureAndOneRefusal) {
  MountOrSkip(DiskKind::Exfat);
  Photo("DCIM/IMG_1.JPG", 48, 36);
  Photo("DCIM/img_1.jpeg", 36, 48);
  const Finished flat = Run({"-p", "Siemens", "-o", card, "DCIM/IMG_1.JPG", "DCIM/img_1.jpeg"});
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(flat.err, "DCIM/img_1.jpeg: The photo DCIM/IMG_1.JPG, earlier in this run, already writes " +
                          card +
                          "/img_1.jpg: --name %s.%e keeps each photo's extension in its picture's name.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(card), {}), 1);

  // The tree, split: whichever run comes first, the picture is IMG_1.JPG's, the first by name.
  fs::remove(card + "/IMG_1.jpg");
  const std::vector<std::string> tree = {"-p", "Siemens", "-o", card, "--parents", "--keep-existing"};
  for (const char* photo : {"DCIM/img_1.jpeg", "DCIM/IMG_1.JPG", "DCIM/img_1.jpeg"}) {
    std::vector<std::string> arguments = tree;
    arguments.push_back(photo);
    const Finished run = Run(arguments);
    if (std::string(photo) == "DCIM/img_1.jpeg") {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "DCIM/img_1.jpeg: The picture " + card +
                             "/DCIM/img_1.jpg is the picture of DCIM/IMG_1.JPG, the first photo beside this "
                             "one that gives that name: a --name with the extension (%e) keeps both.\n");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(card + "/DCIM"), {}), 1);
  const auto picture = ReadBytes(fs::directory_iterator(card + "/DCIM")->path().string());
  fs::create_directory(dir.path() / "reference");
  ASSERT_EQ(Run({"-p", "Siemens", "-o", "reference", "DCIM/IMG_1.JPG"}).status, 0);
  EXPECT_EQ(picture, ReadBytes(dir.File("reference/IMG_1.jpg")));
}

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// Where no such disk is at hand, its refusals are injected into the real program's system calls.
TEST_F(Disks, SavesWhenTheDiskRefusesModesOwnersRenameFlagsAndHardLinks) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
  if (system("strace -f -qq -o /dev/null true > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace here (ptrace is not allowed)";
  for (const char* name : {"a.jpg", "b.jpg"}) Photo(name);
  fs::create_directory(dir.path() / "reference");
  ASSERT_EQ(Run({"-p", "Siemens", "-o", "reference", "a.jpg", "b.jpg"}).status, 0);
  struct Row {
    const char* description;
    std::vector<std::string> faults;
    bool keepExisting;
  };
  const std::vector<Row> rows = {
      {"no chmod or chown at all (FAT)", {"-e", "inject=fchmod,fchown:error=ENOSYS"}, false},
      {"chmod and chown refused",
       {"-e", "inject=fchmod:error=EPERM", "-e", "inject=fchown:error=EOPNOTSUPP"},
       false},
      {"no RENAME_NOREPLACE, no hard links (exFAT)",
       {"-e", "inject=renameat2:error=EINVAL", "-e", "inject=link,linkat:error=EPERM"},
       true},
      {"all of them",
       {"-e", "inject=fchmod,fchown:error=ENOSYS", "-e", "inject=renameat2:error=ENOSYS", "-e",
        "inject=link,linkat:error=EOPNOTSUPP"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    fs::remove_all(dir.path() / "out");
    fs::create_directory(dir.path() / "out");
    std::vector<std::string> strace = {StracePath(), "-f", "-qq", "-o", "/dev/null"};
    strace.insert(strace.end(), row.faults.begin(), row.faults.end());
    std::vector<std::string> arguments = {"-p", "Siemens", "-o", "out", "a.jpg", "b.jpg"};
    if (row.keepExisting) arguments.push_back("--keep-existing");
    for (int time = 0; time < 2; ++time) {
      const Finished run = Run(arguments, strace);
      EXPECT_EQ(run.status, 0) << run.err;
      if (time == 1 && row.keepExisting) {
        EXPECT_EQ(run.err, "fenmora: 2 of 2 photos kept: their pictures were there already\n");
      }
    }
    for (const char* name : {"a.jpg", "b.jpg"})
      EXPECT_EQ(ReadBytes(dir.File(std::string("out/") + name)),
                ReadBytes(dir.File(std::string("reference/") + name)));
    EXPECT_EQ(LeftOvers(dir.File("out")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace fenmora::test_support
