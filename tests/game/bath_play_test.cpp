// Activity 1 played headless: the whole bath as a child plays it, and the
// touch rules of the eight steps (which icons can be picked when, putting a
// tool back early, the rub counters and their rectangles). Times are seconds
// since the scene entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "activities/bath/Phase1_SwinmingView.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/data/texture.h"
#include "engine/runtime/director.h"
#include "engine/scene/particle_system.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

const std::set<std::string> kPraises = {"BEAUTIFUL .mp3", "SO FRESH .mp3", "LOVLY FREGRENCDE .mp3"};
const std::set<std::string> kVoiceLines = {
    "TIME TO BATH NOW.mp3",   "WOW CLEAN WATER .mp3",    "LOVLY BUBBLE BATH .mp3",
    "IT'S SHAMPOO TIME .mp3", "WONDERFUL SHAMPOO .mp3",  "COOL SHOWER .mp3",
    "LOVLY SOAP .mp3",        "SHOWER AGAIN.mp3",        "TIME TO WIPE THE BODY .mp3",
    "FEELING FRESH NOW .mp3", "HAD FUN IN THE BATH .mp3"};

// Where a child puts each tool to work (inside the rectangles the tools answer to).
const Vec2 kTubPoint(670, 260);     // finger square meets the tub
const Vec2 kHairPoint(790, 470);    // over the hair
const Vec2 kFinAndBody(450, 150);   // 10 x 10 square meets fin and body
const Vec2 kBodyAndHead(760, 300);  // body and head, not the fin
const Vec2 kShowerPoint(684, 692);  // the shower head
const Vec2 kNowhere(520, 640);      // no tool area, no icon

using testutil::count;

class BathPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    bath = testutil::enterScene<Phase1_SwinmingView>(h);
    ASSERT_NE(bath, nullptr);
    ASSERT_EQ(h.sceneName(), "Phase1_SwinmingView");
    start = h.now();
  }

  double t() const { return h.now() - start; }
  void advanceTo(double sceneTime) { h.advance(sceneTime - t()); }

  /// Canvas point of a node's position (the icons sit in the sliding tool panels).
  static Vec2 canvas(reef::Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); }
  void tapAt(Vec2 p) { h.tap(p.x, p.y); }
  void tapNode(reef::Node* n) { tapAt(canvas(n)); }
  void rub(Vec2 p, int moves) {
    for (int k = 0; k < moves; ++k) h.move(p.x, p.y);
  }

  /// Advances frame by frame until `ready` holds (false after `timeout` s).
  bool waitFor(const std::function<bool()>& ready, double timeout = 6) {
    return testutil::stepUntil(h, ready, timeout);
  }
  bool waitLit(reef::Sprite* icon) {
    return waitFor([&] { return icon->getOpacity() > 240 && bath->isTouchEnabled(); });
  }
  bool waitTouch() {
    return waitFor([&] { return bath->isTouchEnabled(); });
  }

  /// Mermaid animations set (not queued) since a scene time.
  std::vector<std::string> setAnimationsSince(double sceneTime) const {
    return testutil::animationNames(h, "Mermaid_Face.json", "set", start + sceneTime, false);
  }
  size_t particlesSince(double sceneTime, const std::string& file) const {
    size_t n = 0;
    for (const reef::Event& e : h.eventsOf("particles"))
      if (e.t + 1e-9 >= start + sceneTime && e.str("file") == file) ++n;
    return n;
  }

  std::vector<std::string> voicesSince(double sceneTime) const {
    std::vector<std::string> out;
    for (const std::string& s : h.soundsPlayed(start + sceneTime))
      if (kVoiceLines.count(s) || kPraises.count(s)) out.push_back(s);
    return out;
  }

  // --- one child's way through each step; each returns once the step is done ---
  void turnOnTap() {
    ASSERT_TRUE(waitTouch());
    tapNode(bath->tapKnobSprite);
  }
  void pourSpray(int i = 0) {
    ASSERT_TRUE(waitLit(bath->sprayIcons[i]));
    const Vec2 p = canvas(bath->sprayIcons[i]);
    h.down(p.x, p.y);
    h.advance(1.6);  // let the pick reaction finish, as a child's slow drag would
    h.move(kTubPoint.x, kTubPoint.y);
    h.up(kTubPoint.x, kTubPoint.y);
  }
  void decorate(int i = 0) {
    ASSERT_TRUE(waitLit(bath->decorIcons[i]));
    tapNode(bath->decorIcons[i]);
  }
  void pickUp(reef::Sprite* icon) {
    ASSERT_TRUE(waitLit(icon));
    const Vec2 p = canvas(icon);
    h.down(p.x, p.y);
  }
  void shampoo(int i = 0) {
    pickUp(bath->shampooIcons[i]);
    rub(kHairPoint, 251);
    h.up(kHairPoint.x, kHairPoint.y);
  }
  void shower() {
    ASSERT_TRUE(waitTouch());
    tapAt(kShowerPoint);
  }
  void soap(int i = 0) {
    pickUp(bath->soapIcons[i]);
    rub(kFinAndBody, 251);
    h.up(kFinAndBody.x, kFinAndBody.y);
  }
  void towel(int i = 0) {
    pickUp(bath->towelIcons[i]);
    rub(kFinAndBody, 251);
    rub(kBodyAndHead, 251);
    h.up(kBodyAndHead.x, kBodyAndHead.y);
  }
  /// Plays on from the start until `step` is the current step.
  void playUntil(BathStep step) {
    const std::function<void()> actions[] = {
        [&] { turnOnTap(); }, [&] { pourSpray(); }, [&] { decorate(); }, [&] { shampoo(); },
        [&] { shower(); },    [&] { soap(); },      [&] { shower(); },
    };
    for (BathStep s = bath->bathStep; s < step && s <= BathStep::SecondShower; s = bath->bathStep) {
      ASSERT_NO_FATAL_FAILURE(actions[number(s) - 1]());
      ASSERT_EQ(bath->bathStep, after(s)) << "after the action of step " << number(s);
    }
  }

  headless::Harness h;
  Phase1_SwinmingView* bath = nullptr;
  double start = 0;
};

