// The dolphin wash played headless through real touches with simulated time:
// every tool to the end, which tray items can be picked when, the tap sound,
// carrying and the drop during the move, putting a tool back, and the foam.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

const std::set<std::string> kVoiceLines = {"HEY DOLPHINE IT'S YOUR BATH TIME.mp3",
                                           "IT'S A WONDERFUL BUBBLE BATH .mp3",
                                           "NICE FREGRENCE OF THE BUBBLE BATH .mp3",
                                           "SOME FRESH FLOWERS FOR YOU .mp3",
                                           "COOL WATER .mp3",
                                           "YOUR FAVORITE SOAP .mp3",
                                           "YOU ARE ALL FRESH AND CLEAN NOW .mp3",
                                           "THAT'S YOUR FAVORITE RATTLE .mp3",
                                           "HOPE YOU HAD GREAT TIME BATHING .mp3"};

// An empty spot of the scene: no tray item, no ring, no panel button.
constexpr Vec2 kNowhere(850, 620);

class DolphinWashPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    h.advance(0.1);
    h.clearEvents();
    reef::Director::instance().replaceScene(phase5_DolfinWash::scene());
    h.step();
    wash = h.layer<phase5_DolfinWash>();
    ASSERT_NE(wash, nullptr);
    ASSERT_EQ(h.sceneName(), "phase5_DolfinWash");
    t0 = h.now();
  }

  double sinceStart() const { return h.now() - t0; }

  /// Advances frame by frame until `ready` holds (false after `timeout` s).
  bool waitFor(const std::function<bool()>& ready, double timeout = 8) {
    for (int f = 0; f < timeout * 60; ++f) {
      if (ready()) return true;
      h.step();
    }
    return ready();
  }
  /// Waits until the popup asking for `step` has opened and touch is on.
  bool waitAsked(int step) {
    return waitFor([&] {
      const int n = number(wash->popupNo);
      return wash->toolStep == step && wash->isTouchEnabled() && n >= 1 && n <= 6 &&
             wash->popupSprites[n]->getScale() > 0.99f;
    });
  }
  /// Asks for the tool of popup `n` at once, the way the scene does after a
  /// tool (after the opening popup of 2.2 s, which would otherwise replace it).
  /// Popups are counted as the wash's tool steps (toolStep, dragTool) are.
  void ask(int n) {
    if (sinceStart() < 2.3) h.advance(2.3 - sinceStart());
    wash->popupNo = stepNumbered<WashPopup>(n);
    wash->DisplayPopup();
    ASSERT_TRUE(waitAsked(n));
  }

  reef::Sprite* item(int i) const { return wash->toolItems[i]; }
  reef::Sprite* ring() const { return Hintphase5.get() ? Hintphase5->hintRing : nullptr; }
  void down(Vec2 p) { h.down(p.x, p.y); }
  void move(Vec2 p) { h.move(p.x, p.y); }
  void up(Vec2 p) { h.up(p.x, p.y); }

  /// Picks tray item `i` and carries it onto the ring in a few moves; the drop
  /// happens during the moves, the release comes after.
  void bring(int i) {
    const Vec2 from = item(i)->getPosition();
    down(from);
    ASSERT_NE(wash->dragTool, -1) << "item " << i << " was not picked";
    const Vec2 to = ring()->getPosition() - Vec2(0, 50);
    for (int k = 1; k <= 8 && wash->dragTool != -1; ++k) move(from + (to - from) * (k / 8.0f));
    EXPECT_EQ(wash->dragTool, -1) << "item " << i << " did not reach the ring";
    up(to);
  }

  std::vector<std::string> voiceLines() const {
    std::vector<std::string> lines;
    for (const std::string& s : h.soundsPlayed())
      if (kVoiceLines.count(s)) lines.push_back(s);
    return lines;
  }
  int countSound(const std::string& name, double since = 0) const {
    const auto s = h.soundsPlayed(since);
    return static_cast<int>(std::count(s.begin(), s.end(), name));
  }
  uint8_t foam() const { return wash->foamSprite ? wash->foamSprite->getOpacity() : 0; }

  headless::Harness h;
  phase5_DolfinWash* wash = nullptr;
  double t0 = 0;
};

