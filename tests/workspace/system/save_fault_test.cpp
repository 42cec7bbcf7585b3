// Saving the produced picture where writing is hard. Where it cannot be written the user sees "Impossible de
// créer le fichier <name>", the file that was there keeps its bytes, and no temporary file is left beside it.
// Where it can, the file keeps what the user had: its other names, its owner, group and permissions.
//
// Some cases need a real full disk, a read-only mount or another user. Those run in a child process (its
// mounts, user and limits go with it) and are skipped where the machine does not allow them.
#include <grp.h>
#include <gtest/gtest.h>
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
#include <string>

#include "base/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::ErrorOf;
using test_support::InChild;
using test_support::JpegFixture;
using test_support::MakeJpeg;
using test_support::OwnMounts;
using test_support::ReadBytes;
using test_support::Skip;
using test_support::Snapshot;
using test_support::TempDir;
using test_support::WriteBytes;

const std::vector<uint8_t> kOldContents = {'o', 'l', 'd'};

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

// Whether a save to `target` succeeds by writing the file where it is: the same inode holds the produced
// picture and no file under `folder` is added or removed.
std::string InPlaceSaveProblems(Workspace& workspace, const std::string& target, const fs::path& folder) {
  struct stat before {};
  struct stat after {};
  stat(target.c_str(), &before);
  const auto filesBefore = Snapshot(folder);
  std::string problems = GoodSaveProblems(workspace, target);
  stat(target.c_str(), &after);
  if (after.st_ino != before.st_ino) problems += "the file was replaced by another; ";
  const auto filesAfter = Snapshot(folder);
  for (const auto& [name, bytes] : filesAfter) {
    if (!filesBefore.count(name)) problems += "left " + name + "; ";
  }
  if (filesAfter.size() != filesBefore.size()) problems += "a file went; ";
  return problems;
}

// Drops root's rights in the child, which no permission stops.
void BecomeAnOrdinaryUser() {
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
    Skip("cannot become another user");
  }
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

  // Mounts a 64 KB disk on the folder (root's, not writable by others), writes the old contents to the target
  // and fills the rest with a file whose name it returns.
  std::string MountAFullDisk() {
    OwnMounts();
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
      Skip("cannot mount a small tmpfs");
    WriteBytes(target, kOldContents);
    const std::string filler = (folder / "filler").string();
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size());
    return filler;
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

// Permissions do not stop root; a read-only mount stops everyone.
TEST_F(SaveFault, AReadOnlyMount) {
  ExpectChildReport(InChild([&] {
    OwnMounts();
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      Skip("cannot mount the folder read-only");
    }
    return FailedSaveProblems(workspace, target, dir.path()) +
           FailedSaveProblems(workspace, (folder / "new.jpg").string(), dir.path());
  }));
}

// A folder the user may not write can hold a file they may (a shared folder, a file handed to them): the
// save replaces that file's contents where it is. A new file there is still refused.
TEST_F(SaveFault, AReadOnlyFolderOverAWritableFile) {
  chmod(dir.path().c_str(), 0755);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  } else {
    chmod(folder.c_str(), 0555);
  }
  ExpectChildReport(InChild([&] {
    BecomeAnOrdinaryUser();
    return InPlaceSaveProblems(workspace, target, dir.path()) +
           FailedSaveProblems(workspace, (folder / "new.jpg").string(), dir.path());
  }));
  chmod(folder.c_str(), 0755);
}

// Written in place, the new picture's room is taken before the first byte: a full disk fails there with the
// old file whole.
TEST_F(SaveFault, AReadOnlyFolderOverAWritableFileOnAFullDisk) {
  chmod(dir.path().c_str(), 0755);
  // A picture of a real photo needs more than the one page the old file has.
  workspace.LoadPicture(test_support::RealPhotoPath());
  workspace.TransformPicture("Sony Ericsson z1010");
  ExpectChildReport(InChild([&] {
    MountAFullDisk();
    if (chown(target.c_str(), 65534, 65534) != 0) Skip("cannot give the file to another user");
    BecomeAnOrdinaryUser();
    std::string problems = FailedSaveProblems(workspace, target, dir.path());
    if (workspace.ProducedPicture()->EncodedData().size() <= 4096)
      problems += "the picture fits the old page; ";
    return problems;
  }));
}

// A file with other names keeps them all, and every name shows the new picture. The old file is larger than
// the picture, so what is left of it must be cut off.
TEST_F(SaveFault, AHardLinkedFile) {
  WriteBytes(target, std::vector<uint8_t>(100'000, 'o'));
  const std::string otherName = (folder / "other.jpg").string();
  fs::create_hard_link(target, otherName);
  EXPECT_EQ(InPlaceSaveProblems(workspace, target, dir.path()), "");
  EXPECT_EQ(ReadBytes(otherName), workspace.ProducedPicture()->EncodedData());
}

// Root saving over another user's file leaves it theirs, with the permissions it had.
TEST_F(SaveFault, AnotherUsersFileSavedByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  chmod(target.c_str(), 0604);
  EXPECT_EQ(GoodSaveProblems(workspace, target), "");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// A write-protected file is the user's way of saying it must not change.
TEST_F(SaveFault, AReadOnlyFile) {
  chmod(target.c_str(), 0444);
  chmod(dir.path().c_str(), 0755);
  chmod(folder.c_str(), 0777);
  ExpectChildReport(InChild([&] {
    // Root may write any file, as any program it runs may; an ordinary user may not.
    BecomeAnOrdinaryUser();
    return FailedSaveProblems(workspace, target, dir.path());
  }));
}

TEST_F(SaveFault, AFullDisk) {
  ExpectChildReport(InChild([&] {
    const std::string filler = MountAFullDisk();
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