// ---------------------------------------------------------------------------
// The whole bath.

TEST_F(BathPlay, ChildPlaysTheWholeBathFromTapToTowel) {
  EXPECT_EQ(bath->bathStep, BathStep::Tap);
  advanceTo(0.4);
  EXPECT_EQ(voicesSince(0), std::vector<std::string>{"TIME TO BATH NOW.mp3"});

  turnOnTap();
  EXPECT_EQ(bath->bathStep, BathStep::Spray);
  EXPECT_EQ(count(h.soundsPlayed(), "WATER POUR IN BATH TUB.mp3"), 1u);

  pourSpray(1);
  EXPECT_EQ(bath->bathStep, BathStep::Decorations);
  EXPECT_EQ(bath->standingSpraySprite->getTextureFile(), "Phase1_moveSpray2.png");

  decorate(0);
  EXPECT_EQ(bath->bathStep, BathStep::Shampoo);
  EXPECT_TRUE(bath->decorSprites1[0]->isVisible());

  shampoo(2);
  EXPECT_EQ(bath->bathStep, BathStep::FirstShower);
  EXPECT_EQ(bath->hairFoamSprite->getOpacity(), 251);

  shower();
  EXPECT_EQ(bath->bathStep, BathStep::Soap);
  h.advance(1.2);  // the shower line
  soap(0);
  EXPECT_EQ(bath->bathStep, BathStep::SecondShower);
  h.advance(1.6);  // the soap line and the reminder to shower again

  shower();
  EXPECT_EQ(bath->bathStep, BathStep::Towel);
  towel(1);
  EXPECT_EQ(bath->bathStep, BathStep::Done);
  EXPECT_FALSE(bath->isTouchEnabled());

  // Two seconds later: the closing celebration.
  const double end = t();
  h.advance(2.1);
  const std::vector<std::string> voices = voicesSince(0);
  ASSERT_EQ(voices.size(), 13u);
  EXPECT_TRUE(kPraises.count(voices[3])) << voices[3];
  std::vector<std::string> lines = voices;
  lines.erase(lines.begin() + 3);
  const std::vector<std::string> expected = {"TIME TO BATH NOW.mp3",   "WOW CLEAN WATER .mp3",
                                             "LOVLY BUBBLE BATH .mp3", "IT'S SHAMPOO TIME .mp3",
                                             "WONDERFUL SHAMPOO .mp3", "COOL SHOWER .mp3",
                                             "LOVLY SOAP .mp3",        "SHOWER AGAIN.mp3",
                                             "COOL SHOWER .mp3",       "TIME TO WIPE THE BODY .mp3",
                                             "FEELING FRESH NOW .mp3", "HAD FUN IN THE BATH .mp3"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(bath->voiceNo, 11);

  const std::vector<std::string> after = h.soundsPlayed(start + end + 1.5);
  EXPECT_EQ(count(after, "Ending sparkle.mp3"), 1u);
  EXPECT_EQ(count(after, "HAD FUN IN THE BATH .mp3"), 1u);

  // The next button pulses between 1 and 0.9 and the scene takes no touch.
  SettingPanel* panel = settingObjPhase1.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->nextButton, nullptr);
  EXPECT_TRUE(panel->panelMenu->isVisible());
  float smallest = 1;
  for (int f = 0; f < 30; ++f) {
    h.step();
    smallest = std::min(smallest, panel->nextButton->getScaleX());
  }
  EXPECT_LT(smallest, 0.93f);
  EXPECT_GE(smallest, 0.89f);
  EXPECT_FALSE(bath->isTouchEnabled());
  const double beforeTap = h.now();
  tapNode(bath->decorIcons[1]);
  EXPECT_EQ(count(h.soundsPlayed(beforeTap), "tap button.mp3"), 0u);
  EXPECT_FALSE(bath->decorSprites2[0]->isVisible());

  // Every picture, sound and particle file was found, every animation named exists.
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing " << e.str("name");
  for (const std::string& m : reef::loggedMessages()) ADD_FAILURE() << m;
}

// ---------------------------------------------------------------------------
// Start state.

TEST_F(BathPlay, TouchInTheFirstTenthOfASecondIsIgnored) {
  ASSERT_FALSE(bath->isTouchEnabled());
  tapNode(bath->tapKnobSprite);
  EXPECT_EQ(bath->bathStep, BathStep::Tap);
  EXPECT_EQ(count(h.soundsPlayed(), "water Tap_On.mp3"), 0u);
  // Once touch is on, the tap knob starts the bath.
  turnOnTap();
  EXPECT_EQ(bath->bathStep, BathStep::Spray);
}

