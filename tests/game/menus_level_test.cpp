// The level selection carousel: entrance, arrows, the card strip, leaving for
// an activity or the main screen, and the advertisement request.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/scene_base.h"
#include "engine/reef.h"
#include "menus/LevelScreen.h"
#include "platform/headless/harness.h"
#include "support/game_test_util.h"

using namespace reef;

namespace {

using testutil::hostCallsOf;
using testutil::kActivities;

// Counts the click sound from time t on. The tests use it to tell an accepted tap from an ignored
// one: a dimmed arrow must give 0, a working button 1.
int clicksSince(const headless::Harness& h, double t) {
  return static_cast<int>(testutil::count(h.soundsPlayed(t), "Other button.mp3"));
}

// The app launched, then the level selection shown straight away.
struct Carousel {
  // Constructed before the constructor's body runs, so the app has launched by the time show()
  // replaces the scene.
  headless::Harness h;
  // Harness time of the latest show(), taken before the frame that follows it. A second show()
  // overwrites it.
  double shownAt = 0;

  Carousel() { show(); }
  void show() {
    Director::instance().replaceScene(LevelScreen::scene());
    shownAt = h.now();
    h.step();
  }
  // Looked up afresh at each call, because show() and a return from an activity put a new
  // LevelScreen in place. Fetch the pointer again after such a change instead of keeping the old
  // one.
  LevelScreen* screen() const { return h.layer<LevelScreen>(); }
  void tapNode(const Node* node) { testutil::tapNode(h, node); }
  // The arrows are worked by real taps, not by calling their handler, so the dimming, the touch
  // switch and the slide block all apply.
  void next() { tapNode(screen()->nextArrow); }
  void previous() { tapNode(screen()->prevArrow); }
  // Slides to card n from card 1, waiting out each slide's block.
  void browseTo(int n) {
    // Taps n - 1 times: browseTo(6) makes five slides and browseTo(1) none. The 0.7 s wait is the
    // delay that LevelArrowBlock shows to be long enough; at 0.55 s the next tap would be dropped
    // and the count would fall short.
    for (int i = 1; i < n; ++i) {
      next();
      h.advance(0.7);
    }
  }
  // i is the card's own number, from 1 to 6, and is used directly as the index into levelCards.
  void expectCard(int i, Vec2 at, float scale, const char* when) const {
    const Sprite* card = screen()->levelCards[i];
    EXPECT_NEAR(card->getPositionX(), at.x, 1e-3) << "card " << i << " " << when;
    EXPECT_NEAR(card->getPositionY(), at.y, 1e-3) << "card " << i << " " << when;
    EXPECT_NEAR(card->getScale(), scale, 1e-4) << "card " << i << " " << when;
  }
};

}  // namespace

// Samples the entrance at about 1.0, 1.8 and 2.05 s. Card 1 has settled by 1.8 s, but arrows and
// touch must come on only between the last two samples, so changing the entrance timing means
// moving these waits.
TEST(LevelFirstVisit, CardsFlyThroughAndCardOneStaysWithTheLeftArrowDimmed) {
  Carousel c;
  LevelScreen* s = c.screen();
  ASSERT_NE(s, nullptr);
  // The global flag is already cleared after the first frame, while the fly-through is still
  // running.
  EXPECT_FALSE(isScroolFirstTime);
  EXPECT_EQ(whichLevel, 1);
  EXPECT_EQ(s->currentCard, 1);
  EXPECT_TRUE(s->isKeypadEnabled()) << "the back key works at once";
  EXPECT_FALSE(s->isTouchEnabled());

  c.h.advance(1.0);
  c.h.tap(512, 435);  // nothing reacts in the first 2 s
  // An accepted card tap sends hideMore to the host, so a count of 0 shows that the tap on the
  // middle card was ignored.
  EXPECT_EQ(hostCallsOf(c.h, "hideMore"), 0);
  c.h.advance(0.8);
  EXPECT_FALSE(s->prevArrow->isVisible());
  EXPECT_FALSE(s->nextArrow->isVisible());
  c.expectCard(1, {512, 435}, 1.0f, "at 1.8 s");
  c.h.advance(0.25);
  EXPECT_TRUE(s->prevArrow->isVisible());
  EXPECT_TRUE(s->nextArrow->isVisible());
  EXPECT_TRUE(s->isTouchEnabled());
  EXPECT_EQ(s->prevArrow->getOpacity(), 150);
  EXPECT_EQ(s->nextArrow->getOpacity(), 255);
  for (int i = 2; i <= 6; ++i) c.expectCard(i, {1474, 435}, 0.8f, "after the fly-through");
  EXPECT_EQ(s->levelCards[2]->getLocalZOrder(), 20);

  const double t0 = c.h.now();
  c.previous();  // dimmed: ignored
  EXPECT_EQ(whichLevel, 1);
  EXPECT_EQ(clicksSince(c.h, t0), 0);
}

