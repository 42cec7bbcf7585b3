/*
 * Holds the command line's options as one table, with the checks and setters its rows use and the
 * lookups other code reads it through. A value meets its row's check first, which returns "" or
 * the usage error's text, and then the setter, which stores it in the CommandLine. Check and
 * setter go through the same reader (ParseFocus, MaxBytesOf, PictureFormatOf, ReadScreenSize), so
 * they agree on what is valid. That order matters, because several setters use the reader's result
 * without testing it again.
 */
#include "ui/terminal/option_table.h"

#include <algorithm>

#include "screens/fill_crop.h"
#include "screens/screen_size.h"
#include "ui/terminal/phone_name_check.h"
#include "workspace/batch/output_names.h"

namespace fenmora::ui {
namespace {

// An empty text is refused, and so are signs, blanks and points, which leaves std::stoi nothing to
// skip or stop at. Comparing with '0' and '9' directly keeps the answer independent of the locale
// and works for bytes outside ASCII too.
bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The usage error for a --size value that is not a screen size, or "".
std::string SizeUsageProblem(const std::string& text) {
  const ScreenSizeReading reading = ReadScreenSize(text);
  // There is no default case, so a compiler can warn when a new ScreenSizeProblem is not handled
  // here.
  switch (reading.problem) {
    case ScreenSizeProblem::None:
      return "";
    case ScreenSizeProblem::NotWxH:
      return "--size '" + text + "' is not WxH, two whole numbers joined by an x";
    case ScreenSizeProblem::WidthOutOfRange:
    case ScreenSizeProblem::HeightOutOfRange:
      // Both range problems share the message below, which says "height" for whatever is not
      // WidthOutOfRange; a new kind of problem needs a case of its own.
      break;
  }
  return "--size '" + text + "': the " +
         (reading.problem == ScreenSizeProblem::WidthOutOfRange ? "width" : "height") + " is not from 1 to " +
         std::to_string(kLargestScreenSide);
}

std::string FocusProblem(const std::string& text) {
  // Only whether the text parses matters here; the row's setter parses it again and dereferences
  // the result, which is valid because this check let the text through.
  if (ParseFocus(text)) return "";
  return "--focus '" + text +
         "' is not X,Y, two percents from 0 to 100 (at most two decimals) joined by a comma";
}

std::string PhoneNameProblem(const std::string& name) {
  // The --phone row has this as its lateCheck, not its check: in the order command_line.h gives,
  // an unknown model is the last error looked for.
  return UnknownPhoneError(name);
}

std::string EmptyFolderProblem(const std::string& folder) {
  // An option can be given an empty value, as in -o "", which is not the same as a missing one.
  // Whether the folder exists is not looked at here.
  return folder.empty() ? "the output folder's name is empty" : "";
}

std::string EmptyListProblem(const std::string& list) {
  // The "-" that stands for standard input is not empty, so it passes.
  return list.empty() ? "the name of the list given to --files-from is empty" : "";
}

// The message in QualityProblem spells out its own 100, and the three-digit limit there fits this
// value, so a change here concerns both.
constexpr int kHighestQuality = 100;
// Larger limits are refused rather than read wrong: no picture comes near a tebibyte.
constexpr std::size_t kLargestMaxBytes = std::size_t{1} << 40;

std::string QualityProblem(const std::string& text) {
  // The tests run from left to right: digits only, then at most three of them, so std::stoi can
  // neither throw nor overflow. "90" and "007" pass, "0" and "101" fail on their value, and "0090"
  // fails on its length.
  if (AllDigits(text) && text.size() <= 3 && std::stoi(text) >= 1 && std::stoi(text) <= kHighestQuality)
    return "";
  return "--quality '" + text + "' is not a whole number from 1 to 100";
}

std::string MaxBytesProblem(const std::string& text) {
  // Covers malformed, zero and too large sizes alike, since MaxBytesOf gives nothing for each of
  // them.
  if (MaxBytesOf(text)) return "";
  return "--max-bytes '" + text + "' is not a size: bytes, or K or M after the number (powers of 1024: 100K)";
}

std::string FormatProblem(const std::string& text) {
  // "jpg" is accepted as well, though the message names just the three main spellings.
  if (PictureFormatOf(text)) return "";
  return "--format '" + text + "' is not png, webp or jpeg";
}

// The rows are in the order --help prints them. Fields a row leaves out keep their defaults, so an
// option without a valueForm is a plain switch whose setter ignores its text. `needs` holds long
// names separated by blanks, and one of them is enough: "phone size" is met by either. The setters
// of focus, format and max-bytes dereference an optional, and quality's calls std::stoi, so none
// of them may run on a value its check refused. The command rows carry an action and no setter.
const CommandOption kOptions[] = {
    {.longName = "phone",
     .shortName = 'p',
     .valueForm = "NAME",
     .use = OptionUse::Screen,
     .lateCheck = PhoneNameProblem,
     .set =
         [](CommandLine& command, const std::string& name) {
           // --phone and --size append to the same vector, which keeps mixed screens in the order
           // they were given. Here the name is filled in and the size left empty.
           command.screens.push_back({name, {}});
         },
     .help = "the phone model, exactly as --list-phones prints it (case and blanks count);\n"
             "any other name is a usage error that names the nearest models"},
    {.longName = "size",
     .shortName = 's',
     .valueForm = "WxH",
     .use = OptionUse::Screen,
     .check = SizeUsageProblem,
     .set =
         [](CommandLine& command, const std::string& size) {
           // The reverse of --phone: the name stays empty and the size is known at once, without a
           // model.
           command.screens.push_back({"", ScreenSizeOf(size)});
         },
     .help = "a screen of W x H pixels instead of a model's, each side from 1 to 8192\n"
             "(--size 128x160 is the window's screen for a name that is no model's)\n"
             "--phone and --size may be given several times, mixed: each PHOTO is read\n"
             "once for all the screens, and each screen's pictures go to DIR/<NAME or WxH>/"},
    {.longName = "fill",
     .shortName = 'f',
     .needs = "phone size",
     .set = [](CommandLine& command, const std::string&) { command.fill = true; },
     .help = "each picture is exactly the screen's size, taken from the largest centred\n"
             "part of the photo with the screen's shape (a wallpaper)"},
    {.longName = "focus",
     .valueForm = "X,Y",
     .needs = "fill",
     .whyNeeded = ": a picture that fits the screen keeps all of the photo",
     .check = FocusProblem,
     .set = [](CommandLine& command, const std::string& focus) { command.focus = *ParseFocus(focus); },
     .help = "with --fill: which part is taken, X and Y in percent (0 to 100, at most two\n"
             "decimals) of the room the part has to move in, as CSS's object-position:\n"
             "0,0 the top-left part, 50,50 the centre (the default), 100,100 the\n"
             "bottom-right; the window shows the X,Y of the part dragged to in its preview"},
    {.longName = "smooth",
     .needs = "phone size",
     .set = [](CommandLine& command, const std::string&) { command.smooth = true; },
     .help = "smooth pictures: the photo resized with a Lanczos-3 filter (JPEG photos\n"
             "decoded at 1/8 to 8/8 size first) instead of point-sampled; the window's\n"
             "\"Smooth picture\" item makes the same files"},
    {.longName = "thumbnails",
     .needs = "smooth",
     .whyNeeded = ": point-sampled pictures are always made from the photo",
     .set = [](CommandLine& command, const std::string&) { command.thumbnails = true; },
     .help = "with --smooth: a HEIF photo's picture is made from the small picture the\n"
             "camera stored with it, when that has the photo's shape and is at least the\n"
             "picture's size; much faster, but the camera's rendition, not the photo's\n"
             "pixels; the window's \"Use stored thumbnails\" item makes the same files"},
    {.longName = "output",
     .shortName = 'o',
     .valueForm = "DIR",
     .required = true,
     .check = EmptyFolderProblem,
     .set = [](CommandLine& command, const std::string& folder) { command.outputFolder = folder; },
     .help = "the pictures' folder, made when missing (as mkdir -p does); each PHOTO's\n"
             "picture is written to DIR/<PHOTO's file name without its last extension>.jpg\n"
             "(.png, .webp with --format)"},
    {.longName = "parents",
     .set = [](CommandLine& command, const std::string&) { command.parents = true; },
     .help = "keeps PHOTO's folders, as its path is given, below DIR: a/b/c.jpg goes to\n"
             "DIR/a/b/c.jpg (folders made as needed; a leading / and ./ are dropped, a path\n"
             "with .. is refused)"},
    {.longName = "name",
     .valueForm = "TEMPLATE",
     .check = NameTemplateProblem,
     .set = [](CommandLine& command,
               const std::string& nameTemplate) { command.nameTemplate = nameTemplate; },
     .help = "the picture's file name: %s PHOTO's name without its last extension, %e\n"
             "that extension, %p the screen (NAME or WxH), %% a per cent sign; .jpg (.png,\n"
             ".webp with --format) is added unless TEMPLATE ends with it; no slash;\n"
             "with several PHOTOs it holds %s (default %s.jpg)"},
    {.longName = "format",
     .valueForm = "FORMAT",
     .check = FormatProblem,
     .set = [](CommandLine& command,
               const std::string& format) { command.file.format = *PictureFormatOf(format); },
     .help = "png, webp or jpeg (default): the pictures' file format, and their extension\n"
             "(.png, .webp, .jpg); PNG is lossless (libspng), WebP lossy (libwebp)"},
    {.longName = "quality",
     .valueForm = "N",
     .check = QualityProblem,
     .set = [](CommandLine& command,
               const std::string& quality) { command.file.quality = std::stoi(quality); },
     .help = "JPEG's or WebP's quality, from 1 to 100 (default 90); not for PNG"},
    {.longName = "max-bytes",
     .valueForm = "SIZE",
     .check = MaxBytesProblem,
     .set = [](CommandLine& command, const std::string& size) { command.file.maxBytes = *MaxBytesOf(size); },
     .help = "each picture's file is at most SIZE bytes (K and M: 1024 and 1024 x 1024\n"
             "bytes, 100K): the highest quality not above --quality whose file fits, every\n"
             "quality tried from the top down (JPEG's Huffman tables optimised and its\n"
             "scans progressive first); a picture that does not fit even at quality 1\n"
             "fails, naming its smallest size; not for PNG"},
    {.longName = "optimize",
     .set = [](CommandLine& command, const std::string&) { command.file.optimize = true; },
     .help = "JPEG: Huffman tables made for each picture, the same pixels in a smaller file"},
    {.longName = "progressive",
     .set = [](CommandLine& command, const std::string&) { command.file.progressive = true; },
     .help = "JPEG: a progressive file, shown coarse first while it loads"},
    {.longName = "keep-metadata",
     .set = [](CommandLine& command, const std::string&) { command.file.keepMetadata = true; },
     .help = "the picture keeps the photo's date taken, camera make and model, artist and\n"
             "copyright (from its Exif), with the orientation set to upright; nothing else\n"
             "(no GPS position, no thumbnail); the window's \"Keep dates and camera\""},
    {.longName = "files-from",
     .valueForm = "FILE",
     .givesPhotos = true,
     .check = EmptyListProblem,
     .set = [](CommandLine& command, const std::string& list) { command.filesFrom = list; },
     .help = "reads more PHOTOs from FILE (- for standard input), one a line (CRLF line\n"
             "ends too), each name as it is; an empty line is skipped"},
    {.longName = "null",
     .shortName = '0',
     .needs = "files-from",
     .set = [](CommandLine& command, const std::string&) { command.nulSeparated = true; },
     .help = "the list's names are separated by NUL bytes (find -print0)"},
    {.longName = "keep-existing",
     .set = [](CommandLine& command, const std::string&) { command.keepExisting = true; },
     .help = "a PHOTO whose picture is already in DIR is not read again (kept); a picture\n"
             "another run writes meanwhile is never replaced: that PHOTO fails"},
    {.longName = "overwrite",
     .set = [](CommandLine& command, const std::string&) { command.overwrite = true; },
     .help = "a file at a picture's place is replaced even when it is no picture the run\n"
             "could make (a photo, a larger JPEG, another file); never one of the PHOTOs;\n"
             "nothing is replaced with --keep-existing"},
    {.longName = "json",
     .set = [](CommandLine& command, const std::string&) { command.json = true; },
     .help = "one JSON line per PHOTO on standard output, as each ends"},
    {.longName = "list-phones",
     .use = OptionUse::Command,
     .action = CommandLine::Action::ListPhones,
     .alone = true,
     .help = "prints the models: name, tab, width, tab, height"},
    {.longName = "help",
     .shortName = 'h',
     .use = OptionUse::Command,
     .action = CommandLine::Action::Help,
     .help = "prints this help"},
    {.longName = "version",
     .use = OptionUse::Command,
     .action = CommandLine::Action::Version,
     .help = "prints the version"},
};

}  // namespace

std::span<const CommandOption> CommandOptions() {
  // The table is static, so the span and the pointers FindOption returns stay valid for the whole
  // run.
  return kOptions;
}

const CommandOption* FindOption(std::string_view longName) {
  for (const CommandOption& option : kOptions) {
    // The name must match in full and come without its dashes: "size" finds a row, "--size" and
    // "siz" do not.
    if (option.longName == longName) return &option;
  }
  return nullptr;
}

std::string OptionWithValue(const CommandOption& option) {
  std::string text = "--" + std::string(option.longName);
  // Gives "--size WxH" for a row with a value and "--fill" for one without.
  return option.valueForm.empty() ? text : text + " " + std::string(option.valueForm);
}

std::optional<std::size_t> MaxBytesOf(const std::string& text) {
  std::string_view digits = text;
  std::size_t unit = 1;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1024;
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1024 * 1024;
  // One suffix at most is taken off, so "10KM" leaves "10K", which the digit test refuses; "K"
  // alone leaves an empty text, refused too.
  if (unit != 1) digits.remove_suffix(1);
  if (!AllDigits(digits)) return std::nullopt;
  std::size_t value = 0;
  for (const char digit : digits) {
    value = value * 10 + static_cast<std::size_t>(digit - '0');
    // Testing after each digit keeps the value at 2^40 or less, so the next multiplication by ten
    // cannot wrap, however long the text is.
    if (value > kLargestMaxBytes) return std::nullopt;
  }
  // Dividing the limit avoids a product that could overflow. With M the largest number is 2^40 /
  // 2^20 = 1048576, so "1048576M" passes and "1048577M" does not. "100K" gives 100 x 1024 =
  // 102400.
  if (value == 0 || value > kLargestMaxBytes / unit) return std::nullopt;
  return value * unit;
}

std::optional<PictureFormat> PictureFormatOf(const std::string& text) {
  // The comparison is exact, so "JPEG" in capitals is refused.
  if (text == "jpeg" || text == "jpg") return PictureFormat::Jpeg;
  if (text == "png") return PictureFormat::Png;
  if (text == "webp") return PictureFormat::Webp;
  return std::nullopt;
}

std::optional<ScreenBox> ScreenSizeOf(const std::string& text) {
  // Drops the reason for a failure, which SizeUsageProblem reports from the same reading.
  return ReadScreenSize(text).box;
}

}  // namespace fenmora::ui
