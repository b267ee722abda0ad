// Activity 6 played headless: the four stages by touch up to the end, and the
// touch rules around them (when picking is refused, the drop places, the put
// back on release, the ride tap). Times are seconds since the scene entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "app/globals.h"
#include "components/SettingPanel.h"
#include "engine/audio/audio.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Rect;
using reef::Vec2;
using View = phase6_DolfinPlayView;

// Where the child must bring things: the small box by the mermaid's hand (plant
// and ring) and the ball's marker; the marker of the first two stands beside it.
constexpr Rect kHandDropBox(317, 375, 5, 5);
constexpr Vec2 kHandMarker(304, 375);
constexpr Vec2 kBallMarker(604, 382);

const std::set<std::string> kPraises = {"YOU LOVING IT .mp3", "AHA SO NICE.mp3", "OHH BRAVO THAT'S NICE.mp3",
                                        "WONDERFUL .mp3", "PERFECT .mp3"};
const std::set<std::string> kVoiceLines = {
    "LET'S SPEND SOME GOOD TIME.mp3", "HOPE YOU LOVE THIS .mp3",
    "LET ME TAKE A RIDE.mp3",         "VERY TASTY .mp3",
    "THAT'S YOUR FAVORITE BALL .mp3", "YOU LOVE TO PLAY WITH IT .mp3",
    "LET'S SWIM TOGETHER .mp3",       "HAD WONDERFUL TIME WITH YOU .mp3"};

using testutil::centre;
using testutil::count;

class DolphinPlay : public testutil::ActivityTest<View> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ActivityTest::SetUp());
    for (reef::Node* n : std::initializer_list<reef::Node*>{
             v->mermaidFace, v->bodySprite, v->dolphin, v->plantItem, v->ringItem, v->ballItem, v->dragPlant,
             v->dragRing, v->playBall, v->thinkBubble, v->handSprite, v->dropMarker, v->swimSprite,
             v->plantHand, v->ringHand}) {
      ASSERT_NE(n, nullptr);
    }
  }

  /// Steps until the bubble is open and the hand is up (what picking needs).
  void waitForPickable(double timeout = 20) {
    const auto pickable = [&] { return v->isBubbleOpen() && v->isHandUp(); };
    ASSERT_TRUE(testutil::stepUntil(h, pickable, timeout)) << "at " << t();
  }

  /// Finger down at `from`, `moves` moves one a frame to `to`, then up at `to`.
  /// Returns the scene time of the frame in which `dropped` first became true
  /// during the moves (nothing once the finger is up).
  std::optional<double> carry(Vec2 from, Vec2 to, const std::function<bool()>& dropped, int moves = 20) {
    h.down(from.x, from.y);
    std::optional<double> at;
    for (int i = 1; i <= moves; ++i) {
      const Vec2 p = from + (to - from) * (static_cast<float>(i) / moves);
      h.move(p.x, p.y);
      if (!at && dropped()) at = t();
    }
    h.up(to.x, to.y);
    return at;
  }

  /// Where the finger must be for the carried copy (shown at finger + offset)
  /// to sit centred on `target`.
  static Vec2 fingerFor(Vec2 target, Vec2 offset) { return target - offset; }

  // The four stages as a child plays them. Each returns the time of the drop
  // (or the tap) that started the dolphin's action.
  double feed() {
    waitForPickable();
    const auto at = carry(centre(v->plantItem), fingerFor(centre(kHandDropBox), Vec2(0, 50)),
                          [&] { return v->playStage == 2; });
    EXPECT_TRUE(at.has_value()) << "the plant never reached the hand";
    return at.value_or(-1);
  }
  double ringJump() {
    waitForPickable();
    const auto at = carry(centre(v->ringItem), fingerFor(centre(kHandDropBox), Vec2(0, 50)),
                          [&] { return v->playStage == 3; });
    EXPECT_TRUE(at.has_value()) << "the ring never reached the hand";
    return at.value_or(-1);
  }
  double ballPlay() {
    waitForPickable();
    const auto at =
        carry(centre(v->ballItem), fingerFor(kBallMarker, Vec2(0, 60)), [&] { return v->playStage == 4; });
    EXPECT_TRUE(at.has_value()) << "the ball never touched the marker";
    return at.value_or(-1);
  }
  /// A point in both the head's and the body's boxes.
  Vec2 rideSpot() const {
    const Rect head = v->mermaidFace->getBoundingBox();
    const Rect body = v->bodySprite->getBoundingBox();
    const Rect both(std::max(head.minX(), body.minX()), std::max(head.minY(), body.minY()),
                    std::min(head.maxX(), body.maxX()) - std::max(head.minX(), body.minX()),
                    std::min(head.maxY(), body.maxY()) - std::max(head.minY(), body.minY()));
    EXPECT_GT(both.size.width, 0);
    EXPECT_GT(both.size.height, 0);
    return centre(both);
  }
  double ride() {
    waitForPickable();
    const Vec2 p = rideSpot();
    const double at = t();
    h.tap(p.x, p.y);
    EXPECT_EQ(v->playStage, 5);
    return at;
  }
  /// Plays the stages before `stage` (1..4), leaving the child about to act.
  void playUpTo(int stage) {
    if (stage > 1) feed();
    if (stage > 2) ringJump();
    if (stage > 3) ballPlay();
    waitForPickable();
  }

  /// Scene times at which `name` started, in order.
  std::vector<double> timesOf(const std::string& name) const {
    std::vector<double> times;
    for (const reef::Event& e : h.eventsOf("sound")) {
      if (e.str("name") == name && e.t + 1e-9 >= start) times.push_back(e.t - start);
    }
    return times;
  }
};

