// The sand castle played through touches with simulated time: the three sand
// heaps and seven decorations to the end, the hand's gate, wrong taps, the cheer
// lines, the reactions, and what is left once the castle is finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "activities/castle/phase4_CasttleView.h"
#include "app/globals.h"
#include "components/SettingPanel.h"
#include "engine/base/event_log.h"
#include "engine/runtime/director.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

const std::set<std::string> kCheers = {"AWESOME .mp3",     "BEAUTIFUL .mp3", "EXCELLENT .mp3",
                                       "GOING GREAT .mp3", "LOVELY .mp3",    "VERY GOOD .mp3"};
const std::set<std::string> kVoiceLines = {
    "HEY BABY LET'S BUILD THE SAND CASTLE.mp3", "GATHER ALL THE SAND .mp3", "LOOK THE CASTLE IS READY .mp3",
    "LET'S DECORATE THE SAND CASTLE .mp3", "HEY YOUR SAND CASTLE IS READY .mp3"};

/// The ten steps, in their order.
struct Step {
  const char* name;
  int item;                             ///< tapped
  CastlePopup popup;                    ///< bubble open while it is wanted
  Vec2 hand;                            ///< where the hand points
  float handRotation;                   ///< degrees
  bool bobsVertically;                  ///< else left and right
  std::vector<std::string> voiceAfter;  ///< voice lines from this tap to the next ("<cheer>" for any cheer)
  std::vector<std::string> castle;      ///< what of the castle shows once the step has taken effect
};

const std::vector<Step>& steps() {
  static const std::vector<Step> table = {
      {"sand 1", 10, CastlePopup::Sand, {750, 280}, -180, false, {"<cheer>"}, {"stage 1"}},
      {"sand 2", 8, CastlePopup::Sand, {650, 230}, -180, false, {"<cheer>"}, {"stage 1", "stage 2"}},
      {"sand 3",
       9,
       CastlePopup::Sand,
       {800, 220},
       -180,
       false,
       {"LOOK THE CASTLE IS READY .mp3", "LET'S DECORATE THE SAND CASTLE .mp3"},
       {"stage 1", "stage 2", "stage 3"}},
      {"decoration 1",
       7,
       CastlePopup::Item7,
       {900, 200},
       250,
       true,
       {"<cheer>"},
       {"stage 1", "stage 2", "stage 3", "part 5"}},
      {"decoration 2",
       6,
       CastlePopup::Item6,
       {490, 100},
       250,
       true,
       {"<cheer>"},
       {"stage 1", "stage 2", "stage 3", "part 5", "part 6", "part 7"}},
      {"decoration 3",
       3,
       CastlePopup::Item3,
       {985, 360},
       250,
       true,
       {"<cheer>"},
       {"stage 1", "stage 2", "stage 3", "part 5", "part 6", "part 7", "part 10", "part 13"}},
      {"decoration 4",
       4,
       CastlePopup::Item4,
       {328, 100},
       250,
       true,
       {"<cheer>"},
       {"stage 1", "stage 2", "stage 3", "part 5", "part 6", "part 7", "part 8", "part 10", "part 13"}},
      {"decoration 5",
       5,
       CastlePopup::Item5,
       {626, 195},
       250,
       true,
       {"<cheer>"},
       {"stage 1", "stage 2", "stage 3", "part 5", "part 6", "part 7", "part 8", "part 9", "part 10",
        "part 12", "part 13"}},
      {"decoration 6",
       2,
       CastlePopup::Item2,
       {515, 195},
       250,
       true,
       {},
       {"stage 1", "stage 2", "stage 3", "part 1", "part 5", "part 6", "part 7", "part 8", "part 9",
        "part 10", "part 12", "part 13"}},
      {"decoration 7",
       1,
       CastlePopup::Item1,
       {972, 210},
       250,
       true,
       {"HEY YOUR SAND CASTLE IS READY .mp3"},
       {"stage 1", "stage 2", "stage 3", "part 1", "part 4", "part 5", "part 6", "part 7", "part 8", "part 9",
        "part 10", "part 12", "part 13"}},
  };
  return table;
}

