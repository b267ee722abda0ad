// Activity 2 played headless: the drink-and-visit cycle, the completion, and the
// touch, tap and idle rules around it. Times are seconds since the scene entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "activities/coconut/phase2_CoconutView.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/SettingPanel.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

const std::set<std::string> kPraises = {"SO FRESH .mp3", "VERY FRESH .mp3", "I LOVED IT .mp3"};
const std::set<std::string> kVoiceLines = {"IT'S FUN TIME.mp3",         "IT'S VERY TASTY .mp3", "SO FRESH .mp3",
                                           "VERY FRESH .mp3",           "I LOVED IT .mp3",      "HELLO CUTIE PIE .mp3",
                                           "AW YOU ARE MY DARLING .mp3"};

using testutil::centre;
using testutil::count;

enum Friend { kJelly, kFish, kPuffer };

class CoconutPlay : public testutil::ActivityTest<phase2_CoconutView> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ActivityTest::SetUp());
    ASSERT_NE(v->coconutSprite, nullptr);
    ASSERT_NE(v->mermaid, nullptr);
    ASSERT_NE(v->jellyFish, nullptr);
    ASSERT_NE(v->fish, nullptr);
    ASSERT_NE(v->pufferFish, nullptr);
  }

  reef::SkeletonNode* friendNode(Friend f) const {
    return f == kJelly ? v->jellyFish : f == kFish ? v->fish : v->pufferFish;
  }
  void tapFriend(Friend f) {
    const Vec2 p = centre(friendNode(f));
    h.tap(p.x, p.y);
  }
  void tapCoconut() {
    const Vec2 p = centre(v->coconutSprite);
    h.tap(p.x, p.y);
  }
  /// Carries the coconut from the sand up to the mouth, one move a frame, as a
  /// child would. Returns the scene time of the frame that started the drink.
  double drinkCoconut() {
    const Vec2 from = centre(v->coconutSprite);
    const Vec2 mouth(phase2_CoconutView::drinkTarget.midX(), phase2_CoconutView::drinkTarget.midY() - 70);
    h.down(from.x, from.y);
    double drink = -1;
    for (int i = 1; i <= 20; ++i) {
      const Vec2 p = from + (mouth - from) * (i / 20.0f);
      const double before = t();
      h.move(p.x, p.y);
      if (drink < 0 && !v->isDragging) drink = before;
    }
    h.up(mouth.x, mouth.y);
    return drink;
  }

  /// Plays on at once from wherever the cycle is until `f` is the wanted
  /// friend and its bubble is open; returns with the child about to tap it.
  void playUntilWanted(Friend f) {
    for (int guard = 0; guard < 8; ++guard) {
      if (number(v->playStep) == 2 + 2 * f && v->isPopupOpen(2 + f)) return;
      if (number(v->playStep) % 2 == 1) {
        waitForCoconutBubble();
        drinkCoconut();
        h.advance(9.1);
      } else {
        tapFriend(static_cast<Friend>((number(v->playStep) - 2) / 2));  // the wanted one, in turn
      }
    }
    FAIL() << "friend " << f << " never became the wanted one";
  }
  void waitForCoconutBubble() {
    const auto open = [&] { return v->canPickCoconut && v->isPopupOpen(1); };
    ASSERT_TRUE(testutil::stepUntil(h, open, 20));
  }

  std::vector<std::string> voiceLinesSince(double since) const {
    std::vector<std::string> lines;
    for (const std::string& s : soundsSince(since)) {
      if (kVoiceLines.count(s)) lines.push_back(kPraises.count(s) ? "<praise>" : s);
    }
    return lines;
  }
};

// --- the cycle ----------------------------------------------------------------