// Where a side card rests depends on the route, not just on the middle card. With card 2 in the
// middle, card 3 stands at 1424 after a slide forward but at 1524 after a slide back; card 1
// stands at -300 and then at -500.
TEST(LevelArrows, NextAndPreviousSlideTheCardsAndTheirDepth) {
  Carousel c;
  c.h.advance(2.1);
  LevelScreen* s = c.screen();
  const double t0 = c.h.now();
  c.next();
  EXPECT_EQ(whichLevel, 2);
  EXPECT_EQ(s->currentCard, 2);
  EXPECT_EQ(s->prevArrow->getOpacity(), 255);
  EXPECT_EQ(clicksSince(c.h, t0), 1);
  // Entry 0 is a filler, as cards count from 1. The middle card gets 21, its neighbours 20 and the
  // rest 4. This is checked before any wait, so the depths must change with the tap and not when
  // the slide ends.
  const int z[7] = {0, 20, 21, 20, 4, 4, 4};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s->levelCards[i]->getLocalZOrder(), z[i]) << "card " << i;
  c.h.advance(0.7);
  c.expectCard(1, {-300, 435}, 0.8f, "after next");
  c.expectCard(2, {512, 435}, 1.0f, "after next");
  c.expectCard(3, {1424, 435}, 0.8f, "after next");

  c.next();
  c.h.advance(0.7);
  c.previous();
  EXPECT_EQ(whichLevel, 2);
  EXPECT_EQ(s->nextArrow->getOpacity(), 255);
  const int zBack[7] = {0, 20, 21, 20, 4, 4, 4};
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(s->levelCards[i]->getLocalZOrder(), zBack[i]) << "card " << i;
  c.h.advance(0.7);
  c.expectCard(1, {-500, 435}, 0.8f, "after previous");
  c.expectCard(2, {512, 435}, 1.0f, "after previous");
  c.expectCard(3, {1524, 435}, 0.8f, "after previous");
}

struct BlockCase {
  double after;
  bool accepted;
};
// GoogleTest finds this overload through the argument's type and prints its text for a failing
// case instead of the struct's raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << "second tap after " << c.after << " s"; }

class LevelArrowBlock : public ::testing::TestWithParam<BlockCase> {};