using testutil::centre;

class CastlePlay : public testutil::ActivityTest<phase4_CasttleView> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ActivityTest::SetUp());
    ASSERT_NE(v->handSprite, nullptr);
    for (int n = 1; n <= 10; ++n) ASSERT_NE(v->itemSprites[n], nullptr) << "item " << n;
    for (int n = 1; n <= 8; ++n) ASSERT_NE(v->popupSprites[n], nullptr) << "bubble " << n;
    for (int n = 1; n <= 2; ++n) ASSERT_NE(v->castleStageSprites[n], nullptr);
    for (int n = 1; n <= 13; ++n) ASSERT_NE(v->castlePartSprites[n], nullptr) << "part " << n;
  }

  bool handShowing() const { return v->handSprite->getOpacity() > 230; }

  /// Steps frame by frame until the hand shows.
  bool waitForHand(double timeout = 8) {
    const auto shown = [&] { return handShowing(); };
    return testutil::stepUntil(h, shown, timeout);
  }
  void tapItem(int n) {
    const Vec2 p = centre(v->itemSprites[n]);
    h.tap(p.x, p.y);
  }
  /// Waits for the hand, then taps step i's item; returns the scene time of the tap.
  double play(size_t i) {
    EXPECT_TRUE(waitForHand()) << steps()[i].name;
    const double at = t();
    tapItem(steps()[i].item);
    return at;
  }
  void playUpTo(size_t count) {
    for (size_t i = 0; i < count; ++i) play(i);
  }

  size_t taps(double since = 0) const {
    return testutil::count(h.soundsPlayed(start + since), "tap button.mp3");
  }
  std::vector<std::string> voiceLines(double from, double to = 1e9) const {
    std::vector<std::string> lines;
    for (const reef::Event& e : h.eventsOf("sound")) {
      if (e.t + 1e-9 < start + from || e.t > start + to) continue;
      const std::string name = e.str("name");
      if (kCheers.count(name)) lines.push_back("<cheer>");
      if (kVoiceLines.count(name)) lines.push_back(name);
    }
    return lines;
  }
  std::vector<double> cheerTimes() const {
    std::vector<double> times;
    for (const reef::Event& e : h.eventsOf("sound")) {
      const std::string name = e.str("name");
      if (kCheers.count(name)) times.push_back(e.t - start);
    }
    return times;
  }

  /// What of the castle shows: the stages that are visible and the parts that have popped in.
  std::vector<std::string> castle() const {
    std::vector<std::string> shown;
    for (int n = 1; n <= 2; ++n)
      if (v->castleStageSprites[n]->isVisible()) shown.push_back("stage " + std::to_string(n));
    if (v->castlePartSprites[2]->isVisible()) shown.push_back("stage 3");
    for (int n = 1; n <= 13; ++n) {
      if (n == 2) continue;
      if (v->castlePartSprites[n]->getScale() > 0.5f) shown.push_back("part " + std::to_string(n));
    }
    return shown;
  }

  /// The progress members, to see that a refused tap changed nothing.
  std::vector<int> progress() const {
    return {v->sandTapped,      v->sandPromptRepeated, v->thirdSandPrompted, v->castleNo,
            number(v->popupNo), v->isItem1Target,      v->isItem2Target,     v->isItem3Target,
            v->isItem4Target,   v->isItem5Target,      v->isItem6Target,     v->isItem7Target,
            v->isItem8Target,   v->isItem9Target};
  }
};

// --- the playthrough -------------------------------------------------------------