TEST_F(CoconutPlay, OneCycleCompletesTheLevelOnceAndTheNextCycleGoesOn) {
  using Step = std::pair<PlayStep, CoconutPopup>;
  std::vector<Step> steps;
  auto note = [&] { steps.push_back({v->playStep, v->popupNo}); };

  advanceTo(1.1);
  note();
  double jellySwimRotation[2] = {};
  bool jellySwimFlip[2] = {};
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (Friend f : {kJelly, kFish, kPuffer}) {
      waitForCoconutBubble();
      drinkCoconut();
      note();
      h.advance(9.1);
      ASSERT_TRUE(v->isPopupOpen(2 + f)) << "bubble of friend " << f;
      tapFriend(f);
      note();
      if (f == kJelly) {
        jellySwimRotation[cycle] = v->swimSprite->getRotation();
        jellySwimFlip[cycle] = v->swimSprite->isFlipX();
      }
    }
    h.advance(18.1);
  }

  const std::vector<Step> cycle = {{PlayStep::JellyFish, CoconutPopup::JellyFish},
                                   {PlayStep::SecondCoconut, CoconutPopup::Coconut},
                                   {PlayStep::Fish, CoconutPopup::Fish},
                                   {PlayStep::ThirdCoconut, CoconutPopup::Coconut},
                                   {PlayStep::PufferFish, CoconutPopup::PufferFish},
                                   {PlayStep::FirstCoconut, CoconutPopup::Coconut}};
  std::vector<Step> expected = {{PlayStep::FirstCoconut, CoconutPopup::Coconut}};
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  expected.insert(expected.end(), cycle.begin(), cycle.end());
  EXPECT_EQ(steps, expected);

  const std::vector<std::string> oneCycle = {
      "IT'S VERY TASTY .mp3", "<praise>", "AW YOU ARE MY DARLING .mp3", "IT'S VERY TASTY .mp3", "<praise>",
      "HELLO CUTIE PIE .mp3", "IT'S VERY TASTY .mp3", "<praise>", "HELLO CUTIE PIE .mp3"};
  std::vector<std::string> lines = {"IT'S FUN TIME.mp3"};
  lines.insert(lines.end(), oneCycle.begin(), oneCycle.end());
  lines.insert(lines.end(), oneCycle.begin(), oneCycle.end());
  EXPECT_EQ(voiceLinesSince(0), lines);

  // The completion came once, 12 s after the first puffer fish tap.
  const std::vector<std::string> happy = {"P_2_Happy", "P_2_Idle loop"};
  std::vector<std::string> happyQueued;
  for (const std::string& a : animations(v->mermaid, 0))
    if (a == "P_2_Happy") happyQueued.push_back(a);
  EXPECT_EQ(happyQueued.size(), 1u);
  EXPECT_EQ(count(soundsSince(0), "Ending sparkle.mp3"), 1u);
  EXPECT_TRUE(v->levelCompleteScheduled);
  SettingPanel* panel = Settingphase2.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->nextButton, nullptr);
  EXPECT_GT(panel->nextButton->getNumberOfRunningActions(), 0u) << "the next button keeps pulsing";

  // The first jelly fish swimmer starts unturned; in the second cycle it keeps
  // the turn (-40) and flip (none) the puffer fish visit left behind.
  EXPECT_FLOAT_EQ(jellySwimRotation[0], 0);
  EXPECT_FLOAT_EQ(jellySwimRotation[1], -40);
  EXPECT_FALSE(jellySwimFlip[0]);
  EXPECT_FALSE(jellySwimFlip[1]);

  // The hint layer shows nothing in this activity.
  HintAnimation* hint = Hintphase2.get();
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(hint->hintRing, nullptr);
  EXPECT_EQ(hint->hintRing->getOpacity(), 0);

  // Every picture, sound and particle file was found, every animation named exists.
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing " << e.str("name");
  for (const std::string& m : reef::loggedMessages()) ADD_FAILURE() << m;
}

TEST_F(CoconutPlay, LevelCompletesTwelveSecondsAfterTheFirstPufferFishTap) {
  playUntilWanted(kPuffer);
  tapFriend(kPuffer);
  const double tap = t();
  EXPECT_EQ(v->playStep, PlayStep::FirstCoconut);
  EXPECT_EQ(v->popupNo, CoconutPopup::Coconut);
  EXPECT_TRUE(v->levelCompleteScheduled);

  advanceTo(tap + 11.8);
  EXPECT_EQ(count(soundsSince(tap), "Ending sparkle.mp3"), 0u);
  const std::vector<std::string> early = animations(v->mermaid, tap);
  EXPECT_EQ(std::find(early.begin(), early.end(), "P_2_Happy"), early.end());
  advanceTo(tap + 13.2);  // the finishing burst waits 1 s more
  EXPECT_EQ(count(soundsSince(tap), "Ending sparkle.mp3"), 1u);
  const std::vector<std::string> queued = animations(v->mermaid, tap + 11.8);
  const auto happy = std::find(queued.begin(), queued.end(), "P_2_Happy");
  ASSERT_NE(happy, queued.end());
  ASSERT_NE(happy + 1, queued.end());
  EXPECT_EQ(*(happy + 1), "P_2_Idle loop");

  // 18 s after the tap the coconut is wanted again.
  advanceTo(tap + 17.9);
  EXPECT_FALSE(v->canPickCoconut);
  advanceTo(tap + 18.1);
  EXPECT_TRUE(v->canPickCoconut);
  EXPECT_TRUE(v->isPopupOpen(1));
}

// --- one visit per friend -------------------------------------------------------

struct VisitCase {
  const char* name;
  Friend who;
  Vec2 mermaidAt;
  float mermaidScaleX;
  const char* withAnimation;
  bool withLoops;
  Vec2 bubblesAt;
  Vec2 swimStart;
  float swimRotation;  ///< NAN: left as it was
  bool swimFlip;
  Vec2 swimOffset;  ///< target relative to the friend
  const char* greeting;
  double popupDelay;
};

void PrintTo(const VisitCase& c, std::ostream* os) { *os << c.name; }

