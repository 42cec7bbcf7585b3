#pragma once

#include <QString>

#include "workspace/formats/picture_file.h"

class QAction;
class QMenu;
class QWidget;

namespace fenmora::ui {

// The choices the window's Save writes its file with, beside the format the file's name asks for: quality,
// a size limit and whether the photo's dates and camera are kept. Remembered in the user's settings
// ($XDG_CONFIG_HOME/fenmora/fenmora.conf) from one run to the next; the defaults (90, none, off) save the
// program's own file.
PictureFile RememberedPictureFile();
void RememberPictureFile(const PictureFile& file);

// The file the window saves under `fileName`: the remembered choices, in the format its extension names
// (.png, .webp; anything else JPEG). The batch writes the same file for the same choices.
PictureFile PictureFileForName(const QString& fileName);

// Adds "Picture file…" at the end of `tools`; it opens the dialog that sets the remembered choices.
QAction* AddPictureFileItem(QMenu& tools, QWidget* parent);

// The dialog itself, modal over `parent`: OK remembers what it shows, Cancel nothing. Returns whether the
// user confirmed.
bool EditPictureFile(QWidget* parent);

}  // namespace fenmora::ui
