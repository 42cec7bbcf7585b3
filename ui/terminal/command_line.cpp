#include "ui/terminal/command_line.h"

#include <sys/stat.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <string_view>

#include "screens/phone_screens.h"
#include "screens/screen_size.h"
#include "ui/terminal/closest_names.h"
#include "ui/terminal/phone_name_check.h"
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
std::string ParseErrorText(const QCommandLineParser& parser, const QList<QCommandLineOption>& options) {
  std::string error = ToBytes(parser.errorText());
  const QStringList unknown = parser.unknownOptionNames();
  if (unknown.isEmpty() || unknown.front().size() < 2) return error;
  std::vector<std::string> longNames;
  for (const QCommandLineOption& option : options) {
    for (const QString& name : option.names()) {
      if (name.size() > 1) longNames.push_back(ToBytes(name));
    }
  }
  const std::vector<std::string_view> candidates(longNames.begin(), longNames.end());
  const auto closest = ClosestNames(ToBytes(unknown.front()), candidates, candidates.size());
  for (std::size_t i = 0; i < closest.size(); ++i)
    error += (i == 0 ? " Did you mean --" : i + 1 == closest.size() ? " or --" : ", --") + closest[i];
  return closest.empty() ? error : error + "?";
}

// How many times the option was given, by any of its names.
qsizetype Occurrences(const QCommandLineParser& parser, const QCommandLineOption& option) {
  qsizetype count = 0;
  for (const QString& name : parser.optionNames()) count += option.names().contains(name) ? 1 : 0;
  return count;
}

// Whether any of the options for many photos (a list, its form, what to keep, how to report) was given.
bool ListOptionSet(const QCommandLineParser& parser,
                   std::initializer_list<const QCommandLineOption*> options) {
  return std::any_of(options.begin(), options.end(),
                     [&](const QCommandLineOption* option) { return parser.isSet(*option); });
}

