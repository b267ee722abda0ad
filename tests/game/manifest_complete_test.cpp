// Every data file the game asks for is in the resource manifest: each screen is
// run headless through its set-up and idle timers, the menus and the settings
// panel are driven, and every activity is played to its end by touch. Any name
// the game asked the file layer for that the manifest lacks (beyond the atlas
// pages and particle textures the pack's own files name) is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "engine/reef.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "menus/activity_scenes.h"
#include "platform/headless/harness.h"
#include "platform/headless/playthroughs.h"
#include "support/game_test_util.h"

namespace fs = std::filesystem;

namespace {

using testutil::readFile;

/// The manifest's names, plus the pictures that the manifest's own atlases and
/// particle files name (pack-internal: a studio pack has its own).
const std::set<std::string>& knownNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    auto files =
        nlohmann::json::parse(readFile(fs::path(TL_SOURCE_DIR) / "resources/manifest.json"))["files"];
    for (const auto& e : files) {
      const std::string name = e["name"], kind = e["kind"];
      out.insert(name);
      const std::string text = readFile(fs::path(TL_PACK_DIR) / name);
      if (kind == "atlas") {
        // A page line follows the start of the file or a blank line.
        std::istringstream in(text);
        bool page = true;
        for (std::string line; std::getline(in, line);) {
          if (line.empty())
            page = true;
          else if (page)
            out.insert(line), page = false;
        }
      } else if (kind == "particles") {
        std::smatch m;
        if (std::regex_search(text, m, std::regex("<key>textureFileName</key>\\s*<string>([^<]*)</string>")))
          out.insert(m[1]);
      }
    }
    return out;
  }();
  return names;
}

/// Names asked for so far that the manifest does not know, one per line.
std::string unknownRequests() {
  std::string out;
  for (const auto& n : reef::Files::instance().requestedNames())
    if (!knownNames().count(n)) out += "  \"" + n + "\"\n";
  return out;
}

struct Screen {
  const char* name;
  std::function<reef::Scene*()> scene;
  double seconds;  // long enough for the set-up's timers, the idle and sad expressions
};

class ManifestComplete : public ::testing::TestWithParam<Screen> {
 protected:
  headless::Harness h;
};

TEST_P(ManifestComplete, ScreenAsksOnlyForListedFiles) {
  const Screen& s = GetParam();
  reef::Files::instance().clearRequestedNames();
  reef::Director::instance().replaceScene(s.scene());
  h.step();
  ASSERT_EQ(h.sceneName(), s.name);
  h.advance(s.seconds);
  EXPECT_EQ(unknownRequests(), "") << s.name << " asked for files the manifest lacks";
}

INSTANTIATE_TEST_SUITE_P(
    AllScreens, ManifestComplete,
    ::testing::Values(Screen{"MainScreen", [] { return MainScreen::scene(); }, 12},
                      Screen{"LevelScreen", [] { return LevelScreen::scene(); }, 4},
                      Screen{"LoadingScreen", [] { return LoadingScreen::scene(); }, 0.9},
                      Screen{"Phase1_SwinmingView", [] { return Phase1_SwinmingView::scene(); }, 25},
                      Screen{"phase2_CoconutView", [] { return phase2_CoconutView::scene(); }, 70},
                      Screen{"Phase3_BabyBath", [] { return Phase3_BabyBath::scene(); }, 25},
                      Screen{"phase4_CasttleView", [] { return phase4_CasttleView::scene(); }, 25},
                      Screen{"phase5_DolfinWash", [] { return phase5_DolfinWash::scene(); }, 45},
                      Screen{"phase6_DolfinPlayView", [] { return phase6_DolfinPlayView::scene(); }, 70}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

TEST(ManifestCompleteFlow, LaunchAsksForListedFilesAndForTheMainScreensPictures) {
  reef::Files::instance().clearRequestedNames();
  headless::Harness h;  // launches: music, language table, main screen
  h.advance(2);
  const auto& asked = reef::Files::instance().requestedNames();
  EXPECT_GT(asked.size(), 20u);
  EXPECT_EQ(unknownRequests(), "");
  for (const char* n : {"MainScreen_Background.png", "MAIN SCREEN.mp3", "Mermaid_Face.json"})
    EXPECT_NE(std::find(asked.begin(), asked.end(), n), asked.end()) << n;
}

TEST(ManifestCompleteFlow, MenusAndSettingsPanelAskForListedFiles) {
  reef::Files::instance().clearRequestedNames();
  headless::Harness h;
  h.advance(2);
  // Main screen: both switches off and on again, the title, more apps, play.
  for (int i = 0; i < 2; ++i) {
    h.tap(425, 65);
    h.advance(0.6);
    h.tap(595, 65);
    h.advance(0.6);
  }
  h.tap(965, 700);
  h.advance(0.6);
  h.tap(275, 311);
  ASSERT_TRUE(h.waitForScene("LevelScreen", 4));
  h.advance(2.5);
  // Carousel: on to card 2 and open it.
  h.tap(958, 420);
  h.advance(0.8);
  h.tap(512, 435);
  ASSERT_TRUE(h.waitForScene("phase2_CoconutView", 4));
  h.advance(2.5);
  // Settings panel (corner 1, moved by (+10, -10)): open, music and voice off,
  // share a picture, then the next activity through the loading screen.
  h.tap(60, 703);
  h.advance(2.2);
  h.tap(220, 703);
  h.advance(0.3);
  h.tap(300, 703);
  h.advance(0.3);
  h.tap(380, 703);
  h.advance(0.5);
  h.tap(969, 703);
  ASSERT_TRUE(h.waitForScene("LoadingScreen", 2));
  ASSERT_TRUE(h.waitForScene("Phase3_BabyBath", 3));
  h.advance(3);
  h.back();
  ASSERT_TRUE(h.waitForScene("LevelScreen", 3));
  h.advance(1.5);
  h.tap(60, 705);  // home
  ASSERT_TRUE(h.waitForScene("MainScreen", 3));
  h.advance(1.5);
  EXPECT_EQ(unknownRequests(), "");
}

// Every activity played to its end by touch.
class ManifestCompletePlay : public ::testing::TestWithParam<int> {};

TEST_P(ManifestCompletePlay, ActivityPlayedToItsEndAsksForListedFiles) {
  const int n = GetParam();
  reef::Files::instance().clearRequestedNames();
  headless::Harness h;
  reef::Director::instance().replaceScene(activityScene(n));
  h.step();
  ASSERT_EQ(h.sceneName(), testutil::kActivities[n]);
  EXPECT_EQ(headless::playActivity(h), "");
  h.advance(3);  // the closing celebration
  EXPECT_EQ(unknownRequests(), "");
}

INSTANTIATE_TEST_SUITE_P(Activities, ManifestCompletePlay, ::testing::Range(1, 7),
                         [](const auto& info) { return std::string(testutil::kActivities[info.param]); });

}  // namespace
