// Activity 2's scene as it is built and as it starts: what is drawn where, what
// moves on its own, the first seconds, the saved picture and the back key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "activities/coconut/phase2_CoconutView.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/data/files.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

using CoconutLayout = testutil::ActivityTest<phase2_CoconutView>;

TEST_F(CoconutLayout, BackgroundsDrawInTheirOrderWithTheBackLayerInPlaceOfFour) {
  // The slots keep their numbers even where no picture is used, so 2, 4 and 7 stay null. Code that
  // walks `bgSprites` has to expect these gaps.
  for (int n : {2, 4, 7}) EXPECT_EQ(v->bgSprites[n], nullptr) << "piece " << n;
  // These pieces share z 0, so nothing but their order among equals decides who covers whom.
  // `backSprite` must come after piece 3 and before piece 5, the place number 4 would have had.
  std::vector<reef::Node*> expected = {v->bgSprites[1], v->bgSprites[3], v->backSprite, v->bgSprites[5]};
  for (int n = 8; n <= 15; ++n) expected.push_back(v->bgSprites[n]);
  for (reef::Node* n : expected) ASSERT_NE(n, nullptr);

  std::vector<reef::Node*> atZeroInDrawOrder;
  for (reef::Node* child : v->sortedChildren())
    if (child->getLocalZOrder() == 0) atZeroInDrawOrder.push_back(child);
  EXPECT_EQ(atZeroInDrawOrder, expected);
  ASSERT_NE(v->bgSprites[6], nullptr);
  // Piece 6 is one level higher and draws over the others, which is why it is missing from the
  // list above.
  EXPECT_EQ(v->bgSprites[6]->getLocalZOrder(), 1);

  // None of the unused numbers was ever asked for.
  for (const reef::Event& e : h.eventsOf("asset_missing")) {
    EXPECT_NE(e.str("name"), "bg2.png");
    EXPECT_NE(e.str("name"), "bg7.png");
  }
  // The log above shows only requests that failed. A picture that exists and was loaded without
  // need would not appear there, so the texture cache is checked as well. Finding "p2back.png"
  // proves that the lookup works.
  EXPECT_FALSE(reef::TextureCache::instance().find("bg2.png"));
  EXPECT_FALSE(reef::TextureCache::instance().find("bg4.png"));
  EXPECT_FALSE(reef::TextureCache::instance().find("bg7.png"));
  EXPECT_TRUE(reef::TextureCache::instance().find("p2back.png"));

  // The row holds the sprite itself and not a number, because `backSprite` is not part of the
  // `bgSprites` array.
  struct Piece {
    reef::Sprite* sprite;
    Vec2 at;
    bool flipped;
  };
  const Piece pieces[] = {{v->backSprite, {512, 130}, false},     {v->bgSprites[1], {512, 384}, false},
                          {v->bgSprites[3], {30, 234}, false},    {v->bgSprites[5], {120, 186}, false},
                          {v->bgSprites[6], {314, 408}, false},   {v->bgSprites[8], {5, 68}, false},
                          {v->bgSprites[9], {255, 122}, false},   {v->bgSprites[10], {1026, 157}, true},
                          {v->bgSprites[11], {860, 169}, false},  {v->bgSprites[12], {928, 276}, false},
                          {v->bgSprites[13], {1014, 285}, true},  {v->bgSprites[14], {37, 220}, false},
                          {v->bgSprites[15], {544, 85}, false}};
  for (const Piece& p : pieces) {
    EXPECT_EQ(p.sprite->getPosition(), p.at) << p.sprite->getTextureFile();
    EXPECT_EQ(p.sprite->isFlipX(), p.flipped) << p.sprite->getTextureFile();
  }
}

