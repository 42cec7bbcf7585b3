#pragma once

#include <string>

namespace fenmora {

// Where a photo's picture goes: `folder`/<the photo's file name without its last extension>.jpg. A leading
// dot does not start an extension (".photo" gives ".photo.jpg").
std::string OutputFileName(const std::string& folder, const std::string& photo);

// The part of a photo's picture name that two photos of one run must not share: its file name without the
// folder and the last extension.
std::string PictureNameOf(const std::string& photo);

}  // namespace fenmora
