#pragma once

#include <optional>
#include <string>
#include <vector>

#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/batch/batch.h"

namespace fenmora::ui {

// What the program is asked to do, decided from its arguments alone, before anything connects to a display.
// Names are kept as the bytes the program was given.
struct CommandLine {
  enum class Action { Window, Batch, ListPhones, Help, Version, UsageError };
  Action action = Action::Window;
  std::string fileToOpen;               // Window: a photo to load at start, or empty
  std::vector<BatchScreen> screens;     // Batch: the screens, in the order they were given
  std::string nameTemplate = "%s.jpg";  // Batch: the pictures' names (--name)
  bool parents = false;                 // Batch: the photos' folders are kept below the output folder
  bool fill = false;                    // Batch: the picture fills the screen
  FillFocus focus = kCentredFocus;      // Batch, with fill: where the part taken sits (--focus)
  bool smooth = false;                  // Batch: smooth (filtered) pictures instead of point-sampled ones
  bool thumbnails = false;              // Batch, with smooth: HEIF photos' stored thumbnails where they serve
  std::string outputFolder;
  std::vector<std::string> photos;
  std::string filesFrom;      // Batch: a list of more photos to read ("-" for standard input), or empty
  bool nulSeparated = false;  // Batch: the list's names are separated by NUL bytes, not new lines
  bool keepExisting = false;  // Batch: a photo whose picture exists is not read again
  bool overwrite = false;     // Batch: any file at a picture's place is replaced, not only a picture
  bool json = false;          // Batch: one JSON line per photo on standard output
  PictureFile file;           // Batch: the pictures' format, quality, size limit, metadata
  std::string error;          // UsageError: what is wrong, in one line
};

// `arguments` are the program's arguments after its own name.
//   (none)                                  the window
//   PHOTO                                   the window, with PHOTO loaded
//   [-f|--fill] [--smooth [--thumbnails]] -p|--phone NAME -o|--output DIR PHOTO...  the batch for a model's
//   [-f|--fill] [--smooth [--thumbnails]] -s|--size WxH -o|--output DIR PHOTO...    screen, for a W x H one
//   --list-phones, -h|--help, --version
// The options are the rows of CommandOptions() (ui/terminal/option_table.h). --phone and --size may be given
// several times, mixed: one screen each, in their order.
// Anything else is a usage error, found in this order: an unknown option (the nearest long option named
// when one looks meant) or one without its value, a command given with batch options or PHOTOs, several
// PHOTOs without the batch options, a batch option given twice, --fill or --smooth without a screen, no
// screen, another option without one it needs (--thumbnails without --smooth, --focus without --fill,
// --null without a list), no
// --output, a value its row's check refuses (a size that is not two whole numbers from 1 to 8192, digits
// joined by one x or X; a focus ParseFocus refuses; a name template NameTemplateProblem refuses; an empty
// folder or list name), one screen given twice, no PHOTO and no list, a name template without %s for several
// PHOTOs, a --phone name that is no model's (the models meant named).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The texts the terminal commands print, each ending with a new line.
std::string UsageText();
std::string HelpText();
std::string VersionText();
// The one line said when the window cannot open for want of a display.
std::string NoDisplayText();
// The models in table order, one a line: name, tab, width, tab, height.
std::string PhoneListText();

}  // namespace fenmora::ui