TEST_F(BathPlay, OpeningTimeline) {
  // The hand bobs over the tap knob at once.
  h.step();
  EXPECT_EQ(bath->handSprite->getOpacity(), 255);
  EXPECT_EQ(bath->handSprite->getRotation(), -90);
  advanceTo(0.15);
  EXPECT_TRUE(bath->isTouchEnabled());
  EXPECT_TRUE(voicesSince(0).empty());
  EXPECT_EQ(particlesSince(0, "HeartPartical.plist"), 0u);
  float highest = 0;
  for (int f = 0; f < 12; ++f) {
    h.step();
    EXPECT_EQ(bath->handSprite->getPositionX(), 610);
    highest = std::max(highest, bath->handSprite->getPositionY());
  }
  EXPECT_GT(highest, 502);
  EXPECT_LE(highest, 520);
  // At 0.2 s the hearts and the opening line.
  EXPECT_EQ(voicesSince(0), std::vector<std::string>{"TIME TO BATH NOW.mp3"});
  EXPECT_EQ(particlesSince(0, "HeartPartical.plist"), 1u);
  // The panels slide in from both sides during the first second.
  advanceTo(0.5);
  EXPECT_LT(bath->leftToolLayer->getPositionX(), 0);
  EXPECT_GT(bath->rightToolLayer->getPositionX(), 0);
  advanceTo(1.05);
  EXPECT_EQ(bath->leftToolLayer->getPositionX(), 0);
  EXPECT_EQ(bath->rightToolLayer->getPositionX(), 0);
}

TEST_F(BathPlay, EverythingStartsInvisibleAndOnlyTheTapIsActive) {
  advanceTo(1.2);  // the panels have slid in
  for (reef::Sprite* s : bath->bubbleSprites) EXPECT_FALSE(s->isVisible());
  for (reef::Sprite* s : bath->decorSprites1) EXPECT_FALSE(s->isVisible());
  for (reef::Sprite* s : bath->decorSprites2) EXPECT_FALSE(s->isVisible());
  for (reef::Sprite* s : bath->decorSprites3) EXPECT_FALSE(s->isVisible());
  for (reef::Sprite* s :
       {bath->dragSpraySprite, bath->dragShampooSprite, bath->dragSoapSprite, bath->dragTowelSprite})
    EXPECT_FALSE(s->isVisible());
  for (reef::Node* s :
       {static_cast<reef::Node*>(bath->hairFoamSprite), static_cast<reef::Node*>(bath->hairWetSprite),
        static_cast<reef::Node*>(bath->bodyFoamSprite), static_cast<reef::Node*>(bath->finFoamSprite),
        static_cast<reef::Node*>(bath->bodyWetSprite), static_cast<reef::Node*>(bath->finWetSprite)})
    EXPECT_EQ(s->getOpacity(), 0);
  for (auto* family :
       {bath->shampooIcons, bath->soapIcons, bath->sprayIcons, bath->decorIcons, bath->towelIcons})
    for (int i = 0; i < 3; ++i) EXPECT_EQ(family[i]->getOpacity(), 150);
  EXPECT_EQ(bath->leftToolLayer->getPosition(), Vec2(0, 0));
  EXPECT_EQ(bath->rightToolLayer->getPosition(), Vec2(0, 0));

  // Touching every icon picks nothing and shows no decoration.
  const size_t children = bath->getChildrenCount();
  for (auto* family :
       {bath->shampooIcons, bath->soapIcons, bath->sprayIcons, bath->decorIcons, bath->towelIcons})
    for (int i = 0; i < 3; ++i) tapNode(family[i]);
  EXPECT_EQ(bath->bathStep, BathStep::Tap);
  EXPECT_EQ(bath->heldToolIndex, -1);
  EXPECT_EQ(count(h.soundsPlayed(), "tap button.mp3"), 0u);
  EXPECT_FALSE(bath->decorSprites1[0]->isVisible());
  EXPECT_EQ(bath->getChildrenCount(), children);  // nothing created by touching
}

// ---------------------------------------------------------------------------
// Icons light up only when their step comes.

TEST_F(BathPlay, EachFamilyBecomesPickableOnlyAfterItsDelay) {
  struct Family {
    const char* name;
    BathStep step;  // the step whose action lights the family
    reef::Sprite* const* icons;
    double delay;  // seconds after that action
    std::function<void()> action;
    std::function<bool()> picked;  // nullptr: the next family's action picks it
  };
  const Family families[] = {
      {"spray", BathStep::Tap, bath->sprayIcons, 5.0, [&] { turnOnTap(); },
       [&] { return bath->isSprayHeld; }},
      {"decorations", BathStep::Spray, bath->decorIcons, 2.5, [&] { pourSpray(); }, nullptr},
      {"shampoo", BathStep::Decorations, bath->shampooIcons, 2.0, [&] { decorate(); },
       [&] { return bath->isShampooHeld; }},
      {"soap", BathStep::FirstShower, bath->soapIcons, 5.0, [&] { shower(); },
       [&] { return bath->isSoapHeld; }},
      {"towel", BathStep::SecondShower, bath->towelIcons, 5.0, [&] { shower(); },
       [&] { return bath->isTowelHeld; }},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    ASSERT_NO_FATAL_FAILURE(playUntil(f.step));
    ASSERT_TRUE(waitTouch());
    ASSERT_NO_FATAL_FAILURE(f.action());
    ASSERT_EQ(bath->bathStep, after(f.step));
    const double lit = t() + f.delay;
    advanceTo(lit - 0.15);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.icons[i]->getOpacity(), 150);
    // A touch on an inactive icon picks nothing (a decoration icon toggles nothing).
    const Vec2 p = canvas(f.icons[0]);
    h.down(p.x, p.y);
    EXPECT_FALSE(f.picked ? f.picked() : bath->decorSprites1[0]->isVisible());
    h.up(p.x, p.y);
    advanceTo(lit + 0.05);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.icons[i]->getOpacity(), 255);
    if (!f.picked) continue;
    ASSERT_TRUE(waitTouch());
    h.down(p.x, p.y);
    EXPECT_TRUE(f.picked());
    h.up(p.x, p.y);
    ASSERT_TRUE(waitTouch());
  }
}

