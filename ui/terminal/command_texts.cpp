/*
 * Builds the texts the terminal commands print and returns them as strings; nothing here writes to
 * a stream or looks at the environment. The help is partly generated: HelpText puts fixed usage
 * lines and examples around OptionsHelp, which walks the rows of CommandOptions and lays each one
 * out through HelpEntry. A new row therefore shows up in --help by itself, while the usage lines,
 * the examples and UsageText have to be changed by hand.
 */
#include <string>
#include <string_view>

#include "screens/phone_screens.h"
#include "ui/terminal/command_line.h"
#include "ui/terminal/option_table.h"

namespace fenmora::ui {
namespace {

// Where --help's descriptions start, and the widest names that still leave two blanks before it.
constexpr std::size_t kHelpColumn = 21;

// One entry of --help's list: its names, then its lines, the later ones indented to the first one's column.
std::string HelpEntry(const std::string& names, std::string_view lines) {
  std::string entry = names;
  // Names of up to 19 characters are padded to 21; longer ones still get two blanks, which moves
  // their first line to the right. The 18 characters of "  -p, --phone NAME" become 21, the 22 of
  // "      --max-bytes SIZE" become 24.
  entry.resize(std::max(entry.size() + 2, kHelpColumn), ' ');
  for (const char c : lines) {
    entry += c;
    // The indent follows a new line at once, so `lines` must not end with one: a row of blanks
    // would be left at the end of the entry.
    if (c == '\n') entry += std::string(kHelpColumn, ' ');
  }
  return entry + "\n";
}

std::string OptionsHelp() {
  std::string text;
  for (const CommandOption& option : CommandOptions()) {
    // The four blanks are as wide as "-p, ", so the long names line up with or without a short
    // one.
    const std::string shortName = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
    text += HelpEntry("  " + shortName + OptionWithValue(option), option.help);
  }
  // The -- marker is no row of the table, so its entry is added here, after the rows.
  return text + HelpEntry("      --",
                          "ends the options: every argument after it is a PHOTO, even one that starts\n"
                          "with a dash (fenmora -- -photo.jpg)");
}

}  // namespace

std::string UsageText() {
  return "Usage: fenmora [PHOTO] | fenmora [--fill] [--smooth [--thumbnails]] --phone NAME|--size WxH "
         "--output DIR PHOTO... "
         "| "
         "fenmora --list-phones | --help | --version\n";
}

std::string HelpText() {
  return std::string(
             "Usage: fenmora [PHOTO]\n"
             "       fenmora [--fill] [--smooth [--thumbnails]] --phone NAME --output DIR PHOTO...\n"
             "       fenmora [--fill] [--smooth [--thumbnails]] --size WxH --output DIR PHOTO...\n"
             "       fenmora --list-phones | --help | --version\n"
             "\n"
             "Adapts photos to the screen of a mobile phone: each picture is point-sampled to the largest "
             "size\n"
             "with the photo's aspect ratio that fits the screen, and saved as a quality-90 JPEG.\n"
             "Photos: JPEG, HEIF (HEIC, AVIF), PNG, WebP; told apart by their first bytes, never their "
             "names.\n"
             "\n"
             "With no argument, or one PHOTO, opens the window (with PHOTO loaded). With --phone or --size, "
             "and\n"
             "--output, makes the picture of every PHOTO without a window or a display, several at once.\n"
             "\n") +
         OptionsHelp() +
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
  // The macro is joined to the literals beside it during compilation, so it must expand to a
  // string literal.
  return "fenmora " FENMORA_VERSION "\n";
}

std::string NoDisplayText() {
  // The text says both variables are unset without looking at them; the caller has to have
  // checked.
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