// --- the whole activity ------------------------------------------------------

TEST_F(DolphinPlay, FourStagesByTouchLeadToTheEnd) {
  using Stages = std::pair<int, int>;  // playStage, popupStage
  std::vector<Stages> stages = {{v->playStage, v->popupStage}};
  auto note = [&] { stages.push_back({v->playStage, v->popupStage}); };

  const double fed = feed();
  note();
  const double jumped = ringJump();
  note();
  const double bounced = ballPlay();
  note();
  const double rode = ride();
  note();
  EXPECT_EQ(stages, (std::vector<Stages>{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}));

  // The characters are away for the ride and back after it.
  EXPECT_FALSE(v->bodySprite->isVisible());
  EXPECT_FALSE(v->dolphin->isVisible());
  EXPECT_TRUE(v->swimSprite->isVisible());
  advanceTo(rode + 11.1);
  EXPECT_TRUE(v->bodySprite->isVisible());
  EXPECT_TRUE(v->mermaidFace->isVisible());
  EXPECT_TRUE(v->dolphin->isVisible());
  EXPECT_FALSE(v->swimSprite->isVisible());
  EXPECT_TRUE(v->isTouchEnabled()) << "the end comes 1.5 s after the ride";
  advanceTo(rode + 14.0);

  // The voice lines, in order; the first request of the bubble goes through the
  // music channel.
  std::vector<std::string> lines;
  for (const std::string& s : soundsSince(0)) {
    if (kVoiceLines.count(s)) lines.push_back(s);
    if (kPraises.count(s)) lines.push_back("<praise>");
  }
  EXPECT_EQ(lines,
            (std::vector<std::string>{"LET'S SPEND SOME GOOD TIME.mp3", "HOPE YOU LOVE THIS .mp3",
                                      "VERY TASTY .mp3", "<praise>", "THAT'S YOUR FAVORITE BALL .mp3",
                                      "YOU LOVE TO PLAY WITH IT .mp3", "LET ME TAKE A RIDE.mp3",
                                      "LET'S SWIM TOGETHER .mp3", "HAD WONDERFUL TIME WITH YOU .mp3"}));
  const auto music = h.eventsOf("music");
  ASSERT_FALSE(music.empty());
  EXPECT_EQ(music.back().str("name"), "TIME TO PLAY AND EAT .mp3");
  EXPECT_FALSE(music.back().flag("loop"));
  EXPECT_NEAR(music.back().t - start, 4.0, 0.05);

  // When things happened: the bubble opens 5 s after the feeding, 7 s after the
  // ring drop, 13 s after the ball drop; the end 12.5 s after the ride tap.
  const std::vector<double> popups = timesOf("thinking pop up.mp3");
  ASSERT_EQ(popups.size(), 4u);
  EXPECT_NEAR(popups[0], 4.0, 0.05);
  EXPECT_NEAR(popups[1], fed + 5.0, 0.05);
  EXPECT_NEAR(popups[2], jumped + 7.0, 0.05);
  EXPECT_NEAR(popups[3], bounced + 13.0, 0.05);
  ASSERT_EQ(timesOf("LET ME TAKE A RIDE.mp3").size(), 1u);
  EXPECT_NEAR(timesOf("LET ME TAKE A RIDE.mp3")[0], bounced + 13.0, 0.05);
  ASSERT_EQ(timesOf("VERY TASTY .mp3").size(), 1u);
  EXPECT_NEAR(timesOf("VERY TASTY .mp3")[0], fed + 1.0, 0.05);
  ASSERT_EQ(timesOf("HAD WONDERFUL TIME WITH YOU .mp3").size(), 1u);
  EXPECT_NEAR(timesOf("HAD WONDERFUL TIME WITH YOU .mp3")[0], rode + 12.5, 0.05);
  EXPECT_EQ(timesOf("Ball jump.mp3").size(), 3u);
  EXPECT_EQ(count(soundsSince(0), "Ending sparkle.mp3"), 1u);
  EXPECT_EQ(count(soundsSince(0), "particleSound.mp3"), 3u)
      << "a small burst after each of the first three stages";
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing: " << e.str("name");

  // The end: touch off, the panel open with its second button pulsing, the
  // characters happy, the dolphin's "Idel" behind its "Happy".
  EXPECT_FALSE(v->isTouchEnabled());
  SettingPanel* panel = Settingphase6.get();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isOpen);
  ASSERT_NE(panel->panelButtons[2], nullptr);
  EXPECT_GT(panel->panelButtons[2]->getNumberOfRunningActions(), 0u);
  float largest = 0;
  for (int i = 0; i < 42; ++i) {  // one pulse: 0.2 s up to 1.1, 0.5 s back
    h.step();
    largest = std::max(largest, panel->panelButtons[2]->getScale());
  }
  EXPECT_NEAR(largest, 1.1f, 0.01f);
  EXPECT_EQ(panel->nextButton, nullptr);
  const std::vector<std::string> dolphinEnd = animations(v->dolphin, rode + 12.4);
  const std::vector<std::string> happyIdel = {"Happy", "Idel loop"};
  EXPECT_NE(std::search(dolphinEnd.begin(), dolphinEnd.end(), happyIdel.begin(), happyIdel.end()),
            dolphinEnd.end());
}

