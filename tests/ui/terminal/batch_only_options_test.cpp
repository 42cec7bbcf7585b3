// The options that only the batch takes: given without --output (with or without a screen), each is a usage
// error, never the window opened with the option dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/terminal/command_line.h"

namespace fenmora::ui {
namespace {

using Action = CommandLine::Action;
using Arguments = std::vector<std::string>;

TEST(BatchOnlyOptions, WithoutAnOutputFolderAreUsageErrors) {
  const struct {
    Arguments option;
    std::string withAScreen;  // the error with --phone given too
  } rows[] = {
      {{"--parents"}, "missing --output DIR"},
      {{"--keep-existing"}, "missing --output DIR"},
      {{"--json"}, "missing --output DIR"},
      {{"--name", "%s-%p.jpg"}, "missing --output DIR"},
      {{"--files-from", "list.txt"}, "missing --output DIR"},
      {{"-0", "--files-from", "list.txt"}, "missing --output DIR"},
      {{"--fill"}, "missing --output DIR"},
      {{"-f"}, "missing --output DIR"},
      {{"--smooth"}, "missing --output DIR"},
      {{"--smooth", "--thumbnails"}, "missing --output DIR"},
      {{"--thumbnails"},
       "--thumbnails needs --smooth: point-sampled pictures are always made from the photo"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.option.front());
    Arguments alone = row.option;
    alone.push_back("photo.jpg");
    const CommandLine withoutAScreen = ParseCommandLine(alone);
    EXPECT_EQ(withoutAScreen.action, Action::UsageError) << "the window would drop " << row.option.front();
    EXPECT_FALSE(withoutAScreen.error.empty());
    Arguments withAScreen = {"-p", "Siemens"};
    withAScreen.insert(withAScreen.end(), alone.begin(), alone.end());
    const CommandLine command = ParseCommandLine(withAScreen);
    EXPECT_EQ(command.action, Action::UsageError);
    EXPECT_EQ(command.error, row.withAScreen);
  }
}

}  // namespace
}  // namespace fenmora::ui
