// Random play, short runs: seeded random taps, drags, several fingers, back
// keys, pause and resume and host callbacks (garbage ScaleMyView texts too)
// over every screen. After every event nothing may be reported; at the end
// the scene's nodes stayed bounded, every stopped sound had been started, the
// back key still leads up from every activity, and every activity can still
// be played to its end. The long run is tl_randomplay (docs/reliability.md).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/bath/Phase1_SwinmingView.h"
#include "app/globals.h"
#include "components/SettingPanel.h"
#include "engine/audio/audio.h"
#include "engine/runtime/director.h"
#include "engine/scene/sprite.h"
#include "platform/headless/harness.h"
#include "platform/headless/random_play.h"

namespace {

using randomplay::Navigator;
using randomplay::RandomPlayer;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "\n  " + l;
  return s;
}

headless::Options seeded(uint64_t seed) {
  headless::Options o;
  o.seed = seed;
  return o;
}

// --- the short runs -----------------------------------------------------------

struct RunCase {
  const char* name;
  uint64_t seed;
  int startActivity;  ///< 0 = the main screen.
  double minutes;     ///< Simulated.
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// A bound well above what any screen needs (about 130 nodes at most), far
// below what a node added per touch or per timer tick would reach.
constexpr size_t kNodeLimit = 600;

class RandomPlay : public ::testing::TestWithParam<RunCase> {};

TEST_P(RandomPlay, NothingReportedNodesBoundedBackKeyStillLeadsUp) {
  const RunCase c = GetParam();
  headless::Harness h(seeded(c.seed));
  Navigator nav(h);
  if (c.startActivity > 0) {
    ASSERT_TRUE(nav.openActivity(c.startActivity)) << nav.screen();
  }

  RandomPlayer player(h, {c.seed, kNodeLimit, 90});
  player.run(c.minutes * 60);
  const randomplay::Stats& s = player.stats();
  EXPECT_TRUE(player.problems().empty()) << joined(player.problems()) << "\n" << s.summary();
  RecordProperty("figures", s.summary());

  // It really played: many events, several screens, sounds.
  EXPECT_GT(s.events, static_cast<uint64_t>(c.minutes * 30));
  EXPECT_GE(s.sceneEntries.size(), 4u) << s.summary();
  EXPECT_GT(s.soundsStarted, 0u);
  EXPECT_LE(s.peakKeptNodes, kNodeLimit);

  // After all that, every activity still opens and its back key leads to the
  // level selection, and the level selection's to the main screen.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(randomplay::kActivities[n]);
    ASSERT_TRUE(nav.openActivity(n)) << "now on " << nav.screen();
    h.advance(2.5);  // the activities listen to the back key after 2 s
    h.back();
    EXPECT_TRUE(h.waitForScene("LevelScreen", 3)) << "now on " << nav.screen();
  }
  h.back();
  EXPECT_TRUE(h.waitForScene("MainScreen", 3)) << "now on " << nav.screen();

  // And a child can still finish every activity, with nothing reported meanwhile.
  EXPECT_EQ(joined(randomplay::completeEveryActivity(h)), "");
  player.check();
  EXPECT_TRUE(player.problems().empty()) << joined(player.problems());
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, RandomPlay,
    ::testing::Values(RunCase{"from_the_main_screen", 1, 0, 30}, RunCase{"from_the_bath", 2, 1, 15},
                      RunCase{"from_the_coconut", 3, 2, 15}, RunCase{"from_the_baby_bath", 4, 3, 15},
                      RunCase{"from_the_castle", 5, 4, 15}, RunCase{"from_the_dolphin_wash", 6, 5, 15},
                      RunCase{"from_the_dolphin_play", 7, 6, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// The same seed replays the same run, so a failing seed can be studied.
TEST(RandomPlayReplay, SameSeedSameRun) {
  std::string first, second;
  for (std::string* out : {&first, &second}) {
    headless::Harness h(seeded(11));
    RandomPlayer player(h, {11, kNodeLimit, 60});
    player.run(240);
    *out = player.stats().summary() + " at " + std::to_string(h.now()) + " on " + h.sceneName();
  }
  EXPECT_EQ(first, second);
}

// --- the checks themselves catch what they are for ----------------------------

TEST(RandomPlayChecks, AStopOfASoundNeverStartedIsReported) {
  headless::Harness h(seeded(3));
  RandomPlayer player(h, {3, kNodeLimit, 90});
  player.run(5);
  ASSERT_TRUE(player.problems().empty()) << joined(player.problems());
  const unsigned last = reef::Audio::instance().lastEffectId();
  reef::Audio::instance().stopEffect(last + 1000);
  reef::Audio::instance().stopEffect(0);  // the "no sound yet" handle is fine
  player.event();
  ASSERT_EQ(player.problems().size(), 1u) << joined(player.problems());
  EXPECT_NE(player.problems()[0].find("never started"), std::string::npos) << player.problems()[0];
}

TEST(RandomPlayChecks, NodesPilingUpInTheSceneAreReported) {
  headless::Harness h(seeded(4));
  RandomPlayer player(h, {4, 200, 90});
  player.run(3);
  ASSERT_TRUE(player.problems().empty()) << joined(player.problems());
  reef::Node* layer = h.topLayer();
  ASSERT_NE(layer, nullptr);
  for (int i = 0; i < 250; ++i) layer->addChild(reef::Node::create());
  player.event();
  ASSERT_FALSE(player.problems().empty());
  EXPECT_NE(player.problems()[0].find("nodes (limit 200)"), std::string::npos) << player.problems()[0];
}

TEST(RandomPlayChecks, AMissingAssetIsReported) {
  headless::Harness h(seeded(5));
  RandomPlayer player(h, {5, kNodeLimit, 90});
  player.run(3);
  ASSERT_TRUE(player.problems().empty()) << joined(player.problems());
  EXPECT_EQ(reef::Sprite::create("no such picture.png"), nullptr);
  player.event();
  ASSERT_FALSE(player.problems().empty());
  EXPECT_NE(joined(player.problems()).find("no such picture.png"), std::string::npos)
      << joined(player.problems());
}

// --- faults random play found, kept as cases ------------------------------------

// Two fingers lifted in one set, one on the panel's music button: the button
// swaps its picture (freeing the old one) while the other finger was still to
// be delivered to the activity through a list holding the freed picture.
TEST(FoundByRandomPlay, TwoFingersLiftedTogetherOneOnTheMusicButton) {
  headless::Harness h(seeded(4));
  reef::Director& d = reef::Director::instance();
  d.replaceScene(Phase1_SwinmingView::scene());
  h.step();
  h.advance(3);
  Navigator nav(h);
  SettingPanel* panel = nav.panel();
  ASSERT_NE(panel, nullptr);
  const reef::Vec2 open = headless::canvasCentre(panel->panelButtons[1]);
  h.tap(open.x, open.y);
  h.advance(panel->enableDelay() + 1);
  ASSERT_TRUE(panel->isOpen);
  ASSERT_TRUE(panel->panelButtons[3]->isEnabled());

  const int music = musicBG;
  const reef::Vec2 button = headless::canvasCentre(panel->panelButtons[3]);
  const std::vector<std::pair<int, reef::Vec2>> fingers = {{0, d.convertToUI(button)},
                                                           {1, d.convertToUI(reef::Vec2(520, 300))}};
  d.touchesBegan(fingers);
  h.step();
  d.touchesEnded(fingers);
  h.step();
  h.advance(0.5);
  EXPECT_EQ(musicBG, 1 - music) << "the music button answered the first finger";
  EXPECT_EQ(h.sceneName(), "Phase1_SwinmingView");
}

}  // namespace
