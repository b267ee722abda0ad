// Activity 6 headless, around the play: the layout, the opening, the idle tick
// with its sadness and the dolphin's crying, the dolphin tap, the saved picture
// and the back key. Times are seconds since the scene entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/base/random.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Rect;
using reef::Vec2;
using View = phase6_DolfinPlayView;

using testutil::centre;
using testutil::count;

// The base fixture supplies what the tests lean on: `v` is the view under test, `h` drives time
// and touches without a screen, and advanceTo() takes an absolute time since the scene entered, so
// the targets within one test have to rise.
class DolphinScene : public testutil::ActivityTest<View> {
 protected:
  void SetUp() override {
    // A fatal failure inside a called function only leaves that function. The macro makes this
    // SetUp return as well, so `v` is not dereferenced after a base setup that failed.
    ASSERT_NO_FATAL_FAILURE(ActivityTest::SetUp());
    // The tests use these two nodes without checking them again. A fatal failure here keeps the
    // test body from running.
    ASSERT_NE(v->mermaidFace, nullptr);
    ASSERT_NE(v->dolphin, nullptr);
  }

  /// A point on the dolphin away from the mermaid and the things on the sand.
  Vec2 dolphinSpot() const {
    const Rect d = v->dolphin->getBoundingBox();
    // Scans columns from the right edge inwards and each column upwards, 5 in from the edges and
    // 10 apart. With a box from (400, 100) to (500, 200) it tries (495, 105), (495, 115) and so
    // on, then x = 485. The first free point wins, so the result is repeatable for a given pose.
    for (float x = d.maxX() - 5; x > d.minX(); x -= 10) {
      for (float y = d.minY() + 5; y < d.maxY(); y += 10) {
        const Vec2 p(x, y);
        bool elsewhere = false;
        // Bounding boxes are compared, not drawn outlines, so a point may be turned down although
        // the dolphin is what shows there.
        for (const reef::Node* n : std::initializer_list<const reef::Node*>{
                 v->mermaidFace, v->bodySprite, v->plantItem, v->ringItem, v->ballItem}) {
          elsewhere = elsewhere || n->getBoundingBox().containsPoint(p);
        }
        if (!elsewhere) return p;
      }
    }
    // ASSERT macros need a void function, so the failure is recorded with ADD_FAILURE and a point
    // is still returned. The test is marked failed but runs on.
    ADD_FAILURE() << "no free spot on the dolphin";
    return centre(v->dolphin);
  }
};

// --- layout ------------------------------------------------------------------

