#pragma once

#include <QString>

class QComboBox;

namespace fenmora::ui {

// The screen sizes typed in the model box and used for a picture, offered again in its list: after the
// models, set apart by a separator, the most recent first, at most kMostSizesKept. They are remembered in
// the user's settings ($XDG_CONFIG_HOME/fenmora/fenmora.conf) from one run to the next.
inline constexpr int kMostSizesKept = 10;

// Adds the remembered sizes to `box`, whose list holds the models only.
void OfferRememberedSizes(QComboBox& box);

// After a picture was made for the box's text `used`: a text that reads as a size goes to the top of the
// remembered sizes, written "WxH", and the list is brought up to date. The box's text stays as typed. Any
// other text changes nothing.
void RememberUsedSize(QComboBox& box, const QString& used);

}  // namespace fenmora::ui
