#include "ui/file_dialog.h"

#include <QFileDialog>

namespace fenmora::ui {

QtFileDialog::QtFileDialog(FileDialogSettings settings, QWidget* parent)
    : settings_(std::move(settings)), parent_(parent) {}

std::optional<QString> QtFileDialog::Execute() {
  QFileDialog dialog(parent_, settings_.title);
  // The non-native dialog behaves alike on every desktop, and its name filters ignore case, so "*.jpg"
  // offers photo.JPG too.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(settings_.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setNameFilters(settings_.filters);
  dialog.setDefaultSuffix(settings_.defaultSuffix);
  dialog.setSizeGripEnabled(true);
  if (!lastName_.isEmpty()) dialog.selectFile(lastName_);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  lastName_ = dialog.selectedFiles().constFirst();
  return lastName_;
}

FileDialogSettings OpenDialogSettings() {
  // JPEG photos first, as the dialog has always opened; HEIF photos (what phones save today) beside them,
  // then PNG and WebP pictures (screenshots, pictures saved from the web).
  return {"Open",
          {"Jpeg Files (*.jpg)", "HEIF Photos (*.heic *.heif *.hif *.avif)",
           "PNG and WebP Pictures (*.png *.webp)"},
          "",
          false};
}

FileDialogSettings SaveDialogSettings() {
  return {"Save As", {"Image Jpeg (*.jpg)"}, "jpg", true};
}

}  // namespace fenmora::ui
