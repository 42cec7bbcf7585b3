#pragma once

#include <string>

#include "screens/phone_screens.h"
#include "workspace/formats/picture_file.h"

namespace fenmora::batch {

// What a picture's path holds before the run writes there.
struct PicturePlace {
  enum class Kind {
    Nothing,  // no file of that name
    Picture,  // a whole picture of the format asked, no larger than the screen in either direction: a picture
              // this run could make
    Unfinished,  // such a picture cut short, or an empty file
    OtherFile,   // any other file: a photo, a larger picture, another format, a text...
    NotAFile,    // a folder, a pipe, a device, a socket, or a symbolic link that leads nowhere
  };
  Kind kind = Kind::Nothing;
  // For all but Nothing and Picture: what is there, in words that follow "is" ("a folder", "a 2560 × 1600
  // JPEG, larger than the 100 × 80 screen").
  std::string what;
  // An empty file: what another run's picture is while that run puts it in place (on disks with neither
  // RENAME_NOREPLACE nor hard links), or what one killed at that moment leaves.
  bool empty = false;
};

// Looks at `path` (through a symbolic link to the file it names) for a picture of the `asked` format made for
// `screen`.
PicturePlace LookAtPicturePlace(const std::string& path, ScreenBox screen, PictureFormat asked);

}  // namespace fenmora::batch
