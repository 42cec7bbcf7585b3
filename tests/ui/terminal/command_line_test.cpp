// The one argument parser: which arguments start the window, which run the batch, and which are usage errors.
#include "ui/terminal/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace fenmora::ui {
namespace {

using Action = CommandLine::Action;
using Arguments = std::vector<std::string>;

// Each row must give the window action and leave the photo's name in fileToOpen, which stays empty
// when there is no argument at all. After "--" an argument that starts with a dash is a photo, so
// "-odd.jpg" is not taken for an option.
TEST(CommandLine, StartsTheWindowWithNoArgumentOrOnePhoto) {
  const struct {
    Arguments arguments;
    std::string fileToOpen;
  } rows[] = {
      {{}, ""},
      {{"photo.jpg"}, "photo.jpg"},
      {{"--", "-odd.jpg"}, "-odd.jpg"},
      // Not UTF-8: the bytes come through unchanged.
      {{"\xe9t\xe9.jpg"}, "\xe9t\xe9.jpg"},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    // The parser's own error is printed when a row fails, because it tells why the arguments were
    // refused.
    EXPECT_EQ(command.action, Action::Window) << command.error;
    EXPECT_EQ(command.fileToOpen, row.fileToOpen);
  }
}

// Options and photos may be mixed: "-o out a.jpg -p Siemens b.jpg" gives the photos a.jpg and
// b.jpg in the order typed. A long option takes its value as the next argument or after an equals
// sign, and bytes that are not UTF-8 pass through in the phone, folder and photo names.
TEST(CommandLine, RunsTheBatchWithAPhoneAFolderAndPhotos) {
  const struct {
    Arguments arguments;
    std::string phone;
    std::string folder;
    std::vector<std::string> photos;
  } rows[] = {
      {{"--phone", "Sony Ericsson t610", "--output", "out", "a.jpg"}, "Sony Ericsson t610", "out", {"a.jpg"}},
      {{"-o", "out", "a.jpg", "-p", "Siemens", "b.jpg"}, "Siemens", "out", {"a.jpg", "b.jpg"}},
      {{"--phone=N341i", "--output=/tmp/x", "--", "-a.jpg"}, "N341i", "/tmp/x", {"-a.jpg"}},
      {{"-p", "Nokia (other)", "-o", "d\xe9", "\xff.jpg"}, "Nokia (other)", "d\xe9", {"\xff.jpg"}},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    // ASSERT ends the test here, since the fields compared below tell nothing once the arguments
    // were refused.
    ASSERT_EQ(command.action, Action::Batch) << command.error;
    // A screen is a phone name with an optional size. One given by --phone carries the name and
    // leaves the size empty, which is what the inner braces stand for.
    EXPECT_EQ(command.screens, (std::vector<BatchScreen>{{row.phone, {}}}));
    EXPECT_EQ(command.outputFolder, row.folder);
    EXPECT_EQ(command.photos, row.photos);
  }
}

// The size is read as two numbers, not compared as text: "0240x00320" is 240 by 320, and a capital
// X separates them as well. The rows 1x8192 and 8192x1 hold both ends of the accepted range, for
// the width and for the height.
TEST(CommandLine, TakesAScreenSizeOrAModelAndFill) {
  const struct {
    Arguments arguments;
    // Set only when the screen comes from --size; a screen from --phone has nullopt here and its
    // name in phone.
    std::optional<ScreenBox> size;
    bool fill;
    std::string phone;
  } rows[] = {
      {{"--size", "240x320", "--output", "out", "a.jpg"}, ScreenBox{240, 320}, false, ""},
      {{"-s", "176X220", "--fill", "-o", "out", "a.jpg"}, ScreenBox{176, 220}, true, ""},
      {{"--size=1x8192", "-o", "out", "a.jpg"}, ScreenBox{1, 8192}, false, ""},
      {{"-s", "8192x1", "-f", "-o", "out", "a.jpg"}, ScreenBox{8192, 1}, true, ""},
      {{"-s", "0240x00320", "-o", "out", "a.jpg"}, ScreenBox{240, 320}, false, ""},
      {{"-f", "-p", "Siemens", "-o", "out", "a.jpg"}, std::nullopt, true, "Siemens"},
      {{"-p", "Siemens", "-o", "out", "a.jpg"}, std::nullopt, false, "Siemens"},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    ASSERT_EQ(command.action, Action::Batch) << command.error;
    // The whole list is compared, so a row also fails if the parser adds a second screen. The
    // message shows arguments[1], which is in range because each row has at least two arguments.
    EXPECT_EQ(command.screens, (std::vector<BatchScreen>{{row.phone, row.size}})) << row.arguments[1];
    EXPECT_EQ(command.fill, row.fill) << row.arguments[1];
  }
}

// --focus X,Y with --fill: the percents as ParseFocus reads them, centred when not given.
TEST(CommandLine, TakesTheFillsFocus) {
  const struct {
    Arguments arguments;
    // Held in hundredths of a per cent, so two decimals fit in a whole number: "33.25,100" becomes
    // 3325 and 10000, and "0,50" becomes 0 and 5000.
    FillFocus focus;
  } rows[] = {
      {{"--fill", "--focus", "0,50", "-s", "1179x2556", "-o", "out", "a.jpg"}, {0, 5000}},
      {{"-f", "--focus=33.25,100", "-p", "Siemens", "-o", "out", "a.jpg"}, {3325, 10000}},
      {{"--focus", "50,50", "-f", "-s", "10x10", "-o", "out", "a.jpg"}, kCentredFocus},
      {{"-f", "-s", "10x10", "-o", "out", "a.jpg"}, kCentredFocus},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    ASSERT_EQ(command.action, Action::Batch) << command.error;
    // One row gives --focus before -f, so what an option needs can be checked only after the whole
    // command line has been read.
    EXPECT_TRUE(command.fill);
    // A focus of "50,50" equals the default, so the parsed value alone does not tell whether
    // --focus was typed.
    EXPECT_EQ(command.focus, row.focus) << FocusText(command.focus);
  }
}

// Models and sizes go into one list in the order typed, not models first and sizes after: "-p
// Siemens --size=240X320 -p N341i -s 1x1" keeps that order. Without --name the template is
// "%s.jpg", and without --parents the tree mode is off.
TEST(CommandLine, TakesSeveralScreensInTheirOrderANameTemplateAndTheTreeMode) {
  const struct {
    Arguments arguments;
    std::vector<std::string> screens;  // ScreenNameOf each, in order
    std::string nameTemplate;
    bool parents;
  } rows[] = {
      {{"-p", "Siemens", "-o", "out", "a.jpg"}, {"Siemens"}, "%s.jpg", false},
      {{"-s", "240x320", "-p", "Siemens", "-o", "out", "a.jpg"}, {"240x320", "Siemens"}, "%s.jpg", false},
      {{"-p", "Siemens", "--size=240X320", "-p", "N341i", "-s", "1x1", "-o", "out", "a.jpg"},
       {"Siemens", "240x320", "N341i", "1x1"},
       "%s.jpg",
       false},
      {{"-p", "Siemens", "--name", "%s-%p.%e", "--parents", "-o", "out", "a.jpg"},
       {"Siemens"},
       "%s-%p.%e",
       true},
      {{"-s", "9x9", "--name=100%%", "-o", "out", "a.jpg"}, {"9x9"}, "100%%", false},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    ASSERT_EQ(command.action, Action::Batch) << command.error;
    std::vector<std::string> screens;
    // Comparing names covers both kinds of screen in one list. A size is named from its numbers,
    // so "240X320" comes back as "240x320".
    for (const BatchScreen& screen : command.screens) screens.push_back(ScreenNameOf(screen));
    EXPECT_EQ(screens, row.screens) << row.arguments[1];
    // The parser stores the template as typed and does not expand it: "100%%" keeps both per cent
    // signs.
    EXPECT_EQ(command.nameTemplate, row.nameTemplate);
    EXPECT_EQ(command.parents, row.parents);
  }
}

// Help is taken even with two photos after it, a line that without -h would be refused for lacking
// a phone and a folder. An unknown option still wins over --help, and --list-phones accepts no
// company, as the rows of UsageErrors show.
TEST(CommandLine, TheTerminalCommands) {
  EXPECT_EQ(ParseCommandLine({"--list-phones"}).action, Action::ListPhones);
  EXPECT_EQ(ParseCommandLine({"--help"}).action, Action::Help);
  EXPECT_EQ(ParseCommandLine({"-h", "a.jpg", "b.jpg"}).action, Action::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
}

TEST(CommandLine, OverwriteIsABatchOption) {
  EXPECT_FALSE(ParseCommandLine({"-p", "Siemens", "-o", "out", "a.jpg"}).overwrite);
  const CommandLine command = ParseCommandLine({"-p", "Siemens", "-o", "out", "--overwrite", "a.jpg"});
  EXPECT_EQ(command.action, CommandLine::Action::Batch);
  EXPECT_TRUE(command.overwrite);
  // Overwriting and keeping existing pictures are two separate flags, so turning one on must leave
  // the other off.
  EXPECT_FALSE(command.keepExisting);
}

// Several rows hold more than one mistake and so fix which is reported first. "-f a.jpg" lacks
// both a screen and a folder, and the error is about what --fill needs; "--focus 0,0 -o out a.jpg"
// lacks --fill and a screen, and the error is about the screen. Repeated sizes are found by value,
// so "01x1" after "1x1" counts as given twice, while different screens may stand side by side.
TEST(CommandLine, UsageErrors) {
  const struct {
    Arguments arguments;
    std::string error;
  } rows[] = {
      {{"--frobnicate"}, "Unknown option 'frobnicate'."},
      // A mistyped long option: the nearest are named.
      {{"--sise", "240x320", "-o", "out", "a.jpg"}, "Unknown option 'sise'. Did you mean --size?"},
      {{"-p", "Siemens", "-o", "out", "--jsno", "a.jpg"}, "Unknown option 'jsno'. Did you mean --json?"},
      {{"--nul"}, "Unknown option 'nul'. Did you mean --null?"},
      {{"--fil"}, "Unknown option 'fil'. Did you mean --fill?"},
      {{"--phones"}, "Unknown option 'phones'. Did you mean --phone?"},
      {{"--hepl"}, "Unknown option 'hepl'. Did you mean --help?"},
      {{"-x", "a.jpg"}, "Unknown option 'x'."},
      {{"--help", "--frobnicate"}, "Unknown option 'frobnicate'."},
      // Qt's own options are not ours.
      {{"-platform", "offscreen"}, ""},
      {{"a.jpg", "b.jpg"}, "several photos need --phone NAME and --output DIR"},
      {{"-p", "Siemens", "a.jpg"}, "missing --output DIR"},
      {{"-o", "out", "a.jpg"}, "missing --phone NAME or --size WxH"},
      {{"-s", "240x320", "a.jpg"}, "missing --output DIR"},
      {{"--fill", "-o", "out", "a.jpg"}, "--fill needs --phone NAME or --size WxH"},
      {{"-f", "a.jpg"}, "--fill needs --phone NAME or --size WxH"},
      {{"-f", "-s", "1x1", "--fill", "-o", "out", "a.jpg"}, "--fill is given more than once"},
      {{"--focus", "0,0", "-s", "1x1", "-o", "out", "a.jpg"},
       "--focus needs --fill: a picture that fits the screen keeps all of the photo"},
      {{"--focus", "0,0", "-o", "out", "a.jpg"}, "missing --phone NAME or --size WxH"},
      {{"-f", "--focus", "0,0", "--focus", "1,1", "-s", "1x1", "-o", "out", "a.jpg"},
       "--focus is given more than once"},
      {{"-f", "--focus", "101,0", "-s", "1x1", "-o", "out", "a.jpg"},
       "--focus '101,0' is not X,Y, two percents from 0 to 100 (at most two decimals) joined by a comma"},
      {{"-f", "--focus", "50", "-s", "1x1", "-o", "out", "a.jpg"},
       "--focus '50' is not X,Y, two percents from 0 to 100 (at most two decimals) joined by a comma"},
      {{"-f", "--focus", "0.125,0", "-s", "1x1", "-o", "out", "a.jpg"},
       "--focus '0.125,0' is not X,Y, two percents from 0 to 100 (at most two decimals) joined by a comma"},
      {{"-s", "1x1", "-o", "out", "--size=1x1", "a.jpg"}, "--size 1x1 is given more than once"},
      {{"-s", "1x1", "-p", "a", "-o", "out", "--size=01x1", "a.jpg"}, "--size 1x1 is given more than once"},
      {{"-p", "a", "-o", "out", "--phone", "a", "x.jpg"}, "--phone a is given more than once"},
      {{"-s", "1x1", "-s", "0x1", "-o", "out", "a.jpg"}, "--size '0x1': the width is not from 1 to 8192"},
      {{"-p", "a", "-o", "out", "--name", "", "x.jpg"}, "the name template given to --name is empty"},
      {{"-p", "a", "-o", "out", "--name", "%p/%s", "x.jpg"},
       "--name '%p/%s' holds a slash: it names the picture's file, the folders come from --output and "
       "--parents"},
      {{"-p", "a", "-o", "out", "--name", "%s-%d", "x.jpg"},
       "--name '%s-%d': a per cent sign is followed by s (the name), e (the extension), p (the screen) or "
       "another per cent sign"},
      {{"-p", "a", "-o", "out", "--name", "%s%", "x.jpg"},
       "--name '%s%': a per cent sign is followed by s (the name), e (the extension), p (the screen) or "
       "another per cent sign"},
      {{"-p", "a", "-o", "out", "--name", "a", "--name", "b", "x.jpg"}, "--name is given more than once"},
      {{"-p", "a", "-o", "out", "--parents", "--parents", "x.jpg"}, "--parents is given more than once"},
      {{"-p", "a", "-o", "out", "--overwrite", "--overwrite", "x.jpg"},
       "--overwrite is given more than once"},
      {{"--overwrite", "x.jpg"}, "missing --phone NAME or --size WxH"},
      {{"--parents", "-o", "out", "x.jpg"}, "missing --phone NAME or --size WxH"},
      {{"-s", "1x1", "-o", "out"}, "no PHOTO to adapt"},
      {{"-p", "Siemens", "-o", "out"}, "no PHOTO to adapt"},
      {{"-p"}, "Missing value after '-p'."},
      {{"-p", "a", "-o", "", "x.jpg"}, "the output folder's name is empty"},
      {{"-p", "", "-o", "out", "x.jpg"},
       "no phone is named \"\"; fenmora --list-phones lists the 39 models, and --size 128x160 gives the "
       "default 128 \u00d7 160 screen"},
      // Every --phone of several screens must name a model, not only the first.
      {{"-p", "Nokia", "-s", "240x320", "-p", "Siemens", "-o", "out", "x.jpg"},
       "no phone is named \"Nokia\" (did you mean \"Nokia 3588\", \"Nokia 3589\" or \"Nokia (other)\"?); "
       "fenmora --list-phones lists the 39 models, and --size 128x160 gives the "
       "default 128 \u00d7 160 screen"},
      {{"--list-phones", "a.jpg"}, "--list-phones takes no other argument"},
      {{"--list-phones", "-p", "a"}, "--list-phones takes no other argument"},
      {{"--list-phones", "--fill"}, "--list-phones takes no other argument"},
  };
  for (const auto& row : rows) {
    const CommandLine command = ParseCommandLine(row.arguments);
    // Every row needs at least one argument for front() to be valid. An empty list could not stand
    // here anyway, since it starts the window.
    EXPECT_EQ(command.action, Action::UsageError) << row.arguments.front();
    EXPECT_FALSE(command.error.empty());
    // A row with an empty text, such as the one for -platform, asks only that some error is given
    // and leaves its wording open.
    if (!row.error.empty()) {
      EXPECT_EQ(command.error, row.error);
    }
  }
}

// Tabs separate the name, width and height because the names themselves hold blanks, so a reader
// can split "Sony Ericsson z1010" from its 176 and 220 without guessing.
TEST(CommandLine, ListsThePhonesInTableOrderWithTabs) {
  const std::string list = PhoneListText();
  // One newline for each model, the last included, so a heading or a blank line added to the list
  // would break this count.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 39);
  // The added 1 keeps the newline in the compared text. If there were no newline, npos + 1 would
  // wrap to 0 and the empty result would fail the comparison.
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), "Hitachi P300\t120\t160\n");
  // The newline in front makes the match start at the beginning of a line, so the tail of a longer
  // name cannot pass for this row.
  EXPECT_NE(list.find("\nSony Ericsson z1010\t176\t220\n"), std::string::npos);
  EXPECT_TRUE(list.ends_with("\nN341i\t162\t216\n"));
}

}  // namespace
}  // namespace fenmora::ui
