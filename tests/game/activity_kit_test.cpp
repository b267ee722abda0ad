// The activity kit: one rule for a missing picture (an empty stand-in that
// keeps the layout, reported once), numbered file names, the one-shot sound,
// and every screen building its pictures by that rule when the data is gone.
#include "app/activity_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "engine/scene/sprite.h"
#include "menus/LevelScreen.h"
#include "menus/LoadingScreen.h"
#include "menus/MainScreen.h"
#include "support/game_test_util.h"

namespace {

using reef::Vec2;

TEST(ActivityKit, AMissingPictureGivesAnEmptyStandInReportedOnce) {
  testutil::EmptyResourceRun run("tidelune-kit-missing");
  headless::Harness& h = run.harness();
  reef::RefPtr<reef::Node> parent(reef::Node::create());
  // Drops what was logged up to here, so the count further down covers the two requests that
  // follow.
  h.clearEvents();
  reef::Sprite* first = addSprite(parent.get(), "no such picture.png", Vec2(120, 340), 7);
  reef::Sprite* second = addSprite(parent.get(), "no such picture.png", Vec2(10, 20), -2);
  for (reef::Sprite* s : {first, second}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getParent(), parent.get());
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize().width, 0);
    EXPECT_EQ(s->getContentSize().height, 0);
  }
  // The layout stays: where and at which depth the picture was asked for.
  EXPECT_EQ(first->getPosition(), Vec2(120, 340));
  EXPECT_EQ(first->getLocalZOrder(), 7);
  EXPECT_EQ(second->getPosition(), Vec2(10, 20));
  EXPECT_EQ(second->getLocalZOrder(), -2);
  EXPECT_EQ(parent->getChildrenCount(), 2u);
  // Reported once, however often it is asked for.
  int reports = 0;
  // Filtered by name, so a report about some other picture would not upset the count.
  for (const reef::Event& e : h.eventsOf("asset_missing"))
    if (e.str("name") == "no such picture.png") ++reports;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(addSprite(nullptr, "no such picture.png", Vec2(0, 0)), nullptr);
}

// Runs on the plain harness, not the empty one, so Indication_Hand.png has to be present in the
// game's data.
TEST(ActivityKit, APictureThatLoadsIsPlacedAsAsked) {
  headless::Harness h;
  reef::RefPtr<reef::Node> parent(reef::Node::create());
  reef::Sprite* s = addSprite(parent.get(), "Indication_Hand.png", Vec2(300, 200), 4);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->getTexture(), nullptr);
  EXPECT_GT(s->getContentSize().width, 0);
  EXPECT_EQ(s->getTextureFile(), "Indication_Hand.png");
  EXPECT_EQ(s->getPosition(), Vec2(300, 200));
  EXPECT_EQ(s->getLocalZOrder(), 4);
  EXPECT_EQ(s->getParent(), parent.get());
}

// Table of format, numbers and expected name. Numbers go to the %d marks from left to right: {8,
// 5} turns Hand%d_%d into Hand8_5, while {7} on a%d_%d.png fills the first mark and leaves the
// second as text.
TEST(ActivityKit, NumberedNamesFillEachMarkInTurn) {
  struct Case {
    std::string format;
    std::vector<int> numbers;
    std::string name;
  };
  const Case cases[] = {
      {"p5bg%d.png", {3}, "p5bg3.png"},
      {"Phase1_moveSpray%d_1.png", {2}, "Phase1_moveSpray2_1.png"},
      {"Phase3_CharacterHand%d_%d.png", {8, 5}, "Phase3_CharacterHand8_5.png"},
      {"Phase3_Move_Shampoo%d_anim%d.png", {1, 12}, "Phase3_Move_Shampoo1_anim12.png"},
      {"plain.png", {4}, "plain.png"},   // no mark: as it stands
      {"a%d_%d.png", {7}, "a7_%d.png"},  // a mark without a number stays
      {"100%.png", {1}, "100%.png"},     // a lone % is no mark
      {"n%d.png", {-2}, "n-2.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The length of the list picks the one-number or the two-number call. A case must therefore
    // hold one or two numbers: an empty list would be read past its end, and a third number would
    // be ignored.
    const std::string got = c.numbers.size() == 1 ? numbered(c.format, c.numbers[0])
                                                  : numbered(c.format, c.numbers[0], c.numbers[1]);
    EXPECT_EQ(got, c.name);
  }
  // Both ends of the range count: 1 to 3 gives three names, 7 to 7 gives one, and a range that
  // runs backwards, 3 to 2, gives none.
  EXPECT_EQ(numberedFiles("MoveAnim_%d.png", 1, 3),
            (std::vector<std::string>{"MoveAnim_1.png", "MoveAnim_2.png", "MoveAnim_3.png"}));
  EXPECT_EQ(numberedFiles("p5_step3_h%d.png", 7, 7), std::vector<std::string>{"p5_step3_h7.png"});
  EXPECT_TRUE(numberedFiles("x%d.png", 3, 2).empty());
}

// Ties the returned ids to the event log: two plays of the same file give two different non-zero
// ids, and the events carry them in the order of the calls.
TEST(ActivityKit, PlaySoundPlaysOnceAndGivesItsId) {
  headless::Harness h;
  h.clearEvents();
  const unsigned a = playSound("tap button.mp3");
  const unsigned b = playSound("tap button.mp3");
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  const std::vector<reef::Event> sounds = h.eventsOf("sound");
  // Stops the test here on a wrong count, since sounds[0] and sounds[1] are indexed below.
  ASSERT_EQ(sounds.size(), 2u);
  for (const reef::Event& e : sounds) {
    EXPECT_EQ(e.str("name"), "tap button.mp3");
    EXPECT_FALSE(e.flag("loop"));
  }
  EXPECT_EQ(static_cast<unsigned>(sounds[0].num("id")), a);
  EXPECT_EQ(static_cast<unsigned>(sounds[1].num("id")), b);
}

// Every screen builds its pictures by the kit's rule: with no data, the
// pieces it keeps are empty stand-ins at their places, not missing members.
struct ScreenCase {
  // Becomes part of the test's name and of the run's name, so it should be unique in the list and
  // made of letters, digits or underscores, as GoogleTest requires.
  const char* name;
  /// Enters the screen and gives the pieces to look at.
  std::function<std::vector<const reef::Sprite*>(headless::Harness&)> pieces;
};
// GoogleTest finds this by overload and prints the label in its messages; otherwise it would dump
// the struct's raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenStandIns : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenStandIns, PiecesStayAsEmptyStandIns) {
  // Has to exist before the screen is entered below, so that the screen asks for its pictures
  // while the data is gone.
  testutil::EmptyResourceRun run(std::string("tidelune-kit-") + GetParam().name);
  headless::Harness& h = run.harness();
  const std::vector<const reef::Sprite*> pieces = GetParam().pieces(h);
  // The piece functions return an empty list when their screen could not be entered; without this
  // check the loop would pass over nothing.
  ASSERT_FALSE(pieces.empty());
  for (const reef::Sprite* s : pieces) {
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->getParent(), nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
  }
  EXPECT_FALSE(h.eventsOf("asset_missing").empty());
}

