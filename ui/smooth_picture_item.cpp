#include "ui/smooth_picture_item.h"

#include <QAction>
#include <QMenu>

#include "ui/user_settings.h"

namespace fenmora::ui {
namespace {

const char* const kSmoothPictureKey = "window/smoothPicture";

}  // namespace

QAction* AddSmoothPictureItem(QMenu& tools) {
  QAction* item = tools.addAction(QStringLiteral("&Smooth picture"));
  item->setCheckable(true);
  item->setChecked(UserSettings().value(kSmoothPictureKey, false).toBool());
  QObject::connect(item, &QAction::toggled, item,
                   [](bool on) { UserSettings().setValue(kSmoothPictureKey, on); });
  return item;
}

}  // namespace fenmora::ui
