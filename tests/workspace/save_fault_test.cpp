// Saving the produced picture where it cannot be written: the user sees "Impossible de créer le fichier
// <name>", the file that was there keeps its bytes, and no temporary file is left beside it.
//
// Some faults need a real full disk, a read-only mount or another user. Those cases run in a child process
// (its mounts, user and limits go with it) and are skipped where the machine does not allow them.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "base/messages.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::JpegFixture;
using testing::MakeJpeg;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::vector<uint8_t> kOldContents = {'o', 'l', 'd'};

// Every entry under the folder with its bytes: a changed, added or removed file shows.
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files[entry.path().string()] =
        entry.is_regular_file() ? ReadBytes(entry.path().string()) : std::vector<uint8_t>{};
  }
  return files;
}

// What is wrong with a save to `target` that must fail, or "" when the user sees the right message and no
// file under `folder` changed.
std::string FailedSaveProblems(Workspace& workspace, const std::string& target, const fs::path& folder) {
  const auto before = Snapshot(folder);
  const std::string error = ErrorOf([&] { workspace.SaveProducedPicture(target); });
  std::string problems;
  if (error != messages::WithFileName(messages::kCannotCreateFile, target)) {
    problems += "the message was \"" + error + "\"; ";
  }
  const auto after = Snapshot(folder);
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) problems += "left " + name + "; ";
  }
  for (const auto& [name, bytes] : before) {
    if (!after.count(name) || after.at(name) != bytes) problems += "changed " + name + "; ";
  }
  return problems;
}

// Whether a save to `target` succeeds and leaves a file that reads back as the produced picture.
std::string GoodSaveProblems(Workspace& workspace, const std::string& target) {
  const std::string error = ErrorOf([&] { workspace.SaveProducedPicture(target); });
  if (!error.empty()) return "the save failed: " + error;
  if (ReadBytes(target) != workspace.ProducedPicture()->EncodedData()) return "the file holds other bytes";
  return "";
}

constexpr int kSkipped = 77;

struct ChildResult {
  bool skipped = false;
  std::string report;  // "" when all was well, else what went wrong or why it was skipped
};

// Runs `body` in a child process. The body returns its report, or calls Skip.
ChildResult InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, "no pipe"};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return {false, "no fork"};
  if (pid == 0) {
    close(pipeFds[0]);
    int code = 0;
    std::string report;
    try {
      report = body();
    } catch (const ChildResult& skip) {
      report = skip.report;
      code = kSkipped;
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    if (write(pipeFds[1], report.data(), report.size()) < 0) code = 1;
    _exit(code);
  }
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return {false, "the child died: " + report};
  return {WEXITSTATUS(status) == kSkipped, report};
}

[[noreturn]] void Skip(const std::string& why) {
  throw ChildResult{true, why};
}

// Gives the child a mount table of its own, so what it mounts disappears with it.
void OwnMounts() {
  if (unshare(CLONE_NEWNS) != 0) Skip("this process may not make a mount namespace");
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Skip("cannot make mounts private");
}

class SaveFault : public ::testing::Test {
 protected:
  void SetUp() override {
    JpegFixture f;
    f.width = 64;
    f.height = 48;
    WriteBytes(dir.File("photo.jpg"), MakeJpeg(f));
    workspace.LoadPicture(dir.File("photo.jpg"));
    workspace.TransformPicture("Sony Ericsson z1010");
    fs::create_directory(folder);
    WriteBytes(target, kOldContents);
  }

  void ExpectChildReport(const ChildResult& result) {
    if (result.skipped) GTEST_SKIP() << result.report;
    EXPECT_EQ(result.report, "");
  }

  TempDir dir;
  Workspace workspace;
  const fs::path folder = dir.path() / "out";
  const std::string target = (folder / "keep.jpg").string();
};

TEST_F(SaveFault, AMissingFolder) {
  EXPECT_EQ(FailedSaveProblems(workspace, (folder / "missing" / "new.jpg").string(), dir.path()), "");
}

TEST_F(SaveFault, ATargetThatIsAFolder) {
  fs::create_directory(folder / "pictures.jpg");
  WriteBytes((folder / "pictures.jpg" / "inside.jpg").string(), kOldContents);
  EXPECT_EQ(FailedSaveProblems(workspace, (folder / "pictures.jpg").string(), dir.path()), "");
}

TEST_F(SaveFault, AReadOnlyFolder) {
  ExpectChildReport(InChild([&] {
    if (geteuid() == 0) {
      // Permissions do not stop root; a read-only mount does.
      OwnMounts();
      if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        Skip("cannot mount the folder read-only");
      }
    } else {
      chmod(folder.c_str(), 0555);
    }
    std::string problems = FailedSaveProblems(workspace, target, dir.path()) +
                           FailedSaveProblems(workspace, (folder / "new.jpg").string(), dir.path());
    chmod(folder.c_str(), 0755);
    return problems;
  }));
}

// A write-protected file is the user's way of saying it must not change, as it was on the original
// platform, where the save could not open it.
TEST_F(SaveFault, AReadOnlyFile) {
  chmod(target.c_str(), 0444);
  chmod(dir.path().c_str(), 0755);
  chmod(folder.c_str(), 0777);
  ExpectChildReport(InChild([&] {
    // Root may write any file, as any program it runs may; an ordinary user may not.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) Skip("cannot become another user");
    return FailedSaveProblems(workspace, target, dir.path());
  }));
}

TEST_F(SaveFault, AFullDisk) {
  ExpectChildReport(InChild([&] {
    OwnMounts();
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) Skip("cannot mount a small tmpfs");
    WriteBytes(target, kOldContents);
    const std::string filler = (folder / "filler").string();
    {
      std::ofstream fill(filler, std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size());
    }
    std::string problems = FailedSaveProblems(workspace, target, dir.path());
    // With room again the same save goes through: it was the disk that failed.
    fs::remove(filler);
    problems += GoodSaveProblems(workspace, target);
    return problems;
  }));
}

// A file size limit makes write() stop short of the data and then fail with EFBIG: a short write must not
// pass for a whole one.
TEST_F(SaveFault, AFileSizeLimitThatCutsTheWriteShort) {
  ASSERT_GT(workspace.ProducedPicture()->DecodedRaster()->Width(), 0);
  ExpectChildReport(InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) Skip("cannot limit the file size");
    std::string problems = FailedSaveProblems(workspace, target, dir.path());
    if (workspace.ProducedPicture()->EncodedData().size() <= 1000) problems += "the picture fits the limit; ";
    return problems;
  }));
}

}  // namespace
}  // namespace fenmora
