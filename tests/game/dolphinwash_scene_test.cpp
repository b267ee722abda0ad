// The dolphin wash's scene headless: what the set-up builds and where, the
// opening seconds, the mermaid's and the dolphin's idle and sad ticks, the
// end, the saved picture and the back key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"

namespace {

using reef::Vec2;

// One logged animation, cut down to what the tests compare. Skeleton and time are left out because
// animations() has already filtered by them. The defaulted comparison lets whole vectors be
// compared, so a missing, extra or reordered entry fails a test.
struct Anim {
  std::string name;
  bool queued;
  bool loop;
  bool operator==(const Anim&) const = default;
};
// gtest finds this by argument-dependent lookup and prints failing lists in words, such as "queue
// P_1_Idle (loop)". Without it a mismatch would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Anim& a) {
  return os << (a.queued ? "queue " : "set ") << a.name << (a.loop ? " (loop)" : "");
}

class DolphinWashScene : public ::testing::Test {
 protected:
  // The log is cleared before the scene is replaced, so what the scene logs while it is being
  // built stays available to the tests. The step then lets the replacement take effect; the layer
  // can be looked up after that and not before.
  void SetUp() override {
    h.advance(0.1);
    h.clearEvents();
    reef::Director::instance().replaceScene(phase5_DolfinWash::scene());
    h.step();
    wash = h.layer<phase5_DolfinWash>();
    ASSERT_NE(wash, nullptr);
    // One frame is taken off because the clock has already moved past the entry: right after the
    // set-up sinceStart() gives 1/60, not 0.
    t0 = h.now() - 1.0 / 60;  // the scene entered with the frame just run
  }

  double sinceStart() const { return h.now() - t0; }
  // Takes an absolute scene time, not a duration, so the times within a test must rise. At 0.95,
  // advanceTo(1.05) runs the remaining 0.1 s.
  void advanceTo(double t) { h.advance(t - sinceStart()); }

  /// Animations set or queued on a skeleton between two scene times.
  std::vector<Anim> animations(const std::string& skeleton, double from, double to = 1e9) const {
    std::vector<Anim> out;
    for (const reef::Event& e : h.eventsOf("animation")) {
      const double t = e.t - t0;
      // Both ends of the window are inclusive, with a millionth of a second of slack for rounding
      // in the summed frame times. Events from building the scene can lie before zero, so a caller
      // that wants them passes a negative start.
      if (e.str("skeleton") != skeleton || t + 1e-6 < from || t > to + 1e-6) continue;
      // Any mode other than "queue" counts as set, meaning it replaces what is playing instead of
      // waiting behind it.
      out.push_back({e.str("name"), e.str("mode") == "queue", e.flag("loop")});
    }
    return out;
  }
  // Names in log order, looped and one-shot sounds alike, with the same inclusive window as
  // animations().
  std::vector<std::string> soundsBetween(double from, double to) const {
    std::vector<std::string> out;
    for (const reef::Event& e : h.eventsOf("sound")) {
      const double t = e.t - t0;
      if (t + 1e-6 >= from && t <= to + 1e-6) out.push_back(e.str("name"));
    }
    return out;
  }

  headless::Harness h;
  // Borrowed from the running scene and never freed here. It must not be used once another scene
  // has taken over.
  phase5_DolfinWash* wash = nullptr;
  double t0 = 0;
};

// The whole chain is queued and its last entry alone loops, so the face plays through the glances
// and then stays on the idle until something else is queued.
const std::vector<Anim> kCheerful = {{"P_1_Idle_EB", true, false}, {"P_1_Left", true, false},
                                     {"P_1_Idle", true, false},    {"P_1_Right", true, false},
                                     {"P_1_Idle", true, false},    {"P_1_Idle_EB", true, false},
                                     {"P_1_Idle", true, true}};
