/*
 * Keeps the user's choices for written picture files in the settings and lets the user edit them
 * in a modal dialog. The menu item opens the dialog, OK stores the values, and PictureFileForName
 * reads them back and adds the format for a given name. The size limit is bytes in PictureFile but
 * whole units of 1024 bytes in the settings and the dialog.
 */
#include "ui/picture_file_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMenu>
#include <QSpinBox>
#include <algorithm>

#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

const char* const kQualityKey = "window/pictureQuality";
const char* const kMaxKibibytesKey = "window/pictureMaxKibibytes";
const char* const kKeepMetadataKey = "window/keepMetadata";

constexpr std::size_t kKibibyte = 1024;

}  // namespace

PictureFile RememberedPictureFile() {
  const QSettings settings = UserSettings();
  PictureFile file;
  // Settings can hold anything: 250 reads as 100, and text that is no number converts to 0 and so
  // reads as 1.
  file.quality = std::clamp(settings.value(kQualityKey, 90).toInt(), 1, 100);
  // A negative value becomes 0 before the cast, which would otherwise wrap it to a huge size. The
  // cast comes before the multiplication, so the product is not limited to the range of int.
  file.maxBytes =
      static_cast<std::size_t>(std::max(0, settings.value(kMaxKibibytesKey, 0).toInt())) * kKibibyte;
  file.keepMetadata = settings.value(kKeepMetadataKey, false).toBool();
  return file;
}

void RememberPictureFile(const PictureFile& file) {
  QSettings settings = UserSettings();
  settings.setValue(kQualityKey, file.quality);
  // The division drops a partial unit: 1536 bytes are stored as 1.
  settings.setValue(kMaxKibibytesKey, static_cast<int>(file.maxBytes / kKibibyte));
  settings.setValue(kKeepMetadataKey, file.keepMetadata);
}

PictureFile PictureFileForName(const QString& fileName) {
  PictureFile file = RememberedPictureFile();
  // The format is not among the stored settings; it is worked out from the name on each call.
  file.format = PictureFormatOfName(fileName.toStdString());
  return file;
}

bool EditPictureFile(QWidget* parent) {
  const PictureFile remembered = RememberedPictureFile();
  // The dialog lives on the stack and owns the widgets created below, so they can still be read
  // after exec() and go when this function returns.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("PictureFileDialog"));
  dialog.setWindowTitle(QStringLiteral("Picture file"));
  auto* quality = new QSpinBox(&dialog);
  quality->setObjectName(QStringLiteral("quality"));
  quality->setRange(1, 100);
  quality->setValue(remembered.quality);
  auto* limit = new QSpinBox(&dialog);
  limit->setObjectName(QStringLiteral("sizeLimit"));
  limit->setRange(0, 1024 * 1024);
  limit->setSuffix(QStringLiteral(" KB"));
  // A spin box shows this text in place of its minimum, here 0, which stands for no limit.
  limit->setSpecialValueText(QStringLiteral("none"));
  limit->setValue(static_cast<int>(remembered.maxBytes / kKibibyte));
  auto* keep = new QCheckBox(QStringLiteral("Keep dates and camera"), &dialog);
  keep->setObjectName(QStringLiteral("keepMetadata"));
  keep->setChecked(remembered.keepMetadata);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QStringLiteral("JPEG and WebP &quality:"), quality);
  form->addRow(QStringLiteral("&Size limit (1 KB = 1024 bytes):"), limit);
  form->addRow(keep);
  form->addRow(buttons);
  // Cancelling returns before anything is stored, so the earlier choices stay.
  if (dialog.exec() != QDialog::Accepted) return false;
  PictureFile chosen;
  chosen.quality = quality->value();
  chosen.maxBytes = static_cast<std::size_t>(limit->value()) * kKibibyte;
  chosen.keepMetadata = keep->isChecked();
  RememberPictureFile(chosen);
  return true;
}

QAction* AddPictureFileItem(QMenu& tools, QWidget* parent) {
  QAction* item = tools.addAction(QStringLiteral("Picture file…"));
  // The item is the connection's context, so the connection ends with it. The parent is captured
  // as a plain pointer and must still exist whenever the item is triggered.
  QObject::connect(item, &QAction::triggered, item, [parent] { EditPictureFile(parent); });
  return item;
}

}  // namespace fenmora::ui
