// libheif is opened at run time: a library that cannot be opened is a clear error, never a null handle that
// a later call would follow.
#include "workspace/formats/heif/libheif_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/messages.h"
#include "tests/support/jpeg_fixtures.h"

namespace fenmora {
namespace {

// What the dynamic loader itself says about opening `name`.
std::string LoaderReason(const std::string& name) {
  void* const library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library) {
    dlclose(library);
    return "opened";
  }
  return dlerror();
}

TEST(LibheifLibrary, OpensTheInstalledLibraryAndGivesTheLoadersReasonWhenOneCannotBe) {
  EXPECT_NE(OpenLibheif(kLibheifSoname), nullptr);
  // A library that is not there, and one that is there but is no library: the loader says which, in words
  // the file's name alone does not give.
  test_support::TempDir dir;
  const std::string notALibrary = dir.File("libheif-damaged.so.1");
  test_support::WriteBytes(notALibrary, {'n', 'o', 't', ' ', 'E', 'L', 'F'});
  for (const std::string& name : {std::string("libheif-not-installed.so.1"), notALibrary}) {
    SCOPED_TRACE(name);
    const std::string reason = LoaderReason(name);
    ASSERT_NE(reason, "opened");
    ASSERT_NE(reason, name);
    try {
      OpenLibheif(name.c_str());
      FAIL() << "a library that cannot be loaded was opened";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), messages::kHeifUnavailable);
      EXPECT_EQ(error.Cause(), reason);
    }
  }
}

}  // namespace
}  // namespace fenmora
