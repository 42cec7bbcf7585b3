#include "ui/Unit1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QUrl>
#include <optional>

#include "../assets/fenmora_icon.xpm"
#include "base/failure_text.h"
#include "screens/phone_screens.h"
#include "ui/about_box.h"
#include "ui/busy_cursor.h"
#include "ui/command_runner.h"
#include "ui/error_box.h"
#include "ui/picture_file_dialog.h"
#include "ui/preview_box.h"
#include "ui/recent_screen_sizes.h"
#include "ui/screen_field.h"
#include "ui/smooth_picture_item.h"
#include "ui/window_placement.h"
#include "workspace/formats/photo_format.h"

namespace fenmora::ui {
namespace {

QLabel* MakeLabel(QWidget* parent, const QRect& geometry, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setGeometry(geometry);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  label->setPalette(palette);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const QRect& geometry, const QString& caption, bool enabled) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(geometry);
  button->setEnabled(enabled);
  button->setAutoDefault(false);
  return button;
}

QScrollBar* MakeScrollBar(QWidget* parent, Qt::Orientation orientation, const QRect& geometry) {
  auto* bar = new QScrollBar(orientation, parent);
  bar->setGeometry(geometry);
  bar->setEnabled(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  // Arrows and clicks in the track both move by one pixel; the thumb can be dragged anywhere.
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

std::string FileNameBytes(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

// The model list's rows are 13 pixels high whatever the style would choose.
class ModelRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 13;
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }
  // The separator between the models and the sizes the user typed is a line across its row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator")) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int y = option.rect.center().y();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.left() + 2, y, option.rect.right() - 2, y);
  }
};

// What counts as "a photo" dropped on the window: exactly one URL, naming a local regular file whose first
// bytes say JPEG (FF D8 FF), HEIF (an ftyp box with a HEIF or AVIF brand), PNG or WebP, whatever its name.
// Several files, remote URLs, folders, other files and plain text are refused while dragging, so a stray drop
// never replaces the loaded photo. Whether the rest of the file is a readable photo is the load's business:
// it reports that in the error box like any load.
std::optional<QString> DroppedPhotoFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  QString path = urls.front().toLocalFile();
  // Only a regular file is opened: opening a FIFO would wait for a writer.
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray first = file.read(static_cast<qint64>(kPhotoSniffBytes));
  const auto format = SniffPhotoFormat(reinterpret_cast<const uint8_t*>(first.constData()),
                                       static_cast<std::size_t>(first.size()));
  if (format == PhotoFormat::Unknown) return std::nullopt;
  return path;
}

// Runs a step on the file `fileName`; a failure whose message does not name the file gets the name in front
// of its cause, so the error box always says which file failed.
template <typename Step>
void OnFile(const std::string& fileName, Step step) {
  try {
    step();
  } catch (const std::exception& failure) {
    const FailureText text = TextOf(failure);
    if (text.message.find(fileName) != std::string::npos) throw;
    throw Error(text.message, text.cause.empty() ? fileName : fileName + ": " + text.cause, text.systemError);
  }
}

}  // namespace

