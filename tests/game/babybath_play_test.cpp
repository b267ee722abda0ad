// The baby bath played through touches with simulated time: the seven tools to
// the end of the bath, picking, carrying, arrival rectangles, put-back, and
// what each arrival does to the bath.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "components/HintAnimation.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

#define EXPECT_NEAR_VEC(a, b, tol)                                   \
  do {                                                               \
    const Vec2 va = (a), vb = (b);                                   \
    EXPECT_LT(va.distance(vb), (tol)) << "(" << va.x << ", " << va.y \
                                      << ") vs (" << vb.x << ", " << vb.y << ")"; \
  } while (0)

const std::set<std::string> kVoiceLines = {
    "IT'S BATHING TIME FOR YOU .mp3",     "HEY LITTLE 1 LET ME BATH YOU .mp3",
    "SOME FRESH FLOWERS FOR YOU .mp3",    "TIME TO WASH YOUR HAIR .mp3",
    "COOL WATER .mp3",                    "YOUR FAVORITE SOAP .mp3",
    "IT'S SO FRESH .mp3",                 "YOU WILL LOVE THE RATTLE .mp3",
    "HOPE YOU HAD GREAT TIME .mp3",       "THIS SHAMPOO IS AWESOME .mp3",
    "NICE FREGRENCE OF THE BUBBLE BATH .mp3"};

// A point that meets every tool's arrival rectangle at the baby.
constexpr Vec2 kAtBaby(440, 250);

using testutil::centre;

class BabyBathPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    h.advance(0.1);
    h.clearEvents();
    bath = testutil::enterScene<Phase3_BabyBath>(h);
    ASSERT_NE(bath, nullptr);
    t0 = h.now();
  }

  /// Seconds since the scene started.
  double sinceStart() const { return h.now() - t0; }
  void advanceTo(double t) { h.advance(t0 + t - h.now()); }

  /// Offers `tool` at once (the scene's own offer, without delay) and lets it settle.
  void offer(BabyTool tool) {
    bath->setToolForNextItem(0.0f, tool, false);
    h.step(2);
  }

  /// Picks up the tool at `button` and drags it to the baby.
  void bringToBaby(const reef::Node* button) { h.drag(centre(button), kAtBaby, 0.3, 6); }

  /// Picks up the tool at `at` and moves it straight onto the baby: it arrives
  /// in the frame of that move. Returns the time of the arrival.
  double arriveFrom(Vec2 at) {
    h.down(at.x, at.y);
    h.move(kAtBaby.x, kAtBaby.y);
    return h.now();
  }

  int countSound(const std::string& name, double since) const {
    return static_cast<int>(testutil::count(h.soundsPlayed(since), name));
  }

  /// Time of the first start of `name` at or after `since`; -1 when none.
  double soundTime(const std::string& name, double since) const {
    for (const reef::Event& e : h.eventsOf("sound"))
      if (e.t + 1e-9 >= since && (e.str("name") == name || e.str("file") == name)) return e.t;
    return -1;
  }

  std::vector<std::string> voiceLinesPlayed() const {
    std::vector<std::string> lines;
    for (const std::string& s : h.soundsPlayed())
      if (kVoiceLines.count(s)) lines.push_back(s);
    return lines;
  }

  bool animationSet(const std::string& name, double since) const {
    return testutil::count(testutil::animationNames(h, "", "set", since, false), name) > 0;
  }

  headless::Harness h;
  Phase3_BabyBath* bath = nullptr;
  double t0 = 0;
};

