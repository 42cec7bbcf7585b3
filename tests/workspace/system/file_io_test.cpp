/*
 * Runs the whole-file reader, the two atomic writers and the case probe against real files. Each
 * test has a temporary folder of its own, so counting the entries left in it shows whether a stray
 * file remains. The writers part ways on a name already in use: WriteFileAtomically replaces the
 * contents, through a symbolic link if there is one, while WriteNewFileAtomically refuses.
 */
#include "workspace/system/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"

namespace fenmora {
namespace {

using test_support::ErrorOf;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithTheOpenMessage) {
  TempDir dir;
  // A plain blocking open of a FIFO for reading waits until someone opens it for writing, and
  // nobody does here: a reader that opened it that way would hang the test, not fail it.
  const std::string fifo = dir.File("pipe.jpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {dir.File("missing.jpg"), dir.path().string(), fifo}) {
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(name); }), "Impossible d'ouvrir le fichier " + name);
  }
}

TEST(ReadWholeFile, ReadsEveryByte) {
  TempDir dir;
  // Zero bytes in the middle and at the end show that the length comes from the file and not from
  // a terminator.
  const std::vector<uint8_t> bytes = {0, 1, 2, 255, 0};
  WriteBytes(dir.File("a"), bytes);
  EXPECT_EQ(ReadWholeFile(dir.File("a")), bytes);
}

TEST(WriteFileAtomically, ReplacesTheContentsAndKeepsThePermissions) {
  TempDir dir;
  const std::string target = dir.File("out.jpg");
  // The old contents are longer than the new ones, so writing over them without cutting the file
  // would leave 97 old bytes behind.
  WriteBytes(target, std::vector<uint8_t>(100, 1));
  chmod(target.c_str(), 0640);
  const std::vector<uint8_t> fresh = {9, 8, 7};
  WriteFileAtomically(target, fresh.data(), fresh.size());
  EXPECT_EQ(ReadBytes(target), fresh);
  struct stat info {};
  stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file left";
}

TEST(WriteFileAtomically, ReplacesTheFileBehindASymbolicLink) {
  TempDir dir;
  WriteBytes(dir.File("real.jpg"), {1});
  std::filesystem::create_symlink(dir.File("real.jpg"), dir.File("link.jpg"));
  const std::vector<uint8_t> fresh = {5, 5};
  WriteFileAtomically(dir.File("link.jpg"), fresh.data(), fresh.size());
  // Renaming a new file onto the link's own name would turn the link into a regular file and leave
  // real.jpg with its old byte.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.jpg")));
  EXPECT_EQ(ReadBytes(dir.File("real.jpg")), fresh);
}

TEST(WriteFileAtomically, AFailureLeavesEverythingAsItWas) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.jpg"));
  const std::vector<uint8_t> bytes = {1, 2, 3};
  // Two different failures: a name held by a folder, and a parent folder that does not exist. The
  // single entry counted below is folder.jpg itself.
  for (const std::string& name : {dir.File("folder.jpg"), dir.File("missing/out.jpg")}) {
    EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(name, bytes.data(), bytes.size()); }),
              "Impossible de créer le fichier " + name);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.jpg")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file left";
}

// A new picture never goes over a file of its name, whatever that file is (another run's picture, a link to
// one, a folder): the name stays as it was, the message names the picture, and no temporary file is left.
TEST(WriteNewFileAtomically, NeverReplacesWhatIsThere) {
  TempDir dir;
  const std::vector<uint8_t> theirs = {1, 2, 3};
  const std::vector<uint8_t> ours = {7, 7};
  WriteBytes(dir.File("taken.jpg"), theirs);
  std::filesystem::create_symlink(dir.File("taken.jpg"), dir.File("link.jpg"));
  // A check that follows links, as std::filesystem::exists does, reports nothing at a dangling
  // link. The name is taken all the same, and writing through it would create "nowhere".
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling.jpg"));
  std::filesystem::create_directory(dir.File("folder.jpg"));
  for (const char* name : {"taken.jpg", "link.jpg", "dangling.jpg", "folder.jpg"}) {
    const std::string target = dir.File(name);
    EXPECT_EQ(ErrorOf([&] { WriteNewFileAtomically(target, ours.data(), ours.size()); }),
              "The picture " + target + " was written meanwhile by another run")
        << name;
  }
  EXPECT_EQ(ReadBytes(dir.File("taken.jpg")), theirs);
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
  // The four entries are the file, the two links and the folder made above; the iterator lists a
  // dangling link like any other name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4)
      << "no temporary file left";

  WriteNewFileAtomically(dir.File("new.jpg"), ours.data(), ours.size());
  EXPECT_EQ(ReadBytes(dir.File("new.jpg")), ours);
  struct stat info {};
  stat(dir.File("new.jpg").c_str(), &info);
  // A file published by hard link has two names until the temporary one is removed, and would show
  // a count of 2 here.
  EXPECT_EQ(info.st_nlink, 1u) << "the temporary name is gone";
  // umask can only be read by setting it, so it is put back at once. With a mask of 022 the new
  // file must have 0644, not the 0600 that mkstemp gives.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// This machine's own disk tells case apart, and the probe leaves nothing behind (FAT and exFAT, which do
// not, are tried in tests/cli/disks_test.cpp).
TEST(NamesIgnoreCase, IsFalseOnADiskThatTellsCaseApartAndLeavesNothing) {
  TempDir dir;
  EXPECT_FALSE(NamesIgnoreCase(dir.path().string()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // A folder that cannot be probed answers false and raises no error.
  EXPECT_FALSE(NamesIgnoreCase(dir.File("missing")));
}

}  // namespace
}  // namespace fenmora
