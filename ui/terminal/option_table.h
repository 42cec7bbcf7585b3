#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "screens/phone_screens.h"
#include "ui/terminal/command_line.h"

namespace fenmora::ui {

// What an option is for, which decides how the parser treats it.
enum class OptionUse {
  Command,  // a command of its own (--help, --version, --list-phones)
  Screen,   // one screen of the batch; may be given several times, mixed with the other Screen options
  Batch,    // a setting of the batch; given at most once
};

// One option of the command line. The parser, --help, the suggestions for a mistyped option and the usage
// errors all read these rows, so an option is added by adding its row.
struct CommandOption {
  std::string_view longName = {};   // without its dashes
  char shortName = 0;               // 0 when it has none
  std::string_view valueForm = {};  // how its value is shown ("DIR"), "" for an option without a value
  OptionUse use = OptionUse::Batch;
  // Command: what the program does when it is given. Another command given with one that must be `alone`
  // wins over it; one that is `alone` refuses every batch option and PHOTO.
  CommandLine::Action action = CommandLine::Action::Window;
  bool alone = false;
  // The options this one needs, by their long names separated by blanks: at least one of them must be given
  // too ("--fill needs --phone NAME or --size WxH"), followed by `whyNeeded`.
  std::string_view needs = {};
  std::string_view whyNeeded = {};
  // The batch cannot run without it.
  bool required = false;
  // It names photos, so the batch may run without a PHOTO among the arguments.
  bool givesPhotos = false;
  // Why a value cannot be used, "" when it can. Checked before anything runs.
  std::string (*check)(const std::string& value) = nullptr;
  // The same for what depends on the world rather than on the value's form (a model's name), checked once
  // the command line is otherwise sound.
  std::string (*lateCheck)(const std::string& value) = nullptr;
  // Puts a value that passed its checks (or "" for an option without a value) into the command.
  void (*set)(CommandLine& command, const std::string& value) = nullptr;
  // --help's lines for it after its names, separated by new lines; each line after the first is indented to
  // the first one's column.
  std::string_view help = {};
};

// The options in the order --help lists them.
std::span<const CommandOption> CommandOptions();

// The option of that long name; nullptr when there is none.
const CommandOption* FindOption(std::string_view longName);

// How the option is shown in messages: "--output DIR", "--fill".
std::string OptionWithValue(const CommandOption& option);

// "WxH" (or "WXH"): two whole numbers from 1 to 8192 in digits; none when the text is not that.
std::optional<ScreenBox> ScreenSizeOf(const std::string& text);

}  // namespace fenmora::ui