TEST_F(DolphinPlay, EachStageShowsItsBubblePictureAndHand) {
  struct Expect {
    const char* picture;
    Vec2 hand;
    float rotation;
  };
  const Expect expected[] = {{"p6_think_plant_pop.png", {192, 391}, -90},
                             {"p6_think_ring_pop.png", {527, 200}, -90},
                             {"p6_think_ball_pop.png", {648, 133}, -90},
                             {"p6_think_mermaid_pop.png", {454, 489}, 25}};
  for (int stage = 1; stage <= 4; ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    if (stage == 2) feed();
    if (stage == 3) ringJump();
    if (stage == 4) ballPlay();
    waitForPickable();
    const Expect& e = expected[stage - 1];
    EXPECT_EQ(v->thinkPicture->getTextureFile(), e.picture);
    // The hand bobs by up to (5, 10) either way of where it was put (it may be
    // put there in the middle of a bob).
    const Vec2 hand = v->handSprite->getPosition();
    EXPECT_NEAR(hand.x, e.hand.x, 5.01f);
    EXPECT_NEAR(hand.y, e.hand.y, 10.01f);
    EXPECT_FLOAT_EQ(v->handSprite->getRotation(), e.rotation);
  }
  EXPECT_EQ(v->thinkPicture->getPosition(), Vec2(90, 62));
}

// --- when picking is refused -------------------------------------------------