TEST_F(CastlePlay, TenTapsBuildAndDecorateTheCastleToTheEnd) {
  std::vector<double> tapTimes;
  for (size_t i = 0; i < steps().size(); ++i) {
    const Step& s = steps()[i];
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(waitForHand());
    // The hand bobs 10 units off the step's point, along its axis, turned as
    // the step wants, and the step's bubble is open.
    Vec2 low(1e9f, 1e9f), high(-1e9f, -1e9f);
    for (int f = 0; f < 40; ++f) {
      h.step();
      const Vec2 p = v->handSprite->getPosition();
      low = Vec2(std::min(low.x, p.x), std::min(low.y, p.y));
      high = Vec2(std::max(high.x, p.x), std::max(high.y, p.y));
    }
    const Vec2 bob = s.bobsVertically ? Vec2(0, 10) : Vec2(10, 0);
    EXPECT_NEAR(high.x, s.hand.x, 0.01f);
    EXPECT_NEAR(high.y, s.hand.y, 0.01f);
    EXPECT_NEAR(low.x, s.hand.x - bob.x, 0.01f);
    EXPECT_NEAR(low.y, s.hand.y - bob.y, 0.01f);
    EXPECT_FLOAT_EQ(v->handSprite->getRotation(), s.handRotation);
    EXPECT_EQ(v->handBobVertical, s.bobsVertically ? 1 : 0);
    EXPECT_EQ(v->popupNo, s.popup);
    EXPECT_FLOAT_EQ(v->popupSprites[number(s.popup)]->getScale(), 1.0f) << "bubble " << number(s.popup);
    for (int n = 1; n <= 8; ++n) {
      if (n != number(s.popup)) {
        EXPECT_FLOAT_EQ(v->popupSprites[n]->getScale(), 0.0f) << "bubble " << n;
      }
    }

    const size_t tapsBefore = taps();
    tapTimes.push_back(t());
    tapItem(s.item);
    EXPECT_EQ(taps(), tapsBefore + 1);

    if (i + 1 < steps().size()) {
      ASSERT_TRUE(waitForHand()) << "the hand comes back for the next step";
    } else {
      h.advance(1.5);
    }
    EXPECT_EQ(castle(), s.castle);
    EXPECT_EQ(voiceLines(tapTimes.back(), t()), s.voiceAfter);
  }

  // The whole voice track, opening included, with no line twice where once is due.
  std::vector<std::string> all = {"HEY BABY LET'S BUILD THE SAND CASTLE.mp3", "GATHER ALL THE SAND .mp3"};
  for (const Step& s : steps()) all.insert(all.end(), s.voiceAfter.begin(), s.voiceAfter.end());
  h.advance(3);
  EXPECT_EQ(voiceLines(0), all);

  // Sand is put three times; each sand heap and used item has vanished.
  const std::vector<std::string> sounds = h.soundsPlayed(start);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "sand put & mix.mp3"), 3);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "Ending sparkle.mp3"), 1);
  for (int n = 1; n <= 9; ++n) EXPECT_FLOAT_EQ(v->itemSprites[n]->getScale(), 0.0f) << "item " << n;
  EXPECT_FLOAT_EQ(v->itemSprites[10]->getScale(), 1.0f) << "the first heap stays";
  EXPECT_FLOAT_EQ(v->castlePartSprites[3]->getScale(), 0.0f);
  EXPECT_FLOAT_EQ(v->castlePartSprites[11]->getScale(), 0.0f);

  // A small burst at the castle when it stands and one second after each of
  // the first six decorations; the closing celebration in the middle.
  std::vector<double> smallBursts;
  int finals = 0;
  for (const reef::Event& e : h.eventsOf("particles")) {
    if (e.str("file") == "eventPartical1.plist") {
      EXPECT_NEAR(e.num("x"), 753, 1e-3);
      EXPECT_NEAR(e.num("y"), 287, 1e-3);
      smallBursts.push_back(e.t - start);
    }
    if (e.str("file") == "PhaseCompleteParticle.plist") {
      ++finals;
      EXPECT_NEAR(e.num("x"), 512, 1e-3);
      EXPECT_NEAR(e.num("y"), 384, 1e-3);
    }
  }
  EXPECT_EQ(finals, 1);
  for (const reef::Event& e : h.eventsOf("asset_missing")) ADD_FAILURE() << "missing " << e.str("name");
  for (const std::string& m : reef::loggedMessages()) ADD_FAILURE() << m;
  // The last decoration's burst is due in the same frame as the closing
  // celebration, whose request takes its place.
  ASSERT_EQ(smallBursts.size(), 7u);
  EXPECT_NEAR(smallBursts[0], tapTimes[2] + 3, 0.05) << "the castle is finished 3 s after the third heap";
  for (size_t d = 0; d < 6; ++d)
    EXPECT_NEAR(smallBursts[1 + d], tapTimes[3 + d] + 1, 0.05) << "decoration " << d + 1;
}

