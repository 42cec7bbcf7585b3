// The options' table: every row is listed by --help, refused when given twice or without what it needs, and
// suggested when mistyped, with no code of its own beyond its row.
#include "ui/terminal/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/terminal/command_line.h"

namespace fenmora::ui {
namespace {

using Arguments = std::vector<std::string>;

// A command line that runs the batch, with `more` put before the photo (and --output unless it gives it).
Arguments BatchWith(const Arguments& more) {
  Arguments arguments{"-p", "Siemens"};
  // The folder is left out when the tested option is --output itself, or that option would already
  // be given twice. Only the long form is recognised, which is how Given writes it, and `more`
  // must not be empty.
  if (more.front() != "--output") arguments.insert(arguments.end(), {"-o", "out"});
  arguments.insert(arguments.end(), more.begin(), more.end());
  arguments.push_back("a.jpg");
  return arguments;
}

// The arguments that give the option once, with a value its check takes.
Arguments Given(const CommandOption& option) {
  // The value is picked by the form the table gives, so a new option of a known form needs no
  // change here. A new form whose check refuses "x" needs a branch of its own.
  Arguments arguments{"--" + std::string(option.longName)};
  if (option.valueForm == "WxH") {
    arguments.push_back("240x320");
  } else if (option.valueForm == "N") {
    arguments.push_back("50");
  } else if (option.valueForm == "SIZE") {
    arguments.push_back("100K");
  } else if (option.valueForm == "FORMAT") {
    arguments.push_back("jpeg");
  } else if (option.valueForm == "X,Y") {
    arguments.push_back("0,50");
  } else if (!option.valueForm.empty()) {
    // An option without a value has an empty form, skips this branch and is given by its name
    // alone.
    arguments.push_back(option.longName == "name" ? "%s-%p" : "x");
  }
  return arguments;
}

TEST(OptionTable, HelpListsEveryRowWithItsNamesAndItsLinesInOneColumn) {
  const std::string help = HelpText();
  for (const CommandOption& option : CommandOptions()) {
    // The six blanks are as wide as "  -s, ", so long names line up whether or not there is a
    // short one.
    const std::string names = (option.shortName ? std::string("  -") + option.shortName + ", " : "      ") +
                              OptionWithValue(option);
    // The newline before and the two blanks after make this match a whole entry, not a mention of
    // the option inside another help text.
    const auto start = help.find("\n" + names + "  ");
    ASSERT_NE(start, std::string::npos) << names;
    const std::string firstLine(option.help.substr(0, option.help.find('\n')));
    const auto column = help.find(firstLine, start);
    // start is at the newline before the row, hence the extra 1. Names of up to 18 characters put
    // the text at column 21; longer ones push it to two blanks after the names, so 25 characters
    // give column 27.
    EXPECT_EQ(column - start - 1, names.size() < 19 ? 21 : names.size() + 2) << names;
    // Every later line of the row starts at that column.
    for (std::size_t from = 0, end; (end = option.help.find('\n', from)) != std::string::npos;
         from = end + 1) {
      // On the last line find gives npos, and the huge count that results is cut by substr to the
      // rest of the text.
      const std::string next(option.help.substr(end + 1, option.help.find('\n', end + 1) - end - 1));
      EXPECT_NE(help.find("\n" + std::string(21, ' ') + next + "\n", start), std::string::npos) << next;
    }
  }
}

TEST(OptionTable, EveryBatchSettingGivenTwiceIsRefusedAndOnceIsTaken) {
  for (const CommandOption& option : CommandOptions()) {
    if (option.use != OptionUse::Batch) continue;
    Arguments once = Given(option);
    if (!option.needs.empty()) {
      // needs lists option names separated by blanks, and any one of them will do, so the first is
      // taken. For "phone size" that is the phone, which BatchWith already gives.
      const std::string needed(option.needs.substr(0, option.needs.find(' ')));
      if (needed != "phone") {
        const Arguments more = Given(*FindOption(needed));
        once.insert(once.end(), more.begin(), more.end());
      }
    }
    EXPECT_EQ(ParseCommandLine(BatchWith(once)).action, CommandLine::Action::Batch)
        << option.longName << ": " << ParseCommandLine(BatchWith(once)).error;
    Arguments twice = once;
    const Arguments again = Given(option);
    twice.insert(twice.end(), again.begin(), again.end());
    // The option's need is still met here, so the repetition is the only thing left to refuse.
    EXPECT_EQ(ParseCommandLine(BatchWith(twice)).error,
              "--" + std::string(option.longName) + " is given more than once");
  }
}

TEST(OptionTable, AnOptionWithoutWhatItNeedsIsRefusedNamingIt) {
  const struct {
    std::string option;
    std::string error;
  } rows[] = {
      {"fill", "--fill needs --phone NAME or --size WxH"},
      {"smooth", "--smooth needs --phone NAME or --size WxH"},
      {"thumbnails", "--thumbnails needs --smooth: point-sampled pictures are always made from the photo"},
      {"focus", "--focus needs --fill: a picture that fits the screen keeps all of the photo"},
      {"null", "--null needs --files-from FILE"},
  };
  std::size_t needing = 0;
  for (const CommandOption& option : CommandOptions()) needing += option.needs.empty() ? 0 : 1;
  // Ties the rows to the table: an option that gains a need fails here until a row with its error
  // is added.
  EXPECT_EQ(needing, std::size(rows));
  for (const auto& row : rows) {
    // What needs a screen is said without one; the rest with one.
    std::vector<std::string> arguments = Given(*FindOption(row.option));
    arguments.insert(arguments.end(), {"-o", "out", "a.jpg"});
    // Without a screen, the missing screen would be reported instead of the missing --fill,
    // --smooth or --files-from.
    if (FindOption(row.option)->needs != "phone size") arguments.insert(arguments.end(), {"-s", "1x1"});
    EXPECT_EQ(ParseCommandLine(arguments).error, row.error);
  }
}

TEST(OptionTable, EveryLongNameMistypedByOneLetterIsSuggested) {
  for (const CommandOption& option : CommandOptions()) {
    std::string typed(option.longName);
    // Drops the middle letter: "focus" loses index 5 / 2 = 2 and becomes "fous".
    typed.erase(typed.size() / 2, 1);
    const std::string error = ParseCommandLine({"--" + typed}).error;
    EXPECT_NE(error.find("Did you mean"), std::string::npos) << error;
    // Looks for the name within the message, since other names may be as near and be suggested
    // beside it.
    EXPECT_NE(error.find("--" + std::string(option.longName)), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace fenmora::ui
