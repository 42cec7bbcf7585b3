// libheif is opened at run time: a library that cannot be opened is a clear error, never a null handle that
// a later call would follow.
#include "workspace/formats/heif/libheif_library.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

TEST(LibheifLibrary, OpensTheInstalledLibraryAndSaysWhyAMissingOneCannotBe) {
  EXPECT_NE(OpenLibheif(kLibheifSoname), nullptr);
  try {
    OpenLibheif("libheif-not-installed.so.1");
    FAIL() << "a missing library was opened";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), messages::kHeifUnavailable);
    EXPECT_NE(error.Cause().find("libheif-not-installed.so.1"), std::string::npos) << error.Cause();
  }
}

}  // namespace
}  // namespace fenmora
