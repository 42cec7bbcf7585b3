/*
 * Turns the program's arguments into one CommandLine value that says which action to take, and
 * supplies the fixed texts for the console. Nothing here prints, exits or opens a window; the
 * caller acts on the result. ParseCommandLine settles parse errors first, then help, version, the
 * phone list, the window and last the batch run, so an earlier case hides mistakes that a later
 * one would report. Arguments become QString through FromBytes for Qt's parser, and results go
 * back through ToBytes, so both must be used as a pair.
 */
#include "ui/command_line.h"

#include <sys/stat.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <optional>

#include "screens/phone_screens.h"

namespace fenmora::ui {
namespace {

// Arguments are bytes. Latin-1 maps every byte to one character and back, so a file name that is not valid
// UTF-8 goes through the parser unchanged.
QString FromBytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Reverses FromBytes: the two bytes C3 A9 become two characters there and the same two bytes here.
// This holds only for characters up to U+00FF, so text from any other source could lose
// characters.
std::string ToBytes(const QString& text) {
  return text.toLatin1().toStdString();
}

// Fields other than the action and the error keep their defaults.
CommandLine UsageError(const std::string& error) {
  CommandLine command;
  command.action = CommandLine::Action::UsageError;
  command.error = error;
  return command;
}

// True for folders too, and for a link whose target exists. Any failure of stat, such as a folder
// that may not be searched, counts as "does not exist".
bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

// The argument that was taken for an unknown option but names an existing file ("-photo.jpg"), if any: the
// parse goes through without it.
std::optional<std::string> DashedFileName(const QList<QCommandLineOption>& options,
                                          const std::vector<std::string>& arguments) {
  // Stops at "--", because arguments after it are already taken as file names and cannot be the
  // cause of the error.
  for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is skipped, since the parser does not treat it as an option.
    if (argument.size() < 2 || argument.front() != '-' || !FileExists(argument)) continue;
    QCommandLineParser parser;
    parser.addOptions(options);
    QStringList without{"fenmora"};
    // Parses again with just this one argument left out. With both -a.jpg and -b.jpg present,
    // either attempt still meets the other's unknown letters, so neither is returned and the
    // caller falls back to Qt's own error text.
    for (std::size_t j = 0; j < arguments.size(); ++j) {
      if (j != i) without << FromBytes(arguments[j]);
    }
    parser.parse(without);
    if (parser.unknownOptionNames().isEmpty()) return argument;
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // Giving a value name is what makes an option take a value; the three without one are plain
  // flags. The long name has to stay last, because the messages below take it with names().back().
  const QCommandLineOption phone({"p", "phone"}, {}, "NAME");
  const QCommandLineOption output({"o", "output"}, {}, "DIR");
  const QCommandLineOption listPhones("list-phones");
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version("version");
  const QList<QCommandLineOption> options{phone, output, listPhones, help, version};
  QCommandLineParser parser;
  parser.addOptions(options);
  // The parser skips the first element as the program's name, so without this entry the first real
  // argument would be lost.
  QStringList all{"fenmora"};
  for (const std::string& argument : arguments) all << FromBytes(argument);
  if (!parser.parse(all)) {
    // A file whose name starts with a dash reads as options, one per letter: say how to name it instead.
    if (const auto file = DashedFileName(options, arguments))
      return UsageError("there is no option " + *file +
                        "; to name a file that starts with a dash, put -- before it");
    // The error text names the option as it was given ("Unknown option 'x'.").
    return UsageError(ToBytes(parser.errorText()));
  }

  CommandLine command;
  // Checked before the rules for combining options, so "--phone X --help" shows the help instead
  // of complaining about the missing output folder.
  if (parser.isSet(help)) {
    command.action = CommandLine::Action::Help;
    return command;
  }
  if (parser.isSet(version)) {
    command.action = CommandLine::Action::Version;
    return command;
  }
  const QStringList positional = parser.positionalArguments();
  // Either option alone selects the batch branch, so "--phone X a.jpg" is answered with "missing
  // --output DIR" instead of opening the window.
  const bool batchOption = parser.isSet(phone) || parser.isSet(output);
  if (parser.isSet(listPhones)) {
    if (batchOption || !positional.isEmpty()) return UsageError("--list-phones takes no other argument");
    command.action = CommandLine::Action::ListPhones;
    return command;
  }
  if (!batchOption) {
    // For the window, the action keeps its default and fileToOpen stays empty when no photo is
    // named.
    if (positional.size() > 1) return UsageError("several photos need --phone NAME and --output DIR");
    if (!positional.isEmpty()) command.fileToOpen = ToBytes(positional.front());
    return command;
  }
  // The phone is checked before the output. Repeats are refused because value() would return just
  // the last one given and silently drop the others.
  for (const QCommandLineOption* option : {&phone, &output}) {
    const QString name = "--" + option->names().back();
    if (!parser.isSet(*option))
      return UsageError("missing " + ToBytes(name) + " " + ToBytes(option->valueName()));
    if (parser.values(*option).size() > 1) return UsageError(ToBytes(name) + " is given more than once");
  }
  // "--output=" counts as set but has an empty value, so the presence check above does not catch
  // it. The phone's name is passed on without being looked up in the table.
  if (parser.value(output).isEmpty()) return UsageError("the output folder's name is empty");
  if (positional.isEmpty()) return UsageError("no PHOTO to adapt");
  command.action = CommandLine::Action::Batch;
  command.phone = ToBytes(parser.value(phone));
  command.outputFolder = ToBytes(parser.value(output));
  // Photos keep the order in which they were given, and duplicates are kept too.
  for (const QString& photo : positional) command.photos.push_back(ToBytes(photo));
  return command;
}

std::string UsageText() {
  return "Usage: fenmora [PHOTO] | fenmora --phone NAME --output DIR PHOTO... | fenmora --list-phones\n";
}

// The options are described here by hand, apart from the list in ParseCommandLine, so a change to
// one has to be made in the other.
std::string HelpText() {
  return "Usage: fenmora [PHOTO]\n"
         "       fenmora --phone NAME --output DIR PHOTO...\n"
         "       fenmora --list-phones | --help | --version\n"
         "\n"
         "Adapts JPEG photos to the screen of a mobile phone: each picture is point-sampled to the largest "
         "size\n"
         "with the photo's aspect ratio that fits the screen, and saved as a quality-90 JPEG.\n"
         "\n"
         "With no argument, or one PHOTO, opens the window (with PHOTO loaded). With --phone and --output,\n"
         "makes the picture of every PHOTO without a window or a display, several at once.\n"
         "\n"
         "  -p, --phone NAME   the phone model, exactly as --list-phones prints it; any other name gets\n"
         "                     128 x 160\n"
         "  -o, --output DIR   an existing folder; each PHOTO's picture is written to\n"
         "                     DIR/<PHOTO's file name without its last extension>.jpg\n"
         "      --list-phones  prints the models: name, tab, width, tab, height\n"
         "  -h, --help         prints this help\n"
         "      --version      prints the version\n"
         "      --             ends the options: every argument after it is a PHOTO, even one that starts\n"
         "                     with a dash (fenmora -- -photo.jpg)\n"
         "\n"
         "A photo that fails is reported on standard error as \"PHOTO: message (cause)\" and the others go "
         "on.\n"
         "Ctrl-C stops once the photos in progress are saved; so does a full disk.\n"
         "Exit status: 0 every photo saved, 1 a photo failed, 2 a usage error.\n";
}

// FENMORA_VERSION must expand to a string literal, because it is joined to its neighbours at
// compile time.
std::string VersionText() {
  return "fenmora " FENMORA_VERSION "\n";
}

std::string NoDisplayText() {
  return "fenmora: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
         "to adapt photos without a window: fenmora --phone NAME --output DIR PHOTO...\n";
}

// Writes one line per model in table order, with the name exactly as stored so that it can be
// given back to --phone. A 128 by 160 screen yields the name, a tab, "128", a tab and "160". Each
// line, including the last, ends in a newline.
std::string PhoneListText() {
  std::string text;
  for (const PhoneScreen& phone : PhoneScreenTable) {
    text += std::string(phone.name) + '\t' + std::to_string(phone.box.ScreenWidth) + '\t' +
            std::to_string(phone.box.ScreenHeight) + '\n';
  }
  return text;
}

}  // namespace fenmora::ui