// Built like the cheerful chain, with a looping last entry that keeps the sad look until the next
// change.
const std::vector<Anim> kSad = {
    {"P_1_Sad", true, false},       {"P_1_Right_Sad", true, false}, {"P_1_Sad", true, false},
    {"P_1_Sad_EB", true, false},    {"P_1_Sad", true, false},       {"P_1_Up_Sad", true, false},
    {"P_1_Sad_EB", true, false},    {"P_1_Up_Sad", true, false},    {"P_1_Sad", true, false},
    {"P_1_Right_Sad", true, false}, {"P_1_Sad", true, true}};

// ---------------------------------------------------------------------------
// Set-up.

TEST_F(DolphinWashScene, TrayItemsAndTheirCopiesWhereTheChildFindsThem) {
  struct Item {
    int i;
    Vec2 pos;
    int z;
    int opacity;
  };
  // Item 2 stands out with full opacity and layer 51: it is the tool of the first popup, lit from
  // the start. The others wait at 150, the same dimmed look a used tool gets.
  const Item items[] = {
      {1, {61, 384}, 50, 150},  {2, {339, 187}, 51, 255}, {3, {135, 250}, 50, 150}, {4, {225, 250}, 50, 150},
      {5, {50, 250}, 50, 150},  {6, {936, 330}, 50, 150}, {7, {969, 346}, 50, 150}, {8, {1009, 333}, 50, 150},
      {9, {687, 70}, 56, 150},  {10, {568, 66}, 56, 150}, {11, {615, 45}, 56, 150}, {12, {121, 179}, 50, 150},
      {13, {593, 57}, 55, 150},
  };
  for (const Item& it : items) {
    SCOPED_TRACE("item " + std::to_string(it.i));
    reef::Sprite* s = wash->toolItems[it.i];
    // Slot number and picture number must stay the same, counted from 1: slot 12 shows
    // p5_btnitem12.png.
    EXPECT_EQ(s->getTextureFile(), "p5_btnitem" + std::to_string(it.i) + ".png");
    EXPECT_EQ(s->getPosition(), it.pos);
    EXPECT_EQ(s->getLocalZOrder(), it.z);
    EXPECT_EQ(s->getOpacity(), it.opacity);
    EXPECT_TRUE(s->isVisible());
  }
  // Eleven copies serve thirteen items. Item 1 is carried itself and item 13 is scenery, so the
  // copy of item i has index i - 1: bottle 2 uses copy 1, shower 12 uses copy 11.
  for (int i = 1; i <= 11; ++i) {
    SCOPED_TRACE("copy " + std::to_string(i));
    EXPECT_EQ(wash->dragItems[i]->getTextureFile(), "p5_moveitem" + std::to_string(i) + ".png");
    EXPECT_FALSE(wash->dragItems[i]->isVisible());
    EXPECT_EQ(wash->dragItems[i]->getLocalZOrder(), 60);
  }
  // The first step is already set before its popup opens, which is what lets the bottle be picked
  // as soon as touch comes on. A dragTool of -1 means nothing is in the hand.
  EXPECT_EQ(wash->toolStep, 1);
  EXPECT_EQ(wash->popupNo, WashPopup::BubbleBath);
  EXPECT_EQ(wash->dragTool, -1);
}

