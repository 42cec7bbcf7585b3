// The not-started list when its file fills up part way (a file-size limit, a quota): the file keeps only
// whole names, and every name it did not take whole is printed, so that no name is lost or cut short.
#include "ui/terminal/not_started_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/jpeg_fixtures.h"

namespace fenmora::ui {
namespace {

using test_support::InChild;
using test_support::TempDir;

TEST(NotStartedList, AFileThatFillsUpKeepsWholeNamesAndTheRestIsPrinted) {
  TempDir dir;
  const test_support::ChildResult result = InChild([&]() -> std::string {
    // 5 names of 100 bytes fit in 512; the sixth would be cut after 12 of its bytes.
    setenv("TMPDIR", dir.path().c_str(), 1);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{512, 512};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit the file size";
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) {
      const std::string number = std::to_string(100 + i);
      names.push_back("/photos/" + std::string(99 - 8 - number.size() - 4, 'x') + number + ".jpg");
    }
    NotStartedList list(true);
    for (const std::string& name : names) list.Add(name);
    std::string problems;
    const std::string fileLine = list.FileLine();
    const std::string before =
        "fenmora: 5 of the photos not started are listed in " + dir.path().string() + "/fenmora-not-started-";
    if (!fileLine.starts_with(before) || !fileLine.ends_with("\n")) return "the file's line: " + fileLine;
    const std::string file = fileLine.substr(before.find(dir.path().string()));
    const auto bytes = test_support::ReadBytes(file.substr(0, file.size() - 1));
    std::string inFile, printed;
    for (int i = 0; i < 5; ++i) inFile += names[i] + '\0';
    for (int i = 5; i < 25; ++i) printed += names[i] + '\n';
    if (std::string(bytes.begin(), bytes.end()) != inFile)
      problems += "the file holds " + std::to_string(bytes.size()) + " bytes; ";
    if (list.Lines() != printed) problems += "printed: " + list.Lines();
    return problems;
  });
  EXPECT_EQ(result.report, "");
}

}  // namespace
}  // namespace fenmora::ui
