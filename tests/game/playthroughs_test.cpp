// The shared playthroughs: each activity played by touch to its closing sound,
// entered directly, through the level selection's card, and with the view's
// height changed by the host (either edge fixed); and a playthrough that
// cannot go on, or whose activity was left, says where it stopped instead of
// waiting for ever.
#include "platform/headless/playthroughs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "activities/bath/Phase1_SwinmingView.h"
#include "app/globals.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "menus/LevelScreen.h"
#include "menus/activity_scenes.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using headless::closingLine;
using headless::kActivityScreens;
using headless::playActivity;

struct Case {
  const char* name;
  int activity;
  const char* viewHeight;  ///< ScaleMyView text sent before the activity starts; null for none.
  bool throughTheCard;     ///< Entered from the level selection's card rather than directly.
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Playthrough : public ::testing::TestWithParam<Case> {
 protected:
  headless::Harness h;
};

TEST_P(Playthrough, ReachesTheClosingSound) {
  const Case c = GetParam();
  if (c.viewHeight) {
    h.hostCallback("ScaleMyView", c.viewHeight);
    h.advance(1);
  }
  if (c.throughTheCard) {
    isScroolFirstTime = false;  // the first visit always opens on card 1
    whichLevel = c.activity;
    reef::Director::instance().replaceScene(LevelScreen::scene());
    h.step();
    h.advance(2.5);
    auto* levels = h.layer<LevelScreen>();
    ASSERT_NE(levels, nullptr);
    testutil::tapNode(h, levels->levelCards[levels->currentCard]);
    ASSERT_TRUE(h.waitForScene(kActivityScreens[c.activity], 4)) << h.sceneName();
  } else {
    reef::Director::instance().replaceScene(activityScene(c.activity));
    h.step();
  }
  ASSERT_EQ(h.sceneName(), kActivityScreens[c.activity]);
  if (c.viewHeight) {
    ASSERT_NE(h.topLayer()->getScaleY(), 1.0f) << "the view's height did not change";
  }
  const double start = h.now();
  EXPECT_EQ(playActivity(h), "");
  EXPECT_EQ(testutil::count(h.soundsPlayed(start), closingLine(c.activity)), 1u);
  EXPECT_EQ(h.sceneName(), kActivityScreens[c.activity]) << "the playthrough left the activity";
}

INSTANTIATE_TEST_SUITE_P(
    Activities, Playthrough,
    ::testing::Values(Case{"bath", 1, nullptr, false}, Case{"coconut", 2, nullptr, false},
                      Case{"baby_bath", 3, nullptr, false}, Case{"castle", 4, nullptr, false},
                      Case{"dolphin_wash", 5, nullptr, false}, Case{"dolphin_play", 6, nullptr, false},
                      Case{"bath_through_the_card", 1, nullptr, true},
                      Case{"dolphin_play_through_the_card", 6, nullptr, true},
                      // ScaleMyView "N" asks for N + 1 percent; a minus sign keeps the bottom edge.
                      Case{"bath_at_half_height", 1, "49", true},
                      Case{"coconut_at_half_height", 2, "49", false},
                      Case{"baby_bath_bottom_edge", 3, "-61", false},
                      Case{"castle_at_a_fifth", 4, "19", false},
                      Case{"dolphin_wash_bottom_edge", 5, "-45", false},
                      Case{"dolphin_play_at_half_height", 6, "49", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaythroughStuck, SaysWhereItStopped) {
  headless::Harness h;
  auto* bath = testutil::enterScene<Phase1_SwinmingView>(h);
  ASSERT_NE(bath, nullptr);
  // Nothing of the bath's own will turn touch on.
  bath->unscheduleAllCallbacks();
  bath->setTouchEnabled(false);
  const double start = h.now();
  const std::string why = playActivity(h);
  EXPECT_NE(why.find("touch"), std::string::npos) << why;
  EXPECT_NE(why.find("Phase1_SwinmingView"), std::string::npos) << why;
  EXPECT_LT(h.now() - start, 30) << "it waited far too long";
}

// Sent away in the middle (the tap's water starts, then the level selection
// replaces the bath): it stops at once and touches none of the bath's nodes,
// which the sanitizer build would catch.
TEST(PlaythroughStuck, ActivityLeftInTheMiddle) {
  headless::Harness h;
  ASSERT_NE(testutil::enterScene<Phase1_SwinmingView>(h), nullptr);
  bool sentAway = false;
  const int listener = reef::EventLog::instance().addListener([&](const reef::Event& e) {
    if (sentAway || e.event != "sound" || e.str("name") != "WATER POUR IN BATH TUB.mp3") return;
    sentAway = true;
    reef::Director::instance().replaceScene(LevelScreen::scene());
  });
  const std::string why = playActivity(h);
  reef::EventLog::instance().removeListener(listener);
  ASSERT_TRUE(sentAway) << why;
  EXPECT_NE(why.find("the activity was left"), std::string::npos) << why;
  EXPECT_EQ(h.sceneName(), "LevelScreen");
}

// A pack without the hint ring's picture: the dolphin wash cannot show where
// a tool goes, and its playthrough says so instead of touching the missing ring.
TEST(PlaythroughStuck, DolphinWashWithoutTheRingPicture) {
  testutil::ScratchDir pack("tidelune-no-ring");
  for (const auto& entry : std::filesystem::directory_iterator(headless::defaultResourceDir()))
    if (entry.path().filename() != "Indication2.png")
      std::filesystem::create_symlink(entry.path(), std::filesystem::path(pack.path()) / entry.path().filename());
  headless::Options options;
  options.resources = pack.path();
  headless::Harness h(options);
  reef::Director::instance().replaceScene(activityScene(5));
  h.step();
  ASSERT_EQ(h.sceneName(), "phase5_DolfinWash");
  const std::string why = playActivity(h);
  EXPECT_NE(why.find("no hint ring"), std::string::npos) << why;
  EXPECT_NE(why.find("phase5_DolfinWash"), std::string::npos) << why;
}

TEST(PlaythroughStuck, NoActivityRunning) {
  headless::Harness h;
  h.advance(1);
  ASSERT_EQ(h.sceneName(), "MainScreen");
  EXPECT_EQ(playActivity(h), "no activity runs (MainScreen)");
  EXPECT_EQ(headless::activityNumber("MainScreen"), 0);
  EXPECT_EQ(headless::activityNumber("phase5_DolfinWash"), 5);
}

}  // namespace