// ---------------------------------------------------------------------------
// Putting a tool back before its step is done.

TEST_F(BathPlay, LiftingEarlyReturnsTheToolAndKeepsTheProgress) {
  struct Tool {
    const char* name;
    BathStep step;
    reef::Sprite* const* icons;
    const Vec2* points;
    reef::Sprite* drag;
    std::function<bool()> held;
    Vec2 work;       // where the child rubs
    int rubsNeeded;  // to finish from the start of the step
    std::function<int()> progress;
    Vec2 handFrom;
    Vec2 ring;  // where the round hint marks the tool's goal
  };
  const Tool tools[] = {
      {"spray", BathStep::Spray, bath->sprayIcons, bath->sprayIconPoints, bath->dragSpraySprite,
       [&] { return bath->isSprayHeld; }, Vec2(300, 600), 0, [] { return 0; }, Vec2(280, 250),
       Vec2(673, 322)},
      {"shampoo", BathStep::Shampoo, bath->shampooIcons, bath->shampooIconPoints, bath->dragShampooSprite,
       [&] { return bath->isShampooHeld; }, kHairPoint, 251,
       [&] { return int(bath->hairFoamSprite->getOpacity()); }, Vec2(280, 481), Vec2(786, 538)},
      {"soap", BathStep::Soap, bath->soapIcons, bath->soapIconPoints, bath->dragSoapSprite,
       [&] { return bath->isSoapHeld; }, kFinAndBody, 251,
       [&] { return int(bath->bodyFoamSprite->getOpacity()); }, Vec2(280, 359), Vec2(784, 353)},
      {"towel", BathStep::Towel, bath->towelIcons, bath->towelIconPoints, bath->dragTowelSprite,
       [&] { return bath->isTowelHeld; }, kFinAndBody, 251,
       [&] { return int(bath->finWetSprite->getOpacity()); }, Vec2(950, 400), Vec2(720, 348)},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ASSERT_NO_FATAL_FAILURE(playUntil(tool.step));
    ASSERT_TRUE(waitLit(tool.icons[1]));
    const int before = tool.progress();

    const Vec2 p = canvas(tool.icons[1]);
    h.down(p.x, p.y);
    ASSERT_TRUE(tool.held());
    EXPECT_EQ(bath->heldToolIndex, 1);
    EXPECT_FALSE(tool.icons[1]->isVisible());
    EXPECT_TRUE(tool.drag->isVisible());
    EXPECT_EQ(tool.drag->getTextureFile(), tool.drag == bath->dragSpraySprite     ? "Phase1_moveSpray2_1.png"
                                           : tool.drag == bath->dragShampooSprite ? "Phase1_moveShampoo2.png"
                                           : tool.drag == bath->dragSoapSprite    ? "Phase1_moveSoap2.png"
                                                                                  : "Phase1_moveTowel2.png");
    EXPECT_EQ(hintPhase1->hintRing->getPosition(), tool.ring);
    EXPECT_EQ(bath->handSprite->getOpacity(), 0);
    rub(tool.work, 100);
    const double lift = h.now();
    h.up(tool.work.x, tool.work.y);

    EXPECT_FALSE(tool.held());
    EXPECT_EQ(bath->heldToolIndex, -1);
    EXPECT_EQ(bath->bathStep, tool.step);
    EXPECT_FALSE(bath->isTouchEnabled());
    EXPECT_TRUE(settingObjPhase1->panelMenu->isVisible());
    EXPECT_EQ(bath->handSprite->getPosition(), tool.handFrom);
    EXPECT_EQ(hintPhase1->hintRing->getOpacity(), 0);
    if (tool.name == std::string("soap")) {
      // The rub sound stops with the lift.
      bool stopped = false;
      for (const reef::Event& e : h.eventsOf("sound_stop"))
        if (e.t + 1e-9 >= lift && static_cast<unsigned>(e.num("id")) == bath->effectId) stopped = true;
      EXPECT_TRUE(stopped);
    }
    // A touch during the 0.3 s of the way back is ignored.
    h.down(p.x, p.y);
    EXPECT_FALSE(tool.held());
    h.up(p.x, p.y);

    h.advance(0.34);
    EXPECT_FALSE(tool.drag->isVisible());
    EXPECT_EQ(tool.drag->getPosition(), tool.points[1]);
    EXPECT_TRUE(tool.icons[1]->isVisible());
    EXPECT_TRUE(bath->isTouchEnabled());
    if (tool.rubsNeeded == 0) {
      EXPECT_EQ(bath->bathStep, BathStep::Spray);
      continue;
    }
    // The progress stays for the next try, which needs only the rest.
    const int kept = tool.progress();
    EXPECT_EQ(kept, before + (tool.name == std::string("towel") ? -100 : 100));
    h.down(p.x, p.y);
    ASSERT_TRUE(tool.held());
    if (tool.name == std::string("towel")) {
      rub(tool.work, 151);
      rub(kBodyAndHead, 250);
      EXPECT_EQ(bath->bathStep, BathStep::Towel);
      rub(kBodyAndHead, 1);
    } else {
      rub(tool.work, 150);
      EXPECT_EQ(bath->bathStep, tool.step);
      rub(tool.work, 1);
    }
    EXPECT_EQ(bath->bathStep, after(tool.step));
    h.up(tool.work.x, tool.work.y);
  }
}