TForm1::TForm1(int displayDepth, Form1Seams seams, QWidget* parent)
    : QMainWindow(parent),
      displayDepth_(displayDepth),
      openDialog_(std::move(seams.OpenDialog1)),
      saveDialog_(std::move(seams.SaveDialog1)),
      errorBox_(std::move(seams.errorBox)) {
  if (!openDialog_) openDialog_ = std::make_unique<QtFileDialog>(OpenDialogSettings(), this);
  if (!saveDialog_) saveDialog_ = std::make_unique<QtFileDialog>(SaveDialogSettings(), this);
  if (!errorBox_) errorBox_ = std::make_unique<MessageErrorBox>(this);

  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Fenmora - photos made to fit phone screens"));
  setWindowIcon(QIcon(QPixmap(fenmora_icon_xpm)));
  UseFormLook(*this);
  setAcceptDrops(true);

  CreateControls();
  CreateMenus();
  ConnectCommands();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  Image3 = new PictureBox(client);
  Image3->setGeometry(356, 164, 305, 257);
  Image3->SetRaster(ScreenField());
  Image1 = new PictureView(client);
  Image1->setGeometry(8, 16, PictureView::kViewWidth, PictureView::kViewHeight);
  Label1 = MakeLabel(client, {352, 48, 118, 13}, QStringLiteral("Select Mobile Phone"));
  Label2 = MakeLabel(client, {464, 150, 93, 13}, QStringLiteral("Produced Image"));
  Image2 = new PreviewBox(client);
  Image2->setGeometry(360, 168, 305, 257);
  fillDrag_ = new FillDrag(
      Image2,
      [this] {
        const Workspace& w = *workspace_;
        FillGeometry g;
        g.part = w.FillPart();
        if (g.part.width <= 0) return g;
        g.photoWidth = w.SourcePicture()->Width();
        g.photoHeight = w.SourcePicture()->Height();
        g.pictureWidth = w.Screen().ScreenWidth;
        g.pictureHeight = w.Screen().ScreenHeight;
        g.focus = w.Focus();
        return g;
      },
      [this](FillFocus focus) { RunCommand(*errorBox_, [this, focus] { MoveFillPart(focus); }); });
  Button1 = MakeButton(client, {352, 16, 75, 25}, QStringLiteral("Load Picture"), true);
  Button2 = MakeButton(client, {352, 115, 177, 25}, QStringLiteral("Save adapted image"), false);
  ScrollBar1 = MakeScrollBar(client, Qt::Horizontal, {8, 408, 321, 16});
  ScrollBar2 = MakeScrollBar(client, Qt::Vertical, {328, 16, 16, 393});
  new ViewScrolling(Image1, ScrollBar1, ScrollBar2);  // owned by the view

  ComboBox1 = new QComboBox(client);
  ComboBox1->setGeometry(352, 64, 177, 21);
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setMaxVisibleItems(8);
  ComboBox1->setItemDelegate(new ModelRowDelegate(ComboBox1));
  // The model name is looked up exactly as typed. Qt's completer would fill in and re-case a partly typed
  // name ("nokia 3588" becomes "Nokia 3588" when the box loses focus), silently changing the phone chosen.
  ComboBox1->setCompleter(nullptr);
  // A file dropped on the model box loads like one dropped anywhere else on the window, not as text.
  ComboBox1->lineEdit()->setAcceptDrops(false);
  for (const std::string& name : PhoneModelListNames()) ComboBox1->addItem(QString::fromStdString(name));
  OfferRememberedSizes(*ComboBox1);
  // The first phone of the table is the starting text only; it is not in the list.
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setEditText(QString::fromUtf8(PhoneScreenTable[0].name.data(),
                                           static_cast<qsizetype>(PhoneScreenTable[0].name.size())));

  Button3 = MakeButton(client, {352, 88, 177, 25}, QStringLiteral(" Create Picture for this Phone"), false);
  OpenDialog1 = openDialog_.get();
  MainMenu1 = menuBar();
  SaveDialog1 = saveDialog_.get();

  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, ScrollBar1);
  QWidget::setTabOrder(ScrollBar1, ScrollBar2);
  QWidget::setTabOrder(ScrollBar2, ComboBox1);
  QWidget::setTabOrder(ComboBox1, Button3);
}

void TForm1::CreateMenus() {
  File1 = MainMenu1->addMenu(QStringLiteral("&File"));
  Saveproducedpicture1 = File1->addAction(QStringLiteral("Save produced picture"));
  Saveproducedpicture1->setEnabled(false);
  Exit1 = File1->addAction(QStringLiteral("E&xit"));
  Tools1 = MainMenu1->addMenu(QStringLiteral("&Tools"));
  LoadPicture1 = Tools1->addAction(QStringLiteral("&Load Picture"));
  Transformpicturetocurrentphone1 = Tools1->addAction(QStringLiteral("&Transform picture to current phone"));
  Transformpicturetocurrentphone1->setEnabled(false);
  Smoothpicture1 = AddSmoothPictureItem(*Tools1);
  Usestoredthumbnails1 = AddStoredThumbnailsItem(*Tools1);
  GreyOutWithoutSmoothPicture(*Usestoredthumbnails1, *Smoothpicture1);
  Fillscreen1 = AddFillScreenItem(*Tools1);
  Picturefile1 = AddPictureFileItem(*Tools1, this);
  // The menus show each command's key.
  LoadPicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Saveproducedpicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  Transformpicturetocurrentphone1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
  AboutFenmora1 = Help1->addAction(QStringLiteral("About Fenmora"));
}

