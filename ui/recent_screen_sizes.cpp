#include "ui/recent_screen_sizes.h"

#include <QComboBox>
#include <QStringList>

#include "screens/phone_screens.h"
#include "screens/screen_size.h"
#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

const char* const kRecentSizesKey = "window/recentScreenSizes";

// The sizes as remembered, kept to those that still read as sizes, without repeats, at most kMostSizesKept:
// a settings file edited by hand never puts anything else in the list.
QStringList RememberedSizes() {
  QStringList sizes;
  for (const QString& text : UserSettings().value(kRecentSizesKey).toStringList()) {
    const auto box = ReadScreenSize(text.toStdString()).box;
    if (!box) continue;
    const QString name = QString::fromStdString(ScreenSizeName(*box));
    if (!sizes.contains(name)) sizes.push_back(name);
    if (sizes.size() == kMostSizesKept) break;
  }
  return sizes;
}

int ModelCount() {
  return static_cast<int>(PhoneModelListNames().size());
}

void ShowSizes(QComboBox& box, const QStringList& sizes) {
  // The rows after the models are this list's own: the separator and the sizes.
  while (box.count() > ModelCount()) box.removeItem(box.count() - 1);
  if (sizes.isEmpty()) return;
  box.insertSeparator(ModelCount());
  for (const QString& size : sizes) {
    box.addItem(size);
    box.setItemData(box.count() - 1, QStringLiteral("A screen size you used"), Qt::ToolTipRole);
  }
}

}  // namespace

void OfferRememberedSizes(QComboBox& box) {
  ShowSizes(box, RememberedSizes());
}

void RememberUsedSize(QComboBox& box, const QString& used) {
  const std::string text = used.toStdString();
  if (IsPhoneName(text)) return;
  const auto size = ReadTypedScreenSize(text);
  if (!size) return;
  QStringList sizes = RememberedSizes();
  const QString name = QString::fromStdString(ScreenSizeName(*size));
  sizes.removeAll(name);
  sizes.prepend(name);
  while (sizes.size() > kMostSizesKept) sizes.removeLast();
  UserSettings().setValue(kRecentSizesKey, sizes);
  // Rebuilding the rows must not change the box's text, even when it came from one of them.
  const QString shown = box.currentText();
  if (box.currentIndex() >= ModelCount()) box.setCurrentIndex(-1);
  ShowSizes(box, sizes);
  box.setEditText(shown);
}

}  // namespace fenmora::ui