// --- the gates: touch, the hand, the target --------------------------------------

TEST_F(CastlePlay, TouchIsOffForTheFirstTwoSeconds) {
  advanceTo(1.5);
  EXPECT_FALSE(v->isTouchEnabled());
  v->handSprite->setOpacity(255);  // only the touch gate is left
  tapItem(10);
  EXPECT_EQ(v->sandTapped, 0);
  EXPECT_EQ(taps(), 0u);

  advanceTo(2.1);
  EXPECT_TRUE(v->isTouchEnabled());
  tapItem(10);
  EXPECT_EQ(v->sandTapped, 1);
  EXPECT_EQ(taps(), 1u);
}

class CastleHandGate : public CastlePlay, public ::testing::WithParamInterface<int> {};

TEST_P(CastleHandGate, TheHandMustBeAbove230) {
  advanceTo(3.4);
  ASSERT_TRUE(v->isTouchEnabled());
  ASSERT_TRUE(handShowing());
  const int opacity = GetParam();
  v->handSprite->setOpacity(static_cast<uint8_t>(opacity));
  tapItem(10);
  const bool fires = opacity > 230;
  EXPECT_EQ(v->sandTapped, fires ? 1 : 0);
  EXPECT_EQ(taps(), fires ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Opacity, CastleHandGate, ::testing::Values(0, 128, 230, 231, 255),
                         [](const auto& info) { return "opacity" + std::to_string(info.param); });

TEST_F(CastlePlay, ATapWaitsForTheHandToComeBack) {
  advanceTo(3.1);  // touch is on, the hand not yet faded in
  ASSERT_TRUE(v->isTouchEnabled());
  ASSERT_FALSE(handShowing());
  tapItem(10);
  EXPECT_EQ(v->sandTapped, 0);

  const double sand1 = play(0);
  // Item 8 becomes the target when stage 1 shows (2.5 s); the hand follows 1 s later.
  advanceTo(sand1 + 3.0);
  ASSERT_EQ(v->isItem8Target, 1);
  ASSERT_FALSE(handShowing());
  tapItem(8);
  EXPECT_EQ(v->castleNo, 2) << "the second heap was refused";
  EXPECT_EQ(taps(), 1u);

  ASSERT_TRUE(waitForHand());
  EXPECT_NEAR(t(), sand1 + 3.5, 0.05);
  tapItem(8);
  EXPECT_EQ(v->castleNo, 3);
  EXPECT_EQ(taps(), 2u);

  // During the decorations touch is off from the tap to 0.2 s after the next bubble.
  play(2);
  const double decoration1 = play(3);
  EXPECT_FALSE(v->isTouchEnabled()) << "right after decoration 1";
  advanceTo(decoration1 + 1.15);
  EXPECT_FALSE(v->isTouchEnabled());
  advanceTo(decoration1 + 1.25);
  EXPECT_TRUE(v->isTouchEnabled());
}

struct WrongTaps {
  const char* when;
  size_t stepsDone;
  std::vector<int> items;
};

void PrintTo(const WrongTaps& w, std::ostream* os) { *os << w.when; }

class CastleWrongItem : public CastlePlay, public ::testing::WithParamInterface<WrongTaps> {};

TEST_P(CastleWrongItem, DoesNothing) {
  const WrongTaps& w = GetParam();
  playUpTo(w.stepsDone);
  ASSERT_TRUE(waitForHand());
  const std::vector<int> before = progress();
  const std::vector<std::string> castleBefore = castle();
  const size_t tapsBefore = taps();
  for (int item : w.items) {
    tapItem(item);
    EXPECT_EQ(progress(), before) << "item " << item;
  }
  h.advance(3);
  EXPECT_EQ(taps(), tapsBefore);
  EXPECT_EQ(castle(), castleBefore);
  EXPECT_TRUE(handShowing()) << "the hand still waits at the right item";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CastleWrongItem,
    ::testing::Values(WrongTaps{"first_heap", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      WrongTaps{"second_heap", 1, {10, 9, 7, 1}},  // item 10 again, the third heap too early
                      WrongTaps{"third_heap", 2, {10, 7, 6}},
                      WrongTaps{"first_decoration", 3, {1, 2, 3, 4, 5, 6, 10}},
                      WrongTaps{"fourth_decoration", 6, {7, 6, 3, 5, 1, 10}}),
    [](const auto& info) { return std::string(info.param.when); });

// --- reactions --------------------------------------------------------------------

TEST_F(CastlePlay, SandTapsSendBothBehindTheCastleUntilItIsReady) {
  playUpTo(1);
  ASSERT_NE(v->baby, nullptr);
  EXPECT_EQ(v->baby->getPosition(), Vec2(750, 40));
  EXPECT_EQ(v->baby->getLocalZOrder(), 7);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(v->bodySprites[n]->getLocalZOrder(), 7) << "body " << n;

  play(1);
  const double sand3 = play(2);
  advanceTo(sand3 + 2.9);
  EXPECT_EQ(v->baby->getLocalZOrder(), 7);
  advanceTo(sand3 + 3.05);
  EXPECT_EQ(v->baby->getPosition(), Vec2(726, 193));
  EXPECT_EQ(v->baby->getLocalZOrder(), 41);
  const int z[4] = {0, 40, 42, 43};
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(v->bodySprites[n]->getLocalZOrder(), z[n]) << "body " << n;
}

TEST_F(CastlePlay, EachTapSetsTheReactionOfItsKind) {
  // Animations of the tap's own frame, in order: "skeleton: name (mode, loop)".
  auto reactionTo = [&](size_t i) {
    EXPECT_TRUE(waitForHand());
    const size_t first = h.events().size();
    tapItem(steps()[i].item);
    std::vector<std::string> names;
    const auto& all = h.events();
    for (size_t k = first; k < all.size(); ++k) {
      if (all[k].event != "animation") continue;
      const std::string who = all[k].str("skeleton") == "Character_baby.json" ? "baby" : "face";
      names.push_back(who + ": " + all[k].str("name") + " (" + all[k].str("mode") +
                      (all[k].flag("loop") ? ", loop)" : ")"));
    }
    return names;
  };
  const std::vector<std::string> sand = {"baby: P_4_Playing (set)",    "baby: P_4_Play (queue)",
                                         "baby: P_3_Happy_EB (queue)", "baby: P_4_Idle (queue, loop)",
                                         "face: P_4_Happy (queue)",    "face: P_4_Idle (queue, loop)"};
  const std::vector<std::string> decoration = {"face: P_4_Happy_EB (queue)", "face: P_4_Idle (queue, loop)",
                                               "baby: P_3_Happy (queue)", "baby: P_4_Idle (queue, loop)"};
  for (size_t i = 0; i < steps().size(); ++i) {
    std::vector<std::string> got = reactionTo(i);
    const std::vector<std::string>& want = i < 3 ? sand : decoration;
    got.resize(std::min(got.size(), want.size()));  // an idle blink may follow in the same frame
    EXPECT_EQ(got, want) << steps()[i].name;
  }
}

TEST_F(CastlePlay, PartsPopInWithABounce) {
  playUpTo(3);
  const double tap = play(3);  // decoration 1: part 5
  reef::Sprite* part = v->castlePartSprites[5];
  float high = 0;
  bool passedSeventyPercent = false;
  while (t() < tap + 0.8) {
    h.step();
    high = std::max(high, part->getScale());
    passedSeventyPercent = passedSeventyPercent || std::fabs(part->getScale() - 0.7f) < 0.1f;
  }
  EXPECT_TRUE(passedSeventyPercent);
  EXPECT_NEAR(high, 1.2f, 0.05f) << "it swells past its size before it settles";
  EXPECT_FLOAT_EQ(part->getScale(), 1.0f);
}

// --- cheer lines --------------------------------------------------------------------

TEST_F(CastlePlay, CheerLinesNeverOverlap) {
  // For each step: seconds the next cheer is held back after the tap (0: the
  // step has no cheer line).
  const float holds[10] = {2, 2, 0, 3, 2, 2, 2, 2, 0, 0};
  std::vector<double> tapTimes;
  for (size_t i = 0; i < steps().size(); ++i) {
    SCOPED_TRACE(steps()[i].name);
    const double tap = play(i);
    tapTimes.push_back(tap);
    if (holds[i] == 0) {
      EXPECT_FALSE(v->cheerBusy);
      continue;
    }
    EXPECT_TRUE(v->cheerBusy);
    advanceTo(tap + holds[i] - 0.1);
    EXPECT_TRUE(v->cheerBusy);
    advanceTo(tap + holds[i] + 0.05);
    EXPECT_FALSE(v->cheerBusy);
  }
  h.advance(3);

  const std::vector<double> cheers = cheerTimes();
  ASSERT_EQ(cheers.size(), 7u);
  const size_t cheered[7] = {0, 1, 3, 4, 5, 6, 7};
  for (size_t k = 0; k < 7; ++k) EXPECT_NEAR(cheers[k], tapTimes[cheered[k]] + 1, 0.05) << "cheer " << k;
  for (size_t k = 1; k < cheers.size(); ++k) EXPECT_GE(cheers[k] - cheers[k - 1], 2.0);
}

TEST_F(CastlePlay, APendingCheerLineHoldsBackTheNext) {
  advanceTo(3.4);
  v->cheerBusy = true;  // as if a line were on its way
  play(0);
  h.advance(2.5);
  EXPECT_TRUE(cheerTimes().empty());
  EXPECT_EQ(v->castleNo, 2) << "the step itself went ahead";
}

// --- after the end ------------------------------------------------------------------

TEST_F(CastlePlay, AfterTheEndOnlyTheIdleLoopsAndTheNextButtonGoOn) {
  playUpTo(steps().size());
  const double lastTap = t();
  h.advance(1.05);  // Leveldone
  EXPECT_EQ(v->voiceStage, phase4_CasttleView::kVoiceStageEnded);
  h.advance(2.2);  // past setVocal's second call
  const double end = t();

  SettingPanel* panel = Settingphase4.get();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->nextButton, nullptr);
  EXPECT_FLOAT_EQ(v->handSprite->getScale(), 0.0f);
  EXPECT_FALSE(v->isTouchEnabled());

  // Nothing accepts play any more: every item, tapped, does nothing.
  for (int n = 1; n <= 10; ++n) tapItem(n);
  const size_t eventsAtEnd = h.events().size();

  float low = 10, high = 0;
  for (int i = 0; i < 60 * 21; ++i) {
    h.step();
    EXPECT_FALSE(v->isTouchEnabled());
    low = std::min(low, panel->nextButton->getScaleX());
    high = std::max(high, panel->nextButton->getScaleX());
  }
  EXPECT_NEAR(low, 0.9f, 0.02f);
  EXPECT_NEAR(high, 1.0f, 0.02f);

  // The opening prompt was never repeated, and what still happens is the idle
  // sound, the blinks and the pulse.
  const std::vector<std::string> sounds = h.soundsPlayed(start);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "GATHER ALL THE SAND .mp3"), 1);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "tap button.mp3"), 10);
  const std::vector<std::string> late = h.soundsPlayed(start + end);
  EXPECT_GE(late.size(), 2u);
  for (const std::string& s : late) EXPECT_EQ(s, "after any activity.mp3");
  const std::set<std::string> idle = {"P_4_Idle", "P_4_Idle_EB"};
  const auto& all = h.events();
  for (size_t k = eventsAtEnd; k < all.size(); ++k) {
    const reef::Event& e = all[k];
    if (e.event == "animation") {
      EXPECT_TRUE(idle.count(e.str("name"))) << e.str("name");
      EXPECT_EQ(e.str("mode"), "queue");
    }
    EXPECT_NE(e.event, "particles");
  }
  EXPECT_GT(end, lastTap);
}

}  // namespace