TEST_F(DolphinWashScene, BackgroundsAndTheWaterAnimations) {
  struct Bg {
    int i;
    Vec2 pos;
    Vec2 anchor;
    int z;
  };
  // Backgrounds 10 and 11 are anchored at the middle of their bottom edge, so their y is where
  // they stand, not their centre. Changing the anchor alone would shift them by half their height.
  const Bg bgs[] = {
      {1, {512, 384}, {0.5f, 0.5f}, 5}, {2, {512, 384}, {0.5f, 0.5f}, 5},  {3, {512, 384}, {0.5f, 0.5f}, 5},
      {4, {512, 384}, {0.5f, 0.5f}, 5}, {5, {233, 71}, {0.5f, 0.5f}, 70},  {6, {28, 110}, {0.5f, 0.5f}, 5},
      {7, {732, 61}, {0.5f, 0.5f}, 5},  {8, {778, 216}, {0.5f, 0.5f}, 54}, {9, {556, 158}, {0.5f, 0.5f}, 5},
      {10, {896, 282}, {0.5f, 0}, 6},   {11, {976, -10}, {0.5f, 0}, 53},   {12, {966, 225}, {0.5f, 0.5f}, 6},
      {13, {881, 332}, {0.5f, 0.5f}, 5},
  };
  for (const Bg& b : bgs) {
    SCOPED_TRACE("background " + std::to_string(b.i));
    reef::Sprite* s = wash->bgSprites[b.i];
    if (b.i != 2 && b.i != 3) {  // the two waters already show their frames
      EXPECT_EQ(s->getTextureFile(), "p5bg" + std::to_string(b.i) + ".png");
    }
    EXPECT_EQ(s->getPosition(), b.pos);
    EXPECT_EQ(s->getAnchorPoint(), b.anchor);
    EXPECT_EQ(s->getLocalZOrder(), b.z);
    EXPECT_TRUE(s->isVisible());
  }
  // Both waters run 0.1 s a frame; the small one has four frames and starts over.
  advanceTo(0.45);
  // Sampled in the middle of a frame, so a tick of drift cannot change the result. At 0.45 s the
  // fifth frame is up (0.4 to 0.5 s), and the four-frame water has wrapped round to its first.
  EXPECT_EQ(wash->bgSprites[3]->getTextureFile(), "P5WaterFall_IPAD5.png");
  EXPECT_EQ(wash->bgSprites[2]->getTextureFile(), "P3_WaterAnimation_IPAD1.png");
  advanceTo(0.75);
  // At 0.75 s the eighth frame is up; for the short loop that is the fourth frame of its second
  // round.
  EXPECT_EQ(wash->bgSprites[3]->getTextureFile(), "P5WaterFall_IPAD8.png");
  EXPECT_EQ(wash->bgSprites[2]->getTextureFile(), "P3_WaterAnimation_IPAD4.png");
}