class CoconutVisit : public CoconutPlay, public ::testing::WithParamInterface<VisitCase> {};

TEST_P(CoconutVisit, FollowsItsFriendsRow) {
  const VisitCase& c = GetParam();
  playUntilWanted(c.who);
  reef::SkeletonNode* pal = friendNode(c.who);
  const Vec2 palAt = pal->getPosition();
  tapFriend(c.who);
  const double tap = t();

  // At once: the mermaid is gone, the swimmer sets off, the swim sound starts.
  EXPECT_FALSE(v->mermaid->isVisible());
  EXPECT_TRUE(v->swimSprite->isVisible());
  EXPECT_NEAR(v->swimSprite->getPositionX(), c.swimStart.x, 5);
  EXPECT_NEAR(v->swimSprite->getPositionY(), c.swimStart.y, 5);
  EXPECT_FLOAT_EQ(v->swimSprite->getRotation(), c.swimRotation);
  EXPECT_EQ(v->swimSprite->isFlipX(), c.swimFlip);
  EXPECT_EQ(count(soundsSince(tap - 0.05), "swim.mp3"), 1u);
  EXPECT_EQ(v->fishBubbles->getPosition(), c.bubblesAt);
  EXPECT_FALSE(v->fishBubbles->isActive());
  EXPECT_FALSE(v->handSprite->isVisible());
  EXPECT_FALSE(v->isPopupOpen(2 + c.who));

  // 5 s: the swimmer has arrived and hides; the mermaid is with her friend,
  // which hides; the greeting plays.
  advanceTo(tap + 5.1);
  EXPECT_FALSE(v->swimSprite->isVisible());
  EXPECT_NEAR(v->swimSprite->getPositionX(), palAt.x + c.swimOffset.x, 0.5);
  EXPECT_NEAR(v->swimSprite->getPositionY(), palAt.y + c.swimOffset.y, 0.5);
  EXPECT_TRUE(v->mermaid->isVisible());
  EXPECT_EQ(v->mermaid->getPosition(), c.mermaidAt);
  EXPECT_FLOAT_EQ(v->mermaid->getScaleX(), c.mermaidScaleX);
  EXPECT_FLOAT_EQ(v->mermaid->getScaleY(), 0.55f);
  EXPECT_FALSE(pal->isVisible());
  for (Friend other : {kJelly, kFish, kPuffer}) {
    if (other != c.who) {
      EXPECT_TRUE(friendNode(other)->isVisible()) << "friend " << other;
    }
  }
  const std::string with = c.withAnimation;
  EXPECT_EQ(animations(v->mermaid, tap + 4.5, "set"),
            std::vector<std::string>{with + (c.withLoops ? " loop" : "")});
  EXPECT_EQ(animations(v->mermaid, tap + 4.5),
            (std::vector<std::string>{with, with, with, "P_2_Happy_EB", "P_2_Idle"}));
  EXPECT_EQ(voiceLinesSince(tap + 4.5), std::vector<std::string>{c.greeting});

  // While the friend is hidden it cannot be tapped.
  const int taps = v->fishTapCount;
  const Vec2 p = centre(pal);
  const double hiddenTap = t();
  h.tap(p.x, p.y);
  EXPECT_EQ(v->fishTapCount, taps);
  EXPECT_EQ(count(soundsSince(hiddenTap), "tap button.mp3"), 0u);

  // 9.2 s: back home, bubbles, the swim sound stops, the chime.
  advanceTo(tap + 9.1);
  EXPECT_FALSE(pal->isVisible());
  const double before = t();
  advanceTo(tap + 9.3);
  EXPECT_TRUE(pal->isVisible());
  EXPECT_EQ(v->mermaid->getPosition(), Vec2(271, 256));
  EXPECT_FLOAT_EQ(v->mermaid->getScaleX(), -0.6f);
  EXPECT_FLOAT_EQ(v->mermaid->getScaleY(), 0.6f);
  EXPECT_EQ(animations(v->mermaid, before, "set"), std::vector<std::string>{"P_2_Idle loop"});
  EXPECT_EQ(count(soundsSince(before), "after any activity.mp3"), 1u);
  bool swimStopped = false;
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (e.t >= start + before && static_cast<unsigned>(e.num("id")) == v->swimSoundId) swimStopped = true;
  EXPECT_TRUE(swimStopped);

  // Now visible again, the friend takes taps (out of turn).
  const double laterTap = t();
  h.tap(p.x, p.y);
  EXPECT_EQ(v->fishTapCount, taps + 1);
  EXPECT_EQ(count(soundsSince(laterTap), "tap button.mp3"), 1u);

  // The coconut bubble opens after the row's delay.
  advanceTo(tap + c.popupDelay - 0.2);
  EXPECT_FALSE(v->isPopupOpen(1));
  advanceTo(tap + c.popupDelay + 0.2);
  EXPECT_TRUE(v->isPopupOpen(1));
  EXPECT_TRUE(v->canPickCoconut);
}