template <typename Sender, typename Signal>
void TForm1::OnCommand(Sender* sender, Signal signal, void (TForm1::*handler)()) {
  connect(sender, signal, this,
          [this, handler] { RunCommand(*errorBox_, [this, handler] { (this->*handler)(); }); });
}

void TForm1::ConnectCommands() {
  OnCommand(Button1, &QPushButton::clicked, &TForm1::Button1Click);
  OnCommand(LoadPicture1, &QAction::triggered, &TForm1::Button1Click);
  OnCommand(Button3, &QPushButton::clicked, &TForm1::Button3Click);
  OnCommand(Transformpicturetocurrentphone1, &QAction::triggered, &TForm1::Button3Click);
  OnCommand(Button2, &QPushButton::clicked, &TForm1::Button2Click);
  OnCommand(Saveproducedpicture1, &QAction::triggered, &TForm1::Button2Click);
  OnCommand(Smoothpicture1, &QAction::triggered, &TForm1::Smoothpicture1Click);
  OnCommand(Usestoredthumbnails1, &QAction::triggered, &TForm1::Usestoredthumbnails1Click);
  OnCommand(Fillscreen1, &QAction::triggered, &TForm1::Fillscreen1Click);
  OnCommand(Exit1, &QAction::triggered, &TForm1::Exit1Click);
  OnCommand(AboutFenmora1, &QAction::triggered, &TForm1::AboutFenmora1Click);
  OnCommand(ScrollBar1, &QScrollBar::valueChanged, &TForm1::ScrollBar1Change);
  OnCommand(ScrollBar2, &QScrollBar::valueChanged, &TForm1::ScrollBar2Change);
}

void TForm1::FormCreate() {
  // A new workspace has no picture name and an empty ViewBitmap.
  workspace_ = std::make_unique<Workspace>(displayDepth_);
}

void TForm1::Button1Click() {
  if (const auto name = OpenDialog1->Execute()) LoadPictureFile(*name);
  // Even a cancelled dialog makes Transform available; a failed load never gets here.
  EnableTransform();
}

void TForm1::LoadPictureFile(const QString& fileName) {
  BusyCursor busy;
  const std::string name = FileNameBytes(fileName);
  pictureName_.clear();    // any load, even a failed one, leaves no produced picture
  Image2->setToolTip({});  // a load, even a failed one, leaves no fill picture to move
  OnFile(name, [&] { workspace_->LoadPicture(name); });
  UpdateViewAfterLoad();
}

void TForm1::LoadAndEnableTransform(const QString& fileName) {
  LoadPictureFile(fileName);
  EnableTransform();
}

void TForm1::OpenAtStart(const QString& fileName) {
  // The open dialog starts beside the photo the program was started with, as after a load through it.
  const QString path = QFileInfo(fileName).absoluteFilePath();
  OpenDialog1->SelectFile(path);
  QMetaObject::invokeMethod(
      this,
      [this, fileName, path] {
        RunCommand(*errorBox_, [&] {
          try {
            LoadAndEnableTransform(fileName);
          } catch (...) {
            // A name that failed is not offered again: the dialog opens in its folder, to choose another.
            OpenDialog1->SelectFile(NearestFolderOf(path));
            throw;
          }
        });
      },
      Qt::QueuedConnection);
}

void TForm1::LoadLater(const QString& fileName) {
  QMetaObject::invokeMethod(
      this,
      [this, fileName] { RunCommand(*errorBox_, [this, &fileName] { LoadAndEnableTransform(fileName); }); },
      Qt::QueuedConnection);
}

void TForm1::EnableTransform() {
  Button3->setEnabled(true);
  Transformpicturetocurrentphone1->setEnabled(true);
}

void TForm1::Button3Click() {
  if (!workspace_->PictureFileName().empty()) {
    BusyCursor busy;
    workspace_->SetSmoothPicture(Smoothpicture1->isChecked());
    workspace_->SetUseThumbnails(Usestoredthumbnails1->isChecked());
    workspace_->SetFillScreen(Fillscreen1->isChecked());
    const std::string& photo = workspace_->PictureFileName();
    OnFile(photo, [&] { workspace_->TransformPicture(ComboBox1->currentText().toStdString()); });
    Image2->SetRaster(workspace_->ProducedRaster());
    ShowFocus();
    pictureName_ =
        SuggestedPictureName(QFile::decodeName(QByteArray::fromStdString(workspace_->PictureFileName())),
                             ComboBox1->currentText());
    RememberUsedSize(*ComboBox1, ComboBox1->currentText());
  }
  Button2->setEnabled(true);
  Saveproducedpicture1->setEnabled(true);
}

