#pragma once

#include <QMainWindow>
#include <memory>

#include "ui/error_box.h"
#include "ui/file_dialog.h"
#include "ui/fill_drag.h"
#include "ui/picture_box.h"
#include "ui/picture_view.h"
#include "ui/preview_box.h"
#include "ui/view_scrolling.h"
#include "workspace/workspace.h"

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QShowEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;

namespace fenmora::ui {

class AboutBox;

// What the main window talks to beyond its own controls; tests hand in their own.
struct Form1Seams {
  std::unique_ptr<FileDialog> OpenDialog1;
  std::unique_ptr<FileDialog> SaveDialog1;
  std::unique_ptr<ErrorBox> errorBox;
};

// The main window: the picture view with its scroll bars, the phone model box, the produced-picture preview
// on its phone-screen field, the command buttons and the menu bar. Each command calls one workspace
// operation and then refreshes the views from the workspace's state.
class TForm1 : public QMainWindow {
 public:
  static constexpr int kClientWidth = 681;
  static constexpr int kClientHeight = 436;

  // `displayDepth` is the display's bits per pixel, read once when the program starts. Seams left empty get
  // the real dialogs and message box.
  explicit TForm1(int displayDepth, Form1Seams seams = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetAboutBox(AboutBox* about) { about_ = about; }
  // Loads `fileName` as a confirmed Load command would, once the event loop runs, so that the window is up
  // before any error box: used for a file named on the command line ("Open With" in a file manager). The
  // open dialog then first opens in that file's folder, with its name, or with the name field empty when
  // the load failed.
  void OpenAtStart(const QString& fileName);
  const Workspace& workspace() const { return *workspace_; }

  // Controls, in creation order (later ones lie over earlier ones), under the window's published names.
  PictureBox* Image3 = nullptr;       // green phone-screen field behind the preview
  PictureView* Image1 = nullptr;      // scrolling view of the loaded photo
  QLabel* Label1 = nullptr;           // "Select Mobile Phone" caption
  QLabel* Label2 = nullptr;           // "Produced Image" caption
  PreviewBox* Image2 = nullptr;       // produced-picture preview (a large picture scaled down to show whole)
  QPushButton* Button1 = nullptr;     // Load Picture button
  QPushButton* Button2 = nullptr;     // Save adapted image button
  QScrollBar* ScrollBar1 = nullptr;   // horizontal scroll bar of the photo view
  QScrollBar* ScrollBar2 = nullptr;   // vertical scroll bar of the photo view
  QComboBox* ComboBox1 = nullptr;     // phone model box: pick from the list or type a name
  QPushButton* Button3 = nullptr;     // Create Picture for this Phone button (the transform)
  FileDialog* OpenDialog1 = nullptr;  // open dialog for the photo
  QMenuBar* MainMenu1 = nullptr;      // menu bar: File, Tools, Help
  FileDialog* SaveDialog1 = nullptr;  // save dialog for the produced picture

  QMenu* File1 = nullptr;
  QAction* Saveproducedpicture1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Tools1 = nullptr;
  QAction* LoadPicture1 = nullptr;
  QAction* Transformpicturetocurrentphone1 = nullptr;
  QAction* Smoothpicture1 = nullptr;        // checked: Transform makes the smooth picture
  QAction* Usestoredthumbnails1 = nullptr;  // checked too: from a HEIF photo's thumbnail where one serves
  QAction* Fillscreen1 = nullptr;           // checked: the picture fills the screen, its part moved in Image2
  QAction* Picturefile1 = nullptr;          // the saved file's quality, size limit and metadata
  QMenu* Help1 = nullptr;
  QAction* AboutFenmora1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // A photo file (JPEG, HEIF, PNG or WebP) dropped from a file manager loads as if it had been chosen in the
  // open dialog.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void ConnectCommands();
  void FormCreate();

  void Button1Click();  // Load
  void Button2Click();  // Save
  void Button3Click();  // Transform
  void Smoothpicture1Click();
  void Usestoredthumbnails1Click();
  void Fillscreen1Click();
  // Makes the fill picture again with its part of the photo at `focus` (a drag or a key in the preview).
  void MoveFillPart(FillFocus focus);
  // Shows the fill picture's focus on the preview, as --focus takes it; nothing for other pictures.
  void ShowFocus();
  void Exit1Click();
  void AboutFenmora1Click();
  void ScrollBar1Change();
  void ScrollBar2Change();

  void ScrollView();
  void LoadPictureFile(const QString& fileName);
  // Loads a file named outside the open dialog (a drop, the command line) and enables Transform.
  // Makes a produced picture again after `item` was toggled; sets the item back when that fails.
  void RemakeAfterToggling(QAction* item);
  void LoadAndEnableTransform(const QString& fileName);
  // Runs LoadAndEnableTransform once control is back in the event loop.
  void LoadLater(const QString& fileName);
  void UpdateViewAfterLoad();
  void EnableTransform();
  // Connects a button's or menu item's signal to a handler that runs as one command.
  template <typename Sender, typename Signal>
  void OnCommand(Sender* sender, Signal signal, void (TForm1::*handler)());

  int displayDepth_;
  std::unique_ptr<FileDialog> openDialog_;
  std::unique_ptr<FileDialog> saveDialog_;
  std::unique_ptr<ErrorBox> errorBox_;
  AboutBox* about_ = nullptr;
  bool placed_ = false;  // centred on the desktop at the first show only
  QString pictureName_;  // the name suggested for the produced picture, or empty when none was produced
  QString offeredName_;  // the suggestion the save dialog was last opened with
  std::unique_ptr<Workspace> workspace_;
  FillDrag* fillDrag_ = nullptr;  // owned by Image2
};

}  // namespace fenmora::ui
