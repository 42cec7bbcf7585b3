#pragma once

#include <QApplication>

namespace fenmora::ui {

// Shows the busy cursor for as long as it lives, so a long load or transform does not look frozen.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace fenmora::ui