TEST_F(CoconutLayout, SeaPlantsSwayAndTheWaterIsAnimated) {
  std::vector<std::string> waterFrames;
  // Both extremes start at 0, the upright position, so a plant that never sways fails at both
  // ends.
  float low[2] = {0, 0}, high[2] = {0, 0};
  reef::Sprite* plants[2] = {v->bgSprites[3], v->bgSprites[11]};
  for (reef::Sprite* p : plants) {
    ASSERT_NE(p, nullptr);
    // The anchor is the middle of the lower edge, so the plants turn about their foot. With a
    // centred anchor the foot would swing too.
    EXPECT_EQ(p->getAnchorPoint(), Vec2(0.5f, 0));
  }
  for (int frame = 0; frame < 60 * 8; ++frame) {
    h.step();
    for (int i = 0; i < 2; ++i) {
      low[i] = std::min(low[i], plants[i]->getRotation());
      high[i] = std::max(high[i], plants[i]->getRotation());
    }
    const std::string& f = v->bgSprites[1]->getTextureFile();
    // A frame is added only when it differs from the last one, so the list gives the order of the
    // frames however many steps each is shown.
    if (waterFrames.empty() || waterFrames.back() != f) waterFrames.push_back(f);
  }
  for (int i = 0; i < 2; ++i) {
    // Each way takes 2.2 to 3.5 s, so in 8 s both ends have been reached
    // (to within one frame's turn).
    EXPECT_NEAR(high[i], 2, 0.05) << "plant " << i;
    EXPECT_NEAR(low[i], -2, 0.05) << "plant " << i;
  }
  // Ten frames and the first one again make eleven entries, the least that can show the loop
  // closing.
  ASSERT_GE(waterFrames.size(), 11u);
  for (int n = 1; n <= 10; ++n)
    EXPECT_EQ(waterFrames[n - 1], "P2_WaterAnimation_IPAD" + std::to_string(n) + ".png");
  EXPECT_EQ(waterFrames[10], "P2_WaterAnimation_IPAD1.png") << "the water loops";
}