TEST_F(DolphinWashScene, WorkingHandsAndEffectsWaitUntilTheirStep) {
  struct Part {
    const char* what;
    reef::Sprite* sprite;
    std::string file;
    Vec2 pos;
    int z;
    bool visible;
    int opacity;
  };
  std::vector<Part> parts;
  // The defaults describe a part that is hidden but fully opaque and needs just setVisible to
  // appear. Foam and flowers on the water are the opposite, visible at opacity 0, because they are
  // faded in.
  auto add = [&](const char* what, reef::Sprite* s, std::string file, Vec2 pos, int z, bool visible = false,
                 int opacity = 255) { parts.push_back({what, s, std::move(file), pos, z, visible, opacity}); };
  auto n = [](const char* stem, int i) { return stem + std::to_string(i) + ".png"; };
  for (int i = 1; i <= 4; ++i) add("bath hand", wash->bathHands[i], n("p5_step2_h", i), {468, 286}, i == 3 ? 50 : 51);
  for (int i = 1; i <= 2; ++i) add("flower hand", wash->flowerHands[i], n("p5_step3_h", i), {494, 278}, 51);
  for (int i = 1; i <= 7; ++i)
    add("shampoo hand", wash->shampooHands[i], n("p5_step4_h", i), i == 7 ? Vec2(550, 330) : Vec2(506, 337),
        i >= 4 && i <= 6 ? 55 : 56);
  // Entry 0 is a filler, as the hands count from 1. The fourth hand is parked at 10000, 10000, far
  // outside the 1024-wide scene, so being made visible there would not show it.
  const Vec2 showerSpots[7] = {{}, {547, 383}, {547, 383}, {547, 383}, {10000, 10000}, {538, 372}, {550, 415}};
  for (int i = 1; i <= 6; ++i)
    add("shower hand", wash->showerHands[i], n("p5_step6_h", i), showerSpots[i], i >= 4 ? 50 : 52);
  // These hands use the odd picture numbers: k = 1, 2, 3 gives h1, h3 and h5.
  for (int k = 1; k <= 3; ++k) {
    add("soap hand", wash->soapHands[k], n("p5_step7_h", 2 * k - 1), {558, 322}, 52);
    add("toy hand", wash->toyHands[k], n("p5_step8_h", 2 * k - 1), {520, 325}, 52);
  }
  add("bowl", wash->pouringBowl, "p5_bowlanim1.png", {525, 76}, 51);
  add("tub foam", wash->tubFoam, "p5_bowlanim6.png", {732, 68}, 51, true, 0);
  add("basket", wash->flowerBasket, "p5_flower1.png", {506, 244}, 50);
  const Vec2 small[6] = {{459, 17}, {767, 141}, {797, 42}, {829, 111}, {878, 63}, {932, 169}};
  // The flower arrays count from 0, unlike the hands, tray items and popups.
  for (int i = 0; i < 6; ++i) add("small flower", wash->smallFlowers[i], "p5_flower3.png", small[i], 55, true, 0);
  const Vec2 big[7] = {{499, 53}, {518, 18}, {696, 135}, {817, 29}, {891, 135}, {953, 90}, {748, 76}};
  for (int i = 0; i < 7; ++i) add("big flower", wash->bigFlowers[i], "p5_flower2.png", big[i], 55, true, 0);
  add("hair flower", wash->characterFlower, "CommonFlower_On_Character.png", {448, 388}, 59, true);
  add("pink stream", wash->pinkStream, "p5_pinksh1.png", {591, 302}, 55);
  add("orange stream", wash->orangeStream, "p5_orangesh1.png", {591, 302}, 55);
  add("purple stream", wash->purpleStream, "p5_purplesh1.png", {591, 302}, 55);
  add("shower water", wash->showerSprite, "Phase3_Move_WaterBowlAnim1.png", {656, 293}, 53);
  add("other rest hand", wash->otherRestHand, "p5_step1_h2.png", {569, 313}, 49, true);
  add("rest hand", wash->restHand, "p5_step1_h1.png", {396, 295}, 50, true);
  // Positions are relative to the parent. Bodies 3 and 4 are children of body 2, so their 261, 285
  // is measured inside body 2 and not in the scene.
  for (int i = 1; i <= 4; ++i)
    add("body", wash->bodySprites[i], n("p5_body", i), i == 1 ? Vec2(400, 197) : i == 2 ? Vec2(401, 197) : Vec2(261, 285),
        50, true);

  for (const Part& p : parts) {
    SCOPED_TRACE(std::string(p.what) + " " + p.file);
    // Stops the whole test on a null sprite, because the checks below dereference it.
    ASSERT_NE(p.sprite, nullptr);
    EXPECT_EQ(p.sprite->getTextureFile(), p.file);
    EXPECT_EQ(p.sprite->getPosition(), p.pos);
    EXPECT_EQ(p.sprite->getLocalZOrder(), p.z);
    EXPECT_EQ(p.sprite->isVisible(), p.visible);
    EXPECT_EQ(p.sprite->getOpacity(), p.opacity);
  }
  // The mirrored ones; everything else at its own size.
  for (reef::Sprite* s : {wash->pinkStream, wash->orangeStream, wash->purpleStream}) {
    // A negative x scale alone mirrors the stream left to right and keeps it upright.
    EXPECT_EQ(s->getScaleX(), -1);
    EXPECT_EQ(s->getScaleY(), 1);
  }
  EXPECT_FLOAT_EQ(wash->showerSprite->getScaleX(), -0.8f);
  EXPECT_FLOAT_EQ(wash->showerSprite->getScaleY(), 0.8f);
  EXPECT_EQ(wash->bathHands[1]->getScale(), 1);
  // The mermaid's upper body hangs on body 2.
  EXPECT_EQ(wash->bodySprites[3]->getParent(), wash->bodySprites[2]);
  EXPECT_EQ(wash->bodySprites[4]->getParent(), wash->bodySprites[2]);
  // The popups wait folded at the top.
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(wash->popupSprites[i]->getTextureFile(), n("p5_popupitm", i));
    // All six popups share one spot and one layer, so an earlier one has to be folded away before
    // the next opens.
    EXPECT_EQ(wash->popupSprites[i]->getPosition(), Vec2(620, 635));
    EXPECT_EQ(wash->popupSprites[i]->getLocalZOrder(), 50);
  }
  EXPECT_EQ(wash->handSprite->getTextureFile(), "Indication_Hand.png");
  // The hand lies above the popups, the panel (100) and the hint (200), but below the particles at
  // 10000.
  EXPECT_EQ(wash->handSprite->getLocalZOrder(), 1000);
  ASSERT_NE(wash->bubbleParticles, nullptr);
  EXPECT_EQ(wash->bubbleParticles->getPosition(), Vec2(620, 313));
  EXPECT_FLOAT_EQ(wash->bubbleParticles->getScale(), 0.6f);
  EXPECT_EQ(wash->bubbleParticles->getLocalZOrder(), 51);
  // The shared components, each in its layer.
  ASSERT_TRUE(Particalphase5.get() && Settingphase5.get() && Hintphase5.get());
  EXPECT_EQ(Particalphase5->getLocalZOrder(), 10000);
  EXPECT_EQ(Settingphase5->getLocalZOrder(), 100);
  EXPECT_EQ(Hintphase5->getLocalZOrder(), 200);
  EXPECT_EQ(Settingphase5->getParent(), wash);
}