// ---------------------------------------------------------------------------
// The whole wash.

TEST_F(DolphinWashPlay, EveryToolInItsOrderToTheEnd) {
  ASSERT_NE(wash->foamSprite, nullptr);
  struct Step {
    int asked;                    // toolStep the popup sets
    int item;                     // tray item the child drags
    std::function<void()> check;  // once the tool's action has finished
  };
  const std::vector<Step> steps = {
      {1, 2, [&] { EXPECT_EQ(wash->tubFoam->getOpacity(), 160); }},
      {2, 1,
       [&] {
         for (reef::Sprite* f : wash->bigFlowers) EXPECT_EQ(f->getOpacity(), 255);
         for (reef::Sprite* f : wash->smallFlowers) EXPECT_EQ(f->getOpacity(), 255);
         EXPECT_EQ(item(1)->getPosition(), Vec2(61, 384));
       }},
      {3, 4, [&] { EXPECT_EQ(foam(), 255) << "foam after the shampoo"; }},
      {4, 12, [&] { EXPECT_EQ(foam(), 0) << "foam after the first shower"; }},
      {5, 7, [&] { EXPECT_EQ(foam(), 255) << "foam after the soap"; }},
      {4, 12, [&] { EXPECT_EQ(foam(), 0) << "foam after the second shower"; }},
      {6, 10, [] {}},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    ASSERT_TRUE(waitAsked(s.asked));
    ASSERT_EQ(item(s.item)->getOpacity(), 255) << "the asked-for item is lit";
    ASSERT_NO_FATAL_FAILURE(bring(s.item));
    EXPECT_FALSE(wash->isTouchEnabled()) << "touch is off while the tool works";
    EXPECT_FALSE(wash->restHand->isVisible());
    // Each tool finishes (rest hand back) before the next popup turns touch on.
    ASSERT_TRUE(waitFor([&] { return wash->restHand->isVisible(); }));
    h.advance(0.6);  // the tub foam fades on for 0.5 s more; the next popup is 2.2 s away
    s.check();
    EXPECT_EQ(item(s.item)->getOpacity(), 150) << "the used look";
    EXPECT_TRUE(item(s.item)->isVisible());
  }
  EXPECT_EQ(wash->toyChoice, 10);
  EXPECT_EQ(wash->shampooChoice, 4);
  EXPECT_EQ(wash->soapChoice, 7);

  ASSERT_TRUE(waitFor([&] { return wash->isLevelDone == 1; }, 4));
  const std::vector<std::string> expected = {"HEY DOLPHINE IT'S YOUR BATH TIME.mp3",
                                             "IT'S A WONDERFUL BUBBLE BATH .mp3",
                                             "NICE FREGRENCE OF THE BUBBLE BATH .mp3",
                                             "SOME FRESH FLOWERS FOR YOU .mp3",
                                             "COOL WATER .mp3",
                                             "YOUR FAVORITE SOAP .mp3",
                                             "YOU ARE ALL FRESH AND CLEAN NOW .mp3",
                                             "THAT'S YOUR FAVORITE RATTLE .mp3",
                                             "HOPE YOU HAD GREAT TIME BATHING .mp3"};
  EXPECT_EQ(voiceLines(), expected);
  EXPECT_EQ(countSound("toy shaker 3.mp3"), 1);
  EXPECT_EQ(countSound("Ending sparkle.mp3"), 1);

  // The end: the finishing burst, the next button pulsing, no more touch.
  h.step(2);
  int finales = 0;
  for (const reef::Event& e : h.eventsOf("particles"))
    if (e.str("file") == "PhaseCompleteParticle.plist") {
      ++finales;
      EXPECT_EQ(e.num("x"), 512);
      EXPECT_EQ(e.num("y"), 384);
    }
  EXPECT_EQ(finales, 1);
  SettingPanel* panel = Settingphase5.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->nextButton, nullptr);
  EXPECT_GT(panel->nextButton->getNumberOfRunningActions(), 0u);
  EXPECT_EQ(wash->handSprite->getScale(), 0);
  EXPECT_FALSE(wash->isTouchEnabled());

  // Every picture, sound, particle file and animation the wash names exists.
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing " << e.str("name");
  for (const std::string& m : reef::loggedMessages())
    EXPECT_EQ(m.find("no animation"), std::string::npos) << m;
}