TEST_F(DolphinPlay, PlantCannotBePickedBeforeTheBubbleAndTheHand) {
  // Touch is on from the start and the plant has grown by 1.9 s, but the bubble
  // opens at 4 s and the hand comes up 1 s later.
  struct Try {
    double at;
    bool picks;
  };
  for (const Try& tr : {Try{2.5, false}, Try{4.5, false}, Try{5.1, true}}) {
    advanceTo(tr.at);
    SCOPED_TRACE("at " + std::to_string(tr.at));
    ASSERT_TRUE(v->plantItem->isVisible());
    const Vec2 p = centre(v->plantItem);
    h.down(p.x, p.y);
    EXPECT_EQ(v->isPlantDragged, tr.picks);
    EXPECT_EQ(v->dragPlant->isVisible(), tr.picks);
    EXPECT_EQ(v->plantItem->isVisible(), !tr.picks);
    h.up(p.x, p.y);
    EXPECT_FALSE(v->isPlantDragged);
    EXPECT_TRUE(v->plantItem->isVisible());
  }
  EXPECT_EQ(count(soundsSince(0), "tap button.mp3"), 1u);
}

TEST_F(DolphinPlay, NothingIsPickedWhileTheDolphinActs) {
  // During each action the stage's own thing (where it is visible) and the
  // mermaid are touched every half second; none of it may start anything.
  auto tryEverything = [&](double seconds) {
    const int before = v->playStage;
    for (double s = 0; s < seconds; s += 0.5) {
      for (const reef::Node* n : {v->plantItem, v->ringItem, v->ballItem}) {
        const Vec2 p = centre(n);
        h.tap(p.x, p.y);
      }
      const Vec2 p = rideSpot();
      h.tap(p.x, p.y);
      EXPECT_FALSE(v->isPlantDragged || v->isRingDragged || v->isBallDragged) << "at " << t();
      EXPECT_EQ(v->playStage, before) << "at " << t();
      h.advance(0.5 - 8.0 / 60);  // four taps took two frames each
    }
  };
  feed();
  tryEverything(4.5);  // the popup of stage 2 comes 5 s after the drop
  ringJump();
  tryEverything(6.5);  // the ring is back on the sand after 4 s; the bubble at 7 s
  ballPlay();
  tryEverything(12.5);  // the ball is back after 12 s; the bubble at 13 s
  EXPECT_EQ(count(soundsSince(0), "tap button.mp3"), 3u) << "only the three real picks";
  waitForPickable();
  EXPECT_EQ(v->popupStage, 4);
}

// --- the drop places ---------------------------------------------------------