void TForm1::Smoothpicture1Click() {
  RemakeAfterToggling(Smoothpicture1);
}

void TForm1::Usestoredthumbnails1Click() {
  RemakeAfterToggling(Usestoredthumbnails1);
}

void TForm1::Fillscreen1Click() {
  RemakeAfterToggling(Fillscreen1);
}

void TForm1::MoveFillPart(FillFocus focus) {
  // No busy cursor: a drag makes many pictures, each meant to follow the hand.
  OnFile(workspace_->PictureFileName(), [&] { workspace_->MoveFill(focus); });
  Image2->SetRaster(workspace_->ProducedRaster());
  ShowFocus();
}

void TForm1::ShowFocus() {
  if (workspace_->FillPart().width <= 0) {
    Image2->setToolTip({});
    return;
  }
  const QString focus = QString::fromStdString(FocusText(workspace_->Focus()));
  Image2->setToolTip(QStringLiteral("Drag the picture, or use the arrow keys, to choose the part kept.\n"
                                    "Focus %1: fenmora --fill --focus %1 makes the same picture.")
                         .arg(focus));
}

void TForm1::RemakeAfterToggling(QAction* item) {
  // The preview and Save follow the item: a picture produced already is made again the way the items now
  // say, for the model in the box, as Transform would make it. With none, only the item changes.
  const JpegPicture* produced = workspace_->ProducedPicture();
  if (produced == nullptr || !produced->DecodedRaster()) return;
  try {
    Button3Click();
  } catch (...) {
    // The picture stays as it was made: so does the item.
    item->setChecked(!item->isChecked());
    throw;
  }
}

void TForm1::Button2Click() {
  // A move of the fill's part still waiting is made first: Save writes what the preview shows.
  fillDrag_->Flush();
  // A new picture is offered under its suggested name, beside its photo; saving the same picture again
  // offers the name last chosen for it.
  if (!pictureName_.isEmpty() && pictureName_ != offeredName_) {
    SaveDialog1->SelectFile(pictureName_);
    offeredName_ = pictureName_;
  }
  if (const auto name = SaveDialog1->Execute()) {
    BusyCursor busy;
    const std::string file = FileNameBytes(*name);
    OnFile(file, [&] { workspace_->SaveProducedPicture(file, PictureFileForName(*name)); });
  }
}

void TForm1::Exit1Click() {
  close();
  QCoreApplication::quit();
}

void TForm1::AboutFenmora1Click() {
  if (about_) about_->ShowModal();
}

void TForm1::ScrollBar1Change() {
  ScrollView();
}

void TForm1::ScrollBar2Change() {
  ScrollView();
}

void TForm1::UpdateViewAfterLoad() {
  const Raster& photo = workspace_->ViewBitmap();
  Image1->ShowPhoto(*workspace_);
  // Bars only ever gain: a photo that fits leaves a bar as it was. Lowering Max below the position moves
  // the bar, which redraws the view through its change event.
  if (photo.Width() > PictureView::kViewWidth) {
    ScrollBar1->setEnabled(true);
    ScrollBar1->setMaximum(photo.Width() - PictureView::kViewWidth - 1);
  }
  if (photo.Height() > PictureView::kViewHeight) {
    ScrollBar2->setEnabled(true);
    ScrollBar2->setMaximum(photo.Height() - PictureView::kViewHeight - 1);
  }
}

void TForm1::showEvent(QShowEvent* event) {
  // Placed once the window system knows the frame, so that the framed window is what sits in the middle.
  if (!placed_) CentreOnDesktop(*this);
  placed_ = true;
  QMainWindow::showEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Entering is the first move: the same file is taken or refused.
  dragMoveEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedPhotoFile(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  const auto file = DroppedPhotoFile(event->mimeData());
  if (!file) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The load runs once the drop is over, so the file manager is not kept waiting by a long decode or by
  // the error box.
  LoadLater(*file);
}

void TForm1::ScrollView() {
  if (workspace_->PictureFileName().empty()) return;
  Image1->ShowWindowAt(*workspace_, ScrollBar1->value(), ScrollBar2->value());
}

}  // namespace fenmora::ui