TEST_F(BabyBathPlay, AllSevenToolsToTheEndOfTheBath) {
  advanceTo(0.6);
  struct Step {
    BabyTool tool;
    reef::Node* button;
    double wait;  // long enough for every voice line of the arrival
  };
  const std::vector<Step> steps = {
      {BabyTool::BubbleBath, bath->bubbleBathButton, 5.7}, {BabyTool::Flowers, bath->flowerButton, 4.2},
      {BabyTool::Shampoo, bath->shampooButtons[1], 5.2},   {BabyTool::Water, bath->waterButton, 4.7},
      {BabyTool::Soap, bath->soapButtons[2], 4.7},         {BabyTool::WaterAgain, bath->waterButton, 4.7},
      {BabyTool::Rattle, bath->toyButtons[3], 6.5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("tool " + std::to_string(number(s.tool)));
    ASSERT_EQ(bath->currentTool, s.tool);
    ASSERT_TRUE(bath->isTouchEnabled());
    ASSERT_GT(s.button->getOpacity(), 250);
    bringToBaby(s.button);
    EXPECT_EQ(bath->currentTool, after(s.tool));
    EXPECT_FALSE(bath->carryingBubbleBath || bath->carryingFlower || bath->carryingShampoo ||
                 bath->carryingWater || bath->carryingSoap || bath->carryingToy);
    h.advance(s.wait);
  }

  const std::vector<std::string> lines = voiceLinesPlayed();
  ASSERT_EQ(lines.size(), 12u);
  // The greeting after the fragrance line is a coin toss between two lines.
  EXPECT_TRUE(lines[2] == "HEY LITTLE 1 LET ME BATH YOU .mp3" || lines[2] == "IT'S BATHING TIME FOR YOU .mp3")
      << lines[2];
  std::vector<std::string> fixed = lines;
  fixed.erase(fixed.begin() + 2);
  const std::vector<std::string> expected = {
      "IT'S BATHING TIME FOR YOU .mp3", "NICE FREGRENCE OF THE BUBBLE BATH .mp3",
      "SOME FRESH FLOWERS FOR YOU .mp3", "TIME TO WASH YOUR HAIR .mp3",
      "THIS SHAMPOO IS AWESOME .mp3",   "COOL WATER .mp3",
      "YOUR FAVORITE SOAP .mp3",        "COOL WATER .mp3",
      "IT'S SO FRESH .mp3",             "YOU WILL LOVE THE RATTLE .mp3",
      "HOPE YOU HAD GREAT TIME .mp3"};
  EXPECT_EQ(fixed, expected);

  // The end: touch off for good, the finishing burst, the next button pulsing.
  EXPECT_EQ(bath->currentTool, BabyTool::AllDone);
  EXPECT_FALSE(bath->isTouchEnabled());
  bool finalBurst = false;
  for (const reef::Event& e : h.eventsOf("particles"))
    finalBurst |= e.str("file") == "PhaseCompleteParticle.plist";
  EXPECT_TRUE(finalBurst);
  ASSERT_NE(bath->settingPanel->nextButton, nullptr);
  EXPECT_GT(bath->settingPanel->nextButton->getNumberOfRunningActions(), 0u);
  EXPECT_TRUE(bath->settingPanel->panelMenu->isVisible());

  // What the bath kept: the bubbles and the settled flowers stay, both foams are washed off.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(bath->bubbleSprites[n]->getOpacity(), 255) << "bubble " << n;
  for (int n = 1; n <= 11; ++n) {
    EXPECT_FLOAT_EQ(bath->flowerSprites[n]->getScale(), 1.0f) << "flower " << n;
    EXPECT_LT(bath->flowerSprites[n]->getPosition().distance(bath->flowerSpots[n]), 12.0f) << "flower " << n;
  }
  EXPECT_EQ(bath->shampooFoam->getOpacity(), 0);
  EXPECT_EQ(bath->soapFoam->getOpacity(), 0);

  // The two ambient loops are never stopped by the activity.
  std::set<double> ambientIds;
  for (const reef::Event& e : h.eventsOf("sound"))
    if (e.str("name") == "Water Ambiance.mp3" || e.str("name") == "water pour.mp3") ambientIds.insert(e.num("id"));
  EXPECT_EQ(ambientIds.size(), 2u);
  for (const reef::Event& e : h.eventsOf("sound_stop")) EXPECT_EQ(ambientIds.count(e.num("id")), 0u);

  // A touch after the end does nothing.
  h.tap(centre(bath->toyButtons[1]).x, centre(bath->toyButtons[1]).y);
  EXPECT_FALSE(bath->carryingToy);

  // Every picture, frame, sound and animation the bath named was there.
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing: " << e.toJson();
  for (const std::string& m : reef::loggedMessages()) ADD_FAILURE() << "message: " << m;
}

// Picking a three-kind tool plays the tap sound twice; a single tool once.
// The finger then carries the tool's picture (of the picked kind).
TEST_F(BabyBathPlay, PickingPlaysTheTapSoundOnceOrTwice) {
  struct Case {
    BabyTool tool;
    int expected;
    const char* picture;  // "%d": the picked kind 1..3
  };
  for (const Case c :
       {Case{BabyTool::BubbleBath, 1, "Phase3_Move_WaterShampoo.png"},
        Case{BabyTool::Flowers, 1, "Phase3_Move_Flower.png"},
        Case{BabyTool::Shampoo, 2, "Phase3_Move_Shampoo%d.png"},
        Case{BabyTool::Water, 1, "Phase3_Move_bowl.png"}, Case{BabyTool::Soap, 2, "Phase3_Move_Soap%d.png"},
        Case{BabyTool::WaterAgain, 1, "Phase3_Move_bowl.png"},
        Case{BabyTool::Rattle, 2, "Phase3_Move_Toy%d.png"}}) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)));
    offer(c.tool);
    reef::Node* button = c.tool == BabyTool::BubbleBath ? bath->bubbleBathButton
                         : c.tool == BabyTool::Flowers  ? bath->flowerButton
                         : c.tool == BabyTool::Shampoo  ? bath->shampooButtons[1]
                         : c.tool == BabyTool::Soap     ? bath->soapButtons[1]
                         : c.tool == BabyTool::Rattle   ? bath->toyButtons[1]
                                                        : bath->waterButton;
    const double before = h.now();
    const Vec2 at = centre(button);
    h.down(at.x, at.y);
    EXPECT_EQ(countSound("tap button.mp3", before), c.expected);
    EXPECT_TRUE(bath->toolSprite->isVisible());
    char picture[64];
    std::snprintf(picture, sizeof picture, c.picture, bath->selectedKind + 1);
    EXPECT_EQ(bath->toolSprite->getTextureFile(), picture);
    h.up(700, 600);  // released far from the baby: put back
    h.advance(0.4);
  }
}

