#pragma once

#include <QDialog>

#include "ui/about_box.h"
#include "ui/picture_box.h"

class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;

namespace fenmora::ui {

// The About dialog: the program's title and credits with a small picture. Created hidden when the program
// starts and shown again with the same content each time.
class TForm2 : public QDialog, public AboutBox {
 public:
  static constexpr int kClientWidth = 326;
  static constexpr int kClientHeight = 164;

  explicit TForm2(int displayDepth, QWidget* parent = nullptr);

  void ShowModal() override;

  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label2 = nullptr;
  PictureBox* Image1 = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  // Every time it opens it is placed in the middle of the desktop.
  void showEvent(QShowEvent* event) override;

 private:
  void Button1Click();
};

}  // namespace fenmora::ui
