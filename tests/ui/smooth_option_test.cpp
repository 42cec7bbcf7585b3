// --smooth on the command line: a batch option like --fill, with --phone or --size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/terminal/command_line.h"

namespace fenmora::ui {
namespace {

using Action = CommandLine::Action;

// The rows also fix which error wins. With neither a phone nor a size, --fill is named before
// --smooth, and --list-phones rejects company before --smooth's own needs are looked at. The
// position of --smooth among the arguments makes no difference.
TEST(SmoothOption, TurnsOnSmoothPicturesInTheBatch) {
  const struct {
    std::vector<std::string> arguments;
    Action action;
    // Expected false in the usage-error rows too, although --smooth was typed there: a failed
    // parse must not report the option as on.
    bool smooth;
    std::string error;
  } rows[] = {
      {{"--smooth", "-p", "Siemens", "-o", "out", "a.jpg"}, Action::Batch, true, ""},
      {{"-s", "240x320", "-f", "--smooth", "-o", "out", "a.jpg", "b.jpg"}, Action::Batch, true, ""},
      {{"-p", "Siemens", "-o", "out", "a.jpg"}, Action::Batch, false, ""},
      {{"--smooth", "-o", "out", "a.jpg"},
       Action::UsageError,
       false,
       "--smooth needs --phone NAME or --size WxH"},
      {{"--smooth", "a.jpg"}, Action::UsageError, false, "--smooth needs --phone NAME or --size WxH"},
      {{"--fill", "--smooth", "a.jpg"}, Action::UsageError, false, "--fill needs --phone NAME or --size WxH"},
      {{"--smooth", "-p", "a", "-o", "out", "--smooth", "x.jpg"},
       Action::UsageError,
       false,
       "--smooth is given more than once"},
      {{"--list-phones", "--smooth"}, Action::UsageError, false, "--list-phones takes no other argument"},
  };
  for (const auto& row : rows) {
    // Reads the first two arguments, so a new row needs at least two of them.
    SCOPED_TRACE(row.arguments.front() + " " + row.arguments[1]);
    const CommandLine command = ParseCommandLine(row.arguments);
    EXPECT_EQ(command.action, row.action);
    EXPECT_EQ(command.smooth, row.smooth);
    EXPECT_EQ(command.error, row.error);
  }
}

TEST(SmoothOption, IsInTheHelp) {
  // The nested brackets are checked as well: they show --thumbnails as something that can be added
  // only inside --smooth.
  EXPECT_NE(HelpText().find("[--fill] [--smooth [--thumbnails]] --phone NAME"), std::string::npos);
  // The leading line break and six spaces tie the match to the option's own entry, not to a
  // mention elsewhere in the help.
  EXPECT_NE(HelpText().find("\n      --smooth       smooth pictures"), std::string::npos);
  EXPECT_NE(HelpText().find("\n      --thumbnails   with --smooth"), std::string::npos);
}

// --thumbnails: only with --smooth, since point-sampled pictures are always made from the photo.
TEST(ThumbnailsOption, AsksForStoredThumbnailsWithSmoothOnly) {
  // A missing screen is reported before a missing --smooth: "--thumbnails a.heic" lacks both and
  // gets the screen error, while adding -s 176x220 and -o out brings up the --smooth one.
  struct Row {
    std::vector<std::string> arguments;
    Action action;
    bool thumbnails;
    std::string error;
  };
  // Compared in full with the parser's error, so a change of wording there has to be made here
  // too.
  const std::string needsSmooth =
      "--thumbnails needs --smooth: point-sampled pictures are always made from the photo";
  const std::vector<Row> rows{
      {{"--smooth", "--thumbnails", "-s", "176x220", "-o", "out", "a.heic"}, Action::Batch, true, ""},
      {{"--thumbnails", "--smooth", "-f", "-p", "Siemens", "-o", "out", "a.heic"}, Action::Batch, true, ""},
      {{"--smooth", "-p", "Siemens", "-o", "out", "a.heic"}, Action::Batch, false, ""},
      {{"--thumbnails", "-s", "176x220", "-o", "out", "a.heic"}, Action::UsageError, false, needsSmooth},
      {{"--thumbnails", "--fill", "-p", "Siemens", "-o", "out", "a.heic"},
       Action::UsageError,
       false,
       needsSmooth},
      {{"--thumbnails", "a.heic"}, Action::UsageError, false, "missing --phone NAME or --size WxH"},
      {{"--smooth", "--thumbnails", "--thumbnails", "-p", "a", "-o", "out", "x.heic"},
       Action::UsageError,
       false,
       "--thumbnails is given more than once"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments.front() + " " + row.arguments[1]);
    const CommandLine command = ParseCommandLine(row.arguments);
    EXPECT_EQ(command.action, row.action);
    // In the batch row with --smooth alone this must stay false: smooth pictures do not turn
    // stored thumbnails on by themselves.
    EXPECT_EQ(command.thumbnails, row.thumbnails);
    EXPECT_EQ(command.error, row.error);
  }
}

}  // namespace
}  // namespace fenmora::ui