// Three-kind tools are tested from the third to the first, so where two
// overlap the later one is picked.
TEST_F(BabyBathPlay, OverlappingKindsPickTheLaterOne) {
  struct Case {
    BabyTool tool;
    int moved;  // this button is moved onto `onto`
    int onto;
    int expectedKind;
  };
  for (const Case c :
       {Case{BabyTool::Shampoo, 1, 2, 1}, Case{BabyTool::Shampoo, 3, 1, 2}, Case{BabyTool::Soap, 1, 3, 2},
        Case{BabyTool::Soap, 2, 1, 1}, Case{BabyTool::Rattle, 3, 2, 2}, Case{BabyTool::Rattle, 1, 2, 1}}) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)) + " moved " + std::to_string(c.moved));
    offer(c.tool);
    reef::Sprite** set = c.tool == BabyTool::Shampoo ? bath->shampooButtons
                         : c.tool == BabyTool::Soap  ? bath->soapButtons
                                                     : bath->toyButtons;
    const Vec2 home = set[c.moved]->getPosition();
    set[c.moved]->setPosition(set[c.onto]->getPosition());
    const Vec2 at = set[c.onto]->getPosition();
    // The third kind may lie over this point too in some packs: then it wins.
    int expectedKind = c.expectedKind;
    for (int i = 1; i <= 3; ++i)
      if (set[i]->getBoundingBox().containsPoint(at)) expectedKind = std::max(expectedKind, i - 1);
    h.down(at.x, at.y);
    EXPECT_EQ(bath->selectedKind, expectedKind);
    EXPECT_FALSE(set[expectedKind + 1]->isVisible());
    for (int i = 1; i <= 3; ++i)
      if (i != expectedKind + 1) {
        EXPECT_TRUE(set[i]->isVisible()) << "kind " << i;
      }
    h.up(900, 700);
    h.advance(0.4);
    set[c.moved]->setPosition(home);
  }
}