TEST_F(DolphinScene, SetUpPlacesEveryPiece) {
  struct Piece {
    const char* name;
    const reef::Node* node;
    Vec2 position;
    int z;
    bool visible;
  };
  // Positions are relative to each node's parent: {90, 55} for the bubble picture lies inside the
  // bubble. The pieces at {10000, 10000} are all hidden as well. Visibility is the node's own
  // flag: the small plant is expected visible although the plant hand it hangs under is not.
  const Piece pieces[] = {
      {"head", v->mermaidFace, {489, 185}, 0, true},
      {"second hand", v->secondHand, {365, 365}, 0, true},
      {"body", v->bodySprite, {282, 266}, 0, true},
      {"tail", v->tailSprite, {282, 267}, 0, true},
      {"tail left", v->tailLeft, {265, 290}, 0, true},
      {"tail right", v->tailRight, {265, 290}, 0, true},
      {"resting hand", v->restingHand, {366, 366}, 0, true},
      {"dolphin", v->dolphin, {480, 173}, 5, true},
      {"food", v->feedFood, {460, 400}, 15, false},
      {"ball", v->ballItem, {597, 64}, 0, true},
      {"ring", v->ringItem, {442, 107}, 0, true},
      {"plant", v->plantItem, {133, 210}, 0, true},
      {"bubble", v->thinkBubble, {487, 539}, 0, true},
      {"bubble picture", v->thinkPicture, {90, 55}, 5, true},
      {"carried plant", v->dragPlant, {10000, 10000}, 0, false},
      {"carried ring", v->dragRing, {10000, 10000}, 0, false},
      {"carried ball", v->playBall, {10000, 10000}, 0, false},
      {"drop marker", v->dropMarker, {10000, 10000}, 300, false},
      {"rider", v->swimSprite, {10000, 10000}, 100, false},
      {"flower", v->flowerSprite, {332, 452}, 4, true},
      {"plant hand", v->plantHand, {405, 409}, 0, false},
      {"small plant", v->smallPlant, {90, 70}, -1, true},
      {"ring hand", v->ringHand, {493, 464}, 0, false},
      {"ring back", v->ringBottom, {245, 130}, -1, false},
      {"ring front", v->ringTop, {555, 429}, 100, false},
      {"bubbles", v->waterBubbles, {512, 100}, 0, true},
      {"floor bubbles", v->floorBubbles, {512, 0}, 5, true},
  };
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.node, nullptr);
    EXPECT_EQ(p.node->getPosition(), p.position);
    EXPECT_EQ(p.node->getLocalZOrder(), p.z);
    EXPECT_EQ(p.node->isVisible(), p.visible);
  }
  EXPECT_EQ(v->tailLeft->getParent(), v->tailSprite);
  EXPECT_EQ(v->tailRight->getParent(), v->tailSprite);
  EXPECT_EQ(v->thinkPicture->getParent(), v->thinkBubble);
  // Two nodes stand between the small plant and the plant hand, and one between the ring back and
  // the ring hand. Changing that nesting breaks these lines even if nothing moves on screen.
  EXPECT_EQ(v->smallPlant->getParent()->getParent()->getParent(), v->plantHand);
  EXPECT_EQ(v->ringBottom->getParent()->getParent(), v->ringHand);

  EXPECT_FLOAT_EQ(v->mermaidFace->getScale(), 0.8f);
  // Slots 1 and 3 are hidden through alpha 0 while slot 2 stays at 1, so just one of these three
  // back hair slots shows.
  for (const char* slot : {"Back_hair_1", "Back_hair_3"}) {
    ASSERT_NE(v->mermaidFace->findSlot(slot), nullptr);
    EXPECT_FLOAT_EQ(v->mermaidFace->findSlot(slot)->a, 0) << slot;
  }
  EXPECT_FLOAT_EQ(v->mermaidFace->findSlot("Back_hair_2")->a, 1);
  EXPECT_EQ(v->mermaidFace->currentAnimation(1), "P_1_Idle");
  EXPECT_EQ(v->dolphin->currentAnimation(1), "Idle");
  EXPECT_FLOAT_EQ(v->feedFood->getRotation(), 160);
  // The bubble is flagged visible in the table above, yet at scale 0 nothing of it shows. The flag
  // alone does not tell whether it is open.
  EXPECT_FLOAT_EQ(v->thinkBubble->getScale(), 0);
  EXPECT_EQ(v->thinkBubble->getAnchorPoint(), Vec2(0, 0));
  EXPECT_EQ(v->thinkPicture->getTextureFile(), "p6_think_plant_pop.png");
  EXPECT_FLOAT_EQ(v->handSprite->getScale(), 0.5f);
  EXPECT_FLOAT_EQ(v->handSprite->getRotation(), -90);
  EXPECT_EQ(v->handSprite->getLocalZOrder(), 100);
  EXPECT_FALSE(v->handSprite->isVisible());
  EXPECT_FLOAT_EQ(v->swimSprite->getRotation(), -15);
  EXPECT_EQ(v->plantItem->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_EQ(v->playStage, 1);
  EXPECT_EQ(v->popupStage, 1);
  EXPECT_TRUE(v->isTouchEnabled()) << "on from the start";
  EXPECT_TRUE(v->isKeypadEnabled());
}

