// The memory one picture may take: half of what the machine has available, and no more than half the room
// left in each memory cgroup that holds the process. The table gives the budget made-up /proc and /sys trees;
// the last test runs a real load inside a real memory cgroup, where the machine allows making one.
#include "workspace/system/memory_budget.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "tests/support/bad_jpegs.h"
#include "tests/support/child_process.h"
#include "tests/support/error_text.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/scratch_cgroup.h"
#include "workspace/workspace.h"

namespace fenmora {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;
using test_support::ScratchMemoryCgroup;
using test_support::TempDir;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What every row's /proc/meminfo says, unless the row changes it: half of it is the budget without cgroups.
constexpr uint64_t kAvailable = 8000 * kMiB;
const std::string kMeminfo = "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    " +
                             std::to_string(kAvailable / 1024) + " kB\n";
const std::string kV1Unlimited = "9223372036854771712\n";

const std::string kV2Mount = "41 31 0:38 / /sys/fs/cgroup rw,nosuid,relatime shared:9 - cgroup2 cgroup2 rw\n";
const std::string kV1Mount =
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup cgroup rw,memory\n"
    "36 31 0:33 / /sys/fs/cgroup/cpu rw,relatime shared:16 - cgroup cgroup rw,cpu\n";
const std::string kFolder =
    "<a folder>";  // made as a folder where the file would be: a file that cannot be read

struct File {
  std::string path;
  std::string contents;
};

struct Row {
  std::string name;
  std::vector<File> files;
  uint64_t budget;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.name;
}

std::string Bytes(uint64_t bytes) {
  return std::to_string(bytes) + "\n";
}

// A process in the cgroup /app/job of the hierarchy that /proc/self/cgroup and mountinfo describe, whose /app
// folder is `app`; a file path without a leading slash is under `app`.
Row InJob(std::string name, const std::string& cgroups, const std::string& mounts, const std::string& app,
          std::vector<File> files, uint64_t budget) {
  files.insert(
      files.begin(),
      {{"/proc/meminfo", kMeminfo}, {"/proc/self/cgroup", cgroups}, {"/proc/self/mountinfo", mounts}});
  for (File& file : files) {
    if (file.path.front() != '/') file.path = app + file.path;
  }
  return {std::move(name), std::move(files), budget};
}

Row V2(std::string name, std::vector<File> files, uint64_t budget) {
  return InJob(std::move(name), "0::/app/job\n", kV2Mount, "/sys/fs/cgroup/app/", std::move(files), budget);
}

// The other controllers are elsewhere, as on a machine with cgroup v1.
Row V1(std::string name, std::vector<File> files, uint64_t budget) {
  return InJob(std::move(name), "5:cpu:/\n4:memory:/app/job\n0::/\n", kV1Mount, "/sys/fs/cgroup/memory/app/",
               std::move(files), budget);
}

std::vector<Row> Rows() {
  std::vector<Row> rows = {
      {"OnlyMemAvailable", {{"/proc/meminfo", kMeminfo}}, kAvailable / 2},
      {"NothingReadable", {}, 0},
      {"MalformedMeminfoWithoutCgroups", {{"/proc/meminfo", "MemAvailable: plenty kB\n"}}, 0},
      V2("V2OwnLimit", {{"job/memory.max", Bytes(300 * kMiB)}, {"job/memory.current", Bytes(100 * kMiB)}},
         100 * kMiB),
      V2("V2HighBelowMax",
         {{"job/memory.max", Bytes(1000 * kMiB)},
          {"job/memory.high", Bytes(300 * kMiB)},
          {"job/memory.current", Bytes(100 * kMiB)}},
         100 * kMiB),
      V2("V2HighOnly",
         {{"job/memory.max", "max\n"},
          {"job/memory.high", Bytes(300 * kMiB)},
          {"job/memory.current", Bytes(100 * kMiB)}},
         100 * kMiB),
      V2("V2Unlimited",
         {{"job/memory.max", "max\n"},
          {"job/memory.high", "max\n"},
          {"job/memory.current", Bytes(100 * kMiB)}},
         kAvailable / 2),
      V2("V2ParentTighterThanOwn",
         {{"job/memory.max", "max\n"},
          {"job/memory.current", Bytes(10 * kMiB)},
          {"memory.max", Bytes(200 * kMiB)},
          {"memory.current", Bytes(100 * kMiB)}},
         50 * kMiB),
      V2("V2OwnTighterThanParent",
         {{"job/memory.max", Bytes(100 * kMiB)},
          {"job/memory.current", Bytes(10 * kMiB)},
          {"memory.max", Bytes(2000 * kMiB)},
          {"memory.current", Bytes(100 * kMiB)}},
         45 * kMiB),
      V2("V2PageCacheCountsAsRoom",
         {{"job/memory.max", Bytes(300 * kMiB)},
          {"job/memory.current", Bytes(250 * kMiB)},
          {"job/memory.stat", "anon 52428800\nactive_file 0\ninactive_file 209715200\n"}},
         125 * kMiB),
      V2("V2OverItsLimit", {{"job/memory.max", Bytes(100 * kMiB)}, {"job/memory.current", Bytes(150 * kMiB)}},
         1),
      V2("V2UnreadableLimit", {{"job/memory.max", kFolder}, {"job/memory.current", Bytes(100 * kMiB)}},
         kAvailable / 2),
      V2("V2UnreadableUsage", {{"job/memory.max", Bytes(300 * kMiB)}, {"job/memory.current", kFolder}},
         kAvailable / 2),
      V2("V2UnreadableMeminfo",
         {{"/proc/meminfo", kFolder},
          {"job/memory.max", Bytes(300 * kMiB)},
          {"job/memory.current", Bytes(100 * kMiB)}},
         100 * kMiB),
      V1("V1OwnLimit",
         {{"job/memory.limit_in_bytes", Bytes(300 * kMiB)},
          {"job/memory.usage_in_bytes", Bytes(150 * kMiB)},
          {"job/memory.stat", "inactive_file 999999999\ntotal_inactive_file 52428800\n"}},
         100 * kMiB),
      V1("V1Unlimited",
         {{"job/memory.limit_in_bytes", kV1Unlimited}, {"job/memory.usage_in_bytes", Bytes(100 * kMiB)}},
         kAvailable / 2),
      V1("V1ParentLimit",
         {{"job/memory.limit_in_bytes", kV1Unlimited},
          {"job/memory.usage_in_bytes", Bytes(10 * kMiB)},
          {"memory.limit_in_bytes", Bytes(500 * kMiB)},
          {"memory.usage_in_bytes", Bytes(100 * kMiB)}},
         200 * kMiB),
      // A container sees its own cgroup at the top of the mount.
      {"V1MountShowingOnlyTheContainer",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", "4:memory:/docker/abc\n"},
        {"/proc/self/mountinfo",
         "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(300 * kMiB)},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(100 * kMiB)}},
       100 * kMiB},
      {"MountPointWithASpace",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", "0::/app\n"},
        {"/proc/self/mountinfo", "41 31 0:38 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n"},
        {"/my cgroups/app/memory.max", Bytes(300 * kMiB)},
        {"/my cgroups/app/memory.current", Bytes(100 * kMiB)}},
       100 * kMiB},
      // The kernel shows a cgroup outside the process's cgroup namespace with "..": not ours to read.
      {"PathOutsideTheNamespace",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", "0::/../other\n"},
        {"/proc/self/mountinfo", kV2Mount},
        {"/sys/fs/other/memory.max", Bytes(10 * kMiB)},
        {"/sys/fs/other/memory.current", Bytes(0)}},
       kAvailable / 2},
      {"MalformedLinesAroundGoodOnes",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", "garbage\n4:memory\n:\n::\n0::/app\n"},
        {"/proc/self/mountinfo", "\n- - -\n1 2 3 4 5 6 - cgroup2\n1 2 3\n" + kV2Mount + "x - cgroup2 a b\n"},
        {"/sys/fs/cgroup/app/memory.max", Bytes(300 * kMiB)},
        {"/sys/fs/cgroup/app/memory.current", Bytes(100 * kMiB)}},
       100 * kMiB},
  };
  // Each of these in place of the limit: that limit is ignored.
  for (const std::string bad : {"", "\n", "-5\n", "12abc\n", "0x100\n", " 300\n", "300 \n",
                                "99999999999999999999999\n", "max max\n"}) {
    rows.push_back(V2("V2MalformedLimit" + std::to_string(rows.size()),
                      {{"job/memory.max", bad}, {"job/memory.current", Bytes(100 * kMiB)}}, kAvailable / 2));
  }
  return rows;
}

