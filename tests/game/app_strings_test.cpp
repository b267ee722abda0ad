// The localized-string lookup: the language rule on every call and the
// fall-back to the key itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/globals.h"
#include "app/strings.h"
#include "engine/data/files.h"
#include "engine/storage/settings.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

namespace fs = std::filesystem;

// A resource root holding only a small language table:
//   "Hello"  : "Hello-0" .. "Hello-11"
//   "Short"  : "Short-0" .. "Short-4"
//   "Mixed"  : strings, with an integer at index 10
class LanguageTable : public ::testing::Test {
 protected:
  // Writes the table before the harness starts, then points the harness's resource root at that
  // directory.
  void SetUp() override {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n";
    xml += "<key>Hello</key><array>";
    // Twelve entries, so the default language 10 is in range here but not in "Short" below, which
    // has five. Each string carries its own index, so a wrong result shows which element was read.
    for (int i = 0; i < 12; ++i) xml += "<string>Hello-" + std::to_string(i) + "</string>";
    xml += "</array>\n<key>Short</key><array>";
    for (int i = 0; i < 5; ++i) xml += "<string>Short-" + std::to_string(i) + "</string>";
    xml += "</array>\n<key>Mixed</key><array>";
    for (int i = 0; i < 10; ++i) xml += "<string>Mixed-" + std::to_string(i) + "</string>";
    // Ten strings fill indices 0 to 9, which puts the integer exactly where the default language
    // 10 looks.
    xml += "<integer>7</integer></array>\n</dict></plist>\n";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the harness starts.
    std::ofstream(dir / "MultiLanguage.plist") << xml;
    headless::Options o = testutil::noLaunch();
    o.resources = scratch.path();
    h = std::make_unique<headless::Harness>(o);
  }
  testutil::ScratchDir scratch{"tidelune-strings"};
  // Initialised from scratch, so it has to be declared after it.
  const fs::path dir = scratch.path();
  std::unique_ptr<headless::Harness> h;  // gone before the directory
};

struct LookupCase {
  const char* name;
  int flag;  ///< -1 = not stored, else the stored bool
  // The marker cannot be -1, because -1 is itself a stored id in the "negative" row.
  int id;    ///< -1000 = not stored
  const char* key;
  const char* expected;
  int language;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// Takes the parameter interface alone: TestWithParam would bring in a second ::testing::Test base
// beside the fixture's.
class Lookup : public LanguageTable, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookup, FollowsTheStoredLanguage) {
  const LookupCase c = GetParam();
  reef::Settings& settings = reef::Settings::instance();
  if (c.flag >= 0) settings.setBool("IsLocalAppLanguage", c.flag == 1);
  if (c.id != -1000) settings.setInt("MyMultiLanguageID", c.id);
  // No row expects 99, so the lookup itself must have written the global.
  LanguageID = 99;
  EXPECT_EQ(ZelMultiLanguageString(c.key), c.expected);
  EXPECT_EQ(LanguageID, c.language);
}

// An index outside the array, an element that is not a string and an absent key all give back the
// key. The language is still recorded as chosen: id 12 finds no text, yet LanguageID ends up as 12
// and is not pulled into range.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lookup,
    ::testing::Values(LookupCase{"nothing_stored", -1, -1000, "Hello", "Hello-10", 10},
                      LookupCase{"flag_only", 1, -1000, "Hello", "Hello-0", 0},
                      LookupCase{"flag_and_3", 1, 3, "Hello", "Hello-3", 3},
                      LookupCase{"id_without_flag", -1, 3, "Hello", "Hello-10", 10},
                      LookupCase{"flag_false", 0, 3, "Hello", "Hello-10", 10},
                      LookupCase{"last_element", 1, 11, "Hello", "Hello-11", 11},
                      LookupCase{"past_the_end", 1, 12, "Hello", "Hello", 12},
                      LookupCase{"negative", 1, -1, "Hello", "Hello", -1},
                      LookupCase{"short_array", -1, -1000, "Short", "Short", 10},
                      LookupCase{"short_array_in_range", 1, 4, "Short", "Short-4", 4},
                      LookupCase{"not_a_string", -1, -1000, "Mixed", "Mixed", 10},
                      LookupCase{"missing_key", -1, -1000, "Loading . . .", "Loading . . .", 10},
                      LookupCase{"empty_key", -1, -1000, "", "", 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageTable, RuleRunsOnEveryCall) {
  reef::Settings& settings = reef::Settings::instance();
  EXPECT_EQ(ZelMultiLanguageString("Hello"), "Hello-10");
  settings.setBool("IsLocalAppLanguage", true);
  settings.setInt("MyMultiLanguageID", 5);
  EXPECT_EQ(ZelMultiLanguageString("Hello"), "Hello-5");
  EXPECT_EQ(LanguageID, 5);
  // The id 5 is still stored, but with the flag off it no longer counts and the result returns to
  // 10. A language remembered from the call before would give "Hello-5".
  settings.setBool("IsLocalAppLanguage", false);
  EXPECT_EQ(ZelMultiLanguageString("Hello"), "Hello-10");
  EXPECT_EQ(LanguageID, 10);
}

TEST_F(LanguageTable, MissingTableGivesTheKey) {
  // No lookup has run yet in this test, so no earlier result can stand in for the removed file.
  // The language rule still runs and sets 10.
  fs::remove(dir / "MultiLanguage.plist");
  EXPECT_EQ(ZelMultiLanguageString("Hello"), "Hello");
  EXPECT_EQ(LanguageID, 10);
}

TEST_F(LanguageTable, DamagedTableGivesTheKey) {
  // Replaces the whole file with one cut off inside a string. The half-read "x" must not be
  // returned.
  std::ofstream(dir / "MultiLanguage.plist") << "<plist><dict><key>Hello</key><array><string>x";
  EXPECT_EQ(ZelMultiLanguageString("Hello"), "Hello");
}

TEST(PackTable, HasTheLoadingCaptionInTheDefaultLanguage) {
  // Leaves the resource root at its default, so this lookup uses the program's own table and not
  // the small one written by the fixture.
  headless::Harness h(testutil::noLaunch());
  // Without the table the lookup would fall back to the key and the text below would still be
  // non-empty, so the file is required first.
  ASSERT_TRUE(reef::Files::instance().exists("MultiLanguage.plist"));
  const std::string text = ZelMultiLanguageString("Loading . . .");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(LanguageID, 10);
}

}  // namespace
