#pragma once

class QWidget;

namespace fenmora::ui {

// Places a top-level window so that it is centred on the desktop of its screen.
void CentreOnDesktop(QWidget& window);

// Window background and font shared by both windows: the button face colour and "MS Sans Serif" at 11 pixels,
// which the font system substitutes with its nearest sans-serif face.
void UseFormLook(QWidget& window);

}  // namespace fenmora::ui
