/*
 * Opens the user's settings under fixed names, whatever QCoreApplication is called.
 */
#include "ui/user_settings.h"

namespace fenmora::ui {

QSettings UserSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fenmora"),
                   QStringLiteral("fenmora"));
}

}  // namespace fenmora::ui
