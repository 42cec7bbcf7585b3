#include "ui/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <vector>

#include "screens/phone_screens.h"
#include "screens/screen_size.h"
#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

// Qt's file dialog, confirmed with the name its name field shows. Qt's own accept() takes the files still
// selected in the list over a name typed since (the list keeps a selection the field no longer shows
// whenever the field lacks the keyboard focus, as after the replace question closes), so it can ask about
// one file while the field shows another, and return that file. Here the field alone decides, and the
// replace question is asked about the file that will be returned.
class NameFieldDialog : public QFileDialog {
 public:
  NameFieldDialog(QWidget* parent, const QString& title, bool save)
      : QFileDialog(parent, title), save_(save) {}

  // The confirmed file; empty when Qt's own accept() confirmed (a field it could not be read from).
  const QString& Chosen() const { return chosen_; }

  void accept() override {
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field == nullptr) {
      QFileDialog::accept();
      return;
    }
    const auto name = TypedFileName(directory().absolutePath(), field->text(), defaultSuffix());
    if (!name) return;  // nothing typed: nothing to confirm
    if (QFileInfo(*name).isDir()) {
      // A folder's name opens that folder, as in any file dialog.
      setDirectory(QDir::cleanPath(*name));
      field->clear();
      return;
    }
    if (save_ && !MayReplace(*name)) {
      // The dialog stays open to choose again, with the keyboard in the name field and the name selected,
      // so that typing replaces it. Without a window manager nothing else would give the keyboard back
      // after the question closes.
      activateWindow();
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
      return;
    }
    chosen_ = *name;
    QDialog::accept();
  }

 private:
  // True when nothing is there, or the user says yes to replacing this very file.
  bool MayReplace(const QString& name) {
    const QFileInfo info(name);
    // A link that leads nowhere is still something the save would replace.
    if (!info.exists() && !info.isSymLink()) return true;
    QMessageBox question(QMessageBox::Warning, windowTitle(),
                         tr("%1 already exists in %2.\nDo you want to replace it?")
                             .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath())),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);  // a file name is never read as markup
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
  }

  bool save_;
  QString chosen_;
};

// A kind of photo the program reads: its own filter in the open dialog, and the extensions offered there
// and under "All photos".
struct PhotoKind {
  QString description;
  QStringList filterExtensions;  // in its own filter and under "All photos"
  QStringList moreExtensions;    // under "All photos" only
};

// The one list of what the open dialog offers. JPEG comes first: the dialog opens with its filter chosen.
const std::vector<PhotoKind>& PhotoKinds() {
  static const std::vector<PhotoKind> kinds = {
      {"Jpeg Files", {"jpg"}, {"jpeg", "jpe", "jfif"}},
      {"HEIF Photos", {"heic", "heif", "hif", "avif"}, {}},
      {"PNG and WebP Pictures", {"png", "webp"}, {}},
  };
  return kinds;
}

QString Patterns(const QStringList& extensions) {
  QStringList patterns;
  for (const QString& extension : extensions) patterns.push_back("*." + extension);
  return patterns.join(u' ');
}

}  // namespace

QtFileDialog::QtFileDialog(FileDialogSettings settings, QWidget* parent)
    : settings_(std::move(settings)), parent_(parent) {}

std::optional<QString> QtFileDialog::Execute() {
  NameFieldDialog dialog(parent_, settings_.title, settings_.save);
  // The non-native dialog behaves alike on every desktop, and its name filters ignore case, so "*.jpg"
  // offers photo.JPG too.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(settings_.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setNameFilters(settings_.filters);
  dialog.setDefaultSuffix(settings_.defaultSuffix);
  dialog.setSizeGripEnabled(true);
  if (!settings_.filterKey.isEmpty()) {
    const QString remembered = UserSettings().value(settings_.filterKey).toString();
    if (settings_.filters.contains(remembered)) dialog.selectNameFilter(remembered);
    // Kept as soon as the user chooses it, whether the dialog is then confirmed or cancelled.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [key = settings_.filterKey](const QString& filter) { UserSettings().setValue(key, filter); });
  }
  if (!lastName_.isEmpty()) dialog.selectFile(lastName_);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QString chosen = dialog.Chosen();
  if (chosen.isEmpty()) {
    if (dialog.selectedFiles().isEmpty()) return std::nullopt;
    chosen = dialog.selectedFiles().constFirst();
  }
  lastName_ = chosen;
  return chosen;
}

std::optional<QString> TypedFileName(const QString& folder, const QString& typed,
                                     const QString& defaultSuffix) {
  if (typed.isEmpty()) return std::nullopt;
  const QDir in(folder);
  QString path = typed;
  // "~/..." is the home folder's, unless a file of that very name is in the folder.
  if ((typed == u"~" || typed.startsWith(u"~/")) && !QFileInfo::exists(in.filePath(typed)))
    path = QDir::homePath() + typed.mid(1);
  path = in.filePath(path);  // an absolute name stays as it is
  const QFileInfo info(path);
  if (!defaultSuffix.isEmpty() && !info.fileName().isEmpty() && !info.fileName().contains(u'.') &&
      !info.isDir())
    path += u'.' + defaultSuffix;
  return path;
}

QString SuggestedPictureName(const QString& photoPath, const QString& modelName) {
  const QFileInfo photo(photoPath);
  QString model = modelName.trimmed();
  // A typed screen size is named as the command line writes it, whatever blanks or sign were typed.
  const std::string typed = modelName.toStdString();
  if (!IsPhoneName(typed))
    if (const auto size = ReadTypedScreenSize(typed)) model = QString::fromStdString(ScreenSizeName(*size));
  model.replace(u'/', u'-');
  if (model.isEmpty()) model = QStringLiteral("phone");
  // Whatever the photo is called, "-<model>.jpg" never gives back its own name.
  return photo.absolutePath() + u'/' + photo.completeBaseName() + u'-' + model + QStringLiteral(".jpg");
}

QStringList PhotoExtensions() {
  QStringList extensions;
  for (const PhotoKind& kind : PhotoKinds()) extensions << kind.filterExtensions << kind.moreExtensions;
  return extensions;
}

FileDialogSettings OpenDialogSettings() {
  QStringList filters;
  for (const PhotoKind& kind : PhotoKinds())
    filters.push_back(kind.description + " (" + Patterns(kind.filterExtensions) + ")");
  filters.push_back("All photos (" + Patterns(PhotoExtensions()) + ")");
  filters.push_back("All files (*)");
  return {"Open", filters, "", false, QStringLiteral("window/openFilter")};
}

FileDialogSettings SaveDialogSettings() {
  return {"Save As", {"Image Jpeg (*.jpg)"}, "jpg", true, {}};
}

}  // namespace fenmora::ui