// "WxH" (or "WXH") as a screen box; the usage error's text when it is not one.
std::optional<ScreenBox> ParseScreenSize(const std::string& text, std::string& error) {
  const ScreenSizeReading reading = ReadScreenSize(text);
  if (reading.problem == ScreenSizeProblem::NotWxH)
    error = "--size '" + text + "' is not WxH, two whole numbers joined by an x";
  else if (reading.problem != ScreenSizeProblem::None)
    error = "--size '" + text + "': the " +
            (reading.problem == ScreenSizeProblem::WidthOutOfRange ? "width" : "height") +
            " is not from 1 to " + std::to_string(kLargestScreenSide);
  return reading.box;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  const QCommandLineOption phone({"p", "phone"}, {}, "NAME");
  const QCommandLineOption output({"o", "output"}, {}, "DIR");
  const QCommandLineOption size({"s", "size"}, {}, "WxH");
  const QCommandLineOption fill(QStringList{"f", "fill"});
  const QCommandLineOption focus("focus", {}, "X,Y");
  const QCommandLineOption smooth("smooth");
  const QCommandLineOption thumbnails("thumbnails");
  const QCommandLineOption listPhones("list-phones");
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version("version");
  const QCommandLineOption filesFrom("files-from", {}, "FILE");
  const QCommandLineOption nulSeparated(QStringList{"0", "null"});
  const QCommandLineOption keepExisting("keep-existing");
  const QCommandLineOption json("json");
  const QCommandLineOption name("name", {}, "TEMPLATE");
  const QCommandLineOption parents("parents");
  const QList<QCommandLineOption> options{phone,        output,     size, fill,    focus,     smooth,
                                          thumbnails,   listPhones, help, version, filesFrom, nulSeparated,
                                          keepExisting, json,       name, parents};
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
    return UsageError(ParseErrorText(parser, options));
  }

  CommandLine command;
  if (parser.isSet(help)) {
    command.action = CommandLine::Action::Help;
    return command;
  }
  if (parser.isSet(version)) {
    command.action = CommandLine::Action::Version;
    return command;
  }
  const QStringList positional = parser.positionalArguments();
  const bool batchOption =
      parser.isSet(phone) || parser.isSet(output) || parser.isSet(size) || parser.isSet(fill) ||
      parser.isSet(focus) || parser.isSet(smooth) || parser.isSet(thumbnails) ||
      ListOptionSet(parser, {&filesFrom, &nulSeparated, &keepExisting, &json, &name, &parents});
  if (parser.isSet(listPhones)) {
    if (batchOption || !positional.isEmpty()) return UsageError("--list-phones takes no other argument");
    command.action = CommandLine::Action::ListPhones;
    return command;
  }
  if (!batchOption) {
    if (positional.size() > 1) return UsageError("several photos need --phone NAME and --output DIR");
    if (!positional.isEmpty()) command.fileToOpen = ToBytes(positional.front());
    return command;
  }
  for (const QCommandLineOption* option : {&output, &fill, &focus, &smooth, &thumbnails, &filesFrom,
                                           &nulSeparated, &keepExisting, &json, &name, &parents}) {
    if (Occurrences(parser, *option) > 1)
      return UsageError("--" + ToBytes(option->names().back()) + " is given more than once");
  }
  if (!parser.isSet(phone) && !parser.isSet(size)) {
    if (parser.isSet(fill) || parser.isSet(focus))
      return UsageError("--" + std::string(parser.isSet(fill) ? "fill" : "focus") +
                        " needs --phone NAME or --size WxH");
    if (parser.isSet(smooth)) return UsageError("--smooth needs --phone NAME or --size WxH");
    return UsageError("missing --phone NAME or --size WxH");
  }
  if (parser.isSet(focus) && !parser.isSet(fill))
    return UsageError("--focus needs --fill: a picture that fits the screen keeps all of the photo");
  std::optional<FillFocus> fillFocus = kCentredFocus;
  if (parser.isSet(focus)) {
    fillFocus = ParseFocus(ToBytes(parser.value(focus)));
    if (!fillFocus)
      return UsageError("--focus '" + ToBytes(parser.value(focus)) +
                        "' is not X,Y, two percents from 0 to 100 (at most two decimals) joined by a comma");
  }
  if (parser.isSet(thumbnails) && !parser.isSet(smooth))
    return UsageError("--thumbnails needs --smooth: point-sampled pictures are always made from the photo");
  if (!parser.isSet(output)) return UsageError("missing --output DIR");
  // The screens in the order they were given, --phone and --size mixed.
  std::vector<BatchScreen> screens;
  {
    const QStringList phones = parser.values(phone);
    const QStringList sizes = parser.values(size);
    qsizetype nextPhone = 0;
    qsizetype nextSize = 0;
    for (const QString& given : parser.optionNames()) {
      BatchScreen screen;
      if (phone.names().contains(given)) {
        screen.modelName = ToBytes(phones.at(nextPhone++));
      } else if (size.names().contains(given)) {
        std::string error;
        screen.size = ParseScreenSize(ToBytes(sizes.at(nextSize++)), error);
        if (!screen.size) return UsageError(error);
      } else {
        continue;
      }
      // Two screens of one name would write the same pictures.
      const std::string screenName = ScreenNameOf(screen);
      for (const BatchScreen& earlier : screens) {
        if (ScreenNameOf(earlier) == screenName)
          return UsageError((screen.size ? "--size " : "--phone ") + screenName + " is given more than once");
      }
      screens.push_back(std::move(screen));
    }
  }
  if (parser.isSet(name)) {
    if (const std::string problem = NameTemplateProblem(ToBytes(parser.value(name))); !problem.empty())
      return UsageError(problem);
  }
  if (parser.value(output).isEmpty()) return UsageError("the output folder's name is empty");
  if (parser.isSet(filesFrom) && parser.value(filesFrom).isEmpty())
    return UsageError("the name of the list given to --files-from is empty");
  if (parser.isSet(nulSeparated) && !parser.isSet(filesFrom))
    return UsageError("--null needs --files-from FILE");
  if (positional.isEmpty() && !parser.isSet(filesFrom)) return UsageError("no PHOTO to adapt");
  for (const QString& model : parser.values(phone)) {
    if (const std::string error = UnknownPhoneError(ToBytes(model)); !error.empty()) return UsageError(error);
  }
  command.action = CommandLine::Action::Batch;
  command.phone = screens.front().modelName;
  command.size = screens.front().size;
  command.moreScreens.assign(screens.begin() + 1, screens.end());
  if (parser.isSet(name)) command.nameTemplate = ToBytes(parser.value(name));
  command.parents = parser.isSet(parents);
  command.fill = parser.isSet(fill);
  command.focus = *fillFocus;
  command.smooth = parser.isSet(smooth);
  command.thumbnails = parser.isSet(thumbnails);
  command.outputFolder = ToBytes(parser.value(output));
  for (const QString& photo : positional) command.photos.push_back(ToBytes(photo));
  command.filesFrom = ToBytes(parser.value(filesFrom));
  command.nulSeparated = parser.isSet(nulSeparated);
  command.keepExisting = parser.isSet(keepExisting);
  command.json = parser.isSet(json);
  return command;
}