TEST_F(DolphinWashScene, CharactersAndTheSceneryInFrontOfThem) {
  ASSERT_NE(wash->mermaidFace, nullptr);
  ASSERT_NE(wash->dolphin, nullptr);
  EXPECT_EQ(wash->mermaidFace->getPosition(), Vec2(633, 39));
  EXPECT_EQ(wash->mermaidFace->getScaleX(), -1);
  EXPECT_EQ(wash->mermaidFace->getLocalZOrder(), 48);
  for (const char* slot : {"Back_hair_1", "Back_hair_3"})
    EXPECT_EQ(wash->mermaidFace->findSlot(slot)->a, 0) << slot;
  // Slot alpha runs from 0 to 1 here, unlike sprite opacity with its 0 to 255. Of the three back
  // hair pieces just the second is shown.
  EXPECT_EQ(wash->mermaidFace->findSlot("Back_hair_2")->a, 1);

  EXPECT_EQ(wash->dolphin->getPosition(), Vec2(470, 92));
  EXPECT_FLOAT_EQ(wash->dolphin->getScaleY(), 1.03f);
  EXPECT_EQ(wash->dolphin->getLocalZOrder(), 51);
  // The rock and the reed stand in front of the dolphin, the bush in front of the tray.
  EXPECT_EQ(wash->bgSprites[11]->getLocalZOrder(), 53);
  EXPECT_EQ(wash->bgSprites[8]->getLocalZOrder(), 54);
  EXPECT_EQ(wash->bgSprites[5]->getLocalZOrder(), 70);
  EXPECT_EQ(wash->bgSprites[11]->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_EQ(wash->bgSprites[11]->getPosition(), Vec2(976, -10));

  // The opening animations of both.
  const std::vector<Anim> face = {{"P_1_Idle", false, false}, {"P_1_Idle_EB", true, false},
                                  {"P_1_Idle", true, false},  {"P_1_Right", true, false},
                                  {"P_1_Idle", true, false},  {"P_1_Idle_EB", true, false},
                                  {"P_1_Idle", true, true}};
  // The window starts at -1 to take in what was logged during the build. The first idle is set
  // outright and the rest are queued behind it.
  EXPECT_EQ(animations("Mermaid_Face.json", -1, 0.5), face);
  EXPECT_EQ(animations("Dolphin.json", -1, 0.5), (std::vector<Anim>{{"Idle", false, true}}));

  // The foam rides on the dolphin's back bone, unseen until the shampoo.
  ASSERT_NE(wash->foamSprite, nullptr);
  EXPECT_EQ(wash->foamSprite->getParent(), wash->dolphin);
  EXPECT_EQ(wash->foamSprite->getOpacity(), 0);
  // Lets the idle animation move the bone first, so the check below shows that the foam follows
  // the bone and was not merely placed once.
  h.advance(1.3);
  const reef::Bone* bone = wash->dolphin->findBone("bone9");
  ASSERT_NE(bone, nullptr);
  // The foam is a child of the dolphin, so its position compares directly with the bone's skeleton
  // coordinates, without adding the dolphin's own place. A bone at 100, 200 puts the foam at 185,
  // 130.
  EXPECT_NEAR(wash->foamSprite->getPositionX(), bone->worldX + 85, 1e-3);
  EXPECT_NEAR(wash->foamSprite->getPositionY(), bone->worldY - 70, 1e-3);

  ASSERT_NE(wash->bubbleParticles, nullptr);
  // The emitter is built with the scene but must stay idle until a tool starts it.
  EXPECT_FALSE(wash->bubbleParticles->isActive());
  EXPECT_EQ(wash->restHand->getPosition(), Vec2(396, 295));
  EXPECT_TRUE(wash->restHand->isVisible());
  EXPECT_TRUE(wash->otherRestHand->isVisible());
}

// ---------------------------------------------------------------------------
// The opening seconds.

TEST_F(DolphinWashScene, OpeningVoiceTouchAndFirstPopup) {
  // The back key works from the first frame, while touch waits for the 2 s mark.
  EXPECT_TRUE(wash->isKeypadEnabled());
  EXPECT_FALSE(wash->isTouchEnabled());
  // The checks at 0.95 and 1.05 s bracket the 1 s mark, so a voice that comes too early fails as
  // well as one that comes too late.
  advanceTo(0.95);
  EXPECT_TRUE(soundsBetween(0, 0.95).empty());

  advanceTo(1.05);
  // Kept in a local vector because the two pointers below point into it and must stay valid for
  // the checks.
  const std::vector<reef::Event> sounds = h.eventsOf("sound");
  const reef::Event* pour = nullptr;
  const reef::Event* ambience = nullptr;
  for (const reef::Event& e : sounds) {
    if (e.str("name") == "water pour.mp3") pour = &e;
    if (e.str("name") == "Water Ambiance.mp3") ambience = &e;
  }
  ASSERT_TRUE(pour && ambience);
  EXPECT_TRUE(pour->flag("loop"));
  EXPECT_TRUE(ambience->flag("loop"));
  EXPECT_EQ(soundsBetween(0.9, 1.05), (std::vector<std::string>{"water pour.mp3", "Water Ambiance.mp3",
                                                                "HEY DOLPHINE IT'S YOUR BATH TIME.mp3"}));
  EXPECT_EQ(animations("Mermaid_Face.json", 0.9, 1.05),
            (std::vector<Anim>{{"P_1_Happy", true, false}, {"P_1_Idle", true, true}}));

  advanceTo(1.95);
  EXPECT_FALSE(wash->isTouchEnabled());
  advanceTo(2.05);
  EXPECT_TRUE(wash->isTouchEnabled());
  // Touch precedes the popup by 0.2 s, so the bottle can be picked while no popup is open yet.
  EXPECT_EQ(wash->popupSprites[1]->getScale(), 0);

  // Popup 1 opens at 2.2 s, the bubble bath pulses, the hand shows a second later.
  advanceTo(2.35);
  // The popup takes 0.1 s to open and is at full size by 2.3 s. The bottle's 0.4 s pulse is still
  // under way at 2.35 s, hence the looser check on its scale.
  EXPECT_FLOAT_EQ(wash->popupSprites[1]->getScale(), 1.0f);
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(wash->popupSprites[i]->getScale(), 0) << "popup " << i;
  EXPECT_GT(wash->toolItems[2]->getScale(), 1.0f);
  EXPECT_EQ(wash->toolItems[1]->getScale(), 1.0f);
  EXPECT_EQ(wash->handSprite->getOpacity(), 0);
  advanceTo(3.25);
  EXPECT_EQ(wash->handSprite->getOpacity(), 255);
  // By now the hand has slid in from 50 units further right. Its height is not checked because it
  // bobs up and down.
  EXPECT_EQ(wash->handSprite->getPositionX(), 340);
  EXPECT_FLOAT_EQ(wash->handSprite->getRotation(), 250);
  EXPECT_FLOAT_EQ(wash->handSprite->getScale(), 0.7f);
  // The popup breathes after 3 s of rest.
  advanceTo(5.6);
  // Open at 2.3 s plus 3 s of rest puts the start of the growth at 5.3 s. It lasts 0.5 s, so 5.6 s
  // falls inside it.
  EXPECT_GT(wash->popupSprites[1]->getScale(), 1.0f);
}

// ---------------------------------------------------------------------------
// Idle ticks.

TEST_F(DolphinWashScene, MermaidTurnsSadAfterThreeIdleTicksAndCheersUpOnAPick) {
  struct Tick {
    double at;
    const std::vector<Anim>* mermaid;
  };
  // The mermaid ticks every 10 s; the third tick in a row without a pick is the first sad one.
  const Tick ticks[] = {{10, &kCheerful}, {20, &kCheerful}, {30, &kSad}, {40, &kSad}};
  for (const Tick& t : ticks) {
    SCOPED_TRACE("tick at " + std::to_string(t.at));
    advanceTo(t.at + 0.05);
    // The half second before the tick is included to catch anything queued early, yet the window
    // is short enough to hold a single mermaid tick.
    EXPECT_EQ(animations("Mermaid_Face.json", t.at - 0.5, t.at + 0.05), *t.mermaid);
    const auto sounds = soundsBetween(t.at - 0.5, t.at + 0.05);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "after any activity.mp3"), 1);
  }
  // One per mermaid tick. The dolphin's ticks in between have not added to it, or the count would
  // be higher than 4.
  EXPECT_EQ(wash->idleCount, 4);

  // The dolphin loops its idle while the mermaid is cheerful, then rests.
  const std::vector<Anim> lively = {{"Idle_EB", true, false}, {"Idle", true, true}};
  // A single idle without the loop flag, so the dolphin comes to rest after it.
  const std::vector<Anim> resting = {{"Idle", true, false}};
  // These ticks lie before the mermaid's third one at 30 s, and 35 and 40 s lie after it. The 30 s
  // moment itself is not checked for the dolphin.
  for (double at : {5.0, 15.0, 25.0})
    EXPECT_EQ(animations("Dolphin.json", at - 0.5, at + 0.05), lively) << at;
  for (double at : {35.0, 40.0}) EXPECT_EQ(animations("Dolphin.json", at - 0.5, at + 0.05), resting) << at;

  // A pick resets the count: the next ticks are cheerful again.
  advanceTo(41);
  const Vec2 bottle = wash->toolItems[2]->getPosition();
  // A tap is a pick followed at once by a release, which puts the bottle back. The pick alone is
  // enough to reset the count; no tool has to be finished.
  h.tap(bottle.x, bottle.y);
  EXPECT_EQ(wash->idleCount, 0);
  advanceTo(45.05);
  EXPECT_EQ(animations("Dolphin.json", 44.5, 45.05), lively);
  // The pick clears the count but does not restart the timer: the mermaid's next tick still comes
  // at 50 s, not 10 s after the tap at 41 s.
  advanceTo(50.05);
  EXPECT_EQ(animations("Mermaid_Face.json", 49.5, 50.05), kCheerful);
}

