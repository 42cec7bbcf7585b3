#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace fenmora::ui {

// An open or save dialog: the chosen file name when the user confirms, nothing when they cancel.
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual std::optional<QString> Execute() = 0;
  // The next Execute opens in this path's folder with its name in the name field, as if it had been the
  // name last chosen; a path ending in "/" opens that folder with the name field empty.
  virtual void SelectFile(const QString& path) = 0;
};

struct FileDialogSettings {
  QString title;
  QStringList filters;    // "description (patterns)" each; the first is chosen when the dialog opens
  QString defaultSuffix;  // added to a name typed without one; empty for none
  bool save = false;      // a save dialog asks before replacing an existing file
  // The user's settings key under which the filter last chosen in the dialog is kept, so that it is chosen
  // again when the dialog opens, in this run and the next; empty for a dialog that always opens with the
  // first filter.
  QString filterKey;
};

// Qt's own file dialog (the same on every desktop), opened wide enough to show its columns whole. Any name
// may be typed, existing or not: a load reports a missing file itself. Opens with the name last chosen in it,
// and with the filter last chosen in it when its settings name a key for that.
//
// The name returned is always the one the name field shows when the user confirms, and a save dialog asks
// about replacing exactly that file: "No" leaves the dialog open to choose again, and the next confirmation
// asks again about whatever name is then in the field. (Qt's dialog would take a file still selected in its
// list over a name typed since, and ask about and return that file instead.)
class QtFileDialog : public FileDialog {
 public:
  QtFileDialog(FileDialogSettings settings, QWidget* parent);
  std::optional<QString> Execute() override;
  void SelectFile(const QString& path) override { lastName_ = path; }
  const FileDialogSettings& Settings() const { return settings_; }

 private:
  FileDialogSettings settings_;
  QWidget* parent_;
  QString lastName_;
};

// The file a name typed into a dialog's name field stands for: relative names lie in `folder`, "~/" starts
// in the home folder, and `defaultSuffix` (when not empty) is added to a name with no "." in it. Nothing for
// an empty field.
std::optional<QString> TypedFileName(const QString& folder, const QString& typed,
                                     const QString& defaultSuffix);

// What the save dialog offers for a picture made from `photoPath` for the phone `modelName`:
// "<photo's folder>/<photo's name without its extension>-<model>.jpg". A screen size typed for the model is
// written "WxH" ("1179 × 2556" gives "-1179x2556.jpg"). A "/" in the model name becomes "-";
// a blank model name gives "-phone". Never the photo's own name.
QString SuggestedPictureName(const QString& photoPath, const QString& modelName);

// The folder `path` lies in, or its nearest one that exists, ending in "/": what the open dialog offers
// after a name that failed.
QString NearestFolderOf(const QString& path);

// Every file name extension of the photos the program reads (no dot, lower case): one list for the open
// dialog's filters.
QStringList PhotoExtensions();

FileDialogSettings OpenDialogSettings();
FileDialogSettings SaveDialogSettings();

}  // namespace fenmora::ui