// A dimmed button, or a button of another tool, cannot be picked.
TEST_F(BabyBathPlay, OnlyTheLitWantedToolCanBePicked) {
  advanceTo(0.6);  // the bubble bath is wanted
  for (reef::Node* other : {static_cast<reef::Node*>(bath->flowerButton), static_cast<reef::Node*>(bath->waterButton),
                            static_cast<reef::Node*>(bath->shampooButtons[1])}) {
    h.tap(centre(other).x, centre(other).y);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(bath->toolSprite->isVisible());
  }
  // The flowers offered with a delay stay dimmed, and unpickable, until it has
  // passed (after the start's own 2 s enabler, which would turn touch on).
  advanceTo(2.1);
  bringToBaby(bath->bubbleBathButton);
  ASSERT_EQ(bath->currentTool, BabyTool::Flowers);
  h.advance(2.0);
  EXPECT_EQ(bath->flowerButton->getOpacity(), 150);
  EXPECT_FALSE(bath->isTouchEnabled());
  h.advance(2.1);
  EXPECT_EQ(bath->flowerButton->getOpacity(), 255);
  // Dimmed below the pick threshold: the touch does nothing.
  bath->flowerButton->setOpacity(250);
  h.tap(centre(bath->flowerButton).x, centre(bath->flowerButton).y);
  EXPECT_FALSE(bath->carryingFlower);
  bath->flowerButton->setOpacity(255);
  h.down(centre(bath->flowerButton).x, centre(bath->flowerButton).y);
  EXPECT_TRUE(bath->carryingFlower);
}

// Each tool is carried at its own offset from the finger; the rattle to the
// right of it. A tool arrives when its touch rectangle meets the baby's.
TEST_F(BabyBathPlay, CarryOffsetsAndArrivalRectangles) {
  struct Case {
    BabyTool tool;
    Vec2 offset;
    Vec2 movedTo;
    bool arrives;
  };
  const Case cases[] = {
      {BabyTool::BubbleBath, {0, 80}, {440, 165}, true},   // 30 x 80 from y 165 reaches the target at y 240
      {BabyTool::BubbleBath, {0, 80}, {440, 155}, false},  // ... from y 155 it does not
      {BabyTool::BubbleBath, {0, 80}, {385, 250}, false},  // left of the target
      {BabyTool::Flowers, {0, 80}, {490, 300}, true},      // corners touching count
      {BabyTool::Water, {0, 60}, {440, 320}, false},       // above the target
      {BabyTool::Soap, {0, 50}, {440, 145}, true},         // the soap's target is lower (y 220)
      {BabyTool::Rattle, {80, 0}, {440, 170}, false},      // the rattle's 30 x 30 rectangle stays below
      {BabyTool::Rattle, {80, 0}, {440, 195}, true},
      {BabyTool::Rattle, {80, 0}, {501, 250}, false},  // right of its wider target (x 420 .. 500)
      {BabyTool::Rattle, {80, 0}, {495, 250}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)) + " at " + std::to_string(c.movedTo.x) + "," +
                 std::to_string(c.movedTo.y));
    offer(c.tool);
    reef::Node* button = c.tool == BabyTool::BubbleBath ? bath->bubbleBathButton
                         : c.tool == BabyTool::Flowers  ? bath->flowerButton
                         : c.tool == BabyTool::Water    ? bath->waterButton
                         : c.tool == BabyTool::Soap     ? bath->soapButtons[3]
                                                        : bath->toyButtons[3];
    const Vec2 at = centre(button);
    h.down(at.x, at.y);
    EXPECT_NEAR_VEC(bath->toolSprite->getPosition(), at + c.offset, 0.01f);
    h.move(600, 600);  // well away from the baby first
    EXPECT_NEAR_VEC(bath->toolSprite->getPosition(), Vec2(600, 600) + c.offset, 0.01f);
    h.move(c.movedTo.x, c.movedTo.y);
    EXPECT_EQ(bath->currentTool != c.tool, c.arrives);
    h.up(c.movedTo.x, c.movedTo.y);
    h.advance(0.5);
  }
}