TEST_F(DolphinWashScene, AfterTheEndOnlyTheIdleSoundGoesOn) {
  // Past the opening's voice and face changes at 1 s, so none of them can fall into the window
  // measured below.
  advanceTo(2.5);
  // Well above the level at which the mermaid turns sad. A tick that ignored the finished level
  // would therefore queue the sad chain and be noticed.
  wash->idleCount = 5;
  wash->Leveldone();
  EXPECT_EQ(wash->isLevelDone, 1);
  // The inclusive window also covers this very moment, so Leveldone itself must not queue a face
  // either.
  const double end = sinceStart();
  advanceTo(45);
  // Ticks at 10, 20, 30 and 40 s: each plays its sound, none queues a face.
  const auto sounds = soundsBetween(end, 45);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "after any activity.mp3"), 4);
  for (const Anim& a : animations("Mermaid_Face.json", end, 45))
    EXPECT_EQ(a.name.find("Sad"), std::string::npos) << a;
  // Stricter than the loop above, which names a sad animation if one turns up; here no face
  // animation is accepted at all.
  EXPECT_TRUE(animations("Mermaid_Face.json", end, 45).empty());
  // Starting from 5, the four ticks bring it to at least 9, so counting goes on after the end.
  EXPECT_GE(wash->idleCount, 9);
}

