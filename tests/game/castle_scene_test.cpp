// The sand castle's scene as it is built and as it starts: what is placed
// where, what moves on its own, the first seconds, the idle loops, the voice
// stages, the saved picture and the back key.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "activities/castle/phase4_CasttleView.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

// Times passed to the tests' helpers count from the moment the scene started, so `advanceTo(2.05)`
// means 2.05 s into the castle. The recorded events carry the harness's own clock instead, and
// `start` is the offset between the two.
class CastleScene : public testutil::ActivityTest<phase4_CasttleView> {
 protected:
  /// Animations set or queued on a skeleton file from scene time `from` to `to`: "name (mode[, loop])".
  std::vector<std::string> animations(const std::string& skeleton, double from, double to) const {
    std::vector<std::string> names;
    // The window is shifted by `start` because the events are stamped with harness time. An
    // animation queued with its loop flag set comes back as "P_4_Idle (queue, loop)", and the
    // tests compare against that text.
    for (const reef::Event& e : testutil::animationEvents(h, skeleton, start + from, start + to))
      names.push_back(e.str("name") + " (" + e.str("mode") + (e.flag("loop") ? ", loop)" : ")"));
    return names;
  }
};

// --- layout -------------------------------------------------------------------

TEST_F(CastleScene, BackgroundsSitWhereAndHowDeepTheyBelong) {
  // `n` is both the index into `bgSprites` and the number in the picture's file name, so one row
  // checks that the right picture landed in the right slot.
  struct Piece {
    int n;
    Vec2 at;
    Vec2 anchor;
    int z;
  };
  const Vec2 c(0.5f, 0.5f);
  // Pieces 4 and 12 have off-centre anchors, so their coordinates don't give the middle of the
  // picture. Changing an anchor without its position would shift the piece on screen.
  const Piece pieces[] = {{1, {512, 384}, c, 1},   {2, {512, 255}, c, 2},
                          {3, {85, 435}, c, 8},    {4, {707, 15}, {0.6f, 0.25f}, 12},
                          {5, {512, 184}, c, 8},   {6, {512, 255}, c, 6},
                          {7, {0, 0}, c, 7},       {8, {181, 185}, c, 8},
                          {9, {181, 185}, c, 9},   {10, {862, 310}, c, 10},
                          {11, {940, 561}, c, 11}, {12, {45, -1}, {0.2f, 0.1f}, 12},
                          {13, {940, 591}, c, 13}};
  for (const Piece& p : pieces) {
    reef::Sprite* s = v->bgSprites[p.n];
    ASSERT_NE(s, nullptr) << "piece " << p.n;
    if (p.n != 1) {  // piece 1 already shows the water frames
      EXPECT_EQ(s->getTextureFile(), "p4bg" + std::to_string(p.n) + ".png");
    }
    EXPECT_EQ(s->getPosition(), p.at) << "piece " << p.n;
    EXPECT_EQ(s->getAnchorPoint(), p.anchor) << "piece " << p.n;
    EXPECT_EQ(s->getLocalZOrder(), p.z) << "piece " << p.n;
  }
  // Pieces 3 and 5 were moved to z 8 after piece 8 was placed there, so they draw above it.
  std::vector<reef::Node*> atEight;
  // Equal z values leave the order open, so the z check above can't settle who covers whom among
  // 3, 5 and 8. Filtering the sorted children keeps their draw order, and the comparison below is
  // therefore a check of order, not just of membership.
  for (reef::Node* child : v->sortedChildren())
    if (child->getLocalZOrder() == 8) atEight.push_back(child);
  EXPECT_EQ(atEight, (std::vector<reef::Node*>{v->bgSprites[8], v->bgSprites[3], v->bgSprites[5]}));

  // The water runs its four frames, 0.1 s each; piece 12 sways between -2 and +2 degrees.
  std::vector<std::string> frames;
  // The extremes start at the rest values, 0 degrees and scale 1. If piece 12 never moved they
  // would stay there and the checks at the end would fail.
  float low = 0, high = 0, big = 1;
  // At 60 steps a second this is a little over 4 s, while one round of the water takes 4 x 0.1 =
  // 0.4 s, so the water has time to loop many times.
  for (int i = 0; i < 60 * 4 + 5; ++i) {
    h.step();
    const std::string f = v->bgSprites[1]->getTextureFile();
    // Only changes are recorded. A frame shown for 0.1 s spans about six steps but gives one
    // entry, so the list reads as the sequence of frames and not as one entry per step.
    if (frames.empty() || frames.back() != f) frames.push_back(f);
    low = std::min(low, v->bgSprites[12]->getRotation());
    high = std::max(high, v->bgSprites[12]->getRotation());
    big = std::max(big, v->bgSprites[12]->getScale());
  }
  // Five entries are the least that show a loop: the four frames and then the first one again.
  ASSERT_GE(frames.size(), 5u);
  // `k % 4 + 1` turns 0, 1, 2, 3, 4 into frames 1, 2, 3, 4, 1, so the fifth entry has to be the
  // first picture once more.
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(frames[k], "P4_WaterAnimation_IPAD" + std::to_string(k % 4 + 1) + ".png") << k;
  // The angle is sampled once per step, so the true turning point can fall between two samples.
  // The tolerances allow for that small shortfall.
  EXPECT_NEAR(high, 2, 0.01);
  EXPECT_NEAR(low, -2, 0.05);
  EXPECT_NEAR(big, 1.02f, 0.001);
}