// ---------------------------------------------------------------------------
// Rub counters and their rectangles.

TEST_F(BathPlay, ShampooCountsOneRubPerMoveAndEndsOnThe251st) {
  playUntil(BathStep::Shampoo);
  pickUp(bath->shampooIcons[0]);
  // Outside the three hair areas a move counts nothing.
  rub(kNowhere, 20);
  EXPECT_EQ(bath->shampooRubCount, 0);
  EXPECT_EQ(bath->hairFoamSprite->getOpacity(), 0);
  EXPECT_EQ(hintPhase1->hintRing->getPosition(), Vec2(786, 538));
  // This finger square meets the hair and the left side area: still one rub.
  const Vec2 twoAreas(720, 375);
  rub(twoAreas, 1);
  EXPECT_EQ(hintPhase1->hintRing->getOpacity(), 0);  // over the hair the ring goes
  rub(twoAreas, 249);
  EXPECT_EQ(bath->shampooRubCount, 250);
  EXPECT_EQ(bath->hairFoamSprite->getOpacity(), 250);
  EXPECT_EQ(bath->bathStep, BathStep::Shampoo);
  EXPECT_TRUE(bath->isShampooHeld);

  const double last = h.now();
  rub(twoAreas, 1);
  EXPECT_EQ(bath->bathStep, BathStep::FirstShower);
  EXPECT_EQ(bath->shampooRubCount, 0);
  EXPECT_EQ(bath->hairFoamSprite->getOpacity(), 251);
  EXPECT_FALSE(bath->isShampooHeld);
  EXPECT_EQ(bath->heldToolIndex, -1);
  EXPECT_EQ(count(h.soundsPlayed(last), "WONDERFUL SHAMPOO .mp3"), 1u);
  for (reef::Sprite* icon : bath->shampooIcons) EXPECT_EQ(icon->getOpacity(), 150);
  EXPECT_EQ(bath->handSprite->getPosition(), Vec2(802, 690));
  EXPECT_FALSE(bath->isTouchEnabled());
  h.advance(0.35);
  EXPECT_TRUE(bath->isTouchEnabled());
  EXPECT_FALSE(bath->dragShampooSprite->isVisible());
  EXPECT_EQ(count(h.soundsPlayed(last), "particleSound.mp3"), 1u);
}

TEST_F(BathPlay, SoapFoamsEachAreaItsSquareMeetsAndEndsWhenBothAreFoamy) {
  playUntil(BathStep::Soap);
  pickUp(bath->soapIcons[2]);
  struct Case {
    Vec2 point;
    int fin, body;  // foam added per move
  } const cases[] = {
      {kFinAndBody, 1, 1},
      {Vec2(300, 50), 1, 0},   // fin only
      {Vec2(800, 300), 0, 1},  // body only
      {kNowhere, 0, 0},
  };
  int fin = 0, body = 0;
  for (const Case& c : cases) {
    rub(c.point, 10);
    fin += 10 * c.fin;
    body += 10 * c.body;
    EXPECT_EQ(bath->finFoamSprite->getOpacity(), fin) << c.point.x << "," << c.point.y;
    EXPECT_EQ(bath->bodyFoamSprite->getOpacity(), body) << c.point.x << "," << c.point.y;
  }
  // The body alone at full foam does not end the step.
  rub(Vec2(800, 300), 250);
  EXPECT_EQ(bath->bodyFoamSprite->getOpacity(), 255);
  EXPECT_EQ(bath->bathStep, BathStep::Soap);
  // Picked again with a foamy body, the soap is shown the way to the fin.
  h.up(800, 300);
  pickUp(bath->soapIcons[2]);
  EXPECT_EQ(hintPhase1->hintRing->getPosition(), Vec2(302, 234));
  rub(Vec2(300, 50), 250 - fin);
  EXPECT_EQ(bath->bathStep, BathStep::Soap);
  const double last = h.now();
  rub(Vec2(300, 50), 1);
  EXPECT_EQ(bath->bathStep, BathStep::SecondShower);
  EXPECT_FALSE(bath->isSoapHeld);
  EXPECT_EQ(count(h.soundsPlayed(last), "LOVLY SOAP .mp3"), 1u);
  for (reef::Sprite* icon : bath->soapIcons) EXPECT_EQ(icon->getOpacity(), 150);
}

TEST_F(BathPlay, TowelNeverDriesBelowOneAndEndsWhenAllThreeAreBelowFive) {
  playUntil(BathStep::Towel);
  pickUp(bath->towelIcons[0]);
  rub(kFinAndBody, 300);
  EXPECT_EQ(bath->finWetSprite->getOpacity(), 1);
  EXPECT_EQ(bath->bodyWetSprite->getOpacity(), 1);
  EXPECT_EQ(bath->hairWetSprite->getOpacity(), 255);
  EXPECT_EQ(bath->bathStep, BathStep::Towel);

  rub(kBodyAndHead, 250);
  EXPECT_EQ(bath->hairWetSprite->getOpacity(), 5);
  EXPECT_EQ(bath->bodyWetSprite->getOpacity(), 1);
  EXPECT_EQ(bath->bathStep, BathStep::Towel);
  const double last = h.now();
  rub(kBodyAndHead, 1);
  EXPECT_EQ(bath->bathStep, BathStep::Done);
  for (reef::Node* wet :
       {static_cast<reef::Node*>(bath->finWetSprite), static_cast<reef::Node*>(bath->bodyWetSprite),
        static_cast<reef::Node*>(bath->hairWetSprite)})
    EXPECT_EQ(wet->getOpacity(), 0);
  EXPECT_FALSE(bath->isTowelHeld);
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_EQ(count(h.soundsPlayed(last), "FEELING FRESH NOW .mp3"), 1u);
  // Touch stays off through the end of the activity.
  h.advance(2.5);
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_EQ(count(h.soundsPlayed(last), "HAD FUN IN THE BATH .mp3"), 1u);
}