// The pointing hand shows after the whole seconds of the offer's delay only,
// then bobs between its two points.
TEST_F(BabyBathPlay, PointingHandWaitsTheWholeSecondsOfTheDelay) {
  EXPECT_EQ(bath->handSprite->getOpacity(), 255);  // first tool: 0.5 s gives 0 s
  EXPECT_FLOAT_EQ(bath->handSprite->getRotation(), 120);
  EXPECT_TRUE(bath->handSprite->isFlipX());

  struct Case {
    float delay;
    BabyTool tool;
    Vec2 from, to;
    float rotation;
    bool flipped;
  };
  for (const Case c : {Case{4.0f, BabyTool::Flowers, {830, 355}, {850, 355}, 30, true},
                       Case{5.0f, BabyTool::Water, {330, 320}, {330, 300}, 120, true},
                       Case{4.5f, BabyTool::Soap, {920, 370}, {920, 340}, 120, true},
                       Case{4.5f, BabyTool::Rattle, {300, 170}, {300, 140}, -120, false}}) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)));
    bath->hideHint();
    bath->setToolForNextItem(c.delay, c.tool, false);
    EXPECT_EQ(bath->handSprite->getPosition(), c.from);
    EXPECT_FLOAT_EQ(bath->handSprite->getRotation(), c.rotation);
    EXPECT_EQ(bath->handSprite->isFlipX(), c.flipped);
    const double whole = std::floor(c.delay);
    h.advance(whole - 0.1);
    EXPECT_EQ(bath->handSprite->getOpacity(), 0);
    h.advance(0.2);
    EXPECT_EQ(bath->handSprite->getOpacity(), 255);
    float nearFrom = 1e9f, nearTo = 1e9f;
    for (int f = 0; f < 60; ++f) {
      h.step();
      nearFrom = std::min(nearFrom, bath->handSprite->getPosition().distance(c.from));
      nearTo = std::min(nearTo, bath->handSprite->getPosition().distance(c.to));
    }
    EXPECT_LT(nearFrom, 1.5f);
    EXPECT_LT(nearTo, 1.5f);
    h.advance(c.delay - whole);  // past the touch enabler
  }
}

// Releasing a tool short of the baby puts it back and offers it again; the
// shampoo's hand then moves upwards.
TEST_F(BabyBathPlay, PutBackOffersTheToolAgain) {
  offer(BabyTool::Shampoo);
  const Vec2 at = bath->shampooButtonPos[2];
  h.down(at.x, at.y);
  ASSERT_TRUE(bath->carryingShampoo);
  ASSERT_GE(bath->selectedKind, 0);
  const int picked = bath->selectedKind + 1;
  h.move(700, 500);
  EXPECT_FALSE(bath->settingPanel->panelMenu->isVisible());
  h.up(700, 500);

  EXPECT_FALSE(bath->carryingShampoo);
  EXPECT_EQ(bath->selectedKind, -1);
  EXPECT_TRUE(bath->settingPanel->panelMenu->isVisible());
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_EQ(bath->currentTool, BabyTool::Shampoo);
  EXPECT_EQ(bath->handSprite->getPosition(), Vec2(127, 290));
  EXPECT_EQ(bath->handSprite->getOpacity(), 0);
  EXPECT_FALSE(bath->shampooButtons[picked]->isVisible());
  h.advance(0.35);
  EXPECT_TRUE(bath->isTouchEnabled());
  EXPECT_TRUE(bath->shampooButtons[picked]->isVisible());
  EXPECT_FALSE(bath->toolSprite->isVisible());
  EXPECT_NEAR_VEC(bath->toolSprite->getPosition(), bath->shampooButtonPos[picked], 0.5f);
  h.advance(0.05);  // 0.4 s: at the top of the upward move
  EXPECT_NEAR_VEC(bath->handSprite->getPosition(), Vec2(127, 320), 3.0f);
  h.advance(0.6);
  EXPECT_EQ(bath->handSprite->getOpacity(), 255);
  EXPECT_TRUE(bath->isScheduled(&Phase3_BabyBath::zoomInZoomOut));

  // Offered again: it can be picked and brought to the baby.
  bringToBaby(bath->shampooButtons[picked]);
  EXPECT_EQ(bath->currentTool, BabyTool::Water);
}

