// The one function that names a picture: the photo's path as given, the name template and the screen.
#include "workspace/batch/output_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

// Runs the naming code on plain strings, with no photo opened and no picture written. A table
// pairs naming choices, a photo path and a screen name with the exact output path, and PicturePath
// is called once per row. The later tests cover refusals: PicturePath throws for a path with a
// ".." step when the photo's folders are kept, while NameTemplateProblem reports a bad template as
// text, an empty string meaning it is accepted.
TEST(PicturePath, FollowsTheTreeModeTheTemplateAndTheScreenFolders) {
  const struct {
    const char* what;
    // Filled by position: output folder, name template, keep the photo's folders, put a screen
    // folder first, ending without its dot. The two flags are neighbouring bools, so swapping them
    // still compiles but changes which folders appear.
    OutputNaming naming;
    const char* photo;
    // Reaches the result only through %p or the screen's folder; in the other rows an S in the
    // output would be a leak.
    const char* screen;
    const char* picture;
  } rows[] = {
      {"the default: the file name only",
       {"out", "%s.jpg", false, false, "jpg"},
       "DCIM/100APPLE/IMG_0001.JPG",
       "S",
       "out/IMG_0001.jpg"},
      {"a tree: relative",
       {"out", "%s.jpg", true, false, "jpg"},
       "DCIM/100APPLE/IMG_0001.JPG",
       "S",
       "out/DCIM/100APPLE/IMG_0001.jpg"},
      {"a tree: no folder", {"out/", "%s.jpg", true, false, "jpg"}, "IMG_0001.JPG", "S", "out/IMG_0001.jpg"},
      {"a tree: ./ and doubled slashes dropped",
       {"out", "%s.jpg", true, false, "jpg"},
       "./DCIM//./101APPLE/a.JPG",
       "S",
       "out/DCIM/101APPLE/a.jpg"},
      {"a tree: an absolute path stays below the folder",
       {"out", "%s.jpg", true, false, "jpg"},
       "/home/u/DCIM/a.heic",
       "S",
       "out/home/u/DCIM/a.jpg"},
      {"a tree: blanks and new lines are kept",
       {"out", "%s.jpg", true, false, "jpg"},
       "my photos/new\nline/x y.png",
       "S",
       "out/my photos/new\nline/x y.jpg"},
      {"a tree: a name with a trailing slash",
       {"out", "%s.jpg", true, false, "jpg"},
       "a/b.jpg/",
       "S",
       "out/a/b.jpg"},
      {"a tree: a folder with dots",
       {"out", "%s.jpg", true, false, "jpg"},
       "..a/b..c/.d",
       "S",
       "out/..a/b..c/.d.jpg"},
      {"%e keeps the extension as written",
       {"out", "%s.%e", false, false, "jpg"},
       "x/IMG_0002.HEIC",
       "S",
       "out/IMG_0002.HEIC.jpg"},
      {"%e of a name without one is empty",
       {"out", "%s%e", false, false, "jpg"},
       "x/README",
       "S",
       "out/README.jpg"},
      {"%e of a leading dot is empty",
       {"out", "%s-%e", false, false, "jpg"},
       ".hidden",
       "S",
       "out/.hidden-.jpg"},
      {"%p names the screen",
       {"out", "%s-%p", false, false, "jpg"},
       "a.jpg",
       "Sony Ericsson z1010",
       "out/a-Sony Ericsson z1010.jpg"},
      {"%% is one per cent sign", {"out", "100%%-%s", false, false, "jpg"}, "a.jpg", "S", "out/100%-a.jpg"},
      {"a template ending in .jpg gets no second one",
       {"out", "%s.small.jpg", false, false, "jpg"},
       "a.png",
       "S",
       "out/a.small.jpg"},
      {"nor one ending in .JPG", {"out", "%s.JPG", false, false, "jpg"}, "a.png", "S", "out/a.JPG"},
      {"a screen's folder comes first",
       {"out", "%s.jpg", true, true, "jpg"},
       "DCIM/a.jpg",
       "240x320",
       "out/240x320/DCIM/a.jpg"},
      {"a screen's folder without a tree",
       {"out", "%s.jpg", false, true, "jpg"},
       "DCIM/a.jpg",
       "Siemens",
       "out/Siemens/a.jpg"},
      {"PNG pictures end in .png", {"out", "%s", false, false, "png"}, "a.jpg", "S", "out/a.png"},
      {"a template ending in .PNG gets no second one",
       {"out", "%s.PNG", false, false, "png"},
       "a.jpg",
       "S",
       "out/a.PNG"},
      {"WebP pictures follow a template's own ending",
       {"out", "%s-%p.jpg", false, false, "webp"},
       "a.png",
       "S",
       "out/a-S.jpg.webp"},
      {"WebP pictures in a tree",
       {"out", "%s.%e", true, false, "webp"},
       "d/a.HEIC",
       "S",
       "out/d/a.HEIC.webp"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PicturePath(row.naming, row.photo, row.screen), row.picture) << row.what;
}

TEST(PicturePath, RefusesAPathThatGoesUpInTheTreeModeOnly) {
  const OutputNaming tree{"out", "%s.jpg", true, false, "jpg"};
  // The ".." step stands first, in the middle, last, after a root slash and after "./".
  // "a/../b.jpg" would resolve to a path inside the folder, yet is refused too: steps are not
  // resolved.
  for (const char* photo : {"../a.jpg", "a/../b.jpg", "a/..", "/x/../y.jpg", "./../a.jpg"}) {
    try {
      PicturePath(tree, photo, "S");
      // Reached only when nothing was thrown; it doesn't stop the loop, so the remaining paths are
      // still tried.
      ADD_FAILURE() << photo;
    } catch (const Error& error) {
      // The message quotes the path as given, so "./../a.jpg" keeps its leading "./".
      EXPECT_EQ(std::string(error.what()), messages::WithFileName(messages::kPathGoesUp, photo));
    }
  }
  // Without the tree only "a.jpg" is taken from the path, so the ".." never reaches the output.
  EXPECT_EQ(PicturePath({"out", "%s.jpg", false, false, "jpg"}, "../a.jpg", "S"), "out/a.jpg");
}

TEST(NameTemplate, IsRefusedWithASlashAnUnknownPlaceholderOrNothing) {
  EXPECT_EQ(NameTemplateProblem("%s.jpg"), "");
  EXPECT_EQ(NameTemplateProblem("%s-%p-%e%%"), "");
  EXPECT_NE(NameTemplateProblem(""), "");
  EXPECT_NE(NameTemplateProblem("a/%s"), "");
  EXPECT_NE(NameTemplateProblem("%x"), "");
  // The last per cent sign has no letter after it, so it forms no placeholder.
  EXPECT_NE(NameTemplateProblem("%s%"), "");
  EXPECT_TRUE(NameTemplateNamesScreen("%s-%p"));
  // "%%" is read as a pair first, leaving a plain "p"; a bare search for "%p" would wrongly match
  // here.
  EXPECT_FALSE(NameTemplateNamesScreen("%s-%%p"));
  EXPECT_FALSE(NameTemplateNamesScreen("%s.jpg"));
}

}  // namespace
}  // namespace fenmora