TEST_F(CoconutLayout, CharactersAndPropsStartInTheirPlaces) {
  EXPECT_EQ(v->playStep, PlayStep::FirstCoconut);
  EXPECT_EQ(v->popupNo, CoconutPopup::Coconut);
  EXPECT_EQ(v->idleCounter, 0);
  EXPECT_EQ(v->fishTapCount, 0);
  // None of the four flags may be set at the start. In particular, the coconut can't be picked
  // yet; the opening test below shows that change by 1.2 s.
  EXPECT_FALSE(v->isDragging || v->canPickCoconut || v->isBusy || v->levelCompleteScheduled);
  EXPECT_TRUE(v->fishSoundReady && v->sadOnTapsEnabled);
  EXPECT_TRUE(v->jellyReactReady && v->fishReactReady && v->pufferReactReady);
  EXPECT_EQ(v->darlingPending, 0);
  EXPECT_TRUE(v->isTouchEnabled());
  EXPECT_TRUE(v->isKeypadEnabled());

  ASSERT_NE(v->mermaid, nullptr);
  EXPECT_EQ(v->mermaid->getPosition(), Vec2(271, 256));
  // The negative x scale mirrors the mermaid while her size stays 0.6 both ways. Code that sets
  // one common scale on her would turn her round.
  EXPECT_FLOAT_EQ(v->mermaid->getScaleX(), -0.6f);
  EXPECT_FLOAT_EQ(v->mermaid->getScaleY(), 0.6f);
  EXPECT_EQ(v->mermaid->getLocalZOrder(), 5);
  EXPECT_EQ(v->mermaid->currentAnimation(1), "P_2_Idle");

  struct Pal {
    reef::SkeletonNode* node;
    Vec2 at;
    const char* json;
  };
  for (const Pal& p : {Pal{v->fish, {568, 422}, "fish.json"}, Pal{v->jellyFish, {822, 40}, "jelly_fish.json"},
                       Pal{v->pufferFish, {814, 460}, "puffer_fish.json"}}) {
    ASSERT_NE(p.node, nullptr) << p.json;
    EXPECT_EQ(p.node->getJsonFile(), p.json);
    EXPECT_EQ(p.node->getPosition(), p.at) << p.json;
    EXPECT_EQ(p.node->getLocalZOrder(), 5) << p.json;
    EXPECT_EQ(p.node->currentAnimation(1), "Idle") << p.json;
  }
  ASSERT_NE(v->jellyShadow, nullptr);
  EXPECT_EQ(v->jellyShadow->getParent(), v->jellyFish);
  EXPECT_EQ(v->jellyShadow->getPosition(), Vec2(0, 20));

  // Two coconuts lie on the same spot at the same depth, and just one is visible. The second,
  // hidden one must match the first exactly, or the coconut would seem to jump when one takes the
  // place of the other.
  for (reef::Sprite* c : {v->coconutSprite, v->dragCoconutSprite}) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getPosition(), Vec2(145, 262));
    EXPECT_EQ(c->getLocalZOrder(), 20);
  }
  EXPECT_TRUE(v->coconutSprite->isVisible());
  EXPECT_FALSE(v->dragCoconutSprite->isVisible());

  for (int n = 1; n <= 4; ++n) {
    reef::Sprite* bubble = v->popupSprites[n];
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getPosition(), Vec2(380, 540));
    EXPECT_EQ(bubble->getAnchorPoint(), Vec2(0, 0));
    // A closed bubble is squeezed to zero width, and `isPopupOpen` has to agree with that for each
    // of the four. Their pictures are children, so they vanish along with them.
    EXPECT_EQ(bubble->getScaleX(), 0);
    EXPECT_FALSE(v->isPopupOpen(n));
    ASSERT_NE(v->popupItemSprites[n], nullptr);
    EXPECT_EQ(v->popupItemSprites[n]->getParent(), bubble);
    EXPECT_EQ(v->popupItemSprites[n]->getTextureFile(), "p2_popupitem" + std::to_string(n) + ".png");
    EXPECT_EQ(v->popupItemSprites[n]->getPosition(), Vec2(88, 80));
  }

  ASSERT_NE(v->handSprite, nullptr);
  EXPECT_FALSE(v->handSprite->isVisible());
  EXPECT_FLOAT_EQ(v->handSprite->getRotation(), -90);
  ASSERT_NE(v->indicatorSprite, nullptr);
  EXPECT_FALSE(v->indicatorSprite->isVisible());
  EXPECT_EQ(v->indicatorSprite->getPosition(), Vec2(285, 510));

  ASSERT_NE(v->swimSprite, nullptr);
  EXPECT_TRUE(v->swimSprite->isVisible());
  // The swimmer is not hidden but parked at negative coordinates, beyond the lower left corner,
  // with its frames already running.
  EXPECT_EQ(v->swimSprite->getPosition(), Vec2(-200, -200));
  // With 0.15 s per frame, 0.2 s falls between the first change at 0.15 s and the second at 0.3 s,
  // so the second picture must be showing.
  h.advance(0.2);
  EXPECT_EQ(v->swimSprite->getTextureFile(), "MoveAnim_2.png") << "0.15 s per frame";

  ASSERT_NE(v->fishBubbles, nullptr);
  // The fish's own bubbles exist but are silent at first, while the two water emitters checked
  // below run from the start.
  EXPECT_FALSE(v->fishBubbles->isActive());
  EXPECT_EQ(v->fishBubbles->getPosition(), Vec2(736, 292));
  ASSERT_NE(v->waterBubbles, nullptr);
  ASSERT_NE(v->bigWaterBubbles, nullptr);
  EXPECT_TRUE(v->waterBubbles->isActive());
  EXPECT_TRUE(v->bigWaterBubbles->isActive());

  // The three shared components are children of the scene.
  ASSERT_TRUE(Particalphase2 && Settingphase2 && Hintphase2);
  EXPECT_EQ(Particalphase2->getParent(), v);
  EXPECT_EQ(Particalphase2->getLocalZOrder(), 100000);
  EXPECT_EQ(Settingphase2->getParent(), v);
  // The panel has the same offset of (10, -10) as in the castle scene.
  EXPECT_EQ(Settingphase2->getPosition(), Vec2(10, -10));
  EXPECT_NE(Settingphase2->previousButton, nullptr);
  EXPECT_NE(Settingphase2->nextButton, nullptr);
  EXPECT_EQ(Hintphase2->getParent(), v);
}