// Within 1.5 s of the pick the look still blocks the happy face.
TEST_F(BabyBathPlay, HappyFaceOnlyWhenTheLookHasEnded) {
  struct Case {
    double carry;
    bool happy;
  };
  for (const Case c : {Case{0.5, false}, Case{1.3, false}, Case{1.7, true}}) {
    SCOPED_TRACE("carried for " + std::to_string(c.carry));
    advanceTo(sinceStart() + 2.0);  // let an earlier look end
    offer(BabyTool::BubbleBath);
    const Vec2 at = centre(bath->bubbleBathButton);
    h.down(at.x, at.y);
    const double picked = h.now() - 0.05;
    EXPECT_TRUE(animationSet("P_3_Right_Crossdown", picked));
    h.move(700, 600);
    h.advance(c.carry - 2.0 / 60);
    h.move(kAtBaby.x, kAtBaby.y);
    ASSERT_EQ(bath->currentTool, BabyTool::Flowers);
    EXPECT_EQ(animationSet("P_3_Happy", picked), c.happy);
    h.advance(0.2);
  }
}

// The first rinse washes the shampoo foam away, the second the soap foam.
TEST_F(BabyBathPlay, EachRinseWashesItsOwnFoam) {
  struct Case {
    BabyTool tool;
    bool shampooWashed;
  };
  for (const Case c : {Case{BabyTool::Water, true}, Case{BabyTool::WaterAgain, false}}) {
    SCOPED_TRACE("rinse tool " + std::to_string(number(c.tool)));
    bath->shampooFoam->setOpacity(255);
    bath->soapFoam->setOpacity(255);
    offer(c.tool);
    arriveFrom(centre(bath->waterButton));
    ASSERT_EQ(bath->currentTool, after(c.tool));
    h.advance(1.4);
    EXPECT_EQ(bath->shampooFoam->getOpacity(), 255);
    EXPECT_EQ(bath->soapFoam->getOpacity(), 255);
    h.advance(1.7);
    EXPECT_EQ(bath->shampooFoam->getOpacity(), c.shampooWashed ? 0 : 255);
    EXPECT_EQ(bath->soapFoam->getOpacity(), c.shampooWashed ? 255 : 0);
    h.advance(1.5);
  }
}

// The shampoo: pour, then the rubbing loop (effect 4 moves on to 5), which
// ends at 5 s; the foam grows on the hair.
TEST_F(BabyBathPlay, ShampooPoursThenRubsUntilFiveSeconds) {
  offer(BabyTool::Shampoo);
  const Vec2 at = bath->shampooButtonPos[1];
  h.down(at.x, at.y);
  const int kind = bath->selectedKind;
  h.move(kAtBaby.x, kAtBaby.y);
  ASSERT_EQ(bath->currentTool, BabyTool::Water);
  const double arrived = h.now() - 1.0 / 60;
  EXPECT_EQ(bath->effectNo, 4);
  h.advance(5.2);

  const double pour = soundTime("Shampoo pour.mp3", arrived);
  const double rub = soundTime("shampoo rub.mp3", arrived);
  EXPECT_NEAR(pour - arrived, 1.0, 0.03);
  EXPECT_NEAR(rub - arrived, 2.0, 0.03);
  EXPECT_EQ(bath->effectNo, 5);
  double rubId = -1, rubLoop = false;
  for (const reef::Event& e : h.eventsOf("sound"))
    if (e.str("name") == "shampoo rub.mp3") {
      rubId = e.num("id");
      rubLoop = e.flag("loop");
    }
  EXPECT_TRUE(rubLoop);
  EXPECT_EQ(static_cast<double>(bath->loopSfxId), rubId);
  double stopped = -1;
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (e.num("id") == rubId) stopped = e.t;
  EXPECT_NEAR(stopped - arrived, 5.0, 0.03);

  EXPECT_EQ(bath->shampooFoam->getOpacity(), 255);
  EXPECT_EQ(bath->momHands[4][4]->getTextureFile(), "Phase3_CharacterHand4_" + std::to_string(kind + 4) + ".png");
  EXPECT_EQ(bath->shampooPour->getOpacity(), 0);
  EXPECT_TRUE(bath->shampooButtons[kind + 1]->isVisible());
}