// Two taps on the next arrow lead from card 1 to card 3 if both count, or to card 2 if the second
// falls within the block.
TEST_P(LevelArrowBlock, ASecondSlideWaitsForTheFirstSixTenths) {
  const BlockCase b = GetParam();
  Carousel c;
  c.h.advance(2.1);
  const double first = c.h.now();
  c.next();
  // Subtracts the time the first tap itself used up, so the gap is measured from its start. If
  // that tap took 0.05 s, a case of 0.2 s waits only 0.15 s more.
  c.h.advance(b.after - (c.h.now() - first));
  c.next();
  EXPECT_EQ(whichLevel, b.accepted ? 3 : 2);
  // Long enough to outlast the block of whichever slide came last, so the previous arrow must work
  // in every case: 3 goes back to 2, or 2 to 1.
  c.h.advance(1.0);
  c.previous();  // the previous arrow is blocked the same way, then free
  EXPECT_EQ(whichLevel, b.accepted ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Times, LevelArrowBlock,
                         ::testing::Values(BlockCase{0.2, false}, BlockCase{0.45, false}, BlockCase{0.55, false},
                                           BlockCase{0.7, true}));

TEST(LevelArrows, TheLastCardDimsTheRightArrowWhichThenIgnoresTaps) {
  Carousel c;
  c.h.advance(2.1);
  c.browseTo(6);
  LevelScreen* s = c.screen();
  EXPECT_EQ(whichLevel, 6);
  EXPECT_EQ(s->nextArrow->getOpacity(), 150);
  EXPECT_EQ(s->prevArrow->getOpacity(), 255);
  EXPECT_EQ(s->levelCards[6]->getLocalZOrder(), 21);
  EXPECT_EQ(s->levelCards[5]->getLocalZOrder(), 20);
  const double t0 = c.h.now();
  // whichLevel, the click count and the card's place must all stay as they are, so a slide past
  // card 6 cannot pass unnoticed.
  c.next();
  EXPECT_EQ(whichLevel, 6);
  EXPECT_EQ(clicksSince(c.h, t0), 0);
  c.expectCard(6, {512, 435}, 1.0f, "at the end");
}

// --- the card strip -------------------------------------------------------------

struct StripCase {
  float x;
  bool starts;
};
void PrintTo(const StripCase& c, std::ostream* os) { *os << "tap at x " << c.x; }

class LevelCardStrip : public ::testing::TestWithParam<StripCase> {};

// Both limits are exclusive: x 240 and 783 are refused, while 241 and 782 start the activity.
TEST_P(LevelCardStrip, OnlyTapsStrictlyInsideTheMiddleStripStartAnActivity) {
  const StripCase sc = GetParam();
  Carousel c;
  c.h.advance(2.1);
  LevelScreen* s = c.screen();
  // Make the middle card wide enough to cover both edges of the strip.
  s->levelCards[1]->setScale(3.0f);
  const Rect box = s->levelCards[1]->getBoundingBox();
  // Guards the set-up. If the enlarged card did not reach past both limits, a tap at 240 could be
  // refused for missing the card, and the strip itself would go untested.
  ASSERT_LT(box.minX(), 230);
  ASSERT_GT(box.maxX(), 790);
  c.h.tap(sc.x, 435);
  // nextAction is 0 while nothing is chosen, 2 after a card tap and 3 after the home button.
  EXPECT_EQ(s->nextAction, sc.starts ? 2 : 0);
  EXPECT_EQ(s->isTouchEnabled(), !sc.starts);
  EXPECT_EQ(hostCallsOf(c.h, "hideMore"), sc.starts ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, LevelCardStrip,
                         ::testing::Values(StripCase{240, false}, StripCase{783, false}, StripCase{241, true},
                                           StripCase{782, true}, StripCase{512, true}));

class LevelCardChoice : public ::testing::TestWithParam<int> {};

// Follows one tap through its stages: the particle burst within 0.15 s, the level screen still
// showing at 0.95 s, then the fade and the activity.
TEST_P(LevelCardChoice, TheMiddleCardOpensItsActivityThroughTheRoundFade) {
  const int level = GetParam();
  Carousel c;
  c.h.advance(2.1);
  c.browseTo(level);
  const double t0 = c.h.now();
  c.tapNode(c.screen()->levelCards[level]);
  EXPECT_EQ(whichLevel, level);
  EXPECT_FALSE(c.screen()->isTouchEnabled());
  c.h.advance(0.15);
  // Bursts from before the tap are left out by time; one matching event is enough.
  bool burst = false;
  for (const Event& e : c.h.eventsOf("particles"))
    burst |= e.t >= t0 && e.str("file") == "eventPartical1.plist" && e.num("x") == 524 && e.num("y") == 415;
  EXPECT_TRUE(burst);
  c.h.advance(0.8);
  EXPECT_EQ(c.h.sceneName(), "LevelScreen") << "the card waits 1 s";
  EXPECT_TRUE(c.h.waitForScene(kActivities[level], 2.0));
  // 1 s of waiting plus 1.5 s of fade makes 2.5 s, and the bound leaves 0.1 s of tolerance.
  EXPECT_GE(c.h.now() - t0, 2.4) << "a round fade of 1.5 s";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCardChoice, ::testing::Range(1, 7));

// --- coming back, leaving ---------------------------------------------------------

TEST(LevelReturn, BackFromActivityFourShowsCardFourWithBothArrows) {
  Carousel c;
  c.h.advance(2.1);
  c.browseTo(4);
  c.tapNode(c.screen()->levelCards[4]);
  ASSERT_TRUE(c.h.waitForScene("phase4_CasttleView", 3.0));
  c.h.advance(0.5);
  // Fetched through the base class, so the test takes the leaving path that the activities share
  // and needs no activity-specific type.
  auto* activity = c.h.layer<ActivityLayer>();
  ASSERT_NE(activity, nullptr);
  activity->exitToLevelSelection();  // what the back key does in every activity
  const double left = c.h.now();
  c.h.step();
  LevelScreen* s = c.screen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->currentCard, 4);
  // One frame after leaving, the arrows are shown and the cards stand in their final places: a
  // return skips the entrance of about 2 s that a first visit plays.
  EXPECT_TRUE(s->prevArrow->isVisible());
  EXPECT_TRUE(s->nextArrow->isVisible());
  EXPECT_EQ(s->prevArrow->getOpacity(), 255);
  EXPECT_EQ(s->nextArrow->getOpacity(), 255);
  c.expectCard(4, {512, 435}, 1.0f, "on return");
  for (int i : {1, 2, 3}) c.expectCard(i, {-400, 435}, 0.8f, "on return");
  for (int i : {5, 6}) c.expectCard(i, {1424, 435}, 0.8f, "on return");
  EXPECT_EQ(s->levelCards[4]->getLocalZOrder(), 21);
  EXPECT_EQ(s->levelCards[3]->getLocalZOrder(), 20);
  EXPECT_EQ(s->levelCards[5]->getLocalZOrder(), 20);
  ASSERT_TRUE(c.h.waitForScene("LevelScreen", 2.0));
  // Touch comes on 1 s after the screen started (at the start of the fade).
  c.h.advance(1.05 - (c.h.now() - left));
  c.next();
  EXPECT_EQ(whichLevel, 5);
}

// Exactly two requests are expected, so an ad that repeated within the 0.5 s left after each one
// would fail the test.
TEST(LevelAds, AFullScreenAdIsRequestedOneSecondAfterEachAppearance) {
  Carousel c;
  c.h.advance(1.5);
  c.show();
  c.h.advance(1.5);
  std::vector<double> ads;
  for (const auto& call : c.h.hostCalls())
    if (call.method == "showInterstitialAd") ads.push_back(call.t);
  ASSERT_EQ(ads.size(), 2u);
  // The first request is compared with the clock itself, as the first show follows the launch
  // directly; shownAt already holds the time of the second show.
  EXPECT_NEAR(ads[0], 1.0, 0.05);
  EXPECT_NEAR(ads[1] - c.shownAt, 1.0, 0.05);
}

struct ExitCase {
  const char* name;
  bool homeButton;  // else the back key
  // Seconds after the tap or key press during which the main screen must not have been reported
  // yet.
  double noSceneYet;
};
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class LevelExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(LevelExit, HomeButtonAndBackKeyLeadToTheMainScreen) {
  const ExitCase e = GetParam();
  Carousel c;
  // The home button needs touch, which comes on only after the entrance. The back key works from
  // the start, so its case leaves in the middle of the fly-through.
  c.h.advance(e.homeButton ? 2.1 : 0.2);
  const double t0 = c.h.now();
  if (e.homeButton) {
    c.tapNode(c.screen()->homeButton);
    EXPECT_EQ(clicksSince(c.h, t0), 1);
    EXPECT_EQ(c.screen()->nextAction, 3);
  } else {
    c.h.back();
    EXPECT_FALSE(c.h.eventsOf("sound_stop_all").empty());
  }
  EXPECT_EQ(hostCallsOf(c.h, "hideMore"), 1);
  LevelScreen* s = c.screen();
  EXPECT_FALSE(s->isTouchEnabled());
  EXPECT_FALSE(s->isKeypadEnabled());
  // The launch has already shown the main screen once, so only scene events from t0 on may count.
  auto mainScenesSince = [&] {
    int n = 0;
    for (const Event& ev : c.h.eventsOf("scene")) n += ev.t >= t0 && ev.str("name") == "MainScreen";
    return n;
  };
  c.h.advance(e.noSceneYet);
  EXPECT_EQ(mainScenesSince(), 0) << "the round fade is still running";
  EXPECT_TRUE(c.h.waitForScene("MainScreen", 2.0));
  EXPECT_EQ(mainScenesSince(), 1);
  EXPECT_EQ(hostCallsOf(c.h, "hideMore"), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, LevelExit,
                         ::testing::Values(ExitCase{"Home", true, 1.5}, ExitCase{"BackKey", false, 1.3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card tap has already set its delayed action when the back key arrives 0.3 s later, within
// the 1 s wait. That pending start must not fire once the way to the main screen has begun.
TEST(LevelExit, TheBackKeyAfterACardTapLeadsOnlyToTheMainScreen) {
  Carousel c;
  c.h.advance(2.1);
  c.tapNode(c.screen()->levelCards[1]);
  ASSERT_EQ(c.screen()->nextAction, 2);
  c.h.advance(0.3);
  c.h.back();  // the back key is still on while the chosen card waits
  // A name is added only when it differs from the last one, so 240 frames on one screen leave one
  // entry and a brief activity would add another. LevelScreen is not in the expected list because
  // sceneName() gives the new scene from the loop's first step.
  std::vector<std::string> shown;
  for (int i = 0; i < 4 * 60; ++i) {
    c.h.step();
    if (shown.empty() || shown.back() != c.h.sceneName()) shown.push_back(c.h.sceneName());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"MainScreen"})) << "no activity starts behind the fade";
  // A plain scene at the end means that the fade has finished and no transition is left running.
  EXPECT_EQ(Director::typeName(Director::instance().getRunningScene()), "reef::Scene");
}