struct DropCase {
  const char* name;
  int stage;  ///< 1 plant, 2 ring, 3 ball
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DolphinDrop : public DolphinPlay, public ::testing::WithParamInterface<DropCase> {
 protected:
  int stage() const { return GetParam().stage; }
  reef::Sprite* item() const {
    return stage() == 1 ? v->plantItem : stage() == 2 ? v->ringItem : v->ballItem;
  }
  reef::Sprite* copy() const {
    return stage() == 1 ? v->dragPlant : stage() == 2 ? v->dragRing : v->playBall;
  }
  bool dragged() const {
    return stage() == 1 ? v->isPlantDragged : stage() == 2 ? v->isRingDragged : v->isBallDragged;
  }
  /// Offset of the carried copy from the finger while moving.
  Vec2 moveOffset() const { return Vec2(0, stage() == 3 ? 60.0f : 50.0f); }
  /// The place the copy must touch: the fixed box by the hand, or the ball's
  /// pulsing marker at its largest (scale 0.5) or smallest (0.3).
  Rect place(bool largest) const {
    if (stage() != 3) return kHandDropBox;
    const float half = v->dropMarker->getContentSize().width * (largest ? 0.5f : 0.3f) / 2;
    return Rect(kBallMarker.x - half, kBallMarker.y - half, 2 * half, 2 * half);
  }
  enum Side { kLeft, kRight, kBelow, kAbove };
  /// The finger for the copy `gap` units beside the place on `side` (a gap of
  /// 0 means touching edges), centred on the place the other way.
  Vec2 fingerBeside(const Rect& r, Side side, float gap) const {
    const Rect c = copy()->getBoundingBox();
    const float hw = c.size.width / 2, hh = c.size.height / 2;
    Vec2 p(r.midX(), r.midY());
    if (side == kLeft) p.x = r.minX() - gap - hw;
    if (side == kRight) p.x = r.maxX() + gap + hw;
    if (side == kBelow) p.y = r.minY() - gap - hh;
    if (side == kAbove) p.y = r.maxY() + gap + hh;
    return p - moveOffset();
  }
  /// Carries the copy from the thing's place to `to` around the place, never
  /// over it: down below it first, then across (left of it when going above),
  /// then up. Stops early once dropped.
  void approach(Vec2 from, Vec2 to, Side side) {
    const Rect r = place(true);
    const Rect c = copy()->getBoundingBox();
    const float safeY = r.minY() - 20 - c.size.height / 2 - moveOffset().y;
    const float x = side == kAbove ? r.minX() - 20 - c.size.width / 2 : to.x;
    const Vec2 points[] = {from, {from.x, safeY}, {x, safeY}, {x, to.y}, to};
    for (size_t leg = 0; leg + 1 < std::size(points); ++leg) {
      for (int i = 1; i <= 8 && dragged(); ++i) {
        const Vec2 p = points[leg] + (points[leg + 1] - points[leg]) * (i / 8.0f);
        h.move(p.x, p.y);
      }
    }
  }
};

TEST_P(DolphinDrop, NearMissPutsTheThingBackAndTouchingDropsItDuringTheMove) {
  playUpTo(stage());
  const Vec2 home = item()->getPosition();
  const Vec2 from = centre(item());
  SettingPanel* panel = Settingphase6.get();
  ASSERT_NE(panel, nullptr);

  // One unit short of the place on each side, held there over a full pulse of
  // the marker, then let go.
  for (Side side : {kLeft, kRight, kBelow, kAbove}) {
    SCOPED_TRACE("side " + std::to_string(side));
    h.down(from.x, from.y);
    ASSERT_TRUE(dragged());
    EXPECT_TRUE(v->dropMarker->isVisible());
    EXPECT_EQ(v->dropMarker->getPosition(), stage() == 3 ? kBallMarker : kHandMarker);
    EXPECT_FALSE(v->isHandUp());

    const Vec2 miss = fingerBeside(place(true), side, 1);
    approach(from, miss, side);
    for (int i = 0; i < 12; ++i) {
      h.advance(0.1);
      h.move(miss.x, miss.y);
    }
    ASSERT_TRUE(dragged()) << "a near miss must not drop";
    EXPECT_FALSE(panel->panelMenu->isVisible()) << "the panel hides while carrying";
    EXPECT_EQ(copy()->getLocalZOrder(), 50);
    EXPECT_EQ(copy()->getPosition(), miss + moveOffset());

    h.up(miss.x, miss.y);
    EXPECT_FALSE(dragged());
    EXPECT_TRUE(item()->isVisible());
    EXPECT_EQ(item()->getPosition(), home);
    EXPECT_FALSE(copy()->isVisible());
    EXPECT_TRUE(v->isHandUp());
    EXPECT_FALSE(v->dropMarker->isVisible());
    EXPECT_TRUE(panel->panelMenu->isVisible());
    EXPECT_EQ(v->playStage, stage());
    if (stage() == 1) {
      EXPECT_FALSE(v->feedingBusy);
      EXPECT_EQ(v->dragPlant->getPosition(), Vec2(10000, 10000));
    }
  }
  EXPECT_EQ(count(soundsSince(0), "tap button.mp3"), static_cast<size_t>(stage() + 3));

  // Picked again and carried until its edge touches the place (the marker at
  // its smallest): the drop comes in the move, before the finger is lifted.
  h.down(from.x, from.y);
  ASSERT_TRUE(dragged());
  approach(from, fingerBeside(place(true), kLeft, 1), kLeft);
  ASSERT_TRUE(dragged());
  const Vec2 touch = fingerBeside(place(false), kLeft, 0);
  h.move(touch.x, touch.y);
  EXPECT_FALSE(dragged()) << "touching edges drop it";
  EXPECT_EQ(v->playStage, stage() + 1);
  EXPECT_EQ(v->popupStage, stage() + 1);
  EXPECT_FALSE(v->dropMarker->isVisible());
  EXPECT_FALSE(v->isBubbleOpen());
  EXPECT_TRUE(panel->panelMenu->isVisible()) << "shown again as the action starts";
  h.up(touch.x, touch.y);
  EXPECT_FALSE(item()->isVisible()) << "the release after a drop puts nothing back";
}

INSTANTIATE_TEST_SUITE_P(Things, DolphinDrop,
                         ::testing::Values(DropCase{"Plant", 1}, DropCase{"Ring", 2}, DropCase{"Ball", 3}),
                         [](const ::testing::TestParamInfo<DropCase>& i) {
                           return std::string(i.param.name);
                         });

// --- the ride ----------------------------------------------------------------

TEST_F(DolphinPlay, RideNeedsATouchInBothTheHeadAndTheBody) {
  playUpTo(4);
  const Rect head = v->mermaidFace->getBoundingBox();
  const Rect body = v->bodySprite->getBoundingBox();
  // Probe points on a grid, so the cases hold whatever the picture sizes.
  std::optional<Vec2> headOnly, bodyOnly;
  for (float x = 5; x < 1024; x += 10) {
    for (float y = 5; y < 768; y += 10) {
      const Vec2 p(x, y);
      const bool inDolphin = v->dolphin->getBoundingBox().containsPoint(p);
      if (inDolphin) continue;
      if (!headOnly && head.containsPoint(p) && !body.containsPoint(p)) headOnly = p;
      if (!bodyOnly && body.containsPoint(p) && !head.containsPoint(p)) bodyOnly = p;
    }
  }
  ASSERT_TRUE(headOnly && bodyOnly);
  for (const Vec2 p : {*headOnly, *bodyOnly}) {
    h.tap(p.x, p.y);
    EXPECT_EQ(v->playStage, 4) << "at (" << p.x << ", " << p.y << ")";
    EXPECT_TRUE(v->bodySprite->isVisible());
    EXPECT_TRUE(v->isHandUp());
  }
  const Vec2 both = rideSpot();
  h.tap(both.x, both.y);
  EXPECT_EQ(v->playStage, 5);
  EXPECT_EQ(v->popupStage, 5);
  for (const reef::Node* n :
       std::initializer_list<const reef::Node*>{v->bodySprite, v->mermaidFace, v->restingHand, v->secondHand,
                                                v->tailSprite, v->flowerSprite, v->dolphin}) {
    EXPECT_FALSE(n->isVisible());
  }
  EXPECT_FALSE(v->isHandUp());
  EXPECT_FALSE(v->isBubbleOpen());
  EXPECT_FALSE(v->thinkBubble->isVisible());
  EXPECT_TRUE(v->swimSprite->isVisible());
  EXPECT_EQ(count(soundsSince(0), "LET'S SWIM TOGETHER .mp3"), 1u);

  // The rider crosses the screen, turns and rises out of sight.
  h.advance(5.05);
  EXPECT_NEAR(v->swimSprite->getPositionY(), -300, 1);
  h.advance(1.0);
  EXPECT_NEAR(v->swimSprite->getRotation(), 15, 0.01);
  h.advance(2.5);
  EXPECT_GT(v->swimSprite->getPositionY(), 300);
  h.tap(both.x, both.y);
  EXPECT_EQ(v->playStage, 5) << "a second ride tap does nothing";
}

// --- the dolphin's actions ---------------------------------------------------

TEST_F(DolphinPlay, FeedingMovesTheDolphinToThePlantAndBack) {
  const double fed = feed();
  EXPECT_TRUE(v->feedingBusy) << "until the dolphin eats";
  EXPECT_TRUE(v->plantHand->isVisible()) << "the mermaid holds the plant";
  EXPECT_TRUE(v->smallPlant->isVisible());
  EXPECT_FALSE(v->restingHand->isVisible());
  EXPECT_FALSE(v->dragPlant->isVisible());
  EXPECT_GT(v->handSprite->getPositionX(), 5000) << "the pointing hand is parked off screen";
  const std::vector<unsigned> swimIds = [&] {
    std::vector<unsigned> ids;
    for (const reef::Event& e : h.eventsOf("sound"))
      if (e.str("name") == "swim.mp3") ids.push_back(static_cast<unsigned>(e.num("id")));
    return ids;
  }();
  ASSERT_EQ(swimIds.size(), 1u);
  EXPECT_EQ(v->swimSoundId, swimIds[0]);

  advanceTo(fed + 1.05);
  EXPECT_FALSE(v->feedingBusy);
  EXPECT_NEAR(v->dolphin->getPositionX(), 450, 1);
  EXPECT_EQ(animations(v->dolphin, fed, "set"), std::vector<std::string>{"P_6_Eating"});
  EXPECT_TRUE(v->feedFood->isVisible());
  EXPECT_FALSE(v->smallPlant->isVisible());
  advanceTo(fed + 1.8);
  EXPECT_FLOAT_EQ(v->feedFood->getScale(), 0);
  advanceTo(fed + 2.1);
  EXPECT_FALSE(v->plantHand->isVisible());
  EXPECT_TRUE(v->restingHand->isVisible());
  EXPECT_EQ(count(soundsSince(fed), "particleSound.mp3"), 1u);
  advanceTo(fed + 3.05);
  EXPECT_EQ(v->dolphin->getPosition(), Vec2(480, 173));
  advanceTo(fed + 5.05);
  // The swim sound of the feeding ends with the next bubble.
  bool stopped = false;
  for (const reef::Event& e : h.eventsOf("sound_stop"))
    if (static_cast<unsigned>(e.num("id")) == swimIds[0]) stopped = true;
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(v->plantItem->isVisible()) << "the plant stands again from stage 2 on";
}

TEST_F(DolphinPlay, RingJumpCarriesTheDolphinAcrossAndBack) {
  playUpTo(2);
  const double jumped = ringJump();
  EXPECT_TRUE(v->ringHand->isVisible());
  EXPECT_TRUE(v->ringTop->isVisible());
  EXPECT_TRUE(v->ringBottom->isVisible());
  EXPECT_FALSE(v->plantHand->isVisible());
  EXPECT_EQ(count(soundsSince(jumped - 0.01), "put sound.mp3"), 1u);
  // Across to the ring, turning up, then on out of the left side.
  advanceTo(jumped + 2.0);
  EXPECT_NEAR(v->dolphin->getPositionX(), 480, 1);
  EXPECT_NEAR(v->dolphin->getPositionY(), 200, 1);
  EXPECT_NEAR(v->dolphin->getRotation(), -25, 1);
  advanceTo(jumped + 3.0);
  EXPECT_NEAR(v->dolphin->getRotation(), -65, 0.5);
  EXPECT_LT(v->dolphin->getPositionX(), 0);
  std::vector<std::string> praises;
  for (const std::string& s : soundsSince(jumped)) {
    if (kPraises.count(s)) praises.push_back(s);
  }
  EXPECT_EQ(praises.size(), 1u) << "one praise 3 s after the drop";
  advanceTo(jumped + 4.05);
  EXPECT_FALSE(v->ringHand->isVisible());
  EXPECT_FALSE(v->ringTop->isVisible());
  EXPECT_TRUE(v->restingHand->isVisible());
  EXPECT_TRUE(v->ringItem->isVisible());
  EXPECT_FLOAT_EQ(v->dolphin->getRotation(), 0);
  advanceTo(jumped + 5.05);
  EXPECT_EQ(v->dolphin->getPosition(), Vec2(480, 173));
}

TEST_F(DolphinPlay, BallBouncesOnTheNoseWhileBothAreHappy) {
  playUpTo(3);
  const double dropped = ballPlay();
  EXPECT_EQ(animations(v->dolphin, dropped - 0.01),
            (std::vector<std::string>{"Idle loop", "Happy", "Idle loop"}));
  EXPECT_EQ(animations(v->mermaidFace, dropped - 0.01),
            (std::vector<std::string>{"P_1_Happy", "P_1_Idle loop"}));
  // The ball's path: down and up on the nose, three throws of falling height.
  struct At {
    double after;
    Vec2 ball;
    float dolphinY;  ///< The dolphin dips three times meanwhile.
  };
  for (const At& a : {At{1.0, {610, 410}, 153}, At{1.5, {610, 440}, 173}, At{2.5, {585, 712}, 173},
                      At{3.5, {610, 440}, 173}, At{4.7, {610, 416}, 153}, At{6.5, {586, 625}, 173},
                      At{8.4, {610, 413}, 153}, At{10.0, {596, 850}, 173}}) {
    advanceTo(dropped + a.after);
    EXPECT_NEAR(v->playBall->getPositionX(), a.ball.x, 1) << a.after;
    EXPECT_NEAR(v->playBall->getPositionY(), a.ball.y, 1) << a.after;
    EXPECT_NEAR(v->dolphin->getPositionY(), a.dolphinY, 1) << a.after;
  }
  const std::vector<double> jumps = timesOf("Ball jump.mp3");
  ASSERT_EQ(jumps.size(), 3u);
  EXPECT_NEAR(jumps[0], dropped + 1.5, 0.03);
  EXPECT_NEAR(jumps[1], dropped + 5.5, 0.03);
  EXPECT_NEAR(jumps[2], dropped + 9.0, 0.03);
  EXPECT_FALSE(v->ballItem->isVisible());
  advanceTo(dropped + 12.05);
  EXPECT_TRUE(v->ballItem->isVisible());
  EXPECT_EQ(count(soundsSince(dropped + 11.9), "YOU LOVE TO PLAY WITH IT .mp3"), 1u);
  EXPECT_EQ(count(soundsSince(dropped + 11.9), "particleSound.mp3"), 0u) << "the burst comes 1 s later";
  advanceTo(dropped + 13.05);
  EXPECT_EQ(count(soundsSince(dropped + 11.9), "particleSound.mp3"), 1u);
  EXPECT_EQ(count(soundsSince(dropped + 11.9), "LET ME TAKE A RIDE.mp3"), 1u);
}

// --- without game data -------------------------------------------------------

// With no game data at all the scene still builds: the skeletons are
// missing and every picture is an empty stand-in in its place. Every stage's
// bubble, action and follow-up runs, touches on the empty pieces pick
// nothing, and the end and the back key still work.
TEST(DolphinPlayWithoutData, EveryRoutineRunsOnMissingPieces) {
  testutil::EmptyResourceRun run("tidelune-dolphinplay-empty");
  headless::Harness& h = run.harness();
  View* v = testutil::enterScene<View>(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->mermaidFace, nullptr);
  EXPECT_EQ(v->dolphin, nullptr);
  for (const reef::Sprite* s :
       std::initializer_list<const reef::Sprite*>{v->plantItem, v->thinkBubble, v->handSprite, v->dropMarker,
                                                  v->plantHand, v->ringHand, v->ringTop, v->flowerSprite}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
  }
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());