using Pieces = std::vector<const reef::Sprite*>;

// Gives null if the screen could not be entered, which the callers turn into an empty list.
template <class View>
View* shown(headless::Harness& h) {
  return testutil::enterScene<View>(h);
}

// Like the functions below, returns plain pointers into the running screen, so they are good while
// the harness keeps that screen alive. Nothing is stepped after entering, so the pieces listed
// must exist by then.
Pieces loadingPieces(headless::Harness& h) {
  LoadingScreen* v = shown<LoadingScreen>(h);
  if (!v) return {};
  return {v->loadingImage, v->loadingDots[0], v->loadingDots[2]};
}
Pieces mainPieces(headless::Harness& h) {
  MainScreen* v = shown<MainScreen>(h);
  if (!v) return {};
  return {v->playButton, v->soundButton, v->voiceButton, v->titleSprite};
}
Pieces levelPieces(headless::Harness& h) {
  LevelScreen* v = shown<LevelScreen>(h);
  if (!v) return {};
  return {v->homeButton, v->prevArrow, v->nextArrow, v->levelCards[1], v->levelCards[6]};
}
Pieces bathPieces(headless::Harness& h) {
  Phase1_SwinmingView* v = shown<Phase1_SwinmingView>(h);
  if (!v) return {};
  return {v->handSprite, v->thoughtSprite, v->tapKnobSprite};
}
Pieces coconutPieces(headless::Harness& h) {
  phase2_CoconutView* v = shown<phase2_CoconutView>(h);
  if (!v) return {};
  return {v->coconutSprite, v->handSprite, v->popupSprites[2], v->popupItemSprites[3]};
}
Pieces babyBathPieces(headless::Harness& h) {
  Phase3_BabyBath* v = shown<Phase3_BabyBath>(h);
  if (!v) return {};
  return {v->toolSprite, v->thinkingBubble, v->handSprite, v->flowerSprites[1]};
}
// A few indexes stand for whole arrays here; the entries not listed go unchecked.
Pieces castlePieces(headless::Harness& h) {
  phase4_CasttleView* v = shown<phase4_CasttleView>(h);
  if (!v) return {};
  return {v->handSprite, v->itemSprites[1], v->itemSprites[10], v->castlePartSprites[13]};
}
Pieces dolphinWashPieces(headless::Harness& h) {
  phase5_DolfinWash* v = shown<phase5_DolfinWash>(h);
  if (!v) return {};
  return {v->bgSprites[1], v->popupSprites[1], v->toolItems[12]};
}
Pieces dolphinPlayPieces(headless::Harness& h) {
  phase6_DolfinPlayView* v = shown<phase6_DolfinPlayView>(h);
  if (!v) return {};
  return {v->plantItem, v->thinkBubble, v->handSprite, v->dropMarker};
}

// To cover another screen, write its piece function and add a ScreenCase. The label ends the
// test's name, as in Screens/ScreenStandIns.PiecesStayAsEmptyStandIns/castle.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenStandIns,
    ::testing::Values(ScreenCase{"loading", loadingPieces}, ScreenCase{"main", mainPieces},
                      ScreenCase{"levels", levelPieces}, ScreenCase{"bath", bathPieces},
                      ScreenCase{"coconut", coconutPieces}, ScreenCase{"babybath", babyBathPieces},
                      ScreenCase{"castle", castlePieces}, ScreenCase{"dolphinwash", dolphinWashPieces},
                      ScreenCase{"dolphinplay", dolphinPlayPieces}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