// ---------------------------------------------------------------------------
// Picture and back key.

TEST_F(DolphinWashScene, SavedPictureLeavesOutTheHandAndThePopups) {
  advanceTo(3.5);  // popup 1 open and the hand shown
  SettingPanel* panel = Settingphase5.get();
  ASSERT_NE(panel, nullptr);
  std::vector<reef::Node*> hidden = wash->nodesHiddenInPicture();
  // The size is asserted first because the loop below indexes up to 6: the hand, then popups 1 to
  // 6 in order.
  ASSERT_EQ(hidden.size(), 7u);
  EXPECT_EQ(hidden[0], wash->handSprite);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(hidden[i], wash->popupSprites[i]);

  // Hand and popup 1 still, in the open, so the picture would show them.
  wash->handSprite->stopAllActions();
  wash->handSprite->setPosition(800, 560);
  wash->popupSprites[1]->stopAllActions();
  wash->popupSprites[1]->setScale(1);
  // The other five popups are folded to scale 0 and could not show up in a picture anyway.
  reef::Node* const shown[] = {wash->handSprite, wash->popupSprites[1]};

  // Goes through the panel and reads the saved PNG back, so the file itself is tested. Both
  // pictures use the same file name, which is why the loaded image is returned. The checks are
  // EXPECT because ASSERT cannot be used in a lambda that returns a value.
  auto picture = [&] {
    reef::Image image;
    EXPECT_TRUE(panel->takePicture());
    EXPECT_TRUE(reef::Image::loadPng(h.dataDir() + "/Image_Save.png", image));
    return image;
  };
  // Sums the colour differences over the node's box; 0 means identical pixels there. Alpha is not
  // compared.
  auto difference = [](const reef::Image& a, const reef::Image& b, reef::Node* n) {
    const reef::Rect r = n->getBoundingBox();
    long sum = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
      for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
        // A node's box may reach past the edge of the picture, and those pixels are skipped.
        if (x < 0 || y < 0 || x >= a.width() || y >= a.height()) continue;
        // Scene y grows upwards while image rows count from the top. With a height of 768, scene y
        // 0 reads row 767.
        const reef::Color4B p = a.pixel(x, a.height() - 1 - y), q = b.pixel(x, b.height() - 1 - y);
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      }
    return sum;
  };

  const reef::Image withNodes = picture();
  // Guards the comparison: with an empty image every pixel would be skipped and the difference
  // would be 0 without proving anything.
  ASSERT_EQ(withNodes.width(), 1024);
  for (reef::Node* n : shown) EXPECT_TRUE(n->isVisible()) << "shown again after the picture";
  // Hiding both by hand gives a reference picture that surely lacks them. If the first picture
  // matches it, the panel had left them out too.
  for (reef::Node* n : shown) n->setVisible(false);
  const reef::Image withoutNodes = picture();
  for (reef::Node* n : shown) EXPECT_EQ(difference(withNodes, withoutNodes, n), 0);

  // The comparison does see what the picture keeps.
  wash->toolItems[12]->setVisible(false);
  const reef::Image withoutShower = picture();
  // Compared with the picture that already lacks hand and popup, so the missing shower is the
  // change being looked for.
  EXPECT_GT(difference(withoutNodes, withoutShower, wash->toolItems[12]), 0);
}

TEST_F(DolphinWashScene, BackKeyLeavesForTheLevelSelection) {
  advanceTo(1.5);  // the keypad is on from the start
  h.back();
  // Read before waiting for the next scene, while the wash layer still exists.
  EXPECT_FALSE(wash->isTouchEnabled());
  EXPECT_FALSE(h.eventsOf("sound_stop_all").empty());
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
