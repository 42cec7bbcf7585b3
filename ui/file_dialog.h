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
};

struct FileDialogSettings {
  QString title;
  QStringList filters;    // "description (patterns)" each; the first is chosen when the dialog opens
  QString defaultSuffix;  // added to a name typed without one; empty for none
  bool save = false;      // a save dialog asks before replacing an existing file
};

// Qt's own file dialog (the same on every desktop). Any name may be typed, existing or not: a load reports
// a missing file itself. Opens with the name last chosen in it.
class QtFileDialog : public FileDialog {
 public:
  QtFileDialog(FileDialogSettings settings, QWidget* parent);
  std::optional<QString> Execute() override;
  const FileDialogSettings& Settings() const { return settings_; }

 private:
  FileDialogSettings settings_;
  QWidget* parent_;
  QString lastName_;
};

FileDialogSettings OpenDialogSettings();
FileDialogSettings SaveDialogSettings();

}  // namespace fenmora::ui