INSTANTIATE_TEST_SUITE_P(
    Friends, CoconutVisit,
    ::testing::Values(VisitCase{"jelly", kJelly, {680, 100}, 0.55f, "P_2_With_Jelly", true, {736, 292}, {-200, 100}, 0,
                                false, {-350, 100}, "AW YOU ARE MY DARLING .mp3", 12.0},
                      VisitCase{"fish", kFish, {530, 350}, 0.55f, "P_2_With_Fish1", false, {542, 505}, {1200, -300}, 40,
                                true, {280, -250}, "HELLO CUTIE PIE .mp3", 12.0},
                      VisitCase{"puffer", kPuffer, {860, 420}, -0.55f, "P_2_With_Fish2", true, {813, 549}, {300, -300},
                                -40, false, {-100, -200}, "HELLO CUTIE PIE .mp3", 18.0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the coconut ------------------------------------------------------------------

TEST_F(CoconutPlay, CarriedCoconutFollowsTheFingerWithMarkerAndHiddenPanel) {
  waitForCoconutBubble();
  const Vec2 from = centre(v->coconutSprite);
  const double before = t();
  h.down(from.x, from.y);
  EXPECT_TRUE(v->isDragging);
  EXPECT_TRUE(v->isBusy);
  EXPECT_FALSE(v->coconutSprite->isVisible());
  EXPECT_TRUE(v->dragCoconutSprite->isVisible());
  EXPECT_TRUE(v->indicatorSprite->isVisible());
  EXPECT_FALSE(v->handSprite->isVisible());
  EXPECT_EQ(soundsSince(before), std::vector<std::string>{"tap button.mp3"});

  h.move(from.x + 40, from.y - 30);
  EXPECT_NEAR(v->dragCoconutSprite->getPositionX(), from.x + 40, 0.5);
  EXPECT_NEAR(v->dragCoconutSprite->getPositionY(), from.y - 30 + 70, 0.5);
  SettingPanel* panel = Settingphase2.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->panelMenu, nullptr);
  EXPECT_FALSE(panel->panelMenu->isVisible());
  h.up(from.x + 40, from.y - 30);
  EXPECT_TRUE(panel->panelMenu->isVisible());
}

TEST_F(CoconutPlay, CoconutLetGoElsewhereGoesBackAndCanBePickedAgain) {
  waitForCoconutBubble();
  const Vec2 from = centre(v->coconutSprite);
  h.drag(from, from + Vec2(0, -110), 0.4, 10);  // away from the mouth

  EXPECT_FALSE(v->isDragging);
  EXPECT_FALSE(v->isBusy);
  EXPECT_TRUE(v->canPickCoconut);
  EXPECT_EQ(v->playStep, PlayStep::FirstCoconut);
  EXPECT_TRUE(v->coconutSprite->isVisible());
  EXPECT_EQ(v->coconutSprite->getPosition(), Vec2(145, 262));
  EXPECT_GT(v->coconutSprite->getNumberOfRunningActions(), 0u) << "still pulsing";
  EXPECT_FALSE(v->dragCoconutSprite->isVisible());
  EXPECT_EQ(v->dragCoconutSprite->getPosition(), Vec2(10000, 10000));
  EXPECT_FALSE(v->indicatorSprite->isVisible());
  EXPECT_TRUE(v->handSprite->isVisible());
  EXPECT_TRUE(v->isPopupOpen(1));

  const double again = t();
  ASSERT_GT(drinkCoconut(), 0);
  EXPECT_EQ(v->playStep, PlayStep::JellyFish);
  EXPECT_EQ(v->popupNo, CoconutPopup::JellyFish);
  EXPECT_FALSE(v->isPopupOpen(1));
  EXPECT_FALSE(v->indicatorSprite->isVisible());
  EXPECT_FALSE(v->dragCoconutSprite->isVisible());
  EXPECT_EQ(v->coconutSprite->getNumberOfRunningActions(), 1u) << "only the wait to reappear is left";
  EXPECT_EQ(animations(v->mermaid, again, "set"), std::vector<std::string>{"P_2_Drinking"});
  const std::vector<std::string> sounds = soundsSince(again);
  EXPECT_EQ(sounds, (std::vector<std::string>{"tap button.mp3", "IT'S VERY TASTY .mp3", "drink.mp3"}));
}

TEST_F(CoconutPlay, DrinkFollowUpsComeOnTime) {
  waitForCoconutBubble();
  const Vec2 burstAt = v->mermaid->getPosition() + Vec2(0, 270);
  const double drink = drinkCoconut();
  ASSERT_GT(drink, 0);

  advanceTo(drink + 2.1);
  EXPECT_EQ(count(soundsSince(drink), "drink.mp3"), 1u);
  advanceTo(drink + 2.3);
  EXPECT_EQ(count(soundsSince(drink), "drink.mp3"), 2u);
  EXPECT_TRUE(v->isBusy);
  advanceTo(drink + 2.6);
  EXPECT_FALSE(v->isBusy);
  EXPECT_EQ(animations(v->mermaid, drink + 2.3), std::vector<std::string>{"P_2_Idle loop"});

  advanceTo(drink + 4.4);
  EXPECT_FALSE(v->coconutSprite->isVisible());
  EXPECT_EQ(count(soundsSince(drink), "particleSound.mp3"), 0u);
  advanceTo(drink + 4.6);
  EXPECT_TRUE(v->coconutSprite->isVisible());
  EXPECT_EQ(v->coconutSprite->getNumberOfRunningActions(), 0u) << "back without its pulse";
  std::vector<std::string> late = soundsSince(drink + 4.4);
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(count(late, "particleSound.mp3"), 1u);
  EXPECT_TRUE(kPraises.count(late[0]) || kPraises.count(late[1]));
  bool burst = false;
  for (const reef::Event& e : h.eventsOf("particles"))
    if (e.t >= start + drink + 4.4 && e.str("file") == "eventPartical1.plist" &&
        std::abs(e.num("x") - burstAt.x) < 0.5 && std::abs(e.num("y") - burstAt.y) < 0.5)
      burst = true;
  EXPECT_TRUE(burst) << "small burst above the mermaid";

  advanceTo(drink + 8.9);
  EXPECT_FALSE(v->isPopupOpen(2));
  EXPECT_FALSE(v->handSprite->isVisible());
  advanceTo(drink + 9.2);
  EXPECT_TRUE(v->isPopupOpen(2));
  EXPECT_TRUE(v->handSprite->isVisible());
  EXPECT_EQ(count(soundsSince(drink + 8.9), "thinking pop up.mp3"), 1u);
}

TEST_F(CoconutPlay, HandPointsAtTheWantedOne) {
  advanceTo(1.05);
  EXPECT_NEAR(v->handSprite->getPositionX(), 192, 6);
  EXPECT_NEAR(v->handSprite->getPositionY(), 370, 11);
  EXPECT_FLOAT_EQ(v->handSprite->getRotation(), -90);
  // It bobs up to (+5, +10) and back every 0.6 s.
  float top = 0;
  for (int i = 0; i < 40; ++i) {
    h.step();
    top = std::max(top, v->handSprite->getPositionY());
  }
  EXPECT_NEAR(top, 380, 0.5);

  static const Vec2 offset[] = {{0, 270}, {0, 200}, {0, 200}};
  for (Friend f : {kJelly, kFish, kPuffer}) {
    playUntilWanted(f);
    const Vec2 expected = friendNode(f)->getPosition() + offset[f];
    EXPECT_TRUE(v->handSprite->isVisible());
    // One bob of (5, 10) however many coconut bubbles opened before.
    EXPECT_NEAR(v->handSprite->getPositionX(), expected.x, 5.5f) << "friend " << f;
    EXPECT_NEAR(v->handSprite->getPositionY(), expected.y, 10.5f) << "friend " << f;
    EXPECT_FLOAT_EQ(v->handSprite->getRotation(), -90);
    tapFriend(f);
    EXPECT_FALSE(v->handSprite->isVisible());
  }
}

TEST_F(CoconutPlay, ANewCoconutBubbleReplacesTheEarlierBob) {
  // Two openings in the same frame: the second bob replaces the first, so the
  // hand still rises by (+5, +10) only, and keeps to that range over many bobs.
  advanceTo(0.2);
  v->DisplayPopup();
  v->DisplayPopup();
  float top = 0, right = 0;
  for (int i = 0; i < 36; ++i) {  // 0.6 s, one bob up and down, before the 1.0 s opening
    h.step();
    top = std::max(top, v->handSprite->getPositionY());
    right = std::max(right, v->handSprite->getPositionX());
  }
  EXPECT_NEAR(top, 380, 0.5);
  EXPECT_NEAR(right, 197, 0.5);
  for (int i = 0; i < 5; ++i) v->DisplayPopup();
  float low = 1e9f;
  top = 0;
  for (int i = 0; i < 120; ++i) {
    h.step();
    top = std::max(top, v->handSprite->getPositionY());
    low = std::min(low, v->handSprite->getPositionY());
  }
  EXPECT_LE(top, 380.5f);
  EXPECT_GE(low, 369.5f);
}

TEST_F(CoconutPlay, LeavingDuringAVisitLeavesNoCallbackBehind) {
  playUntilWanted(kJelly);
  tapFriend(kJelly);
  ASSERT_EQ(v->playStep, PlayStep::SecondCoconut);
  h.advance(1.0);
  h.back();
  ASSERT_TRUE(h.waitForScene("LevelScreen", 3));
  // The greeting (5 s), the end of the visit (9.2 s), the next bubble (12 s)
  // and the re-arms (14 s) all belonged to the scene that is gone.
  const double left = h.now();
  h.advance(14);
  EXPECT_EQ(h.sceneName(), "LevelScreen");
  for (const std::string& s : h.soundsPlayed(left))
    EXPECT_TRUE(s != "HELLO CUTIE PIE .mp3" && s != "AW YOU ARE MY DARLING .mp3" && s != "after any activity.mp3" &&
                s != "thinking pop up.mp3")
        << s;
}

TEST_F(CoconutPlay, CoconutCannotBePickedUnlessItsBubbleAsksForIt) {
  // Moments after the first drink: coconut back on the sand but no bubble yet;
  // the jelly fish wanted; the mermaid away on the jelly fish visit.
  waitForCoconutBubble();
  const double drink = drinkCoconut();
  ASSERT_GT(drink, 0);
  struct Moment {
    double at;
    PlayStep playStep;
  };
  for (Moment m : {Moment{drink + 5.0, PlayStep::JellyFish}, Moment{drink + 9.5, PlayStep::JellyFish}}) {
    advanceTo(m.at);
    ASSERT_EQ(v->playStep, m.playStep);
    ASSERT_TRUE(v->coconutSprite->isVisible());
    EXPECT_FALSE(v->canPickCoconut);
    EXPECT_EQ(v->coconutSprite->getNumberOfRunningActions(), 0u) << "no pulse at " << m.at - drink;
    const double before = t();
    tapCoconut();
    EXPECT_FALSE(v->isDragging) << "at " << m.at - drink;
    EXPECT_TRUE(v->coconutSprite->isVisible());
    EXPECT_EQ(count(soundsSince(before), "tap button.mp3"), 0u);
  }
  tapFriend(kJelly);
  h.advance(3.0);
  ASSERT_EQ(v->playStep, PlayStep::SecondCoconut);
  EXPECT_FALSE(v->canPickCoconut);
  tapCoconut();
  EXPECT_FALSE(v->isDragging);

  // A coconut that was never wanted can't be dropped at the mouth either.
  const Vec2 from = centre(v->coconutSprite);
  h.drag(from, Vec2(357, 407), 0.3, 10);
  EXPECT_EQ(v->playStep, PlayStep::SecondCoconut);
  EXPECT_EQ(v->popupNo, CoconutPopup::Coconut);
}

// --- friends tapped out of turn ----------------------------------------------------

TEST_F(CoconutPlay, OutOfTurnTapsReactAndChimeAtMostEveryThreeSeconds) {
  struct Tap {
    double at;
    Friend who;
    bool chime;
    bool reacts;  ///< the friend's own wiggle is queued
  };
  static const char* const wiggle[] = {"Idle", "Idle_EB", "Idle_EB"};
  const std::vector<Tap> taps = {
      {1.2, kJelly, true, true},    // first tap: wiggle and chime
      {2.2, kJelly, false, false},  // same friend within 3 s: neither
      {2.4, kFish, false, true},    // other friend: its own wiggle, no chime yet
      {4.35, kJelly, true, true},   // 3 s after the first: both re-armed
      {4.5, kPuffer, false, true},
  };
  for (const Tap& tap : taps) {
    advanceTo(tap.at);
    const double before = t();
    tapFriend(tap.who);
    std::vector<std::string> expected = {"tap button.mp3"};
    if (tap.chime) expected.push_back("after any activity.mp3");
    EXPECT_EQ(soundsSince(before), expected) << "tap at " << tap.at;
    std::vector<std::string> reaction;
    if (tap.reacts) reaction = {wiggle[tap.who], "Idle loop"};
    EXPECT_EQ(animations(friendNode(tap.who), before), reaction) << "tap at " << tap.at;
  }
  EXPECT_EQ(v->playStep, PlayStep::FirstCoconut);
  EXPECT_EQ(v->fishTapCount, 5);
  EXPECT_TRUE(v->canPickCoconut) << "the coconut is still wanted";
}

TEST_F(CoconutPlay, FifthTapWithoutAnInTurnTapMakesHerSad) {
  advanceTo(1.2);
  const Friend order[] = {kJelly, kFish, kPuffer, kJelly, kFish};
  for (int i = 0; i < 5; ++i) {
    EXPECT_LT(v->idleCounter, 20) << "before tap " << i + 1;
    tapFriend(order[i]);
    h.advance(0.2);
  }
  EXPECT_EQ(v->idleCounter, 20);
  const double fifth = t();
  advanceTo(3.1);  // next tick
  EXPECT_EQ(animations(v->mermaid, fifth), (std::vector<std::string>{"P_2_Down_Sad", "P_2_Sad loop"}));
  EXPECT_EQ(v->idleCounter, 21);

  // A sixth tap does not restart the sadness.
  tapFriend(kPuffer);
  EXPECT_EQ(v->idleCounter, 21);
}

TEST_F(CoconutPlay, FifthTapIsHarmlessFromTheInTurnFishTapUntilFourteenSecondsLater) {
  playUntilWanted(kFish);
  tapFriend(kJelly);  // out of turn while the fish is wanted
  EXPECT_EQ(v->fishTapCount, 1);
  tapFriend(kFish);  // in turn: counting starts again
  const double visit = t();
  EXPECT_EQ(v->fishTapCount, 0);
  EXPECT_FALSE(v->sadOnTapsEnabled);

  for (int i = 0; i < 5; ++i) {
    tapFriend(i % 2 ? kPuffer : kJelly);
    h.advance(0.2);
  }
  EXPECT_EQ(v->fishTapCount, 5);
  EXPECT_LT(v->idleCounter, 20);
  advanceTo(visit + 9.0);
  for (const std::string& a : animations(v->mermaid, visit))
    EXPECT_EQ(a.find("Sad"), std::string::npos) << a;

  advanceTo(visit + 13.9);
  EXPECT_FALSE(v->sadOnTapsEnabled);
  EXPECT_FALSE(v->fishSoundReady);
  advanceTo(visit + 14.1);
  EXPECT_TRUE(v->sadOnTapsEnabled);
  EXPECT_TRUE(v->fishSoundReady);
}

TEST_F(CoconutPlay, ChimeStaysQuietUntilFourteenSecondsAfterAVisitStarts) {
  playUntilWanted(kJelly);
  tapFriend(kJelly);
  const double visit = t();
  // Out-of-turn taps on the other friends during the visit: no chime.
  for (double at : {1.0, 4.0, 10.0, 13.8}) {
    advanceTo(visit + at);
    tapFriend(kPuffer);
  }
  EXPECT_EQ(count(soundsSince(visit), "after any activity.mp3"), 1u) << "only the visit's own, at 9.2 s";
  advanceTo(visit + 14.1);
  const double before = t();
  tapFriend(kPuffer);
  EXPECT_EQ(soundsSince(before), (std::vector<std::string>{"tap button.mp3", "after any activity.mp3"}));
}

// --- the idle tick ---------------------------------------------------------------

struct TickRow {
  int k;
  std::vector<std::string> queued;
  int after;
};

TEST_F(CoconutPlay, IdleTickFollowsItsTable) {
  const std::vector<TickRow> rows = {
      {0, {}, 1},
      {1, {}, 2},
      {2, {"P_2_Up", "P_2_Idle loop"}, 3},
      {5, {"P_2_Left", "P_2_Idle_EB loop"}, 6},
      {8, {"P_2_Down", "P_2_Idle loop"}, 9},
      {11, {"P_2_Right", "P_2_Idle_EB loop"}, 12},
      {14, {"P_2_Up", "P_2_Idle loop"}, 15},
      {17, {"P_2_Left", "P_2_Idle_EB loop"}, 18},
      {19, {}, 20},
      {20, {"P_2_Down_Sad", "P_2_Sad loop"}, 21},
      {23, {"P_2_Left_Sad", "P_2_Sad loop"}, 24},
      {26, {"P_2_Up_Sad", "P_2_Sad loop"}, 27},
      {28, {}, 29},
      {29, {"P_2_Sad_EB loop"}, 20},
  };
  for (const TickRow& row : rows) {
    v->idleCounter = row.k;
    const size_t before = h.eventsOf("animation").size();
    v->CounterAnimation(0);
    std::vector<std::string> queued;
    const std::vector<reef::Event> all = h.eventsOf("animation");
    for (size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].str("skeleton"), v->mermaid->getJsonFile());
      EXPECT_EQ(all[i].str("mode"), "queue");
      queued.push_back(all[i].str("name") + (all[i].flag("loop") ? " loop" : ""));
    }
    EXPECT_EQ(queued, row.queued) << "k = " << row.k;
    EXPECT_EQ(v->idleCounter, row.after) << "k = " << row.k;
  }

  // Busy: nothing at all.
  v->isBusy = true;
  v->idleCounter = 2;
  const size_t before = h.eventsOf("animation").size();
  v->CounterAnimation(0);
  EXPECT_EQ(v->idleCounter, 2);
  EXPECT_EQ(h.eventsOf("animation").size(), before);
}