TEST_F(CoconutLayout, FirstSecondsGreetThenAskForTheCoconut) {
  // Silence at 0.7 s and one sound at 0.9 s place the greeting at about 0.8 s.
  advanceTo(0.7);
  EXPECT_TRUE(soundsSince(0).empty());
  advanceTo(0.9);
  EXPECT_EQ(soundsSince(0), std::vector<std::string>{"IT'S FUN TIME.mp3"});
  EXPECT_FALSE(v->canPickCoconut);
  EXPECT_FALSE(v->handSprite->isVisible());

  advanceTo(1.2);
  // By 1.2 s four things must have come together: the pop-up sound, the open bubble, the hand and
  // permission to pick the coconut. At 0.9 s the hand and the permission were still missing.
  EXPECT_EQ(soundsSince(0), (std::vector<std::string>{"IT'S FUN TIME.mp3", "thinking pop up.mp3"}));
  EXPECT_TRUE(v->isPopupOpen(1));
  for (int n = 2; n <= 4; ++n) EXPECT_FALSE(v->isPopupOpen(n));
  EXPECT_FLOAT_EQ(v->popupSprites[1]->getScaleX(), 1);
  EXPECT_TRUE(v->canPickCoconut);
  EXPECT_TRUE(v->handSprite->isVisible());
  // A running action shows that the coconut is being animated, without tying the test to the kind
  // of movement.
  EXPECT_GT(v->coconutSprite->getNumberOfRunningActions(), 0u);

  // The bubbles wobble by 5 degrees; the hint layer stays dark.
  float low = 0;
  // 130 steps are a little over 2 s, long enough for the wobble to reach its far side at -5
  // degrees. `low` starts at 0, so a bubble that stays still would fail.
  for (int i = 0; i < 130; ++i) {
    h.step();
    low = std::min(low, v->popupSprites[1]->getRotation());
  }
  EXPECT_NEAR(low, -5, 1e-2);
  ASSERT_TRUE(Hintphase2 && Hintphase2->hintRing);
  EXPECT_EQ(Hintphase2->hintRing->getOpacity(), 0);
}

TEST_F(CoconutLayout, SavedPictureLeavesOutHandAndBubbles) {
  advanceTo(1.5);  // hand and coconut bubble showing
  ASSERT_TRUE(v->handSprite->isVisible());
  ASSERT_TRUE(v->isPopupOpen(1));

  std::vector<reef::Node*> hidden = v->nodesHiddenInPicture();
  // Bubbles 2 to 4 are closed at this point but belong on the list all the same, since it names
  // what must stay out of a picture and not what happens to be open.
  std::vector<reef::Node*> expected = {v->handSprite, v->popupSprites[1], v->popupSprites[2], v->popupSprites[3],
                                       v->popupSprites[4]};
  // Sorting by address makes the comparison independent of the order in which the scene lists its
  // nodes.
  std::sort(hidden.begin(), hidden.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(hidden, expected);

  SettingPanel* panel = Settingphase2.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->takePicture());
  EXPECT_TRUE(v->handSprite->isVisible()) << "shown again after the picture";
  // Taking the picture must leave the scene as the child saw it, so the open bubble has to be
  // visible again too.
  EXPECT_TRUE(v->popupSprites[1]->isVisible());

  testutil::expectSavedPictureLeavesOut(h, v, panel, expected);
}

TEST_F(CoconutLayout, BackKeyLeavesForTheLevelSelection) {
  // By 2.1 s the greeting and the first prompt are over, so the key is pressed in the middle of
  // play and not during the opening.
  advanceTo(2.1);
  testutil::expectBackKeyLeavesForLevels(h, v);
}

}  // namespace