// ---------------------------------------------------------------------------
// Tap, shower and decorations.

TEST_F(BathPlay, TapAndShowerAnswerOnlyInTheirSteps) {
  for (BathStep step = BathStep::Tap; step <= BathStep::Soap; step = after(step)) {
    ASSERT_NO_FATAL_FAILURE(playUntil(step));
    ASSERT_TRUE(waitTouch());
    SCOPED_TRACE(number(step));
    h.advance(0.2);  // the sounds of the action that began this step have started
    const double now = h.now();
    if (step != BathStep::Tap) tapNode(bath->tapKnobSprite);
    if (step != BathStep::FirstShower) tapAt(kShowerPoint);
    h.advance(0.1);
    EXPECT_EQ(bath->bathStep, step);
    const std::vector<std::string> sounds = h.soundsPlayed(now);
    EXPECT_EQ(count(sounds, "WATER POUR IN BATH TUB.mp3"), 0u);
    EXPECT_EQ(count(sounds, "shower.mp3"), 0u);
  }
}

TEST_F(BathPlay, ShowerWashesTheFoamOffAndWetsTheHair) {
  playUntil(BathStep::FirstShower);
  ASSERT_TRUE(waitTouch());
  const double now = h.now();
  tapAt(kShowerPoint);
  EXPECT_EQ(bath->bathStep, BathStep::Soap);
  h.advance(0.1);
  EXPECT_EQ(count(h.soundsPlayed(now), "shower.mp3"), 1u);
  h.advance(3.5);
  EXPECT_EQ(bath->hairFoamSprite->getOpacity(), 0);
  EXPECT_EQ(bath->hairWetSprite->getOpacity(), 255);
  // The shower sound is stopped 4 s after the touch.
  h.advance(0.5);
  bool stopped = false;
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (e.t >= now + 3.9 && static_cast<unsigned>(e.num("id")) == bath->effectId) stopped = true;
  EXPECT_TRUE(stopped);
}

// The effects of the tap, the colour spray and the shower, each at its time
// after the action (the tap closes with a second click as the pouring stops,
// the spray gives two drops, the shower runs 4 s).
TEST_F(BathPlay, EffectsOfTapSprayAndShowerComeOnTimeAndStop) {
  auto startsOf = [&](const std::string& name, double since) {
    std::vector<double> times;
    for (const reef::Event& e : h.eventsOf("sound"))
      if (e.t + 1e-9 >= since && e.str("name") == name) times.push_back(e.t - since);
    return times;
  };
  auto stopOf = [&](const std::string& name, double since) {
    unsigned id = 0;
    for (const reef::Event& e : h.eventsOf("sound"))
      if (e.t + 1e-9 >= since && e.str("name") == name && id == 0) id = static_cast<unsigned>(e.num("id"));
    for (const reef::Event& e : h.eventsOf("sound_stop"))
      if (e.t + 1e-9 >= since && static_cast<unsigned>(e.num("id")) == id) return e.t - since;
    return -1.0;
  };
  struct Expect {
    const char* sound;
    std::vector<double> at;  ///< starts, seconds after the action
    double stoppedAt;        ///< -1: not checked
  };
  auto check = [&](double since, const std::vector<Expect>& table) {
    for (const Expect& x : table) {
      SCOPED_TRACE(x.sound);
      const std::vector<double> got = startsOf(x.sound, since);
      ASSERT_EQ(got.size(), x.at.size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], x.at[k], 0.04) << "start " << k;
      if (x.stoppedAt >= 0) {
        EXPECT_NEAR(stopOf(x.sound, since), x.stoppedAt, 0.04);
      }
    }
  };

  ASSERT_TRUE(waitTouch());
  const double tap = h.now();
  tapNode(bath->tapKnobSprite);
  h.advance(4.2);
  check(tap, {{"water Tap_On.mp3", {0, 4}, -1}, {"WATER POUR IN BATH TUB.mp3", {0}, 4}});

  ASSERT_TRUE(waitLit(bath->sprayIcons[0]));
  const Vec2 p = canvas(bath->sprayIcons[0]);
  h.down(p.x, p.y);
  h.advance(1.6);
  const double spray = h.now();
  h.move(kTubPoint.x, kTubPoint.y);
  ASSERT_EQ(bath->bathStep, BathStep::Decorations);
  h.up(kTubPoint.x, kTubPoint.y);
  h.advance(2);
  check(spray, {{"color Drop.mp3", {0.8, 1.4}, -1}});

  ASSERT_NO_FATAL_FAILURE(playUntil(BathStep::FirstShower));
  ASSERT_TRUE(waitTouch());
  const double shower = h.now();
  tapAt(kShowerPoint);
  h.advance(4.2);
  check(shower, {{"tap button.mp3", {0}, -1}, {"shower.mp3", {1.0 / 60}, 4 + 1.0 / 60}});
}

