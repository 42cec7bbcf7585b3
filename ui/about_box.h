#pragma once

namespace fenmora::ui {

// The About dialog as the main window sees it: shown modally, the main window inactive until it closes.
class AboutBox {
 public:
  virtual ~AboutBox() = default;
  virtual void ShowModal() = 0;
};

}  // namespace fenmora::ui