  h.advance(5.2);  // the first bubble opens on its stand-in and the hand rises
  EXPECT_TRUE(v->isBubbleOpen());
  EXPECT_TRUE(v->isHandUp());
  h.drag(Vec2(133, 230), Vec2(320, 330), 0.3, 10);
  h.tap(489, 300);
  EXPECT_EQ(v->playStage, 1) << "an empty plant to pick, no mermaid to tap";
  EXPECT_FALSE(v->isPlantDragged);

  // A drag flag left set: moves carry the empty plant, and its release away
  // from the hand clears the flag.
  v->isPlantDragged = v->feedingBusy = true;
  h.drag(Vec2(100, 100), Vec2(600, 330), 0.2, 6);
  EXPECT_FALSE(v->isPlantDragged);
  EXPECT_FALSE(v->feedingBusy);
  EXPECT_EQ(v->playStage, 1);

  for (int stage = 1; stage <= 4; ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    v->setDisplayPopup();
    v->setFishAnimation();
    EXPECT_EQ(v->playStage, stage + 1);
    EXPECT_EQ(v->popupStage, stage + 1);
    h.advance(0.5);
  }
  v->setDisplayPopup();  // stage 5: nothing
  v->FishEatingExp();
  v->setVisibleRingHand();
  v->setVisibleBall();
  v->BallSoundSFX();
  v->AppreciationSound();
  for (int idle : {0, 9, 13}) {
    v->idleCount = idle;
    v->CharacterIdelAnimation();
  }
  EXPECT_TRUE(v->dolphinCried);
  v->setVisibleSwimChar();
  h.advance(1.6);  // the end 1.5 s later
  EXPECT_FALSE(v->isTouchEnabled());
  EXPECT_EQ(count(h.soundsPlayed(), "HAD WONDERFUL TIME WITH YOU .mp3"), 1u);
  h.back();
  EXPECT_TRUE(h.waitForScene("LevelScreen", 3));
}

}  // namespace
