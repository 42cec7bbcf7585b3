#pragma once

#include <string>

// Every text the program reports, in one place. The French ones are the platform's own wording and must stay
// character for character as they are; the English ones are the program's own additions.
namespace fenmora::messages {

inline constexpr char kCannotOpenFile[] = "Impossible d'ouvrir le fichier %s";
inline constexpr char kCannotCreateFile[] = "Impossible de créer le fichier %s";
inline constexpr char kJpegError[] = "Erreur JPEG #%d";
inline constexpr char kInvalidFloatingPointOperation[] = "Opération en virgule flottante incorrecte";
inline constexpr char kOutOfMemory[] = "Mémoire insuffisante";
// A HEIF photo libheif cannot read: the file's name, then libheif's own reason (in English, as libheif gives
// it).
inline constexpr char kHeifError[] = "Erreur HEIF dans le fichier %s : %s";
// No HEIF photo can be read: libheif, opened on the first one, could not be loaded (the cause says why).
inline constexpr char kHeifUnavailable[] = "HEIF photos cannot be read: libheif could not be loaded";
// PNG and WebP photos their libraries (libspng, libwebp) refuse, or that our limits refuse, the same way.
inline constexpr char kPngError[] = "Erreur PNG dans le fichier %s : %s";
inline constexpr char kWebpError[] = "Erreur WebP dans le fichier %s : %s";
// The reason given for a PNG whose image data is too short for the picture it claims.
inline constexpr char kPngTooSmallReason[] = "the file is too small for the picture size it claims";

inline constexpr char kNothingToSave[] =
    "There is no produced picture to save: load a photo and create a picture for a phone first";
inline constexpr char kTooManyScans[] = "The JPEG file has more than 500 scans and is refused";
inline constexpr char kTooManyWarnings[] = "The JPEG file is too damaged to decode (more than 1000 faults)";
inline constexpr char kFileTooSmall[] = "The JPEG file is too small for the picture size it claims";

// Causes the program states itself, where no library or system call names one; shown beside a message.
inline constexpr char kNotARegularFile[] = "Not a regular file";
inline constexpr char kPictureZeroPixelsWide[] = "the picture for this screen would be 0 pixels wide";
inline constexpr char kPictureZeroPixelsHigh[] = "the picture for this screen would be 0 pixels high";
inline constexpr char kLastLoadFailed[] = "no photo is loaded: the last load failed";
// A file whose first bytes name no format the program reads, and which libjpeg cannot read either.
inline constexpr char kNotAPhoto[] = "this file is not a photo that Fenmora reads (JPEG, HEIF, PNG, WebP)";
// Which side of a picture with no pixels is 0.
inline const char* ZeroSideCause(int width) {
  return width == 0 ? kPictureZeroPixelsWide : kPictureZeroPixelsHigh;
}

// The batch command line's own texts.
// An earlier photo of the run (named first) writes the same picture (named second); one of the two ways to
// keep such photos' pictures apart follows.
inline constexpr char kOutputNameTaken[] = "The photo %s, earlier in this run, already writes %s";
inline constexpr char kKeepExtensionsApart[] =
    "--name %s.%e keeps each photo's extension in its picture's name";
inline constexpr char kKeepFoldersApart[] = "--parents keeps each photo's folders below the output folder";
inline constexpr char kOutputWouldReplacePhoto[] = "The picture would replace the photo %s";
inline constexpr char kOutputFolderMissing[] = "The output folder %s does not exist";
inline constexpr char kOutputFolderCannotMake[] = "The output folder %s does not exist and cannot be made";
inline constexpr char kOutputFolderNotFolder[] = "The output folder %s is not a folder";
inline constexpr char kOutputFolderReadOnly[] = "The output folder %s cannot be written to";
// With --parents a photo's folders are kept below the output folder: a ".." could lead out of it.
inline constexpr char kPathGoesUp[] =
    "The path %s goes up a folder (..): with --parents a photo's path must stay below where it is named from";
// A picture that appeared after this run looked for it, with --keep-existing: it is left as it is.
inline constexpr char kWrittenMeanwhile[] = "The picture %s was written meanwhile by another run";
// Usage errors of --name.
inline constexpr char kNameTemplateEmpty[] = "the name template given to --name is empty";
inline constexpr char kNameTemplateSlash[] =
    "--name '%s' holds a slash: it names the picture's file, the folders come from --output and --parents";
inline constexpr char kNameTemplatePercent[] =
    "--name '%s': a per cent sign is followed by s (the name), e (the extension), p (the screen) or another "
    "per cent sign";
inline constexpr char kListCannotOpen[] = "Cannot open the list of photos %s";
inline constexpr char kListCannotRead[] = "Cannot read the list of photos %s";
inline constexpr char kListHoldsNul[] =
    "The list of photos %s holds a NUL byte, which no file name can: a list separated by NUL bytes needs "
    "--null";

// Fills the single %s or %d of a message.
std::string WithFileName(const char* message, const std::string& fileName);
std::string WithCode(const char* message, int code);
// Fills the two %s of a message: the file's name, then the reason.
std::string WithFileNameAndReason(const char* message, const std::string& fileName,
                                  const std::string& reason);

}  // namespace fenmora::messages