TEST_F(BathPlay, DecorationToggleShowsOneFamilyAndSparklesOnlyWhenShowing) {
  playUntil(BathStep::Decorations);
  auto sparkles = [&] {
    int n = 0;
    for (reef::Node* c : bath->getChildren())
      if (auto* p = dynamic_cast<reef::ParticleSystem*>(c); p && p->getFile() == "eventPartical1.plist") ++n;
    return n;
  };
  auto shown = [&](reef::Sprite* const* family, int n) {
    int visible = 0;
    for (int k = 0; k < n; ++k) visible += family[k]->isVisible();
    return visible;
  };
  struct Case {
    int icon;
    int family1, family2, family3;  // visible sprites afterwards
    bool sparkle;
  } const cases[] = {
      {0, 9, 0, 0, true},   // the first toggle always shows a family
      {0, 0, 0, 0, false},  // the same family again hides it
      {2, 0, 0, 7, true},
      {1, 0, 8, 0, true},  // another family replaces the one showing
  };
  int expectedSparkles = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon);
    ASSERT_TRUE(waitLit(bath->decorIcons[c.icon]));
    h.advance(2.1);  // past the praise block
    const double now = h.now();
    tapNode(bath->decorIcons[c.icon]);
    EXPECT_EQ(shown(bath->decorSprites1, 9), c.family1);
    EXPECT_EQ(shown(bath->decorSprites2, 8), c.family2);
    EXPECT_EQ(shown(bath->decorSprites3, 7), c.family3);
    expectedSparkles += c.sparkle;
    EXPECT_EQ(sparkles(), expectedSparkles);
    const std::vector<std::string> sounds = h.soundsPlayed(now);
    EXPECT_EQ(count(sounds, "object & flower sparkle.mp3"), c.sparkle ? 1u : 0u);
    size_t praises = 0;
    for (const std::string& s : sounds) praises += kPraises.count(s);
    EXPECT_EQ(praises, c.sparkle ? 1u : 0u);
    EXPECT_EQ(bath->bathStep, BathStep::Shampoo);  // only the first toggle ends the step
  }
}

// ---------------------------------------------------------------------------
// Reactions during play.

// A step done within 1.5 s of the pick shows no happy animation, but the voice
// line and the hearts still come.
class BathSprayTiming : public BathPlay, public ::testing::WithParamInterface<double> {};

TEST_P(BathSprayTiming, HappyReactionOnlyOnceThePickReactionIsOver) {
  const double hold = GetParam();
  playUntil(BathStep::Spray);
  ASSERT_TRUE(waitLit(bath->sprayIcons[0]));
  h.advance(1.6);  // the tap's happy reaction is over, so the pick reacts
  const Vec2 p = canvas(bath->sprayIcons[0]);
  const double pick = t();
  h.down(p.x, p.y);
  ASSERT_EQ(setAnimationsSince(pick), std::vector<std::string>{"P_1_Cross_Right"});
  h.advance(hold);
  const double drop = t();
  h.move(kTubPoint.x, kTubPoint.y);
  ASSERT_EQ(bath->bathStep, BathStep::Decorations);
  h.up(kTubPoint.x, kTubPoint.y);
  h.advance(1.1);
  const std::vector<std::string> set = setAnimationsSince(drop);
  const bool happy = std::find(set.begin(), set.end(), "P_1_Happy") != set.end();
  EXPECT_EQ(happy, hold >= 1.5);
  EXPECT_EQ(count(voicesSince(drop), "LOVLY BUBBLE BATH .mp3"), 1u);
  EXPECT_EQ(particlesSince(drop, "HeartPartical.plist"), 1u);
}

INSTANTIATE_TEST_SUITE_P(HoldTimes, BathSprayTiming, ::testing::Values(0.1, 1.0, 1.6));

TEST_F(BathPlay, LookDownAfterADecorationWaitsForTheNextReaction) {
  playUntil(BathStep::Decorations);
  ASSERT_TRUE(waitLit(bath->decorIcons[0]));
  const double toggle = t();
  tapNode(bath->decorIcons[0]);
  ASSERT_EQ(bath->bathStep, BathStep::Shampoo);
  // The toggle's own reaction runs in step 3 (no new animation) and blocks the
  // look-down, which stays pending.
  EXPECT_TRUE(setAnimationsSince(toggle).empty());
  EXPECT_TRUE(bath->playDownNext);
  pickUp(bath->shampooIcons[0]);
  EXPECT_EQ(setAnimationsSince(toggle), std::vector<std::string>{"P_1_Down"});
  EXPECT_FALSE(bath->playDownNext);
}

// ---------------------------------------------------------------------------
// The back key.