// The water's pour plays "liquid pour.mp3" from 1.3 s until the stop at 3 s.
TEST_F(BabyBathPlay, WaterPourIsHeardWhileTheBowlPours) {
  offer(BabyTool::Water);
  const double arrived = arriveFrom(centre(bath->waterButton)) - 1.0 / 60;
  ASSERT_EQ(bath->currentTool, BabyTool::Soap);
  h.advance(3.3);
  double id = -1, started = -1, stopped = -1;
  for (const reef::Event& e : h.eventsOf("sound"))
    if (e.t >= arrived && e.str("name") == "liquid pour.mp3") {
      id = e.num("id");
      started = e.t;
      EXPECT_TRUE(e.flag("loop"));
    }
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (e.num("id") == id) stopped = e.t;
  ASSERT_GT(started, 0);
  EXPECT_NEAR(started - arrived, 1.3, 0.03);
  EXPECT_NEAR(stopped - arrived, 3.0, 0.03);
}

// The bubble bath fills the tub and leaves five bubbles; the flowers fly to
// their spots; both stay when later tools are used.
TEST_F(BabyBathPlay, BubblesAndFlowersStayInTheBath) {
  advanceTo(2.1);  // past the start's 2 s enabler
  const double arrived = arriveFrom(centre(bath->bubbleBathButton));
  ASSERT_EQ(bath->currentTool, BabyTool::Flowers);
  auto at = [&](double t) { h.advance(arrived + t - h.now()); };
  at(2.2);
  EXPECT_GT(bath->bubbleBathProgress->getPercentage(), 0);
  EXPECT_LT(bath->bubbleBathProgress->getPercentage(), 100);
  at(2.6);
  EXPECT_FLOAT_EQ(bath->bubbleBathProgress->getPercentage(), 100);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(bath->bubbleSprites[n]->getOpacity(), 255);
  EXPECT_TRUE(bath->momHands[2][1]->isVisible());
  EXPECT_FALSE(bath->momHands[1][1]->isVisible());
  at(3.9);
  EXPECT_FALSE(bath->isTouchEnabled());
  at(4.1);
  EXPECT_FALSE(bath->momHands[2][1]->isVisible());
  EXPECT_TRUE(bath->momHands[1][1]->isVisible());

  // Pick the flowers as soon as they are offered, while the bubble bath's
  // bottle is still flying home: the carried flowers must stay in view.
  ASSERT_TRUE(bath->isTouchEnabled());
  const Vec2 from = centre(bath->flowerButton);
  h.down(from.x, from.y);
  h.move(from.x - 100, from.y);
  at(4.7);
  EXPECT_EQ(bath->bubbleBathButton->getOpacity(), 150);
  h.move(from.x - 150, from.y);
  EXPECT_TRUE(bath->toolSprite->isVisible());
  EXPECT_NEAR_VEC(bath->toolSprite->getPosition(), Vec2(from.x - 150, from.y + 80), 0.01f);
  h.move(kAtBaby.x, kAtBaby.y);
  ASSERT_EQ(bath->currentTool, BabyTool::Shampoo);
  h.advance(9.0);
  for (int n = 1; n <= 11; ++n) {
    EXPECT_FLOAT_EQ(bath->flowerSprites[n]->getScale(), 1.0f);
    EXPECT_LT(bath->flowerSprites[n]->getPosition().distance(bath->flowerSpots[n]), 12.0f);
  }
  EXPECT_EQ(countSound("flower sparkle.mp3", 0), 1);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(bath->bubbleSprites[n]->getOpacity(), 255);
}

