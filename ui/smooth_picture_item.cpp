/*
 * Makes menu items whose check mark lives in the user's settings: one helper restores it and
 * stores each toggle, and the three Add functions give it caption and key.
 */
#include "ui/smooth_picture_item.h"

#include <QAction>
#include <QMenu>

#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

const char* const kSmoothPictureKey = "window/smoothPicture";
const char* const kStoredThumbnailsKey = "window/useStoredThumbnails";
const char* const kFillScreenKey = "window/fillScreen";

// A checkable item that starts as the user left it (unchecked the first time) and remembers each change.
QAction* AddRememberedItem(QMenu& tools, const QString& caption, const char* key) {
  QAction* item = tools.addAction(caption);
  item->setCheckable(true);
  item->setChecked(UserSettings().value(key, false).toBool());
  // Connected after the restore, so setting the remembered check writes nothing back. The lambda
  // keeps the bare `key` pointer, which must outlive the item, as the literals above do.
  QObject::connect(item, &QAction::toggled, item, [key](bool on) { UserSettings().setValue(key, on); });
  return item;
}

}  // namespace

QAction* AddSmoothPictureItem(QMenu& tools) {
  return AddRememberedItem(tools, QStringLiteral("&Smooth picture"), kSmoothPictureKey);
}

QAction* AddStoredThumbnailsItem(QMenu& tools) {
  return AddRememberedItem(tools, QStringLiteral("Use stored thumbnails"), kStoredThumbnailsKey);
}

QAction* AddFillScreenItem(QMenu& tools) {
  return AddRememberedItem(tools, QStringLiteral("&Fill screen"), kFillScreenKey);
}

void GreyOutWithoutSmoothPicture(QAction& thumbnails, const QAction& smooth) {
  // The signal reports changes only, so the present state is applied by hand first.
  thumbnails.setEnabled(smooth.isChecked());
  QObject::connect(&smooth, &QAction::toggled, &thumbnails, &QAction::setEnabled);
}

}  // namespace fenmora::ui
