#include "ui/terminal/command_line.h"

#include <sys/stat.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "ui/terminal/closest_names.h"
#include "ui/terminal/option_table.h"
#include "workspace/batch/output_names.h"

namespace fenmora::ui {
namespace {

// Arguments are bytes. Latin-1 maps every byte to one character and back, so a file name that is not valid
// UTF-8 goes through the parser unchanged.
QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string ToBytes(const QString& text) {
  return text.toLatin1().toStdString();
}

CommandLine UsageError(const std::string& error) {
  CommandLine command;
  command.action = CommandLine::Action::UsageError;
  command.error = error;
  return command;
}

bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

// The argument that was taken for an unknown option but names an existing file ("-photo.jpg"), if any: the
// parse goes through without it.
std::optional<std::string> DashedFileName(const QList<QCommandLineOption>& options,
                                          const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument.front() != '-' || !FileExists(argument)) continue;
    QCommandLineParser parser;
    parser.addOptions(options);
    QStringList without{"fenmora"};
    for (std::size_t j = 0; j < arguments.size(); ++j) {
      if (j != i) without << FromBytes(arguments[j]);
    }
    parser.parse(without);
    if (parser.unknownOptionNames().isEmpty()) return argument;
  }
  return std::nullopt;
}

// The parser's error, with the nearest option named when an unknown long one looks mistyped ("--sise").
std::string ParseErrorText(const QCommandLineParser& parser) {
  std::string error = ToBytes(parser.errorText());
  const QStringList unknown = parser.unknownOptionNames();
  if (unknown.isEmpty() || unknown.front().size() < 2) return error;
  std::vector<std::string_view> longNames;
  for (const CommandOption& option : CommandOptions()) longNames.push_back(option.longName);
  const auto closest = ClosestNames(ToBytes(unknown.front()), longNames, longNames.size());
  for (std::size_t i = 0; i < closest.size(); ++i)
    error += (i == 0 ? " Did you mean --" : i + 1 == closest.size() ? " or --" : ", --") + closest[i];
  return closest.empty() ? error : error + "?";
}

// An option as it was given, with its value ("" for an option without one).
struct GivenOption {
  const CommandOption* option;
  std::string value;
};

// The options given, in their order.
std::vector<GivenOption> GivenOptions(const QCommandLineParser& parser,
                                      const QList<QCommandLineOption>& options) {
  const std::span<const CommandOption> table = CommandOptions();
  std::vector<qsizetype> taken(table.size(), 0);
  std::vector<GivenOption> given;
  for (const QString& name : parser.optionNames()) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (!options[static_cast<qsizetype>(i)].names().contains(name)) continue;
      const QStringList values = parser.values(options[static_cast<qsizetype>(i)]);
      given.push_back({&table[i], table[i].valueForm.empty() ? "" : ToBytes(values.at(taken[i]++))});
    }
  }
  return given;
}

std::size_t TimesGiven(const std::vector<GivenOption>& given, const CommandOption& option) {
  return static_cast<std::size_t>(std::count_if(
      given.begin(), given.end(), [&](const GivenOption& one) { return one.option == &option; }));
}

// "--phone NAME or --size WxH": the options named, by long name, in `names` (separated by blanks).
std::string Alternatives(std::string_view names) {
  std::string text;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find(' ', start), names.size());
    if (!text.empty()) text += " or ";
    text += OptionWithValue(*FindOption(names.substr(start, end - start)));
    start = end + 1;
  }
  return text;
}

bool AnyGiven(const std::vector<GivenOption>& given, std::string_view names) {
  for (const GivenOption& one : given) {
    for (std::size_t start = 0; start < names.size();) {
      const std::size_t end = std::min(names.find(' ', start), names.size());
      if (one.option->longName == names.substr(start, end - start)) return true;
      start = end + 1;
    }
  }
  return false;
}

// The long names of the options that give a screen, separated by blanks.
std::string ScreenOptions() {
  std::string screens;
  for (const CommandOption& option : CommandOptions()) {
    if (option.use != OptionUse::Screen) continue;
    if (!screens.empty()) screens += ' ';
    screens += option.longName;
  }
  return screens;
}

// The usage error of an option given without one it needs, among those that need a screen (`forScreen`) or
// the others; "" when there is none.
std::string NeedsProblem(const std::vector<GivenOption>& given, bool forScreen) {
  const std::string screens = ScreenOptions();
  for (const CommandOption& option : CommandOptions()) {
    if (option.needs.empty() || (option.needs == screens) != forScreen) continue;
    if (TimesGiven(given, option) > 0 && !AnyGiven(given, option.needs))
      return "--" + std::string(option.longName) + " needs " + Alternatives(option.needs) +
             std::string(option.whyNeeded);
  }
  return "";
}