// The test itself advances no time, so the zero scales, hidden sprites and faded hand below are
// starting values that later routines build on.
TEST_F(CastleScene, MermaidBabyItemsBubblesAndCastlePieces) {
  // The mermaid: three body pieces, two more on the swaying tail, the face behind body 1.
  struct Body {
    // A position counts from the parent, so it means little without it. The row therefore names
    // the parent too: {-40, 200} on body 3 is a different place from {-40, 200} on the scene.
    int n;
    reef::Node* parent;
    Vec2 at;
    int z;
    float scale;
  };
  // The last two rows read `bodySprites[3]` before the loop has checked it. Row 3 comes ahead of
  // them, so a missing tail piece stops the test at its own row with a clear message.
  const Body bodies[] = {{1, v, {460, 380}, 40, 1},
                         {2, v, {611, 414}, 42, 1},
                         {3, v, {330, 216}, 42, 1},
                         {4, v->bodySprites[3], {-40, 200}, -1, 0.8f},
                         {5, v->bodySprites[3], {40, 220}, -1, 0.8f}};
  for (const Body& b : bodies) {
    reef::Sprite* s = v->bodySprites[b.n];
    ASSERT_NE(s, nullptr) << "body " << b.n;
    EXPECT_EQ(s->getTextureFile(), "p4_body" + std::to_string(b.n) + ".png");
    EXPECT_EQ(s->getParent(), b.parent) << "body " << b.n;
    EXPECT_EQ(s->getPosition(), b.at) << "body " << b.n;
    EXPECT_EQ(s->getLocalZOrder(), b.z) << "body " << b.n;
    EXPECT_FLOAT_EQ(s->getScale(), b.scale) << "body " << b.n;
  }
  EXPECT_EQ(v->bodySprites[3]->getAnchorPoint(), Vec2(0.8f, 0.2f));

  ASSERT_NE(v->mermaidFace, nullptr);
  EXPECT_EQ(v->mermaidFace->getParent(), v->bodySprites[1]);
  EXPECT_EQ(v->mermaidFace->getPosition(), Vec2(318, -20));
  EXPECT_EQ(v->mermaidFace->getLocalZOrder(), -1);
  EXPECT_FLOAT_EQ(v->mermaidFace->getTimeScale(), 0.7f);
  EXPECT_EQ(v->mermaidFace->currentAnimation(1), "P_4_Idle");
  // The two slots must still exist with alpha 0. Looking them up first separates a slot that is
  // hidden from one that the skeleton doesn't have.
  for (const char* slot : {"Back_hair_1", "Back_hair_2"}) {
    ASSERT_NE(v->mermaidFace->findSlot(slot), nullptr) << slot;
    EXPECT_EQ(v->mermaidFace->findSlot(slot)->a, 0) << slot;
  }
  ASSERT_NE(v->mermaidFace->findSlot("Back_hair_3"), nullptr);
  EXPECT_EQ(v->mermaidFace->findSlot("Back_hair_3")->a, 1) << "only the first two are hidden";

  ASSERT_NE(v->baby, nullptr);
  EXPECT_EQ(v->baby->getPosition(), Vec2(726, 193));
  EXPECT_EQ(v->baby->getLocalZOrder(), 41);
  EXPECT_FLOAT_EQ(v->baby->getTimeScale(), 0.7f);
  EXPECT_EQ(v->baby->currentAnimation(1), "P_4_Idle");

  // The empty first entry makes the index match the item number, which starts at 1. Item 10 lies
  // at (795, 259), the very point the last test of this file taps to gather sand.
  const Vec2 items[11] = {{},        {973, 160}, {513, 184}, {979, 278}, {327, 33}, {625, 123},
                          {486, 43}, {893, 99},  {706, 202}, {836, 187}, {795, 259}};
  for (int n = 1; n <= 10; ++n) {
    ASSERT_NE(v->itemSprites[n], nullptr) << "item " << n;
    EXPECT_EQ(v->itemSprites[n]->getTextureFile(), "p4_bgitem" + std::to_string(n) + ".png");
    EXPECT_EQ(v->itemSprites[n]->getPosition(), items[n]) << "item " << n;
    EXPECT_EQ(v->itemSprites[n]->getLocalZOrder(), 41) << "item " << n;
  }

  // The eight bubbles share one spot and one depth, so scale 0 is what keeps them from covering
  // each other. Each picture is a child of its bubble and shrinks and grows with it.
  for (int n = 1; n <= 8; ++n) {
    reef::Sprite* bubble = v->popupSprites[n];
    reef::Sprite* picture = v->popupItemSprites[n];
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(bubble->getTextureFile(), "p4_popup.png");
    EXPECT_EQ(bubble->getPosition(), Vec2(800, 631));
    EXPECT_FLOAT_EQ(bubble->getScale(), 0);
    EXPECT_EQ(bubble->getLocalZOrder(), 50);
    EXPECT_EQ(picture->getParent(), bubble);
    EXPECT_EQ(picture->getTextureFile(), "p4_popupitem" + std::to_string(n) + ".png");
    // Pictures 1 to 3 sit 8 units lower in the bubble than 4 to 8, and picture 1 is also drawn
    // smaller, at 0.6 where the others use 0.8.
    EXPECT_EQ(picture->getPosition(), n <= 3 ? Vec2(85, 60) : Vec2(85, 68)) << "picture " << n;
    EXPECT_FLOAT_EQ(picture->getScale(), n == 1 ? 0.6f : 0.8f) << "picture " << n;
  }

  for (int n = 1; n <= 2; ++n) {
    reef::Sprite* stage = v->castleStageSprites[n];
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->getTextureFile(), "p4_casttle" + std::to_string(n) + ".png");
    EXPECT_EQ(stage->getPosition(), Vec2(751, 282));
    EXPECT_FALSE(stage->isVisible());
    EXPECT_EQ(stage->getLocalZOrder(), 50);
  }
  for (int n = 1; n <= 13; ++n) {
    reef::Sprite* part = v->castlePartSprites[n];
    ASSERT_NE(part, nullptr) << "part " << n;
    EXPECT_EQ(part->getTextureFile(), "p4_castel" + std::to_string(n) + ".png");
    // Part 2 breaks the pattern of the other twelve and is checked by itself after the loop.
    if (n == 2) continue;
    EXPECT_EQ(part->getPosition(), Vec2(746, 114)) << "part " << n;
    EXPECT_FLOAT_EQ(part->getScale(), 0) << "part " << n;
    // Part 1 is lifted to 55, where 50 + n would give it 51. That puts it at the same depth as
    // part 5 and above parts 2, 3 and 4.
    EXPECT_EQ(part->getLocalZOrder(), n == 1 ? 55 : 50 + n) << "part " << n;
    EXPECT_EQ(part->isFlipX(), n == 1) << "part " << n;
  }
  // This part is kept out of sight by its visible flag and already has full scale, whereas the
  // others are visible but shrunk to 0. It also sits higher, at y 200 and not 114.
  reef::Sprite* third = v->castlePartSprites[2];
  EXPECT_EQ(third->getPosition(), Vec2(745, 200));
  EXPECT_FLOAT_EQ(third->getScale(), 1);
  EXPECT_FALSE(third->isVisible());
  EXPECT_EQ(third->getLocalZOrder(), 52);

  // The hand waits at item 10, faded out, turned over.
  ASSERT_NE(v->handSprite, nullptr);
  EXPECT_EQ(v->handSprite->getTextureFile(), "Indication_Hand.png");
  EXPECT_EQ(v->handSprite->getOpacity(), 0);
  EXPECT_FLOAT_EQ(v->handSprite->getScale(), 0.7f);
  EXPECT_FLOAT_EQ(v->handSprite->getRotation(), -180);
  EXPECT_EQ(v->handSprite->getLocalZOrder(), 1000);
  // Any point within 50 units of (800, 280) passes, which takes in x 750, where the opening test
  // later finds the hand. The extra 0.01 absorbs float rounding.
  EXPECT_LE(v->handSprite->getPosition().distance(Vec2(800, 280)), 50.01f);

  // Bubbles under the sea and the big ones over everything.
  ASSERT_NE(v->waterBubbles, nullptr);
  EXPECT_EQ(v->waterBubbles->getPosition(), Vec2(512, 0));
  EXPECT_EQ(v->waterBubbles->getLocalZOrder(), 5);
  ASSERT_NE(v->bigWaterBubbles, nullptr);
  EXPECT_EQ(v->bigWaterBubbles->getLocalZOrder(), 10000);
}

