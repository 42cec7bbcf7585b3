// A --phone name that is no model's still gets the default screen, as the window's model box does, and the
// batch says so once, naming the model meant when only case or blanks differ.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screens/phone_screens.h"
#include "ui/terminal/terminal_batch.h"

namespace fenmora::test_support {
namespace {

TEST(PhoneNameWarning, SaysWhichNameIsNoModelsAndWhatItProbablyMeant) {
  struct Row {
    std::string name;
    ScreenBox screen;
    std::string warning;
  };
  const std::string defaultScreen = "; its pictures are 128 \u00d7 160\n";
  const std::vector<Row> rows = {
      {"Sony Ericsson z1010", {176, 220}, ""},
      {"sony ericsson z1010", DefaultScreen,
       "fenmora: no phone is named \"sony ericsson z1010\" (did you mean \"Sony Ericsson z1010\"?)" +
           defaultScreen},
      {"Sony Ericsson  z1010 ", DefaultScreen,
       "fenmora: no phone is named \"Sony Ericsson  z1010 \" (did you mean \"Sony Ericsson z1010\"?)" +
           defaultScreen},
      {"NOKIA(OTHER)", DefaultScreen,
       "fenmora: no phone is named \"NOKIA(OTHER)\" (did you mean \"Nokia (other)\"?)" + defaultScreen},
      {"", DefaultScreen, "fenmora: no phone is named \"\"" + defaultScreen},
      {"  ", DefaultScreen, "fenmora: no phone is named \"  \"" + defaultScreen},
      {"Nokia 3310", DefaultScreen, "fenmora: no phone is named \"Nokia 3310\"" + defaultScreen},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(LookUpScreen(row.name), row.screen) << row.name;
    EXPECT_EQ(ui::PhoneNameWarning(row.name), row.warning) << row.name;
  }
}

// Otherwise a mistyped name could mean two models, and the suggestion would name only one of them.
TEST(PhoneNameWarning, NoTwoModelsDifferOnlyByCaseOrBlanks) {
  for (const PhoneScreen& phone : PhoneScreenTable) {
    std::string typed(phone.name);
    for (char& c : typed) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    typed += ' ';
    EXPECT_EQ(PhoneNameLike(typed), phone.name) << typed;
  }
}

}  // namespace
}  // namespace fenmora::test_support