TEST_F(DolphinScene, BackgroundsSwayAndTheWaterMoves) {
  struct Bg {
    int n;
    Vec2 position;
    Vec2 anchor;
    bool sways;
  };
  // The numbers here and the null ones checked below together cover 1 to 16, so adding or removing
  // a background means changing one of the two lists.
  const Bg bgs[] = {{1, {512, 384}, {0.5f, 0.5f}, false}, {2, {7, 153}, {0.2f, 0}, true},
                    {3, {925, 238}, {0.5f, 0.5f}, false}, {4, {835, 87}, {0.5f, 0.15f}, true},
                    {5, {989, 96}, {0.6f, 0.1f}, true},   {8, {296, 174}, {0.5f, 0.5f}, false},
                    {14, {355, -3}, {0.5f, 0.1f}, true},  {15, {911, 80}, {0.5f, 0.5f}, false},
                    {16, {837, -6}, {0.2f, 0.1f}, true}};
  for (const Bg& b : bgs) {
    ASSERT_NE(v->bgSprites[b.n], nullptr) << b.n;
    EXPECT_EQ(v->bgSprites[b.n]->getPosition(), b.position) << b.n;
    EXPECT_EQ(v->bgSprites[b.n]->getAnchorPoint(), b.anchor) << b.n;
  }
  for (int n : {6, 7, 9, 10, 11, 12, 13}) EXPECT_EQ(v->bgSprites[n], nullptr) << n;

  std::vector<std::string> waterFrames;
  // Takes five samples 0.1 s apart. adjacent_find returns end() when no two neighbours are equal,
  // so a frame may come round again later but may not stand still between samples.
  for (int i = 0; i < 5; ++i) {
    waterFrames.push_back(v->bgSprites[1]->getTextureFile());
    h.advance(0.1);
  }
  EXPECT_EQ(waterFrames.size(), 5u);
  EXPECT_EQ(std::adjacent_find(waterFrames.begin(), waterFrames.end()), waterFrames.end())
      << "the frames change every 0.1 s";
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(waterFrames[0].rfind("P4_WaterAnimation_IPAD", 0), 0u);

  advanceTo(1.0);  // half a sway: tipped by -2 degrees
  // The still backgrounds are checked against 0 here too. At 2 s everything is back at 0, so only
  // this halfway sample tells the two kinds apart.
  for (const Bg& b : bgs) {
    EXPECT_NEAR(v->bgSprites[b.n]->getRotation(), b.sways ? -2 : 0, 0.1) << b.n;
  }
  advanceTo(2.0);
  for (const Bg& b : bgs) EXPECT_NEAR(v->bgSprites[b.n]->getRotation(), 0, 0.1) << b.n;
}

TEST_F(DolphinScene, ComponentsAndTheirHandles) {
  SettingPanel* panel = Settingphase6.get();
  ParticleSetup* particles = partObjphase6.get();
  HintAnimation* hint = HintObjphase6.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(particles, nullptr);
  ASSERT_NE(hint, nullptr);
  // The handles are not members of the view. Checking the parent proves that they point at this
  // scene's components.
  EXPECT_EQ(panel->getParent(), v);
  EXPECT_EQ(panel->getLocalZOrder(), 100);
  EXPECT_EQ(panel->getPosition(), Vec2(10, -10));
  EXPECT_EQ(panel->panelCorner, 1);
  EXPECT_NE(panel->previousButton, nullptr);
  EXPECT_EQ(panel->nextButton, nullptr);
  EXPECT_EQ(particles->getParent(), v);
  EXPECT_EQ(particles->getLocalZOrder(), 300);
  EXPECT_EQ(hint->getParent(), v);
  EXPECT_EQ(hint->getLocalZOrder(), 200);
  // Eight seconds take in the bubble at 4 s, the hand by 5 s and the first idle tick at 5 s.
  h.advance(8);
  EXPECT_EQ(hint->hintRing->getOpacity(), 0) << "the hint ring is never shown here";
}

// --- opening -----------------------------------------------------------------

TEST_F(DolphinScene, OpeningVoiceLinesThePlantGrowsAndTheFirstBubble) {
  // Each event is bracketed by a sample just before and one just after it: 0.45 and 0.55 for a
  // line due at 0.5 s. Since soundsSince(0) counts from the start, a count of 1 also rules out a
  // second playing so far.
  advanceTo(0.45);
  EXPECT_EQ(count(soundsSince(0), "LET'S SPEND SOME GOOD TIME.mp3"), 0u);
  EXPECT_FLOAT_EQ(v->plantItem->getScaleY(), 0);
  advanceTo(0.55);
  EXPECT_EQ(count(soundsSince(0), "LET'S SPEND SOME GOOD TIME.mp3"), 1u);
  advanceTo(1.5);
  EXPECT_FLOAT_EQ(v->plantItem->getScaleY(), 0) << "grows after 1.5 s";
  advanceTo(1.95);
  EXPECT_FLOAT_EQ(v->plantItem->getScaleY(), 1);
  advanceTo(2.85);
  EXPECT_EQ(count(soundsSince(0), "HOPE YOU LOVE THIS .mp3"), 0u);
  advanceTo(2.95);
  EXPECT_EQ(count(soundsSince(0), "HOPE YOU LOVE THIS .mp3"), 1u);

  advanceTo(3.95);
  EXPECT_FALSE(v->isBubbleOpen());
  advanceTo(4.05);
  EXPECT_TRUE(v->thinkBubble->isVisible());
  // The bubble counts as open as soon as it starts to grow at 4 s, and the hand follows within the
  // next second.
  EXPECT_TRUE(v->isBubbleOpen());
  EXPECT_FALSE(v->isHandUp());
  EXPECT_EQ(count(soundsSince(0), "thinking pop up.mp3"), 1u);
  advanceTo(5.05);
  EXPECT_TRUE(v->isHandUp());
  // This easing overshoots its target before settling, so the scale is exactly 1 only once the
  // growth has ended, at about 5 s.
  EXPECT_FLOAT_EQ(v->thinkBubble->getScale(), 1) << "ease-back-out lands on 1 after 1 s";
}