TEST_F(CastleScene, ComponentsAreThisScenesAndThePanelSitsOffsetInItsCorner) {
  // The components are reached through globals, not through the scene. Checking that their parent
  // is `v` shows that they belong to the scene under test.
  ParticleSetup* particles = Particalphase4.get();
  SettingPanel* panel = Settingphase4.get();
  HintAnimation* hint = Hintphase4.get();
  ASSERT_NE(particles, nullptr);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(particles->getParent(), v);
  EXPECT_EQ(panel->getParent(), v);
  EXPECT_EQ(hint->getParent(), v);
  EXPECT_EQ(particles->getLocalZOrder(), 10000);
  EXPECT_EQ(panel->getLocalZOrder(), 100);
  EXPECT_EQ(hint->getLocalZOrder(), 200);
  EXPECT_EQ(panel->panelCorner, 1);
  EXPECT_NE(panel->previousButton, nullptr);
  EXPECT_NE(panel->nextButton, nullptr);
  EXPECT_EQ(panel->getPosition(), Vec2(10, -10));

  // The hint ring is never used here.
  h.advance(8);
  ASSERT_NE(hint->hintRing, nullptr);
  EXPECT_EQ(hint->hintRing->getOpacity(), 0);
}

// --- the first seconds and the idle loops ----------------------------------------

