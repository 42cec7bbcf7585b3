/*
 * Builds a fixed-size dialog once, in the constructor, with child widgets placed at hard-coded
 * pixel positions that have to fit inside its client size. ShowModal then blocks in a nested event
 * loop until Button1Click or the window's close button ends it. The display depth is used only
 * while constructing, to decode the picture, so later shows reuse the same raster.
 */
#include "ui/Unit2.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "../assets/about_icon.xpm"
#include "ui/about_picture.h"
#include "ui/window_placement.h"
#include "workspace/workspace.h"

namespace fenmora::ui {
namespace {

// The geometry is relative to the panel, not the dialog, and the panel owns the label and deletes
// it.
QLabel* MakeLabel(QWidget* panel, const QRect& geometry, const QString& text) {
  auto* label = new QLabel(text, panel);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TForm2::TForm2(int displayDepth, QWidget* parent) : QDialog(parent) {
  // CustomizeWindowHint drops the default title bar hints, so just the title, system menu and
  // close button listed here are requested.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About Fenmora"));
  setWindowIcon(QIcon(QPixmap(about_icon_xpm)));
  UseFormLook(*this);
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setGeometry(8, 8, 313, 121);

  Label1 = MakeLabel(Panel1, {96, 16, 213, 16}, QStringLiteral("Fenmora"));
  QFont titleFont(QStringLiteral("Verdana"));
  titleFont.setPixelSize(13);
  titleFont.setBold(true);
  Label1->setFont(titleFont);
  // The palette is copied, changed in one role and set back, which leaves the label's other
  // colours as they were.
  QPalette navy = Label1->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
  Label1->setPalette(navy);
  Label3 = MakeLabel(Panel1, {152, 56, 89, 13}, QStringLiteral("© Fenmora team"));
  Label4 = MakeLabel(Panel1, {104, 72, 194, 13}, QStringLiteral(FENMORA_WEB_ADDRESS));
  Label5 = MakeLabel(Panel1, {136, 88, 139, 13}, QStringLiteral(FENMORA_MAIL_ADDRESS));
  Label2 = MakeLabel(Panel1, {144, 40, 99, 13}, QStringLiteral("The Fenmora team"));

  Image1 = new PictureBox(Panel1);
  Image1->setGeometry(8, 16, 89, 89);
  // The picture goes through the program's own JPEG decoder, like any photo.
  Image1->SetRaster(DecodePictureBytes(kAboutPictureJpeg, kAboutPictureJpegSize, displayDepth));

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(136, 136, 75, 25);
  // As the default button, it is pressed by Enter.
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  setFocusProxy(Button1);
}

void TForm2::ShowModal() {
  exec();
}

void TForm2::showEvent(QShowEvent* event) {
  CentreOnDesktop(*this);
  QDialog::showEvent(event);
}

// Hides the dialog and makes exec() in ShowModal return, without deleting the object, so it can be
// shown again.
void TForm2::Button1Click() {
  accept();
}

}  // namespace fenmora::ui
