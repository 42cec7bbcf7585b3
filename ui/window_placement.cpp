#include "ui/window_placement.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace fenmora::ui {

void CentreOnDesktop(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect desktop = screen->availableGeometry();
  const QSize size = window.frameGeometry().size();
  window.move(desktop.left() + (desktop.width() - size.width()) / 2,
              desktop.top() + (desktop.height() - size.height()) / 2);
}

void UseFormLook(QWidget& window) {
  // Linux has no "MS Sans Serif". Left alone, the font system picks a wide face in which the labels' captions
  // no longer fit their boxes; DejaVu Sans Condensed at 11 pixels keeps every caption inside its box.
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  window.setFont(font);
}

}  // namespace fenmora::ui