TEST_F(CastleScene, OpeningTimeline) {
  // The checks come in pairs just before and just after a moment. Here 0.95 s must be silent and
  // 1.05 s must have the greeting, which pins the sound to about 1 s. Moving a delay in the scene
  // means moving both halves of its pair.
  advanceTo(0.95);
  EXPECT_TRUE(soundsSince(0).empty());
  EXPECT_TRUE(v->isKeypadEnabled());
  EXPECT_FALSE(v->isTouchEnabled());

  advanceTo(1.05);
  EXPECT_EQ(soundsSince(0), std::vector<std::string>{"HEY BABY LET'S BUILD THE SAND CASTLE.mp3"});

  advanceTo(1.95);
  EXPECT_FALSE(v->isTouchEnabled());
  advanceTo(2.05);
  EXPECT_TRUE(v->isTouchEnabled());

  advanceTo(2.15);
  // The bubble is still closed at 2.15 s and fully open at 2.35 s, so the opening has to start and
  // finish inside that gap.
  EXPECT_FLOAT_EQ(v->popupSprites[1]->getScale(), 0);
  advanceTo(2.35);
  EXPECT_FLOAT_EQ(v->popupSprites[1]->getScale(), 1) << "bubble 1 at 2.2 s";

  advanceTo(3.05);
  // Counting from 1.5 s leaves out the greeting heard at 1 s, so the list holds just what the
  // second prompt adds.
  EXPECT_EQ(soundsSince(1.5), std::vector<std::string>{});
  advanceTo(3.15);
  EXPECT_EQ(soundsSince(1.5), std::vector<std::string>{"GATHER ALL THE SAND .mp3"});
  EXPECT_EQ(v->handSprite->getOpacity(), 0);
  advanceTo(3.25);
  EXPECT_EQ(v->handSprite->getOpacity(), 255) << "the hand at 3.2 s";
  // The bobbing may already have begun by now, so the check accepts the full 10 units of its swing
  // from x 750.
  EXPECT_LE(v->handSprite->getPosition().distance(Vec2(750, 280)), 10.01f);

  // The bubble breathes: 3 s after it opened it swells to 1.1 and back.
  float big = 0;
  // The bubble opened at 2.2 s, so the swell is due at about 5.2 s. Running on to 6.5 s leaves
  // time for its peak.
  while (t() < 6.5) {
    h.step();
    big = std::max(big, v->popupSprites[1]->getScale());
  }
  EXPECT_NEAR(big, 1.1f, 0.01f);
  // The hand bobs left and right of item 10.
  float left = 1e9, right = -1e9, low = 1e9, high = -1e9;
  for (int i = 0; i < 60; ++i) {
    h.step();
    const Vec2 p = v->handSprite->getPosition();
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  EXPECT_NEAR(left, 740, 0.5f);
  EXPECT_NEAR(right, 750, 0.5f);
  // Lowest and highest y must both be 280, so the hand moves sideways without any vertical drift.
  EXPECT_FLOAT_EQ(low, 280);
  EXPECT_FLOAT_EQ(high, 280);
}

TEST_F(CastleScene, IdleLoopsRunOnTheirOwn) {
  // Stops just past 10.1 s, the end of the last window read below. Stopping earlier would cut off
  // the second blink and the girl's queue.
  advanceTo(10.2);
  // The blink plays once and the looping idle is queued behind it, so the baby settles back into
  // idling until the next blink is queued.
  const std::vector<std::string> blink = {"P_4_Idle_EB (queue)", "P_4_Idle (queue, loop)"};
  EXPECT_EQ(animations("Character_baby.json", 4.9, 5.1), blink) << "the baby blinks at 5 s";
  EXPECT_EQ(animations("Character_baby.json", 9.9, 10.1), blink) << "and at 10 s";
  // The window opens at 0.5 s, which leaves out the idle set while the scene was being built.
  EXPECT_TRUE(animations("Character_baby.json", 0.5, 4.9).empty());

  const std::vector<std::string> girl = {"P_4_Idle_EB (queue)",      "P_4_Idle (queue)", "P_4_Idle (queue)",
                                         "P_4_Idle_EB (queue)",      "P_4_Idle (queue)", "P_4_Idle (queue)",
                                         "P_4_Idle_EB (queue, loop)"};
  // The girl's list is longer than the baby's and is queued at one moment: two rounds of a blink
  // and two idles, then a blink that loops.
  EXPECT_EQ(animations("Mermaid_Face.json", 9.9, 10.1), girl);
  EXPECT_TRUE(animations("Mermaid_Face.json", 0.5, 9.9).empty());

  // The idle sound every 10 s, whatever happens.
  h.advance(20);
  std::vector<double> idleSounds;
  for (const reef::Event& e : h.eventsOf("sound"))
    if (e.str("name") == "after any activity.mp3") idleSounds.push_back(e.t - start);
  // The clock now stands at 10.2 + 20 = 30.2 s, so the sounds due at 10, 20 and 30 s have played
  // and the fourth has not.
  ASSERT_EQ(idleSounds.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(idleSounds[k], 10.0 * (k + 1), 0.05) << k;
}

// --- voice stages --------------------------------------------------------------------

struct VoiceStage {
  const char* name;
  int stage;
  std::vector<std::string> sounds;
  bool touchOn;   ///< touch is on 1.3 s later
  bool sparkles;  ///< a closing burst in the middle of the screen
};

// GoogleTest finds this overload through the namespace of `VoiceStage` and uses it in messages
// about a parameter. It has to stay in the same namespace as the struct, or the raw bytes would be
// printed.
void PrintTo(const VoiceStage& s, std::ostream* os) { *os << s.name; }

class CastleVoiceStage : public CastleScene, public ::testing::WithParamInterface<VoiceStage> {};

TEST_P(CastleVoiceStage, SetVocalDoesWhatItsStageSays) {
  advanceTo(4.5);  // past the opening, its own setVocal and the touch it turned on
  // With touch switched off first, finding it on afterwards can only come from what runs after
  // this point, not from the opening.
  v->setTouchEnabled(false);
  // The event list grows over the whole run, so the count taken here marks where the bursts of
  // this stage begin. The earlier ones are erased below.
  const size_t burstsBefore = h.eventsOf("particles").size();
  const VoiceStage& s = GetParam();
  v->voiceStage = s.stage;
  const double at = t();
  v->setVocal();
  h.advance(1.3);
  std::vector<std::string> sounds;
  for (const std::string& name : soundsSince(at))
    if (name != "after any activity.mp3") sounds.push_back(name);
  EXPECT_EQ(sounds, s.sounds);
  EXPECT_EQ(v->isTouchEnabled(), s.touchOn);
  std::vector<reef::Event> bursts = h.eventsOf("particles");
  bursts.erase(bursts.begin(), bursts.begin() + burstsBefore);
  if (s.sparkles) {
    // The count is asserted before the first entry is read, so an empty list ends the test and is
    // never indexed.
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].str("file"), "PhaseCompleteParticle.plist");
    EXPECT_NEAR(bursts[0].num("x"), 512, 1e-3);
    EXPECT_NEAR(bursts[0].num("y"), 384, 1e-3);
  } else {
    EXPECT_TRUE(bursts.empty());
  }
}