TEST_F(CoconutPlay, IdleTicksEveryThreeSecondsAndThenSheStaysSad) {
  // Nobody plays: glances on the 3rd, 6th, 9th and 12th tick, sadness from the 21st.
  advanceTo(8.9);
  EXPECT_EQ(v->idleCounter, 2);
  EXPECT_TRUE(animations(v->mermaid, 0).empty());
  advanceTo(9.1);
  EXPECT_EQ(animations(v->mermaid, 0), (std::vector<std::string>{"P_2_Up", "P_2_Idle loop"}));
  advanceTo(62.9);
  EXPECT_EQ(v->idleCounter, 20);
  advanceTo(63.1);
  const std::vector<std::string> sad = animations(v->mermaid, 62.9);
  EXPECT_EQ(sad, (std::vector<std::string>{"P_2_Down_Sad", "P_2_Sad loop"}));
  // Ten ticks later she is at k = 29 and starts the sad loop over.
  advanceTo(90.1);
  EXPECT_EQ(animations(v->mermaid, 89.9), std::vector<std::string>{"P_2_Sad_EB loop"});
  EXPECT_EQ(v->idleCounter, 20);
}

TEST_F(CoconutPlay, IdleTickPausesOnlyWhileCarryingAndUntilTwoAndAHalfSecondsAfterADrink) {
  waitForCoconutBubble();
  advanceTo(3.3);
  ASSERT_EQ(v->idleCounter, 1);  // the tick at 3 s

  // Carrying through the ticks at 6 and 9 s: they do nothing.
  const Vec2 from = centre(v->coconutSprite);
  h.down(from.x, from.y);
  h.move(from.x + 20, from.y - 40);
  advanceTo(9.5);
  EXPECT_EQ(v->idleCounter, 1);
  EXPECT_TRUE(animations(v->mermaid, 0).empty());
  h.up(from.x + 20, from.y - 40);
  advanceTo(12.1);
  EXPECT_EQ(v->idleCounter, 2);

  // A drink at about 13 s resets the count; the tick at 15 s (2 s after) is
  // skipped, the one at 18 s counts.
  advanceTo(12.95);
  h.down(from.x, from.y);
  h.move(357, 407);
  h.up(357, 407);
  ASSERT_EQ(v->playStep, PlayStep::JellyFish);
  EXPECT_EQ(v->idleCounter, 0);
  advanceTo(15.2);
  EXPECT_EQ(v->idleCounter, 0);
  advanceTo(18.1);
  EXPECT_EQ(v->idleCounter, 1);
}