class MemoryBudgetTable : public ::testing::TestWithParam<Row> {};

TEST_P(MemoryBudgetTable, IsTheSmallestHalfOfEveryRoomThatApplies) {
  TempDir root;
  std::map<std::string, std::string> files;  // a row's own file replaces the one its maker put there
  for (const File& file : GetParam().files) files[file.path] = file.contents;
  for (const auto& [name, contents] : files) {
    const fs::path path = root.path().string() + name;
    fs::create_directories(path.parent_path());
    if (contents == kFolder) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << contents;
    }
  }
  EXPECT_EQ(MemoryBudgetUnder(root.path().string()), GetParam().budget);
}

INSTANTIATE_TEST_SUITE_P(Trees, MemoryBudgetTable, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

// Without the cgroup in the budget, the 12000 x 12000 file passes a check against the machine's memory and
// the kernel kills the process half way through the allocation.
TEST(MemoryBudget, InsideA300MbCgroupABombIsRefusedAndA16MpPhotoLoads) {
  ScratchMemoryCgroup cgroup(300 * kMiB);
  if (!cgroup.Made()) GTEST_SKIP() << cgroup.WhyNot();
  TempDir dir;
  // Arithmetic-coded: its size says nothing about its picture's, so no size claim refuses it before memory
  // decides.
  test_support::JpegFixture arithmetic;
  arithmetic.arithmetic = true;
  const std::string bomb = dir.File("bomb.jpg");
  test_support::WriteBytes(bomb,
                           test_support::WithFrameSize(test_support::MakeJpeg(arithmetic), 12000, 12000));

  const test_support::ChildResult result = test_support::InChild([&] {
    if (!cgroup.Join()) test_support::Skip("cannot move a process into the cgroup");
    Workspace workspace;
    std::string problems;
    const std::string bombError = ErrorOf([&] { workspace.LoadPicture(bomb); });
    if (bombError != messages::kOutOfMemory) problems += "the bomb gave \"" + bombError + "\"; ";
    const std::string photoError = ErrorOf([&] { workspace.LoadPicture(test_support::RealPhotoPath()); });
    if (!photoError.empty()) problems += "the photo gave \"" + photoError + "\"; ";
    return problems;
  });
  if (result.skipped) GTEST_SKIP() << result.report;
  EXPECT_EQ(result.report, "");
}

}  // namespace
}  // namespace fenmora