// --- the idle tick -----------------------------------------------------------

/// A seed with which the next draw of the shared random source is `value`
/// modulo `n`.
uint64_t seedFor(uint32_t value, uint32_t n) {
  // Tries seeds from 1 upwards until the first draw fits, which takes only a few tries for n of 5
  // or 7. `value` must be below `n`, or the loop never ends.
  for (uint64_t s = 1;; ++s) {
    reef::Random r;
    r.seed(s);
    if (r.next() % n == value) return s;
  }
}

// `value` is the random pick that selects a table row. In the animation lists the suffix " loop"
// marks an entry that repeats, and the order is the order of playing.
struct TickCase {
  bool sad;
  uint32_t value;
  std::vector<std::string> mermaid;
  bool sound;
  std::vector<std::string> dolphin;
};

TEST_F(DolphinScene, IdleTickFollowsItsTables) {
  // Seven cheerful rows and five sad ones, matching the moduli used for the seed below. Rows may
  // share a mermaid turn and differ elsewhere: cheerful 5 and 6 both turn left, but only 6 has the
  // sound and only 5 gives the dolphin "Idle_EB" first. The sound goes with even picks when
  // cheerful and odd ones when sad.
  const std::vector<TickCase> cases = {
      {false, 0, {"P_1_Down", "P_1_Idle loop"}, true, {"Idle loop"}},
      {false, 1, {"P_1_Right", "P_1_Idle_EB loop"}, false, {"Idle_EB", "Idle loop"}},
      {false, 2, {"P_1_Left", "P_1_Idle loop"}, true, {"Idle loop"}},
      {false, 3, {"P_1_Up", "P_1_Idle loop"}, false, {"Idle_EB", "Idle loop"}},
      {false, 4, {"P_1_Cross_Right", "P_1_Idle loop"}, true, {"Idle loop"}},
      {false, 5, {"P_1_Coss_Left", "P_1_Idle loop"}, false, {"Idle_EB", "Idle loop"}},
      {false, 6, {"P_1_Coss_Left", "P_1_Idle loop"}, true, {"Idle loop"}},
      {true, 0, {"P_1_Right_Sad", "P_1_Sad loop"}, false, {"Idle_EB loop"}},
      {true, 1, {"P_1_Left_Sad", "P_1_Sad_EB loop"}, true, {"Idle loop"}},
      {true, 2, {"P_1_Right_Sad", "P_1_Sad loop"}, false, {"Idle_EB loop"}},
      {true, 3, {"P_1_Left_Sad", "P_1_Sad_EB loop"}, true, {"Idle loop"}},
      {true, 4, {"P_1_Right_Sad", "P_1_Sad loop"}, false, {"Idle loop"}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(std::string(c.sad ? "sad " : "cheerful ") + std::to_string(c.value));
    // The tick below is called without advancing time, so its events carry the time read next.
    // Without this step two cases would share one time and the second would also see the events of
    // the first.
    h.step();
    const double since = t();
    // Nine becomes 10, the first sad count, and stays below 13, where the dolphin would start to
    // cry and the dolphin column would no longer hold.
    v->idleCount = c.sad ? 9 : 0;  // the tick adds one
    // Seeding comes straight before the call because the row must be chosen by the first draw. Any
    // other draw from the shared source in between would shift the pick.
    reef::Random::instance().seed(seedFor(c.value, c.sad ? 5 : 7));
    v->CharacterIdelAnimation(0);
    EXPECT_EQ(animations(v->mermaidFace, since), c.mermaid);
    EXPECT_EQ(animations(v->dolphin, since), c.dolphin);
    EXPECT_EQ(count(soundsSince(since), "after any activity.mp3"), c.sound ? 1u : 0u);
  }
}

TEST_F(DolphinScene, WithoutActionTheMermaidTurnsSadAndTheDolphinCries) {
  // Ticks every 5 s; the 10th (50 s) is the first sad one; the 13th (65 s)
  // starts the crying, and sad ticks after it leave the dolphin alone.
  const std::vector<std::string> sadStarts = {"P_1_Right_Sad", "P_1_Left_Sad"};
  // Only the first animation of a tick decides. An empty list counts as not sad, which is why the
  // size is checked separately below.
  auto isSad = [&](const std::vector<std::string>& q) {
    return !q.empty() && std::find(sadStarts.begin(), sadStarts.end(), q.front()) != sadStarts.end();
  };
  for (int tick = 1; tick <= 15; ++tick) {
    // Opens a window of 0.2 s around each tick, 4.9 to 5.1 s for the first, so that only that
    // tick's animations are looked at.
    advanceTo(5.0 * tick - 0.1);
    const double since = t();
    advanceTo(5.0 * tick + 0.1);
    SCOPED_TRACE("tick " + std::to_string(tick));
    EXPECT_EQ(v->idleCount, tick);
    const std::vector<std::string> mermaid = animations(v->mermaidFace, since);
    const std::vector<std::string> dolphin = animations(v->dolphin, since);
    EXPECT_EQ(mermaid.size(), 2u);
    EXPECT_EQ(isSad(mermaid), tick >= 10);
    if (tick < 13) {
      EXPECT_FALSE(dolphin.empty()) << "the dolphin joins in";
      EXPECT_EQ(count(dolphin, "Cry loop"), 0u);
    } else if (tick == 13) {
      EXPECT_EQ(dolphin, std::vector<std::string>{"Cry loop"});
    } else {
      EXPECT_TRUE(dolphin.empty()) << "it keeps crying";
    }
  }
  EXPECT_TRUE(v->dolphinCried);

  // Any action: the next tick is cheerful again and brings the dolphin's idle back.
  const Vec2 p = [&] {
    const Rect d = v->dolphin->getBoundingBox();
    return Vec2(d.maxX() - 10, d.minY() + 10);
  }();
  h.tap(p.x, p.y);
  EXPECT_EQ(v->idleCount, 0);
  advanceTo(80.1);
  EXPECT_FALSE(v->dolphinCried);
  // Looking from 75.2 s leaves out what the tap itself sets off. The tap also queues "Idle loop"
  // on the dolphin, which could otherwise pass for the work of the tick.
  EXPECT_FALSE(isSad(animations(v->mermaidFace, 75.2)));
  const std::vector<std::string> back = animations(v->dolphin, 75.2);
  ASSERT_FALSE(back.empty());
  // The random pick is not fixed here. Each cheerful row of the table ends the dolphin's list with
  // "Idle loop", some after "Idle_EB", so the last entry is the one to check.
  EXPECT_EQ(back.back(), "Idle loop");
}

TEST_F(DolphinScene, TickLeavesTheDolphinAloneWhileThePlantIsCarried) {
  advanceTo(5.2);  // bubble open, hand up
  ASSERT_TRUE(v->isBubbleOpen() && v->isHandUp());
  const Vec2 p = centre(v->plantItem);
  h.down(p.x, p.y);
  ASSERT_TRUE(v->feedingBusy);
  const double since = t();
  // The tick at 10 s still turns the mermaid. Only the dolphin's share is held back while
  // feedingBusy is set.
  advanceTo(10.1);  // one tick while the finger holds the plant
  EXPECT_EQ(animations(v->mermaidFace, since).size(), 2u);
  EXPECT_TRUE(animations(v->dolphin, since).empty());
  // The plant is let go where it was picked up, so the flag has to clear without the plant having
  // been carried anywhere.
  h.up(p.x, p.y);
  EXPECT_FALSE(v->feedingBusy) << "let go: the dolphin joins the next tick";
  const double after = t();
  advanceTo(15.1);
  EXPECT_FALSE(animations(v->dolphin, after).empty());
}

// --- the dolphin tap ---------------------------------------------------------

TEST_F(DolphinScene, DolphinReactsToATapAtMostOnceEveryThreeSeconds) {
  struct Tap {
    double at;
    bool reacts;
  };
  // The tap at 1.0 blocks others until 4.0, so 2.0 and 3.9 are refused and 4.1 reacts. That one
  // blocks until 7.1, so 6.0 is refused and 7.2 reacts. Refused taps do not prolong the wait:
  // counted from 3.9 it would last until 6.9 and swallow the tap at 4.1.
  const Tap taps[] = {{1.0, true}, {2.0, false}, {3.9, false}, {4.1, true}, {6.0, false}, {7.2, true}};
  for (const Tap& tap : taps) {
    advanceTo(tap.at);
    SCOPED_TRACE("tap at " + std::to_string(tap.at));
    // Three is a marker: a tap that counts resets it to 0 and a refused one leaves it. It is set
    // again before each tap because the idle tick at 5 s also changes the count.
    v->idleCount = 3;
    const double since = t();
    const Vec2 p = dolphinSpot();
    h.tap(p.x, p.y);
    // The "set" list holds what starts at once and the default list what is queued behind it, so
    // "Movement" shows up in the first and the "Idle loop" that follows it in the second.
    const std::vector<std::string> set = animations(v->dolphin, since, "set");
    if (tap.reacts) {
      EXPECT_EQ(set, std::vector<std::string>{"Movement"});
      EXPECT_EQ(animations(v->dolphin, since), std::vector<std::string>{"Idle loop"});
      EXPECT_EQ(v->idleCount, 0);
      EXPECT_TRUE(v->dolphinBusy);
    } else {
      EXPECT_TRUE(set.empty());
      EXPECT_EQ(v->idleCount, 3);
    }
  }
  EXPECT_EQ(count(soundsSince(0), "tap button.mp3"), 0u) << "the dolphin tap has no sound";
  EXPECT_EQ(v->playStage, 1);
}

TEST_F(DolphinScene, ATapBesideTheDolphinDoesNothing) {
  advanceTo(1.0);
  const Rect d = v->dolphin->getBoundingBox();
  const double since = t();
  // Both taps miss the box by 3, one past the right edge and one below the bottom, so a touch area
  // with a wider margin would fail here.
  h.tap(d.maxX() + 3, d.midY());
  h.tap(d.midX(), d.minY() - 3);
  EXPECT_TRUE(animations(v->dolphin, since, "set").empty());
  EXPECT_FALSE(v->dolphinBusy);
}

// --- the saved picture and the back key ----------------------------------------

TEST_F(DolphinScene, SavedPictureLeavesOutTheHandAndTheBubble) {
  advanceTo(5.2);  // the bubble open and the hand up
  ASSERT_TRUE(v->handSprite->isVisible());
  ASSERT_TRUE(v->isBubbleOpen());
  std::vector<reef::Node*> hidden = v->nodesHiddenInPicture();
  std::vector<reef::Node*> expected = {v->handSprite, v->thinkBubble};
  // The order of the hidden nodes does not matter, so both lists are sorted by address. Comparing
  // whole vectors also catches an extra or a repeated node.
  std::sort(hidden.begin(), hidden.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hidden, expected);

  // Through the panel, as a child would: open it, wait for its buttons, save.
  SettingPanel* panel = Settingphase6.get();
  ASSERT_NE(panel, nullptr);
  auto tapButton = [&](int i) {
    reef::MenuItemImage* b = panel->panelButtons[i];
    // A fatal failure inside the lambda leaves only the lambda, and the test goes on after the
    // call.
    ASSERT_NE(b, nullptr);
    testutil::tapNode(h, b);
  };
  tapButton(1);
  // The save button can be used only after the panel has opened, so the wait has to stay between
  // the two taps.
  h.advance(2.1);
  tapButton(5);
  // Both nodes are left out only while the picture is taken. These lines fail if the save forgets
  // to show them again.
  EXPECT_TRUE(v->handSprite->isVisible()) << "shown again after the picture";
  EXPECT_TRUE(v->thinkBubble->isVisible());
  EXPECT_FALSE(h.eventsOf("picture_saved").empty());
  bool shared = false;
  for (const headless::HostCall& c : h.hostCalls()) shared = shared || c.method == "SaveImageAndroidJNI";
  EXPECT_TRUE(shared);

  reef::Image saved;
  // Proves that the save through the panel left a readable PNG behind. Its pixels are not
  // compared; that is done with the fresh picture below.
  ASSERT_TRUE(reef::Image::loadPng(h.dataDir() + "/Image_Save.png", saved));
  // The scene moves on between the save and now: compare at the same frame.
  ASSERT_TRUE(panel->takePicture());
  testutil::expectSavedPictureLeavesOut(h, v, panel, expected);
}

TEST_F(DolphinScene, BackKeyLeavesForTheLevelSelection) {
  // At 2.1 s the opening is still running, with the second voice line and the bubble yet to come,
  // so the scene is left while timed steps are pending.
  advanceTo(2.1);
  testutil::expectBackKeyLeavesForLevels(h, v);
}

}  // namespace
