// A --phone name that is no model's is a usage error in the terminal (the window's model box still gives
// such a name the default screen): it names the nearest models, --list-phones and --size for that screen.
#include "ui/terminal/phone_name_check.h"

#include <gtest/gtest.h>

#include <string>

#include "screens/phone_screens.h"
#include "ui/terminal/command_line.h"

namespace fenmora::ui {
namespace {

TEST(PhoneNameCheck, NamesTheNearestModelsAndTheDefaultScreensSize) {
  const std::string after =
      "; fenmora --list-phones lists the 39 models, and --size 128x160 gives the default 128 \u00d7 160 "
      "screen";
  const struct {
    std::string name;
    std::string error;
  } rows[] = {
      {"Sony Ericsson z1010", ""},
      {"Nokia (other)", ""},
      {"sony ericsson z1010",
       "no phone is named \"sony ericsson z1010\" (did you mean \"Sony Ericsson z1010\"?)"},
      {"Nokia 7650", "no phone is named \"Nokia 7650\" (did you mean \"Nokia 3588\" or \"Nokia 3589\"?)"},
      {"Motorola t725",
       "no phone is named \"Motorola t725\" (did you mean \"Motorola t720\", \"Motorola t721\" or \"Motorola "
       "t722\"?)"},
      {"iPhone 15", "no phone is named \"iPhone 15\""},
      {"", "no phone is named \"\""},
      // Bytes as given, even those that are not UTF-8.
      {"\xe9", "no phone is named \"\xe9\""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(UnknownPhoneError(row.name), row.error.empty() ? "" : row.error + after) << row.name;
    // The window's rule is unchanged: any other name still has the default screen there.
    if (!row.error.empty()) {
      EXPECT_EQ(LookUpScreen(row.name), DefaultScreen);
    }
  }
}

// The check is the command line's: such a name ends the program with status 2 before any photo is read.
TEST(PhoneNameCheck, IsAUsageErrorOfTheCommandLine) {
  const CommandLine unknown = ParseCommandLine({"-p", "Nokia 7650", "-o", "out", "a.jpg"});
  EXPECT_EQ(unknown.action, CommandLine::Action::UsageError);
  EXPECT_EQ(unknown.error, UnknownPhoneError("Nokia 7650"));
  EXPECT_EQ(ParseCommandLine({"-p", "Nokia (other)", "-o", "out", "a.jpg"}).action,
            CommandLine::Action::Batch);
  // The default screen stays one option away.
  const CommandLine sized = ParseCommandLine({"--size", "128x160", "-o", "out", "a.jpg"});
  EXPECT_EQ(sized.action, CommandLine::Action::Batch);
  EXPECT_EQ(sized.screens.front().size, DefaultScreen);
}

}  // namespace
}  // namespace fenmora::ui