std::string UsageText() {
  return "Usage: fenmora [PHOTO] | fenmora [--fill] [--smooth [--thumbnails]] --phone "
         "NAME|--size WxH "
         "--output DIR PHOTO... "
         "| "
         "fenmora --list-phones | --help | --version\n";
}

std::string HelpText() {
  return "Usage: fenmora [PHOTO]\n"
         "       fenmora [--fill] [--smooth [--thumbnails]] --phone NAME --output DIR "
         "PHOTO...\n"
         "       fenmora [--fill] [--smooth [--thumbnails]] --size WxH --output DIR PHOTO...\n"
         "       fenmora --list-phones | --help | --version\n"
         "\n"
         "Adapts photos to the screen of a mobile phone: each picture is point-sampled to the largest size\n"
         "with the photo's aspect ratio that fits the screen, and saved as a quality-90 JPEG.\n"
         "Photos: JPEG, HEIF (HEIC, AVIF), PNG, WebP; told apart by their first bytes, never their names.\n"
         "\n"
         "With no argument, or one PHOTO, opens the window (with PHOTO loaded). With --phone or --size, and\n"
         "--output, makes the picture of every PHOTO without a window or a display, several at once.\n"
         "\n"
         "  -p, --phone NAME   the phone model, exactly as --list-phones prints it (case and blanks count);\n"
         "                     any other name is a usage error that names the nearest models\n"
         "  -s, --size WxH     a screen of W x H pixels instead of a model's, each side from 1 to 8192\n"
         "                     (--size 128x160 is the window's screen for a name that is no model's)\n"
         "                     --phone and --size may be given several times, mixed: each PHOTO is read\n"
         "                     once for all the screens, and each screen's pictures go to DIR/<NAME or "
         "WxH>/\n"
         "  -f, --fill         each picture is exactly the screen's size, taken from the largest centred\n"
         "                     part of the photo with the screen's shape (a wallpaper)\n"
         "      --focus X,Y    with --fill: which part is taken, X and Y in percent (0 to 100, at most two\n"
         "                     decimals) of the room the part has to move in, as CSS's object-position:\n"
         "                     0,0 the top-left part, 50,50 the centre (the default), 100,100 the\n"
         "                     bottom-right; the window shows the X,Y of the part dragged to in its preview\n"
         "      --smooth       smooth pictures: the photo resized with a Lanczos-3 filter (JPEG photos\n"
         "                     decoded at 1/8 to 8/8 size first) instead of point-sampled; the window's\n"
         "                     \"Smooth picture\" item makes the same files\n"
         "      --thumbnails   with --smooth: a HEIF photo's picture is made from the small picture the\n"
         "                     camera stored with it, when that has the photo's shape and is at least the\n"
         "                     picture's size; much faster, but the camera's rendition, not the photo's\n"
         "                     pixels; the window's \"Use stored thumbnails\" item makes the same files\n"
         "  -o, --output DIR   an existing folder; each PHOTO's picture is written to\n"
         "                     DIR/<PHOTO's file name without its last extension>.jpg\n"
         "      --parents      keeps PHOTO's folders, as its path is given, below DIR: a/b/c.jpg goes to\n"
         "                     DIR/a/b/c.jpg (folders made as needed; a leading / and ./ are dropped, a "
         "path\n"
         "                     with .. is refused)\n"
         "      --name TEMPLATE  the picture's file name: %s PHOTO's name without its last extension, %e\n"
         "                     that extension, %p the screen (NAME or WxH), %% a per cent sign; .jpg is "
         "added\n"
         "                     unless TEMPLATE ends with it; no slash (default %s.jpg)\n"
         "      --files-from FILE  reads more PHOTOs from FILE (- for standard input), one a line, each\n"
         "                     name as it is; an empty line is skipped\n"
         "  -0, --null         the list's names are separated by NUL bytes (find -print0)\n"
         "      --keep-existing  a PHOTO whose picture is already in DIR is not read again (kept); a "
         "picture\n"
         "                     another run writes meanwhile is never replaced: that PHOTO fails\n"
         "      --json         one JSON line per PHOTO on standard output, as each ends\n"
         "      --list-phones  prints the models: name, tab, width, tab, height\n"
         "  -h, --help         prints this help\n"
         "      --version      prints the version\n"
         "      --             ends the options: every argument after it is a PHOTO, even one that starts\n"
         "                     with a dash (fenmora -- -photo.jpg)\n"
         "\n"
         "Examples:\n"
         "  fenmora --phone \"Sony Ericsson z1010\" --output phone/ holiday/*.jpg\n"
         "  fenmora --size 240x320 --output phone/ holiday/*.jpg\n"
         "  fenmora --fill --size 240x320 -o wallpapers/ *.jpg\n"
         "  fenmora --fill --focus 50,20 --size 1179x2556 -o wallpapers/ portraits/*.heic\n"
         "  fenmora -p \"Sony Ericsson z1010\" -s 240x320 --parents -o phone/ DCIM/*/*.JPG\n"
         "  find holiday/ -type f -print0 | fenmora -0 --files-from - -p Siemens -o phone/\n"
         "\n"
         "A photo that fails is reported on standard error as \"PHOTO: message (cause)\" and the others go "
         "on.\n"
         "A photo libjpeg warns about but still decodes is saved, with one line \"PHOTO: warning: ...\".\n"
         "Ctrl-C, SIGTERM or SIGHUP stops once the photos in progress are saved; so does a full disk. The\n"
         "photos not started are then listed (in a file when there are more than 20), with the folder their\n"
         "names are relative to.\n"
         "With several screens, the counts and the JSON lines are one per picture, each naming its screen.\n"
         "Exit status: 0 every photo saved, 1 a photo failed, 2 a usage error.\n";
}

std::string VersionText() {
  return "fenmora " FENMORA_VERSION "\n";
}

std::string NoDisplayText() {
  return "fenmora: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
         "to adapt photos without a window: fenmora --phone NAME --output DIR PHOTO...\n";
}

std::string PhoneListText() {
  std::string text;
  for (const PhoneScreen& phone : PhoneScreenTable) {
    text += std::string(phone.name) + '\t' + std::to_string(phone.box.ScreenWidth) + '\t' +
            std::to_string(phone.box.ScreenHeight) + '\n';
  }
  return text;
}

}  // namespace fenmora::ui
