#include "ui/file_dialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "screens/phone_screens.h"
#include "screens/screen_size.h"
#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

// The widest text among `samples`, in `metrics`.
int WidestOf(const QFontMetrics& metrics, const QStringList& samples) {
  int widest = 0;
  for (const QString& sample : samples) widest = std::max(widest, metrics.horizontalAdvance(sample));
  return widest;
}

// Qt sizes the detail view's Size, Type and Date Modified columns for "128.88 GB", "mp3Folder" and a short US
// date, so sizes in KiB, types such as "JPEG image" and dates in the user's own format come out cut
// ("343…KiB", "JPE…age"). Each column is made as wide as the longest such text needs, and the dialog wide
// enough to show the name and the three columns beside its sidebar. A column the user widened stays so.
void ShowColumnsWhole(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  QHeaderView* header = view->header();
  if (header->count() < 4) return;
  const QFontMetrics metrics(view->font());
  const QLocale locale = QLocale::system();
  QStringList sizes;
  for (const qint64 unit : {qint64{1} << 10, qint64{1} << 20, qint64{1} << 30})
    sizes.push_back(locale.formattedDataSize(1000 * unit - 1));
  QStringList types = {QFileDialog::tr("Folder")};
  const QMimeDatabase mimeTypes;
  for (const char* type : {"image/jpeg", "image/heif", "image/avif", "image/png", "image/webp", "text/plain",
                           "application/octet-stream", "inode/directory"})
    types.push_back(mimeTypes.mimeTypeForName(QString::fromLatin1(type)).comment());
  const QString date =
      locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 59)), QLocale::ShortFormat);
  // Room for the cell's margins and, in the header, for the sort arrow.
  constexpr int kMargins = 24;
  const int widths[] = {WidestOf(metrics, sizes), WidestOf(metrics, types), metrics.horizontalAdvance(date)};
  for (int column = 1; column <= 3; ++column)
    header->resizeSection(column, std::max({header->sectionSize(column), widths[column - 1] + kMargins,
                                            header->sectionSizeHint(column)}));
  int needed = 0;
  for (int column = 0; column < header->count(); ++column)
    if (!header->isSectionHidden(column)) needed += header->sectionSize(column);
  const int missing = needed - view->viewport()->width();
  if (missing > 0) dialog.resize(dialog.width() + missing, dialog.height());
}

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

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    ShowColumnsWhole(*this);
  }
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
  if (lastName_.endsWith(u'/'))
    dialog.setDirectory(lastName_);
  else if (!lastName_.isEmpty())
    dialog.selectFile(lastName_);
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

QString NearestFolderOf(const QString& path) {
  QString folder = QFileInfo(path).absolutePath();
  while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).path()) folder = QFileInfo(folder).path();
  return folder.endsWith(u'/') ? folder : folder + u'/';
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