TEST_F(DolphinWashPlay, EachShowerHasItsOwnFollowUp) {
  // First shower (after the shampoo): the soap is asked for next.
  wash->isRinsing = true;
  wash->foamCount = 3;
  ask(4);
  const double first = h.now();
  ASSERT_NO_FATAL_FAILURE(bring(12));
  ASSERT_TRUE(waitAsked(5));
  EXPECT_EQ(countSound("COOL WATER .mp3", first), 1);
  EXPECT_EQ(countSound("YOU ARE ALL FRESH AND CLEAN NOW .mp3", first), 0);
  EXPECT_EQ(wash->popupNo, WashPopup::Soap);

  // Second shower (after the soap): the toy is asked for next.
  wash->soapDone = true;
  wash->isRinsing = true;
  wash->foamCount = 3;
  ask(4);
  const double second = h.now();
  ASSERT_NO_FATAL_FAILURE(bring(12));
  ASSERT_TRUE(waitAsked(6));
  EXPECT_EQ(countSound("YOU ARE ALL FRESH AND CLEAN NOW .mp3", second), 1);
  EXPECT_EQ(countSound("COOL WATER .mp3", second), 0);
  EXPECT_EQ(wash->popupNo, WashPopup::Toy);
}

// ---------------------------------------------------------------------------
// Popups and the pointing hand.

