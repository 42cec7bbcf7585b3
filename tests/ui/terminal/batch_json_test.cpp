// Which bytes of a name the JSON lines take as UTF-8: every form the standard forbids (overlong, surrogate,
// past U+10FFFF, cut short) is shown as U+FFFD byte by byte and makes the name go in base64 as well.
#include "ui/terminal/batch_json.h"

#include <gtest/gtest.h>

#include <string>

namespace fenmora::ui {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

TEST(BatchJson, TakesOnlyWellFormedUtf8AsText) {
  const std::string r = kReplacement;
  const struct {
    const char* what;
    std::string bytes;
    bool utf8;
    std::string shown;  // between the JSON string's quotes
  } rows[] = {
      {"ASCII", "a.jpg", true, "a.jpg"},
      {"two bytes, the lowest", "\xC2\x80", true, "\xC2\x80"},
      {"two bytes, overlong", "\xC0\xAF", false, r + r},
      {"two bytes, overlong, the highest", "\xC1\xBF", false, r + r},
      {"three bytes, the lowest", "\xE0\xA0\x80", true, "\xE0\xA0\x80"},
      {"three bytes, overlong '/'", "\xE0\x80\xAF", false, r + r + r},
      {"three bytes, overlong, the highest", "\xE0\x9F\xBF", false, r + r + r},
      {"the last before the surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
      {"a surrogate", "\xED\xA0\x80", false, r + r + r},
      {"the last surrogate", "\xED\xBF\xBF", false, r + r + r},
      {"the first after the surrogates", "\xEE\x80\x80", true, "\xEE\x80\x80"},
      {"four bytes, the lowest", "\xF0\x90\x80\x80", true, "\xF0\x90\x80\x80"},
      {"four bytes, overlong", "\xF0\x8F\xBF\xBF", false, r + r + r + r},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, r + r + r + r},
      {"F5 starts nothing", "\xF5\x80\x80\x80", false, r + r + r + r},
      {"cut short", "a\xE2\x82", false, "a" + r + r},
      {"a lone continuation byte", "\x80z", false, r + "z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(IsUtf8(row.bytes), row.utf8);
    EXPECT_EQ(JsonString(row.bytes), "\"" + row.shown + "\"");
  }
}

TEST(BatchJson, ANameThatIsNotUtf8GoesInBase64AsWell) {
  PhotoOutcome outcome;
  outcome.photo = "overlong \xE0\x80\xAF.jpg";
  outcome.status = PhotoStatus::Failed;
  const std::string line = PhotoJsonLine(outcome, "M.");
  const std::string r = kReplacement;
  EXPECT_TRUE(line.starts_with("{\"photo\":\"overlong " + r + r + r + ".jpg\",\"photo_base64\":\"" +
                               Base64(outcome.photo) + "\",\"picture\":null,"))
      << line;
}

}  // namespace
}  // namespace fenmora::ui
