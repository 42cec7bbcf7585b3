#pragma once

#include <string>

namespace fenmora {

// How a run names its pictures.
struct OutputNaming {
  std::string folder;
  // %s the photo's file name without its last extension, %e that extension as written (without its dot, empty
  // when there is none), %p the screen's name, %% a per cent sign; ".jpg" follows unless the template ends
  // with it (in any case). A leading dot does not start an extension (".photo" gives ".photo.jpg").
  std::string nameTemplate = "%s.jpg";
  // The photo's folders, as its path was given, are kept below `folder` (cp --parents): "a/b/c.jpg" goes to
  // folder/a/b/c.jpg. Empty and "." parts are dropped, an absolute path's folders go below `folder` as well
  // ("/x/y.jpg" to folder/x/y.jpg), and a path with a ".." part is refused: its picture could land outside
  // `folder`, or on the picture of another path.
  bool parents = false;
  // Each screen's pictures go to a folder of its own, folder/<screen>/, before the photo's folders.
  bool screenFolders = false;
};

// The path of the picture made of `photo` (its path as given) for the screen named `screen`. Throws Error
// (messages::kPathGoesUp) for a ".." part with `parents`.
std::string PicturePath(const OutputNaming& naming, const std::string& photo, const std::string& screen);

// The same path below the output folder, without it.
std::string RelativePicturePath(const OutputNaming& naming, const std::string& photo,
                                const std::string& screen);
// `relative` below `folder`.
std::string InFolder(const std::string& folder, const std::string& relative);

// Where a photo's picture goes by default: `folder`/<the photo's file name without its last extension>.jpg.
std::string OutputFileName(const std::string& folder, const std::string& photo);

// Why a name template cannot be used (a slash, a per cent sign followed by anything but s, e, p or %, an
// empty template), or "" when it can.
std::string NameTemplateProblem(const std::string& nameTemplate);

// Whether the template names the screen (%p), which keeps several screens' pictures apart in one folder.
bool NameTemplateNamesScreen(const std::string& nameTemplate);
// Whether the template holds the field %`field` ('s' the photo's name, which keeps several photos' pictures
// apart; 'e' its extension).
bool NameTemplateHolds(const std::string& nameTemplate, char field);

}  // namespace fenmora