// The soap and the rattle: the other kinds dim at once, the hand takes the
// picked kind's picture, the rattle ends the bath 6 s later.
TEST_F(BabyBathPlay, SoapAndRattleUseThePickedKind) {
  offer(BabyTool::Soap);
  h.down(bath->soapButtonPos[2].x, bath->soapButtonPos[2].y);
  const int soapKind = bath->selectedKind;
  h.move(kAtBaby.x, kAtBaby.y);
  ASSERT_EQ(bath->currentTool, BabyTool::WaterAgain);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(bath->soapButtons[i]->getOpacity(), 150);
  EXPECT_EQ(bath->momHands[7][6]->getTextureFile(), "Phase3_CharacterHand7_" + std::to_string(soapKind + 6) + ".png");
  EXPECT_EQ(bath->bathBubbles->getPosition(), Vec2(421, 269));
  h.advance(1.0);
  EXPECT_TRUE(bath->bathBubbles->isVisible());
  EXPECT_TRUE(bath->momHands[7][1]->isVisible());
  h.advance(4.0);

  offer(BabyTool::Rattle);
  h.down(bath->toyButtonPos[1].x, bath->toyButtonPos[1].y);
  const int toyKind = bath->selectedKind;
  h.move(kAtBaby.x, kAtBaby.y);
  ASSERT_EQ(bath->currentTool, BabyTool::AllDone);
  const double arrived = h.now();
  EXPECT_EQ(bath->momHands[8][5]->getTextureFile(), "Phase3_CharacterHand8_" + std::to_string(toyKind + 5) + ".png");
  h.advance(5.8);
  EXPECT_TRUE(bath->isTouchEnabled());
  EXPECT_EQ(countSound("HOPE YOU HAD GREAT TIME .mp3", arrived), 0);
  h.advance(0.3);
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_EQ(countSound("HOPE YOU HAD GREAT TIME .mp3", arrived), 1);
  EXPECT_EQ(countSound("Ending sparkle.mp3", arrived), 1);
  // The baby clapped twice, at 1.5 s and 4 s.
  int claps = 0;
  for (const reef::Event& e : h.eventsOf("animation"))
    if (e.t >= arrived && e.str("name") == "P_3_Clap") ++claps;
  EXPECT_EQ(claps, 2);
}

// The arrival turns touch off, so the finger's lift never reaches the bath;
// the characters still turn sad once nobody has touched for 15 s.
TEST_F(BabyBathPlay, SadFacesAfterAnArrivalWhenNobodyTouches) {
  struct Case {
    BabyTool tool;
    reef::Node* button;
  };
  for (const Case c :
       {Case{BabyTool::BubbleBath, bath->bubbleBathButton}, Case{BabyTool::Water, bath->waterButton},
        Case{BabyTool::Rattle, bath->toyButtons[2]}}) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)));
    offer(c.tool);
    const Vec2 at = centre(c.button);
    h.down(at.x, at.y);
    ASSERT_FALSE(bath->isScheduled(&Phase3_BabyBath::charSadExp));
    h.move(kAtBaby.x, kAtBaby.y);
    ASSERT_EQ(bath->currentTool, after(c.tool));
    h.up(kAtBaby.x, kAtBaby.y);
    bath->sadShown = false;
    h.advance(14.8);
    EXPECT_FALSE(bath->sadShown);
    h.advance(0.4);
    EXPECT_TRUE(bath->sadShown);
    h.advance(1.0);
  }
}

// A second finger while a three-kind tool is carried picks nothing: the
// first bottle does not stay hidden for the rest of the bath.
TEST_F(BabyBathPlay, ASecondFingerWhileCarryingPicksNothing) {
  struct Case {
    BabyTool tool;
    reef::Sprite** buttons;
  };
  for (const Case c : {Case{BabyTool::Shampoo, bath->shampooButtons}, Case{BabyTool::Soap, bath->soapButtons},
                       Case{BabyTool::Rattle, bath->toyButtons}}) {
    SCOPED_TRACE("tool " + std::to_string(number(c.tool)));
    offer(c.tool);
    const Vec2 first = centre(c.buttons[1]);
    h.down(first.x, first.y, 0);
    ASSERT_EQ(bath->selectedKind, 0);
    const Vec2 second = centre(c.buttons[3]);
    h.down(second.x, second.y, 1);
    EXPECT_EQ(bath->selectedKind, 0);
    EXPECT_TRUE(c.buttons[3]->isVisible());
    h.up(second.x, second.y, 1);
    h.up(700, 600, 0);
    h.advance(0.4);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(c.buttons[i]->isVisible()) << "kind " << i;
  }
}

}  // namespace