TEST_F(BathPlay, BackKeyLeadsToTheLevelSelectionOnceItIsOn) {
  // Keypad and touch come on together after 0.1 s.
  ASSERT_FALSE(bath->isKeypadEnabled());
  h.back();
  h.advance(0.3);
  EXPECT_EQ(h.sceneName(), "Phase1_SwinmingView");
  EXPECT_TRUE(bath->isKeypadEnabled());
  const double now = h.now();
  h.back();
  EXPECT_FALSE(bath->isTouchEnabled());
  size_t stops = 0;
  for (const reef::Event& e : h.eventsOf("sound_stop_all")) stops += e.t + 1e-9 >= now;
  EXPECT_EQ(stops, 1u);
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

// ---------------------------------------------------------------------------
// A second finger while a tool is carried.

TEST_F(BathPlay, LeavingRightAfterTheTapLeavesNoCallbackBehind) {
  turnOnTap();
  ASSERT_EQ(bath->bathStep, BathStep::Spray);
  h.advance(0.2);
  h.back();
  ASSERT_TRUE(h.waitForScene("LevelScreen", 3));
  // The closing click (4 s), the thought bubble (5 s) and the sad mood belonged
  // to the bath that is gone.
  const double left = h.now();
  h.advance(20);
  EXPECT_EQ(h.sceneName(), "LevelScreen");
  for (const std::string& s : h.soundsPlayed(left))
    EXPECT_TRUE(s != "water Tap_On.mp3" && s != "thinking pop up.mp3" && s != "after any activity.mp3" &&
                !kVoiceLines.count(s))
        << s;
}

TEST_F(BathPlay, SecondFingerCannotPickAnotherToolWhileOneIsCarried) {
  playUntil(BathStep::Shampoo);
  pickUp(bath->shampooIcons[0]);
  ASSERT_EQ(bath->heldToolIndex, 0);
  const Vec2 other = canvas(bath->shampooIcons[1]);
  const Vec2 same = canvas(bath->shampooIcons[0]);
  h.down(other.x, other.y, 1);
  h.down(same.x, same.y, 2);
  EXPECT_EQ(bath->heldToolIndex, 0);
  EXPECT_TRUE(bath->shampooIcons[1]->isVisible());
  h.up(other.x, other.y, 1);
  h.up(same.x, same.y, 2);
  h.up(same.x, same.y, 0);
  h.advance(0.4);
  // Every icon is back in the panel.
  for (reef::Sprite* icon : bath->shampooIcons) EXPECT_TRUE(icon->isVisible());
  EXPECT_FALSE(bath->isShampooHeld);
}

// ---------------------------------------------------------------------------
// The saved picture.

TEST_F(BathPlay, SavedPictureLeavesOutTheHandAndTheThoughtBubble) {
  advanceTo(1.2);
  SettingPanel* panel = settingObjPhase1.get();
  ASSERT_NE(panel, nullptr);
  reef::Sprite* const shown[] = {bath->handSprite, bath->thoughtSprite};
  for (reef::Sprite* s : shown) {
    s->stopAllActions();
    s->setOpacity(255);
    s->setScale(1);
  }
  bath->handSprite->setPosition(420, 560);
  bath->handSprite->setRotation(0);

  auto picture = [&] {
    reef::Image image;
    EXPECT_TRUE(panel->takePicture());
    EXPECT_TRUE(reef::Image::loadPng(h.dataDir() + "/Image_Save.png", image));
    return image;
  };

  const reef::Image withNodes = picture();
  ASSERT_FALSE(withNodes.empty());
  EXPECT_EQ(withNodes.width(), 1024);
  EXPECT_EQ(withNodes.height(), 768);
  for (reef::Sprite* s : shown) EXPECT_TRUE(s->isVisible()) << "shown again after the picture";

  for (reef::Sprite* s : shown) s->setVisible(false);
  const reef::Image withoutNodes = picture();
  for (reef::Sprite* s : shown) EXPECT_EQ(testutil::boxDifference(withNodes, withoutNodes, s), 0);

  // The comparison does see a sprite the picture keeps.
  bath->tapSprite->setVisible(false);
  const reef::Image withoutTap = picture();
  EXPECT_GT(testutil::boxDifference(withoutNodes, withoutTap, bath->tapSprite), 0);
}

// With no game data at all the bath still builds on empty stand-ins and plays
// through by touch at the places the pieces would be; the end and the back
// key work as with the pictures.
TEST(BathWithoutData, PlaysThroughOnEmptyPieces) {
  testutil::EmptyResourceRun run("tidelune-bath-empty");
  headless::Harness& h = run.harness();
  Phase1_SwinmingView* bath = testutil::enterScene<Phase1_SwinmingView>(h);
  ASSERT_NE(bath, nullptr);
  EXPECT_EQ(bath->mermaidFace, nullptr);
  EXPECT_EQ(bath->tubWater, nullptr);
  EXPECT_EQ(bath->heartParticles, nullptr);
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());

  // Each action at the point of its (empty) piece; the time lets the step's
  // icons light up and the touch come back.
  struct Action {
    double wait;
    Vec2 down;
    std::vector<Vec2> rubs;  ///< each rubbed 251 times
    BathStep stepAfter;
  };
  const Action actions[] = {
      {2.1, {567, 412}, {}, BathStep::Spray},                       // tap knob
      {5.1, {190, 249}, {{670, 260}}, BathStep::Decorations},       // spray onto the tub
      {2.6, {193, 120}, {}, BathStep::Shampoo},                     // decoration icon
      {2.1, {191, 488}, {{790, 470}}, BathStep::FirstShower},       // shampoo on the hair
      {0.4, {684, 692}, {}, BathStep::Soap},                        // shower
      {5.1, {186, 362}, {{450, 150}}, BathStep::SecondShower},      // soap on fin and body
      {0.4, {684, 692}, {}, BathStep::Towel},                       // shower again
      {5.1, {956, 133}, {{450, 150}, {760, 300}}, BathStep::Done},  // towel everywhere
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(number(a.stepAfter));
    h.advance(a.wait);
    h.down(a.down.x, a.down.y);
    for (Vec2 r : a.rubs)
      for (int k = 0; k < 251; ++k) h.move(r.x, r.y);
    const Vec2 last = a.rubs.empty() ? a.down : a.rubs.back();
    h.up(last.x, last.y);
    EXPECT_EQ(bath->bathStep, a.stepAfter);
  }
  h.advance(2.1);
  EXPECT_FALSE(bath->isTouchEnabled());
  EXPECT_EQ(bath->voiceNo, 11);
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
