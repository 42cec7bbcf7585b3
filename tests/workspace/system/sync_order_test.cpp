// A replaced file's new contents reach the disk before its name points at them: the temporary file is
// synced, then renamed over the target. Without the sync a crash after the rename can leave the name
// pointing at an empty file. This test binary records the two calls as the program makes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/jpeg_fixtures.h"
#include "workspace/system/file_io.h"

namespace {

std::mutex callsMutex;
bool recording = false;
std::vector<std::string> calls;

void Record(const std::string& call) {
  std::lock_guard lock(callsMutex);
  if (recording) calls.push_back(call);
}

std::string PathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  return length < 0 ? "?" : std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

// Every call in this binary comes here first, then goes to the kernel unchanged.
extern "C" int fsync(int fd) {
  Record("fsync " + PathOf(fd));
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
extern "C" int rename(const char* from, const char* to) {
  Record(std::string("rename ") + from + " -> " + to);
  return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace fenmora {
namespace {

TEST(SyncOrder, TheTemporaryFileIsSyncedBeforeItIsRenamedOverTheTarget) {
  test_support::TempDir dir;
  const std::string target = dir.File("phone.jpg");
  test_support::WriteBytes(target, {'o', 'l', 'd'});
  const std::vector<uint8_t> contents = {'n', 'e', 'w'};
  {
    std::lock_guard lock(callsMutex);
    calls.clear();
    recording = true;
  }
  WriteFileAtomically(target, contents.data(), contents.size());
  std::vector<std::string> seen;
  {
    std::lock_guard lock(callsMutex);
    recording = false;
    seen = calls;
  }
  EXPECT_EQ(test_support::ReadBytes(target), contents);
  std::size_t renameAt = seen.size();
  std::string temporary;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::string suffix = " -> " + target;
    if (seen[i].rfind("rename ", 0) == 0 && seen[i].size() > suffix.size() &&
        seen[i].compare(seen[i].size() - suffix.size(), suffix.size(), suffix) == 0) {
      renameAt = i;
      temporary = seen[i].substr(7, seen[i].size() - 7 - suffix.size());
      break;
    }
  }
  ASSERT_LT(renameAt, seen.size()) << "the target was not replaced by a rename";
  bool synced = false;
  for (std::size_t i = 0; i < renameAt; ++i) synced = synced || seen[i] == "fsync " + temporary;
  EXPECT_TRUE(synced) << "the temporary file " << temporary << " was not synced before the rename";
}

}  // namespace
}  // namespace fenmora
