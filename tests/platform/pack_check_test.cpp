// The pack checker run as a studio would run it: on the generated pack (clean)
// and on copies of it with one kind of defect each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pack_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

using packtest::lines;
using packtest::run;
using packtest::RunResult;

namespace {

// The manifest path goes in as two separate arguments ahead of the folder. An empty `manifest`
// leaves the option out altogether, so the checker falls back on its own choice; most tests here
// run it that way.
RunResult check(const fs::path& dir, const std::string& manifest = "") {
  std::vector<std::string> args = {TL_PACKCHECK_EXE};
  if (!manifest.empty()) args.insert(args.end(), {"--manifest", manifest});
  args.push_back(dir.string());
  return run(args);
}

// Takes an fs::path so the helpers below can pass `dir / "name"` directly.
std::string readFile(const fs::path& p) { return packtest::readFile(p.string()); }

/// Replaces a file (removing it first: the copies share their data with the
/// generated pack through hard links, which must stay intact).
void writeFile(const fs::path& p, const std::string& text) {
  fs::remove(p);
  // Binary mode keeps the bytes of cut pictures and sounds exactly as given. The stream is a
  // temporary, so the file is flushed and closed when this statement ends, before the checker is
  // started on it.
  std::ofstream(p, std::ios::binary) << text;
}

/// A private copy of the generated pack that a test may damage (files are hard
/// links; damage goes through writeFile or fs::remove, never in place).
class PackCopy : public ::testing::Test {
 protected:
  // Builds the folder in a fixed order: name it, clear it, create it, then link the files in. Hard
  // links cannot cross file systems, so the temp directory has to share one with the placeholder
  // pack.
  void SetUp() override {
    // A parameterised test's name holds a slash: one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps parallel test runs apart, and the test name keeps tests within one run
    // apart.
    dir_ = fs::temp_directory_path() / ("tl_packcheck_" + std::to_string(getpid()) + "_" + name);
    // A leftover folder of the same name has to go first, since the copy below fails on files that
    // already exist.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The damage names the placeholder's own regions ("Head"): copy that pack.
    fs::copy(TL_PLACEHOLDER_PACK_DIR, dir_, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  }
  // Deleting the folder only drops this copy's links; the generated pack keeps its own names for
  // the same data.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Keeps the first `bytes` bytes. A file shorter than that is kept whole, and 0 leaves an empty
// file that still exists, which is how the empty sound cases differ from missing ones.
void truncateTo(const fs::path& p, size_t bytes) {
  std::string s = readFile(p);
  writeFile(p, s.substr(0, std::min(bytes, s.size())));
}

// Parses the file, lets `edit` change it in memory and writes it back with one-space indents.
// Object keys come back sorted, but arrays such as bones and slots keep their order.
void editJson(const fs::path& p, const std::function<void(json&)>& edit) {
  json j = json::parse(readFile(p));
  edit(j);
  writeFile(p, j.dump(1));
}

/// Cuts the text between the first `from` and the end of the first `to` after it.
void cutText(const fs::path& p, const std::string& from, const std::string& to) {
  std::string s = readFile(p);
  size_t a = s.find(from);
  // A failed ASSERT here returns from this helper only: the file stays undamaged and the calling
  // test carries on, failing with this message.
  ASSERT_NE(a, std::string::npos) << from;
  // The search starts after `from`, so an earlier `to`, or one overlapping `from`, is not taken as
  // the end.
  size_t b = s.find(to, a + from.size());
  ASSERT_NE(b, std::string::npos) << to;
  // Both markers go too. With `from` at 10 and an 8-character `to` at 50, 48 characters are
  // erased, 10 through 57.
  s.erase(a, b + to.size() - a);
  writeFile(p, s);
}

// Changes the first occurrence only; later ones stay as they were.
void replaceText(const fs::path& p, const std::string& from, const std::string& to) {
  std::string s = readFile(p);
  size_t a = s.find(from);
  ASSERT_NE(a, std::string::npos) << from;
  s.replace(a, from.size(), to);
  writeFile(p, s);
}

// The default pack (the illustrated one) and the placeholder pack both pass.
class CleanPack : public ::testing::TestWithParam<const char*> {};

TEST_P(CleanPack, IsCleanWithOneLineSummary) {
  RunResult r = check(GetParam());
  EXPECT_EQ(r.status, 0) << r.output;
  auto ls = lines(r.output);
  ASSERT_EQ(ls.size(), 1u) << r.output;
  EXPECT_NE(ls[0].find("is complete"), std::string::npos) << ls[0];
  // The summary counts what it looked at: the manifest's skeletons and sounds.
  EXPECT_NE(ls[0].find("7 skeletons"), std::string::npos) << ls[0];
  // Both packs are held to the same counts, so adding or dropping a skeleton or sound in the
  // manifest means updating these numbers.
  EXPECT_NE(ls[0].find("92 sounds"), std::string::npos) << ls[0];
}

// The names follow the order of the values: index 0 is TL_PACK_DIR, so swapping the two would swap
// the labels.
INSTANTIATE_TEST_SUITE_P(Packs, CleanPack, ::testing::Values(TL_PACK_DIR, TL_PLACEHOLDER_PACK_DIR),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Placeholder"; });

struct Defect {
  const char* label;
  std::function<void(const fs::path&)> damage;
  std::vector<std::string> mentions;  // every one must appear in a problem line
  int problems;                       // the number of problems reported
};

// GoogleTest finds this by argument type and prints the label for a failing parameter instead of
// the struct's raw bytes.
void PrintTo(const Defect& d, std::ostream* os) { *os << d.label; }

// Uses WithParamInterface rather than TestWithParam because PackCopy already derives from
// ::testing::Test, and a second Test base would be ambiguous.
class PackDefects : public PackCopy, public ::testing::WithParamInterface<Defect> {};

TEST_P(PackDefects, EachDefectIsNamedAndFailsTheCheck) {
  const Defect& d = GetParam();
  d.damage(dir_);
  RunResult r = check(dir_);
  EXPECT_EQ(r.status, 1) << r.output;
  for (const auto& m : d.mentions) EXPECT_NE(r.output.find(m), std::string::npos) << m << "\n" << r.output;
  // The trailing space tells the singular from the plural: "1 problem " does not match "1 problems
  // ".
  std::string summary = std::to_string(d.problems) + (d.problems == 1 ? " problem " : " problems ");
  EXPECT_NE(r.output.find(summary), std::string::npos) << r.output;
  // One line per problem plus the summary, so a row with 4 problems expects 5 lines. This catches
  // follow-on reports that the text searches above would let through.
  EXPECT_EQ(lines(r.output).size(), size_t(d.problems) + 1) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PackDefects,
    ::testing::Values(
        Defect{"MissingPicture", [](const fs::path& d) { fs::remove(d / "Phase1_nalOff.png"); },
               {"missing picture: Phase1_nalOff.png"}, 1},
        Defect{"MissingSoundWithSpaces", [](const fs::path& d) { fs::remove(d / "COOL WATER .mp3"); },
               {"missing sound: COOL WATER .mp3"}, 1},
        Defect{"TruncatedPng", [](const fs::path& d) { truncateTo(d / "LS_level3.png", 60); },
               {"cannot decode picture LS_level3.png"}, 1},
        Defect{"TextInsteadOfPng", [](const fs::path& d) { writeFile(d / "Zorvent Hand.png", "not a picture"); },
               {"cannot decode picture Zorvent Hand.png"}, 1},
        Defect{"SkeletonWithoutAnimation",
               [](const fs::path& d) {
                 editJson(d / "Mermaid_Face.json", [](json& j) { j["animations"].erase("P_1_Coss_Left"); });
               },
               {"Mermaid_Face.json", "animation \"P_1_Coss_Left\""}, 1},
        Defect{"SkeletonWithoutBone",
               [](const fs::path& d) {
                 editJson(d / "Dolphin.json", [](json& j) {
                   // This must be a reference, or the erase would change a copy and leave the
                   // skeleton whole.
                   auto& b = j["bones"];
                   for (size_t i = 0; i < b.size(); ++i)
                     if (b[i]["name"] == "bone9") b.erase(i);
                 });
               },
               {"Dolphin.json", "bone \"bone9\""}, 1},
        Defect{"SkeletonWithoutSlot",
               [](const fs::path& d) {
                 editJson(d / "Mermaid_Face.json", [](json& j) {
                   auto& s = j["slots"];
                   for (size_t i = 0; i < s.size(); ++i)
                     if (s[i]["name"] == "Back_hair_2") s.erase(i);
                 });
               },
               {"Mermaid_Face.json", "slot \"Back_hair_2\""}, 1},
        Defect{"SkeletonNotJson", [](const fs::path& d) { writeFile(d / "fish.json", "{ \"bones\": [ "); },
               {"cannot read skeleton fish.json"}, 1},
        Defect{"AtlasWithoutRegion",
               [](const fs::path& d) { cutText(d / "Mermaid_Face.atlas", "\nHead\n", "index: -1"); },
               {"Mermaid_Face.atlas", "region \"Head\""}, 1},
        Defect{"AtlasPageMissing", [](const fs::path& d) { fs::remove(d / "puffer_fish.png"); },
               {"puffer_fish.atlas", "puffer_fish.png"}, 1},
        Defect{"TruncatedParticlePlist",
               [](const fs::path& d) { truncateTo(d / "eventPartical1.plist", 400); },
               {"cannot read particle file eventPartical1.plist"}, 1},
        Defect{"ParticleNumberNotANumber",
               [](const fs::path& d) {
                 // The plist stays well-formed XML, so the failure has to come from reading the
                 // number, and the report must quote the bad text.
                 replaceText(d / "HeartPartical.plist", "<integer>20</integer>", "<integer>twenty</integer>");
               },
               {"cannot read particle file HeartPartical.plist", "twenty"}, 1},
        Defect{"ParticleTextureMissing", [](const fs::path& d) { fs::remove(d / "pack_heart.png"); },
               {"HeartPartical.plist", "pack_heart.png"}, 1},
        Defect{"EmptySound", [](const fs::path& d) { truncateTo(d / "LOVLY SOAP .mp3", 0); },
               {"empty sound file: LOVLY SOAP .mp3"}, 1},
        Defect{"LanguageTableWithoutKey",
               [](const fs::path& d) {
                 // The cut takes the key together with its array, so the remaining keys and values
                 // still pair up.
                 cutText(d / "MultiLanguage.plist", "<key>Loading . . .</key>", "</array>");
               },
               {"MultiLanguage.plist", "\"Loading . . .\""}, 1},
        Defect{"LanguageTableTooShort",
               [](const fs::path& d) {
                 // Gives the first key one text and the three title keys none. Each short key is a
                 // problem of its own, hence 1 + 3 = 4.
                 writeFile(d / "MultiLanguage.plist",
                           "<plist version=\"1.0\"><dict><key>Loading . . .</key><array><string>a</string>"
                           "</array><key>" TL_TITLE_KEY_1 "</key><array/><key>" TL_TITLE_KEY_2
                           "</key><array/><key>" TL_TITLE_KEY_3 "</key><array/></dict></plist>");
               },
               {"\"Loading . . .\" has 1 texts", "\"" TL_TITLE_KEY_1 "\" has 0 texts"}, 4}),
    [](const ::testing::TestParamInfo<Defect>& info) { return std::string(info.param.label); });

// Damages three kinds of file at once to show that the checker goes on past the first problem and
// counts them all.
TEST_F(PackCopy, SeveralDefectsAreAllListed) {
  fs::remove(dir_ / "Setting_3_2.png");
  fs::remove(dir_ / "Dolphin.atlas");
  truncateTo(dir_ / "tap button.mp3", 0);
  RunResult r = check(dir_);
  EXPECT_EQ(r.status, 1);
  for (const char* m : {"missing picture: Setting_3_2.png", "missing atlas: Dolphin.atlas", "empty sound file: tap button.mp3"})
    EXPECT_NE(r.output.find(m), std::string::npos) << m << "\n" << r.output;
  EXPECT_NE(r.output.find("3 problems"), std::string::npos) << r.output;
}

TEST_F(PackCopy, FontsResolveFromThePackOrAnInstalledFallback) {
  // A manifest of three fonts: one shipped in the pack, one installed, one neither.
  fs::copy_file(TL_LABEL_FONT, dir_ / "PackFont.ttf");
  // Lies inside the copy so TearDown removes it. The single problem expected below also means that
  // this extra file is not reported.
  const fs::path manifest = dir_ / "fonts_manifest.json";
  writeFile(manifest, json{{"files",
                            {{{"name", "PackFont"}, {"kind", "font"}},
                             {{"name", "Installed"}, {"kind", "font"}, {"fallbacks", {TL_LABEL_FONT}}},
                             {{"name", "NoSuchFont"}, {"kind", "font"}, {"fallbacks", {"/nonexistent/x.ttf"}}}}}}
                          .dump());
  RunResult r = check(dir_, manifest.string());
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("cannot resolve font \"NoSuchFont\""), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("PackFont\""), std::string::npos) << r.output;
  // The closing quote matters: the folder's name holds this test's name, which contains
  // "InstalledFallback", so a bare "Installed" would match any line that prints the path.
  EXPECT_EQ(r.output.find("Installed\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("1 problem "), std::string::npos) << r.output;
}

// Status 2 stands for a check that could not be run, as against 1 for a pack with problems.
TEST(PackCheck, UnusableArgumentsOrManifestExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // This test has no PackCopy folder, so it names its own temp file by process id and removes it
  // at the end.
  const fs::path bad = fs::temp_directory_path() / ("tl_badmanifest_" + std::to_string(getpid()) + ".json");
  writeFile(bad, "{\"files\": [{\"name\": \"a.png\", \"kind\": \"picture\"}]}");  // no size
  const std::vector<Case> cases = {
      {{TL_PACKCHECK_EXE}, "usage"},
      {{TL_PACKCHECK_EXE, "/nonexistent/pack"}, "not a directory"},
      {{TL_PACKCHECK_EXE, "--manifest", "/nonexistent/manifest.json", TL_PACK_DIR}, "cannot open manifest"},
      {{TL_PACKCHECK_EXE, "--manifest", bad.string(), TL_PACK_DIR}, "a.png"},
  };
  for (const auto& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    // The complaint goes to the error stream alone; standard output is kept for check results.
    EXPECT_EQ(r.output, "");
  }
  // The loop uses EXPECT, which does not leave the test, so a failing case still gets here and the
  // file is removed.
  fs::remove(bad);
}

}  // namespace