TEST_F(CoconutPlay, IdleTickRunsDuringAVisitAndEveryFourSecondsFromItsFifthSecond) {
  playUntilWanted(kJelly);
  tapFriend(kJelly);
  const double visit = t();
  EXPECT_EQ(v->idleCounter, 0);
  advanceTo(visit + 5.1);
  const int atFive = v->idleCounter;
  advanceTo(visit + 8.9);  // a 3 s tick would have come by now
  EXPECT_EQ(v->idleCounter, atFive);
  EXPECT_FALSE(v->mermaid->getPosition() == Vec2(271, 256)) << "still away with her friend";
  advanceTo(visit + 9.1);
  EXPECT_EQ(v->idleCounter, atFive + 1);
  advanceTo(visit + 13.1);
  EXPECT_EQ(v->idleCounter, atFive + 2);
}

// With no game data at all the scene still builds (its skeletons missing, its
// pictures empty stand-ins); the drink, the three visits, the idle ticks, the
// tap reactions, a let-go coconut and the level's completion all run on those
// pieces, and the back key still leaves.
TEST(CoconutWithoutData, EveryRoutineRunsOnMissingPieces) {
  testutil::EmptyResourceRun run("tidelune-coconut-empty");
  headless::Harness& h = run.harness();
  phase2_CoconutView* v = testutil::enterScene<phase2_CoconutView>(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->mermaid, nullptr);
  for (const reef::Sprite* s :
       {v->coconutSprite, v->handSprite, v->popupSprites[1], v->popupItemSprites[4]}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
  }
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());
  h.advance(1.1);  // the coconut bubble "opens"
  EXPECT_TRUE(v->canPickCoconut);

  // A coconut carried and let go, then one drunk, and the visit after each drink.
  v->isDragging = true;
  h.drag(Vec2(145, 262), Vec2(357, 407), 0.2, 6);
  EXPECT_FALSE(v->isDragging);
  for (PlayStep drink : {PlayStep::FirstCoconut, PlayStep::SecondCoconut, PlayStep::ThirdCoconut}) {
    SCOPED_TRACE(number(drink));
    v->playStep = drink;
    v->DrinkAnimation();
    EXPECT_EQ(v->playStep, after(drink));
    h.advance(9.1);
    v->playStep = after(drink, 2);
    v->FishAction1();
    h.advance(drink == PlayStep::ThirdCoconut ? 18.1 : 12.1);
  }
  EXPECT_TRUE(v->levelCompleteScheduled);
  EXPECT_EQ(v->playStep, PlayStep::FirstCoconut);

  v->Fish1_MoveAnimation();
  v->Fish2_MoveAnimation();
  v->Fish3_MoveAnimation();
  v->idleCounter = 20;
  h.advance(4.0 * 10);  // the whole sad loop, one tick each 4 s since the first visit
  EXPECT_EQ(v->idleCounter, 20) << "back at the start of the sad loop";
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
