// Leaving an activity while something of it is still to come: a voice line
// waiting on a timer, a looping effect about to start (whose stop timer would
// die with the scene), a particle burst's chime on the particle layer's own
// timer. After the back key, or the settings panel's level-selection button,
// none of it is heard, during the 1.5 s fade or after. Each case is also
// played without leaving, which shows the sound was really on its way.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "engine/audio/audio.h"
#include "engine/runtime/scheduler.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"
#include "engine/scene/sprite.h"
#include "menus/activity_scenes.h"
#include "support/game_test_util.h"
#include "support/touch_areas_util.h"

namespace {

using reef::Vec2;
using testutil::areaCentre;
using testutil::waitForArea;

enum class Exit { BackKey, PanelButton };

void tapAt(headless::Harness& h, Vec2 p) { h.tap(p.x, p.y); }

/// Carries what the area `from` offers to the middle of the drop area `to`
/// (the finger stays down).
bool carry(headless::Harness& h, const std::string& from, const std::string& to) {
  const Vec2 a = areaCentre(from);
  h.down(a.x, a.y);
  h.move(a.x + 1, a.y + 1);
  if (!testutil::showsArea(to)) return false;
  const Vec2 b = areaCentre(to);
  h.move(b.x, b.y);
  return true;
}

template <class View>
View* entered(headless::Harness& h) {
  View* v = testutil::enterScene<View>(h);
  if (v)
    testutil::stepUntil(
        h, [v] { return v->isTouchEnabled() && v->isKeypadEnabled(); }, 6);
  return v;
}

/// The bath with its tub filled and the sprays lit.
bool bathSpraysLit(headless::Harness& h) {
  if (!entered<Phase1_SwinmingView>(h)) return false;
  tapAt(h, areaCentre("tap knob"));
  return waitForArea(h, "spray 1", 8);
}

/// Brings the baby bath to offer `tool` and carries it to the baby.
bool babyBathArrival(headless::Harness& h, BabyTool tool, const std::string& button) {
  auto* v = entered<Phase3_BabyBath>(h);
  if (!v) return false;
  v->setToolForNextItem(0.1f, tool, false);
  return waitForArea(h, button, 2) && carry(h, button, "baby");
}

struct LeaveCase {
  const char* label;
  /// Plays up to the moment something is on its way; false if it could not.
  std::function<bool(headless::Harness&)> play;
  double leaveAfter;  ///< Seconds after `play` at which the activity is left.
  Exit exit;
  std::vector<std::string> pending;  ///< Sounds on their way when the activity is left.
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.label; }

const LeaveCase kCases[] = {
    {"bath_voice_after_the_tap",
     [](headless::Harness& h) {
       if (!entered<Phase1_SwinmingView>(h)) return false;
       tapAt(h, areaCentre("tap knob"));
       return true;
     },
     0.5,
     Exit::BackKey,
     {"WOW CLEAN WATER .mp3"}},
    {"bath_voice_drops_and_chime_after_the_spray",
     [](headless::Harness& h) { return bathSpraysLit(h) && carry(h, "spray 1", "tub"); },
     0.7,
     Exit::BackKey,
     {"LOVLY BUBBLE BATH .mp3", "color Drop.mp3", "particleSound.mp3"}},
    {"castle_voice_at_the_start",
     [](headless::Harness& h) { return entered<phase4_CasttleView>(h) != nullptr; },
     0.5,
     Exit::BackKey,
     {"GATHER ALL THE SAND .mp3"}},
    {"baby_bath_pouring_loop_after_the_water",
     [](headless::Harness& h) { return babyBathArrival(h, BabyTool::Water, "water"); },
     1.0,
     Exit::BackKey,
     {"liquid pour.mp3"}},
    {"baby_bath_rubbing_loop_after_the_shampoo",
     [](headless::Harness& h) { return babyBathArrival(h, BabyTool::Shampoo, "shampoo 1"); },
     1.5,
     Exit::BackKey,
     {"shampoo rub.mp3"}},
    {"panel_button_after_the_spray",
     [](headless::Harness& h) {
       // The panel is opened first (its buttons work a second later); the
       // spray then finishes its step and the panel shows again, open.
       if (!bathSpraysLit(h)) return false;
       tapAt(h, areaCentre("panel"));
       return waitForArea(h, "levels", 3) && carry(h, "spray 1", "tub") && waitForArea(h, "levels", 0.5);
     },
     0.7,
     Exit::PanelButton,
     {"LOVLY BUBBLE BATH .mp3", "particleSound.mp3"}},
};

class LeavingActivity : public ::testing::TestWithParam<std::tuple<LeaveCase, bool>> {
 protected:
  headless::Harness h;
};

TEST_P(LeavingActivity, NothingOfItIsHeardAfterTheExit) {
  const auto& [c, leave] = GetParam();
  ASSERT_TRUE(c.play(h)) << "could not play up to the moment";
  h.advance(c.leaveAfter);
  const double at = h.now();
  for (const std::string& sound : c.pending)
    ASSERT_EQ(testutil::count(h.soundsPlayed(at - c.leaveAfter - 0.01), sound), 0u) << sound << " came early";

  if (leave) {
    if (c.exit == Exit::BackKey) {
      h.back();
    } else {
      ASSERT_TRUE(testutil::showsArea("levels"));
      tapAt(h, areaCentre("levels"));
    }
  }
  h.advance(3.5);  // the fade, and into the level selection
  if (leave) {
    ASSERT_EQ(h.sceneName(), "LevelScreen");
  }

  const std::vector<std::string> heard = h.soundsPlayed(at);
  for (const std::string& sound : c.pending) {
    if (leave) {
      EXPECT_EQ(testutil::count(heard, sound), 0u) << sound << " was heard after leaving";
      EXPECT_EQ(reef::Audio::instance().liveLoopOf(sound), 0u) << sound << " plays on";
    } else {
      EXPECT_GT(testutil::count(heard, sound), 0u) << sound << " was not on its way";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pending, LeavingActivity,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_left" : "_stayed");
                         });

}  // namespace

namespace {

/// What a frame of the screen shows, node by node: where each node stands,
/// how it looks, the pose of each skeleton and the particles of each system.
struct Looks {
  std::vector<std::string> motion, skeletons, particles;
};

void lookAt(const reef::Node* n, Looks& out) {
  std::ostringstream s;
  const reef::Rect box = n->getBoundingBox();
  s << box.origin.x << ',' << box.origin.y << ',' << box.size.width << ',' << box.size.height << ','
    << n->getRotation() << ',' << int(n->getOpacity()) << ',' << n->isVisible();
  if (auto* sprite = dynamic_cast<const reef::Sprite*>(n)) s << ',' << sprite->getTextureFile();
  out.motion.push_back(s.str());
  if (auto* skeleton = dynamic_cast<const reef::SkeletonNode*>(n)) {
    const reef::Rect pose = skeleton->attachmentBounds();
    std::ostringstream p;
    p << pose.origin.x << ',' << pose.origin.y << ',' << pose.size.width << ',' << pose.size.height;
    out.skeletons.push_back(p.str());
  }
  if (auto* system = dynamic_cast<const reef::ParticleSystem*>(n); system && system->isActive())
    out.particles.push_back(std::to_string(system->getParticleCount()));
  for (const reef::Node* child : n->getChildren()) lookAt(child, out);
}

Looks looksOf(const reef::Node* root) {
  Looks out;
  lookAt(root, out);
  return out;
}

size_t timersUnder(const reef::Node* n) {
  size_t count = reef::Director::instance().getScheduler().timerCount(n);
  for (const reef::Node* child : n->getChildren()) count += timersUnder(child);
  return count;
}

class LeavingScreen : public ::testing::TestWithParam<int> {
 protected:
  headless::Harness h;
};

// Between the back key and the round fade's swap (0.75 s) the old screen is
// still seen under the closing cover: its skeletons, particles, frame
// animations and moving pictures go on, while its timers and callbacks do
// not (the sound cases above).
TEST_P(LeavingScreen, KeepsMovingUnderTheCoverUntilTheSwap) {
  const int n = GetParam();
  reef::Director::instance().replaceScene(activityScene(n));
  ASSERT_TRUE(testutil::stepUntil(
      h, [&] { return h.sceneName() == testutil::kActivities[n] && h.layer<reef::Layer>()->isKeypadEnabled(); },
      6));
  h.advance(1.0);
  reef::RefPtr<reef::Node> screen(h.topLayer());
  h.back();
  h.advance(0.1);
  ASSERT_NE(h.runningScene(), screen->getParent()) << "the fade did not start";
  const Looks before = looksOf(screen.get());
  h.advance(0.5);  // still before the swap
  ASSERT_TRUE(screen->getParent()->isVisible()) << "swapped too early";
  const Looks after = looksOf(screen.get());

  EXPECT_NE(before.motion, after.motion) << "no picture moved";
  EXPECT_NE(before.skeletons, after.skeletons) << "the skeletons stood still";
  if (!before.particles.empty()) {
    EXPECT_NE(before.particles, after.particles) << "the particles stood still";
  }
  EXPECT_EQ(timersUnder(screen.get()), 0u) << "a timer of the old screen is still pending";
}

INSTANTIATE_TEST_SUITE_P(Activities, LeavingScreen, ::testing::Range(1, 7),
                         [](const auto& info) { return std::string(testutil::kActivities[info.param]); });

}  // namespace