TEST_F(DolphinWashPlay, EachPopupPulsesItsToolsAndBreathesInItsOwnTime) {
  struct Case {
    int popup;
    std::vector<int> items;
    float pulseTo, pulseBack, pulseTime;
    bool lit;  // the items light up to full opacity
    float popupTime;
    Vec2 hand;
  };
  const std::vector<Case> cases = {
      {1, {2}, 1.1f, 1.0f, 0.4f, false, 0.5f, {340, 300}},
      {2, {1}, 1.1f, 1.0f, 0.4f, true, 0.5f, {75, 450}},
      {3, {3, 4, 5}, 1.1f, 1.0f, 0.6f, true, 0.4f, {140, 360}},
      {4, {12}, 0.9f, 1.0f, 0.5f, true, 0.4f, {125, 255}},
      {5, {6, 7, 8}, 1.1f, 1.0f, 0.6f, true, 0.4f, {970, 430}},
      {6, {9, 10, 11}, 0.9f, 0.8f, 0.6f, true, 0.4f, {622, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("popup " + std::to_string(c.popup));
    double shown;
    if (c.popup == 1) {
      // The opening one, due at 2.2 s.
      shown = t0 + 2.2;
      h.advance(shown - h.now());
    } else {
      // As after the earlier tool: its popup and the hand put away, the items
      // dimmed, touch off.
      wash->HidePopup();
      h.step(10);
      for (int i : c.items) item(i)->setOpacity(150);
      wash->setTouchEnabled(false);
      wash->popupNo = stepNumbered<WashPopup>(c.popup);
      shown = h.now();
      wash->DisplayPopup();
    }
    auto at = [&](double t) { h.advance(shown + t - h.now()); };
    at(0.05);
    // The hand starts 50 to the right, out of sight, and shows after 1 s.
    EXPECT_GT(wash->handSprite->getPositionX(), c.hand.x + 35);
    EXPECT_EQ(wash->handSprite->getOpacity(), 0);
    EXPECT_EQ(wash->toolStep, c.popup);
    EXPECT_EQ(wash->isTouchEnabled(), c.popup == 1) << "the opening turned touch on at 2 s";
    at(0.25);
    EXPECT_TRUE(wash->isTouchEnabled()) << "touch on 0.2 s after the popup";
    at(c.pulseTime);
    for (int i : c.items) {
      EXPECT_NEAR(item(i)->getScale(), c.pulseTo, 0.006f) << "item " << i;
      EXPECT_EQ(item(i)->getOpacity(), c.lit ? 255 : (i == 2 ? 255 : 150)) << "item " << i;
    }
    at(2 * c.pulseTime);
    for (int i : c.items) EXPECT_NEAR(item(i)->getScale(), c.pulseBack, 0.006f) << "item " << i;
    at(1.05);
    EXPECT_EQ(wash->handSprite->getOpacity(), 255);
    EXPECT_NEAR(wash->handSprite->getPositionX(), c.hand.x, 0.5f);
    // The popup opens in 0.1 s and breathes after 3 s of rest.
    at(3.05);
    EXPECT_FLOAT_EQ(wash->popupSprites[c.popup]->getScale(), 1.0f);
    at(3.1 + c.popupTime);
    EXPECT_NEAR(wash->popupSprites[c.popup]->getScale(), 1.1f, 0.006f);
    at(3.1 + 2 * c.popupTime);
    EXPECT_NEAR(wash->popupSprites[c.popup]->getScale(), 1.0f, 0.006f);
  }

  // Any other number shows nothing but still turns touch back on.
  wash->HidePopup();
  h.step(10);
  wash->setTouchEnabled(false);
  wash->popupNo = WashPopup::None;
  wash->DisplayPopup();
  h.advance(0.25);
  EXPECT_TRUE(wash->isTouchEnabled());
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(wash->popupSprites[i]->getScale(), 0) << "popup " << i;
  EXPECT_EQ(wash->handSprite->getOpacity(), 0);
}

// ---------------------------------------------------------------------------
// Picking from the tray.

TEST_F(DolphinWashPlay, OnlyTheAskedForToolCanBePicked) {
  struct Case {
    int popup;
    std::vector<int> wanted;  // tray items of the asked-for tool
  };
  const std::vector<Case> cases = {
      {1, {2}}, {2, {1}}, {3, {3, 4, 5}}, {4, {12}}, {5, {6, 7, 8}}, {6, {9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("popup " + std::to_string(c.popup));
    ASSERT_NO_FATAL_FAILURE(ask(c.popup));
    for (int i = 1; i <= 13; ++i) {
      const bool wanted = std::count(c.wanted.begin(), c.wanted.end(), i) > 0;
      const Vec2 at = item(i)->getPosition();
      // A point of this item that lies in no other tool's box (13 is scenery).
      bool alone = true;
      for (int j = 1; j <= 13; ++j)
        if (j != i && j != 13 && item(j)->getBoundingBox().containsPoint(at)) alone = false;
      if (!alone) continue;
      down(at);
      EXPECT_EQ(wash->dragTool != -1, wanted) << "item " << i;
      up(at);
      EXPECT_EQ(wash->dragTool, -1);
      EXPECT_TRUE(item(i)->isVisible()) << "item " << i << " back in the tray";
    }
  }
}

TEST_F(DolphinWashPlay, OneBottleSoapOrToyAtATime) {
  struct Case {
    int popup;
    int first;
  };
  for (const Case c : {Case{3, 3}, Case{5, 6}, Case{6, 9}}) {
    SCOPED_TRACE("popup " + std::to_string(c.popup));
    ASSERT_NO_FATAL_FAILURE(ask(c.popup));
    down(item(c.first)->getPosition());
    ASSERT_EQ(wash->dragTool, c.popup);
    EXPECT_EQ(wash->toolStep, 0);
    EXPECT_FALSE(item(c.first)->isVisible());
    EXPECT_TRUE(wash->dragItems[c.first - 1]->isVisible());
    // A second finger on another of the three picks nothing.
    const Vec2 other = item(c.first + 2)->getPosition();
    h.down(other.x, other.y, 1);
    EXPECT_TRUE(item(c.first + 2)->isVisible());
    EXPECT_FALSE(wash->dragItems[c.first + 1]->isVisible());
    const int& choice = c.popup == 3   ? wash->shampooChoice
                        : c.popup == 5 ? wash->soapChoice
                                       : wash->toyChoice;
    EXPECT_EQ(choice, c.first);
    up(item(c.first)->getPosition());
    h.up(other.x, other.y, 1);
  }

  // Where two soaps overlap, one touch picks only the first of them.
  ASSERT_NO_FATAL_FAILURE(ask(5));
  const reef::Rect a = item(6)->getBoundingBox(), b = item(7)->getBoundingBox();
  ASSERT_TRUE(a.intersectsRect(b));
  const Vec2 both((std::max(a.minX(), b.minX()) + std::min(a.maxX(), b.maxX())) / 2,
                  (std::max(a.minY(), b.minY()) + std::min(a.maxY(), b.maxY())) / 2);
  down(both);
  EXPECT_EQ(wash->soapChoice, 6);
  EXPECT_TRUE(item(7)->isVisible());
  EXPECT_FALSE(wash->dragItems[6]->isVisible());
}

TEST_F(DolphinWashPlay, TapSoundOncePerPickReArmedByReleaseAndPopup) {
  ASSERT_NO_FATAL_FAILURE(ask(1));
  const Vec2 bottle = item(2)->getPosition();
  const double t = h.now();
  down(bottle);
  EXPECT_EQ(countSound("tap button.mp3", t), 1);
  // The same pick touched again by another finger: no second tap.
  h.down(bottle.x, bottle.y, 1);
  EXPECT_EQ(countSound("tap button.mp3", t), 1);
  EXPECT_EQ(wash->dragTool, 1);

  // A release re-arms it (and puts the tool back).
  up(bottle);
  h.up(bottle.x, bottle.y, 1);
  EXPECT_FALSE(wash->tapSoundDone);
  down(bottle);
  EXPECT_EQ(countSound("tap button.mp3", t), 2);

  // After a drop touch is off, so the release never arrives: the next popup
  // re-arms it.
  move(ring()->getPosition() - Vec2(0, 40));
  ASSERT_EQ(wash->dragTool, -1);
  up(bottle);
  EXPECT_TRUE(wash->tapSoundDone);
  ASSERT_TRUE(waitAsked(2));
  EXPECT_FALSE(wash->tapSoundDone);
  down(item(1)->getPosition());
  EXPECT_EQ(countSound("tap button.mp3", t), 3);

  // Every pick makes the mermaid look at the tool.
  int crosses = 0;
  for (const reef::Event& e : h.eventsOf("animation"))
    if (e.t + 1e-9 >= t && e.str("name") == "P_1_Cross_Right" && e.str("mode") == "queue") ++crosses;
  EXPECT_EQ(crosses, 4);
}

TEST_F(DolphinWashPlay, BubbleBathPickedBeforeTheFirstPopupKeepsThePopupAway) {
  // Touch comes on at 2 s, the first popup is due at 2.2 s.
  ASSERT_TRUE(waitFor([&] { return wash->isTouchEnabled(); }));
  EXPECT_LT(sinceStart(), 2.1);
  down(item(2)->getPosition());
  ASSERT_EQ(wash->dragTool, 1);
  h.advance(2.3 - sinceStart());
  EXPECT_EQ(wash->popupSprites[1]->getScale(), 0) << "no popup over the tool in the hand";
  EXPECT_EQ(wash->handSprite->getOpacity(), 0);

  // Released off the ring: the popup comes with the put-back.
  move(kNowhere);
  up(kNowhere);
  h.advance(1.1);
  EXPECT_NEAR(wash->popupSprites[1]->getScale(), 1.0f, 1e-3f);
  EXPECT_EQ(wash->handSprite->getOpacity(), 255);
}

TEST_F(DolphinWashPlay, TouchStaysOffWhileTheBubbleBathWorksWhateverTheOpeningTimers) {
  // Touch comes on at 2 s; the first popup at 2.2 s would turn it on again at
  // 2.4 s. A drop before either must keep touch off until popup 2.
  for (const double pickAt : {2.02, 2.25}) {
    SCOPED_TRACE("picked at " + std::to_string(pickAt));
    SetUp();
    h.advance(pickAt - sinceStart());
    ASSERT_TRUE(wash->isTouchEnabled());
    ASSERT_NO_FATAL_FAILURE(bring(2));
    ASSERT_LT(sinceStart(), 2.38) << "the drop must come before the popup's touch-on";
    h.advance(2.6 - sinceStart());
    EXPECT_FALSE(wash->isTouchEnabled()) << "the pour is not interrupted";
    ASSERT_TRUE(waitAsked(2));
    EXPECT_EQ(wash->popupSprites[1]->getScale(), 0) << "popup 1 never stays behind popup 2";
    EXPECT_EQ(countSound("IT'S A WONDERFUL BUBBLE BATH .mp3", t0), 1);
    EXPECT_EQ(countSound("NICE FREGRENCE OF THE BUBBLE BATH .mp3", t0), 1);
  }
}

// ---------------------------------------------------------------------------
// Carrying and the drop.

TEST_F(DolphinWashPlay, CarriedAboveTheFingerWithTheToolsLift) {
  struct Case {
    int popup, item;
    int copy;  // drag copy index; 0 = the tray item itself
    float lift;
  };
  const Case cases[] = {{1, 2, 1, 40},   {2, 1, 0, 40}, {3, 5, 4, 60},
                        {4, 12, 11, 60}, {5, 8, 7, 40}, {6, 9, 8, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE("popup " + std::to_string(c.popup));
    ASSERT_NO_FATAL_FAILURE(ask(c.popup));
    down(item(c.item)->getPosition());
    reef::Sprite* carried = c.copy ? wash->dragItems[c.copy] : item(c.item);
    EXPECT_TRUE(carried->isVisible());
    move(kNowhere);
    EXPECT_EQ(carried->getPosition(), kNowhere + Vec2(0, c.lift));
    if (c.popup >= 2) {
      EXPECT_EQ(carried->getLocalZOrder(), 62);
    }
    up(kNowhere);
    EXPECT_EQ(wash->dragTool, -1);
  }
}

TEST_F(DolphinWashPlay, DropFiresDuringTheMoveWhenTheBoxTouchesTheRing) {
  ASSERT_TRUE(waitAsked(1));
  down(item(2)->getPosition());
  ASSERT_EQ(wash->dragTool, 1);
  reef::Sprite* copy = wash->dragItems[1];
  const float halfW = copy->getBoundingBox().size.width / 2;
  // The finger for a copy whose right edge is `gap` left of the ring's box.
  auto fingerFor = [&](float gap) {
    const reef::Rect r = ring()->getBoundingBox();
    return Vec2(r.minX() - gap - halfW, r.midY() - 40);
  };

  move(fingerFor(3));
  EXPECT_EQ(wash->dragTool, 1) << "a gap of 3 units does not drop";
  EXPECT_TRUE(wash->isTouchEnabled());
  h.step(10);
  move(fingerFor(3));
  EXPECT_EQ(wash->dragTool, 1);

  const double t = h.now();
  move(fingerFor(-3));
  EXPECT_EQ(wash->dragTool, -1) << "an overlap of 3 units drops at once";
  EXPECT_FALSE(wash->isTouchEnabled());
  EXPECT_EQ(countSound("IT'S A WONDERFUL BUBBLE BATH .mp3", t), 1);
  EXPECT_EQ(countSound("liquid pour.mp3", t), 1);
  EXPECT_FALSE(copy->isVisible());
  EXPECT_TRUE(wash->pouringBowl->isVisible());
  // The mermaid is happy and the panel is out of the way.
  bool happy = false;
  for (const reef::Event& e : h.eventsOf("animation"))
    if (e.t + 1e-9 >= t && e.str("name") == "P_1_Happy") happy = true;
  EXPECT_TRUE(happy);
  EXPECT_FALSE(Settingphase5->panelMenu->isVisible());

  // The release comes too late to put anything back.
  up(fingerFor(-3));
  EXPECT_FALSE(item(2)->isVisible());
  h.advance(2.1);
  EXPECT_TRUE(item(2)->isVisible());
  EXPECT_EQ(item(2)->getOpacity(), 150);
  EXPECT_EQ(countSound("NICE FREGRENCE OF THE BUBBLE BATH .mp3", t), 1);
}

TEST_F(DolphinWashPlay, ReleaseOffTheRingPutsTheToolBack) {
  struct Case {
    int popup, item;
    std::vector<std::pair<int, Vec2>> copies;  // drag copy and where it waits
    Vec2 hand;                                 // where the pointing hand bobs
  };
  const std::vector<Case> cases = {
      {1, 2, {{1, {339, 187}}}, {340, 300}},
      {2, 1, {}, {75, 450}},
      {3, 4, {{2, {141, 262}}, {3, {201, 210}}, {4, {57, 261}}}, {140, 360}},
      {4, 12, {{11, {63, 165}}}, {125, 255}},
      {5, 6, {{5, {92, 371}}, {6, {26, 343}}, {7, {160, 354}}}, {970, 430}},
      {6, 11, {{8, {594, 91}}, {9, {643, 66}}, {10, {712, 76}}}, {622, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("popup " + std::to_string(c.popup));
    ASSERT_NO_FATAL_FAILURE(ask(c.popup));
    const Vec2 home = item(c.item)->getPosition();
    down(home);
    ASSERT_NE(wash->dragTool, -1);
    EXPECT_EQ(wash->popupSprites[c.popup]->getNumberOfRunningActions(), 1u) << "popup folding away";
    move(kNowhere);
    up(kNowhere);

    EXPECT_EQ(wash->dragTool, -1);
    EXPECT_EQ(wash->toolStep, c.popup) << "the same tool is asked for again";
    EXPECT_TRUE(item(c.item)->isVisible());
    EXPECT_EQ(item(c.item)->getPosition(), home);
    for (const auto& [copy, spot] : c.copies) {
      EXPECT_FALSE(wash->dragItems[copy]->isVisible()) << "copy " << copy;
      EXPECT_EQ(wash->dragItems[copy]->getPosition(), spot) << "copy " << copy;
    }
    EXPECT_EQ(ring()->getOpacity(), 0) << "the ring goes away";
    EXPECT_FALSE(ring()->getBoundingBox().containsPoint(Vec2(512, 300)));
    EXPECT_TRUE(Settingphase5->panelMenu->isVisible());
    // The popup and the hand come back.
    h.advance(1.1);
    EXPECT_NEAR(wash->popupSprites[c.popup]->getScale(), 1.0f, 1e-3f);
    EXPECT_EQ(wash->handSprite->getOpacity(), 255);
    const Vec2 hand = wash->handSprite->getPosition();
    EXPECT_NEAR(hand.x, c.hand.x, 0.5f);
    EXPECT_LE(hand.y, c.hand.y + 0.5f);
    EXPECT_GE(hand.y, c.hand.y - 10.5f);
  }
}

// ---------------------------------------------------------------------------
// The foam.

TEST_F(DolphinWashPlay, FoamRisesWithTheShampooAndSoapAndGoesWithEachShower) {
  ASSERT_NE(wash->foamSprite, nullptr);
  // The opacities seen on the foam, each time it changes.
  std::vector<int> seen;
  auto record = [&](double seconds) {
    for (int f = 0; f < seconds * 60; ++f) {
      h.step();
      const int o = foam();
      if (seen.empty() ? o != 0 : o != seen.back()) seen.push_back(o);
    }
  };
  ask(3);
  bring(3);
  record(3.6);
  EXPECT_EQ(seen, (std::vector<int>{100, 200, 255}));
  EXPECT_TRUE(wash->isRinsing);
  ASSERT_TRUE(waitAsked(4));
  bring(12);
  record(3.2);
  EXPECT_EQ(seen, (std::vector<int>{100, 200, 255, 150, 50, 0}));
  EXPECT_FALSE(wash->isRinsing);
  ASSERT_TRUE(waitAsked(5));
  bring(8);
  record(2.6);
  EXPECT_EQ(seen, (std::vector<int>{100, 200, 255, 150, 50, 0, 100, 200, 255}));
  ASSERT_TRUE(waitAsked(4));
  bring(12);
  record(3.2);
  EXPECT_EQ(seen, (std::vector<int>{100, 200, 255, 150, 50, 0, 100, 200, 255, 150, 50, 0}));
  EXPECT_EQ(wash->foamCount, 0);
}

}  // namespace

namespace {

// With no game data at all the wash still builds on empty stand-ins: each tool
// the popup asks for is picked by touch at its tray item's place and carried;
// with no ring to meet, its work is started by hand, and the end and the back
// key work as with the pictures.
TEST(DolphinWashWithoutData, PlaysThroughOnEmptyPieces) {
  testutil::EmptyResourceRun run("tidelune-dolphinwash-empty");
  headless::Harness& h = run.harness();
  auto* wash = testutil::enterScene<phase5_DolfinWash>(h);
  ASSERT_NE(wash, nullptr);
  EXPECT_EQ(wash->mermaidFace, nullptr);
  EXPECT_EQ(wash->dolphin, nullptr);
  EXPECT_EQ(wash->foamSprite, nullptr);
  ASSERT_NE(Hintphase5.get(), nullptr);
  EXPECT_EQ(Hintphase5->hintRing, nullptr);
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());

  struct Step {
    int asked, item;
    void (phase5_DolfinWash::*work)();
  };
  const Step steps[] = {{1, 2, &phase5_DolfinWash::Tool1Work},  {2, 1, &phase5_DolfinWash::Tool2Work},
                        {3, 4, &phase5_DolfinWash::Tool3Work},  {4, 12, &phase5_DolfinWash::Tool4Work},
                        {5, 7, &phase5_DolfinWash::Tool5Work},  {4, 12, &phase5_DolfinWash::Tool4Work},
                        {6, 10, &phase5_DolfinWash::Tool6Work}};
  for (const Step& s : steps) {
    SCOPED_TRACE("tool " + std::to_string(s.asked));
    ASSERT_TRUE(testutil::stepUntil(
        h, [&] { return wash->toolStep == s.asked && wash->isTouchEnabled() && wash->restHand->isVisible(); }, 15));
    const Vec2 at = wash->toolItems[s.item]->getPosition();
    h.down(at.x, at.y);
    EXPECT_EQ(wash->dragTool, s.asked) << "not picked at its tray item's place";
    h.move(at.x + 100, at.y + 100);
    (wash->*s.work)();
    wash->Happy();
    h.up(at.x + 100, at.y + 100);
    EXPECT_EQ(wash->dragTool, -1);
  }
  ASSERT_TRUE(testutil::stepUntil(h, [&] { return wash->isLevelDone == 1; }, 15));
  EXPECT_EQ(testutil::count(h.soundsPlayed(), "HOPE YOU HAD GREAT TIME BATHING .mp3"), 1u);
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
