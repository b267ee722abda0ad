// The real tidelune binary with --show-areas: its screenshots carry the
// touch-area overlay, and differ from the same run's plain screenshots
// exactly where the overlay outlines and names the areas of the moment (the
// areas taken from the same game played in this process to the same frame).
#include <sstream>
#include <string>

#include "engine/data/texture.h"
#include "player_run.h"
#include "tests/game/support/touch_areas_util.h"

namespace {

using namespace player_test;

// The same script played in this process, as the player plays it headless
// (the few commands these scripts use; the screenshot is the moment).
void playHere(headless::Harness& h, const std::string& script) {
  std::istringstream lines(script);
  std::string command;
  while (lines >> command) {
    float x = 0, y = 0;
    if (command == "wait") {
      double s = 0;
      lines >> s;
      h.advance(s);
    } else if (command == "tap" && lines >> x >> y) {
      h.tap(x, y);
    } else if (command == "down" && lines >> x >> y) {
      h.down(x, y);
    } else if (command == "move" && lines >> x >> y) {
      h.move(x, y);
    } else if (command == "screenshot") {
      return;
    } else {
      ADD_FAILURE() << "the test plays no \"" << command << "\"";
      return;
    }
  }
}

struct ShotCase {
  const char* label;
  const char* script;  ///< Ends with "screenshot s.png".
};
void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.label; }

const ShotCase kShots[] = {
    {"main_screen", "wait 3\nscreenshot s.png\n"},
    {"bath_with_a_spray_carried",
     "wait 3\ntap 275 311\nwait 4.5\ntap 512 435\nwait 4\ntap 567 412\nwait 5.5\ndown 190 249\nmove 191 250\n"
     "screenshot s.png\n"},
};

class PlayerShowAreas : public ::testing::TestWithParam<ShotCase> {};

TEST_P(PlayerShowAreas, ScreenshotDiffersFromThePlainOneExactlyInTheOutlines) {
  const ShotCase& c = GetParam();
  RunDir dir;
  ASSERT_EQ(runScript(dir, c.script).status, 0);
  fs::rename(dir / "s.png", dir / "plain.png");
  fs::remove_all(dir / "data");
  ASSERT_EQ(runScript(dir, c.script, {"--show-areas"}).status, 0);
  reef::Image plain, shown;
  ASSERT_TRUE(reef::Image::loadPng((dir / "plain.png").string(), plain));
  ASSERT_TRUE(reef::Image::loadPng((dir / "s.png").string(), shown));

  headless::Harness h;
  playHere(h, c.script);
  const std::vector<reef::AreaOnScreen> areas = testutil::areasNow();
  ASSERT_FALSE(areas.empty());
  reef::TouchAreaOverlay overlay;
  const std::vector<reef::Rect> changed = testutil::differingPixels(plain, shown);
  ASSERT_FALSE(changed.empty()) << "--show-areas changed nothing";
  EXPECT_TRUE(testutil::allWithin(changed, overlay.paintedRegions(areas), 1));
  for (const reef::AreaOnScreen& a : areas)
    EXPECT_GT(testutil::countWithin(changed, overlay.paintedRegions({a})), 0u)
        << a.name << " is not outlined";
}

INSTANTIATE_TEST_SUITE_P(Moments, PlayerShowAreas, ::testing::ValuesIn(kShots),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PlayerShowAreas, HelpTellsTheOptionAndTheKey) {
  RunDir dir;
  const Result r = runPlayer(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--show-areas"), std::string::npos);
  EXPECT_NE(r.out.find("F2"), std::string::npos);
}

TEST(PlayerShowAreas, TakesNoValue) {
  RunDir dir;
  const Result r = runPlayer(dir, {"--headless", "--data-dir", (dir / "data").string(), "--show-areas=yes"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--show-areas"), std::string::npos) << r.err;
}

}  // namespace