// The rows cover the three outcomes: a prompt that turns touch on, a closing sound with a burst
// and touch left off, and a stage that must do nothing. The names become part of the test names,
// so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stages, CastleVoiceStage,
    ::testing::Values(VoiceStage{"opening", 0, {"GATHER ALL THE SAND .mp3"}, true, false},
                      VoiceStage{"sparkle", 1, {"Ending sparkle.mp3"}, false, true},
                      VoiceStage{"ended", phase4_CasttleView::kVoiceStageEnded, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- picture and back key ---------------------------------------------------------

TEST_F(CastleScene, SavedPictureLeavesOutHandAndBubbles) {
  advanceTo(3.4);  // bubble 1 and the hand showing
  ASSERT_EQ(v->handSprite->getOpacity(), 255);
  ASSERT_FLOAT_EQ(v->popupSprites[1]->getScale(), 1);

  std::vector<reef::Node*> hidden = v->nodesHiddenInPicture();
  std::vector<reef::Node*> expected = {v->handSprite};
  for (int n = 1; n <= 8; ++n) expected.push_back(v->popupSprites[n]);
  // The order in which the scene lists its nodes doesn't matter, so both lists are sorted by
  // address and compared as sets. All eight bubbles must be named, even though only the first is
  // open.
  std::sort(hidden.begin(), hidden.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hidden, expected);

  SettingPanel* panel = Settingphase4.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->takePicture());
  EXPECT_TRUE(v->handSprite->isVisible()) << "shown again after the picture";
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(v->popupSprites[n]->isVisible()) << n;

  testutil::expectSavedPictureLeavesOut(h, v, panel, expected);
}

TEST_F(CastleScene, BackKeyLeavesForTheLevelSelection) {
  advanceTo(2.1);
  testutil::expectBackKeyLeavesForLevels(h, v);
}

// With no game data at all the castle still builds (its skeletons missing,
// its pictures empty stand-ins), and its building, decorating and closing
// routines run on those pieces; the back key still leaves.
TEST(CastleWithoutData, EveryRoutineRunsOnMissingPieces) {
  // `run` owns the harness that `h` refers to, so it has to outlive every use of `h` and `v`.
  testutil::EmptyResourceRun run("tidelune-castle-empty");
  headless::Harness& h = run.harness();
  phase4_CasttleView* v = testutil::enterScene<phase4_CasttleView>(h);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(v->handSprite, nullptr);  // an empty stand-in
  EXPECT_EQ(v->handSprite->getTexture(), nullptr);
  EXPECT_EQ(v->mermaidFace, nullptr);
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());
  // The hand fades in at 3.2 s, so after 3.5 s it is showing and the tap on item 10 can count.
  h.advance(3.5);
  h.tap(795, 259);  // the hand's stand-in shows: the first heap takes the tap
  EXPECT_EQ(v->sandTapped, 1);
  // The loop makes few checks of its own: the point is that these routines get through with a null
  // `mermaidFace` and sprites without textures. `stage` just counts the two passes, after which
  // `castleNo` must be 4.
  for (int stage = 2; stage <= 3; ++stage) {
    v->ForAnimation();
    v->CasttleAnimation();
    v->HidePopup();
    v->Happy();
    v->Indication1();
    h.advance(0.8);
  }
  EXPECT_EQ(v->castleNo, 4);
  v->Casteldone();
  h.advance(2.1);
  // The loop relies on the order of the enum: Item7 has to come before Item1, and `after` must go
  // beyond Item1 at the end, or the loop would not stop.
  for (CastlePopup popup = CastlePopup::Item7; popup <= CastlePopup::Item1; popup = after(popup)) {
    v->CommonFun();
    v->popupNo = popup;
    v->DisplayPopup();
    v->handToItem5 = 1;
    v->Indication1();
    h.advance(0.5);
  }
  v->CommonFun();  // the last tap turns touch off for good
  v->Leveldone();
  h.advance(2.5);
  // Touch must still be off 2.5 s after the closing routine. The back key is tried in this state,
  // so leaving can't depend on touch.
  EXPECT_FALSE(v->isTouchEnabled());
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