// Why the batch's options cannot run together, or "". The screen comes first: without one, only an option
// that asks for one is named.
std::string BatchProblem(const std::vector<GivenOption>& given) {
  const std::span<const CommandOption> table = CommandOptions();
  for (const CommandOption& option : table) {
    if (option.use == OptionUse::Batch && TimesGiven(given, option) > 1)
      return "--" + std::string(option.longName) + " is given more than once";
  }
  if (std::string problem = NeedsProblem(given, true); !problem.empty()) return problem;
  if (!AnyGiven(given, ScreenOptions())) return "missing " + Alternatives(ScreenOptions());
  if (std::string problem = NeedsProblem(given, false); !problem.empty()) return problem;
  for (const CommandOption& option : table) {
    if (option.required && TimesGiven(given, option) == 0) return "missing " + OptionWithValue(option);
  }
  for (const CommandOption& option : table) {
    for (const GivenOption& one : given) {
      if (one.option != &option || !option.check) continue;
      if (std::string problem = option.check(one.value); !problem.empty()) return problem;
    }
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  const std::span<const CommandOption> table = CommandOptions();
  QList<QCommandLineOption> options;
  for (const CommandOption& option : table) {
    QStringList names;
    if (option.shortName != 0) names << QString(QChar::fromLatin1(option.shortName));
    names << FromBytes(std::string(option.longName));
    options << QCommandLineOption(names, {}, FromBytes(std::string(option.valueForm)));
  }
  QCommandLineParser parser;
  parser.addOptions(options);
  QStringList all{"fenmora"};
  for (const std::string& argument : arguments) all << FromBytes(argument);
  if (!parser.parse(all)) {
    // A file whose name starts with a dash reads as options, one per letter: say how to name it instead.
    if (const auto file = DashedFileName(options, arguments))
      return UsageError("there is no option " + *file +
                        "; to name a file that starts with a dash, put -- before it");
    // The error text names the option as it was given ("Unknown option 'x'.").
    return UsageError(ParseErrorText(parser));
  }
  const std::vector<GivenOption> given = GivenOptions(parser, options);
  const QStringList positional = parser.positionalArguments();

  CommandLine command;
  // A command that takes the rest of the line as it is (--help) wins over everything else.
  for (const CommandOption& option : table) {
    if (option.use == OptionUse::Command && !option.alone && TimesGiven(given, option) > 0) {
      command.action = option.action;
      return command;
    }
  }
  const bool batchOption = std::any_of(given.begin(), given.end(), [](const GivenOption& one) {
    return one.option->use != OptionUse::Command;
  });
  for (const CommandOption& option : table) {
    if (option.use != OptionUse::Command || TimesGiven(given, option) == 0) continue;
    if (batchOption || !positional.isEmpty())
      return UsageError("--" + std::string(option.longName) + " takes no other argument");
    command.action = option.action;
    return command;
  }
  if (!batchOption) {
    if (positional.size() > 1) return UsageError("several photos need --phone NAME and --output DIR");
    if (!positional.isEmpty()) command.fileToOpen = ToBytes(positional.front());
    return command;
  }
  if (const std::string problem = BatchProblem(given); !problem.empty()) return UsageError(problem);
  for (const GivenOption& one : given) {
    one.option->set(command, one.value);
    if (one.option->use != OptionUse::Screen) continue;
    // Two screens of one name would write the same pictures.
    const std::string screen = ScreenNameOf(command.screens.back());
    for (std::size_t i = 0; i + 1 < command.screens.size(); ++i) {
      if (ScreenNameOf(command.screens[i]) == screen)
        return UsageError("--" + std::string(one.option->longName) + " " + screen +
                          " is given more than once");
    }
  }
  const bool listGiven =
      std::any_of(given.begin(), given.end(), [](const GivenOption& one) { return one.option->givesPhotos; });
  if (positional.isEmpty() && !listGiven) return UsageError("no PHOTO to adapt");
  // Without the photo's name in it, every photo's picture would have one name: all but one would fail.
  if (positional.size() > 1 && !NameTemplateHolds(command.nameTemplate, 's')) {
    return UsageError("--name '" + command.nameTemplate + "' holds no %s (the photo's name): the " +
                      std::to_string(positional.size()) + " photos' pictures would all have one name");
  }
  for (const GivenOption& one : given) {
    if (!one.option->lateCheck) continue;
    if (const std::string problem = one.option->lateCheck(one.value); !problem.empty())
      return UsageError(problem);
  }
  command.action = CommandLine::Action::Batch;
  for (const QString& photo : positional) command.photos.push_back(ToBytes(photo));
  return command;
}

}  // namespace fenmora::ui
