// Play of activity 4: the taps on the sand heaps and the beach items, the
// castle stages and decorations, the hand, the bubbles, the cheer lines and the
// end of the activity.
#include <initializer_list>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"
#include "phase4_CasttleView.h"

using namespace reef;

namespace {

void queueHappy(SkeletonNode* skeleton, const char* once) {
  // The clips are added to track 1 and not set, so they wait behind whatever is already queued
  // there. The looping idle at the end keeps the figure moving until something else is queued or
  // set.
  if (!skeleton) return;
  skeleton->addAnimation(1, once, false);
  skeleton->addAnimation(1, "P_4_Idle", true);
}

void castleBurst(float delay) {
  if (ParticleSetup* particles = Particalphase4.get())
    particles->ResetParticle(
        false, Vec2(phase4_CasttleView::kCastleBurstX, phase4_CasttleView::kCastleBurstY), delay);
}

}  // namespace

// --- touches -------------------------------------------------------------------

bool phase4_CasttleView::handShowing() const {
  // FadeIn with duration 0 and Hideindication switch the opacity between full and 0, so the
  // threshold works as an on/off test of the hand.
  return handSprite && handSprite->getOpacity() > kHandVisibleOpacity;
}

AreaTable phase4_CasttleView::areaTable() const {
  // Every step waits for the hand: the child taps what it points at.
  const bool hand = handShowing();
  struct Item {
    int n;
    const char* name;
    bool wanted;
  };
  // Item 10 has no target flag, so sandTapped stands in for it and closes it after the first tap.
  // Items 8 and 9 are opened by Indication1, the decorations by DisplayPopup. An item whose flag
  // is set still has to wait for the hand.
  const Item items[10] = {
      {10, "sand 1 (item 10)", sandTapped != 1},           {8, "sand 2 (item 8)", isItem8Target == 1},
      {9, "sand 3 (item 9)", isItem9Target == 1},          {7, "decoration 1 (item 7)", isItem7Target == 1},
      {6, "decoration 2 (item 6)", isItem6Target == 1},    {3, "decoration 3 (item 3)", isItem3Target == 1},
      {4, "decoration 4 (item 4)", isItem4Target == 1},    {5, "decoration 5 (item 5)", isItem5Target == 1},
      {2, "decoration 6 (item 2)", isItem2Target == 1},    {1, "decoration 7 (item 1)", isItem1Target == 1},
  };
  AreaTable t;
  for (const Item& item : items) t.addNode(item.n, item.name, itemSprites[item.n], hand && item.wanted);
  return t;
}

void phase4_CasttleView::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // The table is built once per touch, before any step changes the flags. Together with the
  // else-if chain this lets one touch trigger at most one step, even where item areas overlap.
  const AreaTable areas = areaTable();
  auto hit = [&](int item) { return areas.takes(item, touchPoint); };

  if (hit(10)) {
    sandStep(1);
  } else if (hit(8)) {
    sandStep(2);
  } else if (hit(9)) {
    sandStep(3);
  } else if (hit(1)) {
    // The last decoration has no follow-up bubble or hand. CommonFun turns touch off, and since no
    // DisplayPopup is scheduled here, nothing in this branch turns it on again.
    decorate(1, {4}, CastlePopup::None, 0, nullptr);
    if (handSprite) {
      handSprite->stopAllActions();
      handSprite->setScale(0);
    }
    scheduleOnce(&phase4_CasttleView::Leveldone, 1.0f);
    castleBurst(1);
  } else if (hit(2)) {
    decorate(2, {1}, CastlePopup::Item1, 1.0f, &handToItem1);
    castleBurst(1);
  } else if (hit(3)) {
    decorate(3, {10, 13}, CastlePopup::Item4, 1.0f, &handToItem4);
    castleBurst(1);
  } else if (hit(4)) {
    decorate(4, {8}, CastlePopup::Item5, 1.0f, &handToItem5);
    castleBurst(1);
  } else if (hit(5)) {
    // Parts 5 and 10 already stand on the castle from items 7 and 3. popIn makes them shrink and
    // bounce again together with the new parts 12 and 9.
    decorate(5, {12, 5, 9, 10}, CastlePopup::Item2, 1.5f, &handToItem2);
    castleBurst(1);
  } else if (hit(6)) {
    decorate(6, {6, 7}, CastlePopup::Item3, 1.0f, &handToItem3);
    castleBurst(1);
  } else if (hit(7)) {
    decorate(7, {5}, CastlePopup::Item6, 1.0f, &handToItem6);
    // The first decoration's cheer line gets a longer pause behind it.
    cheerBusy = true;
    scheduleOnce(&phase4_CasttleView::RandomEnable, 3.0f);
    castleBurst(1);
  }
}

void phase4_CasttleView::onTouchesMoved(const TouchSet& touches) { updateTouchPoint(touches); }
void phase4_CasttleView::onTouchesEnded(const TouchSet& touches) { updateTouchPoint(touches); }

// --- the sand heaps --------------------------------------------------------------

void phase4_CasttleView::sandStep(int step) {
  // Happy has to come after ForAnimation, which replaces the baby's running clip with
  // setAnimation; clips queued before that would be dropped. Steps 1 and 2 share this sequence,
  // and the next prompt comes from CasttleAnimation once the new stage is shown.
  auto build = [this] {
    Hideindication();
    ForAnimation();
    CasttleAnimation();
    HidePopup();
    Happy();
    if (!cheerBusy) scheduleCheer(2.0f);
  };
  switch (step) {
    case 1:
      sandTapped = 1;
      build();
      playSound("tap button.mp3");
      break;
    case 2:
      playSound("tap button.mp3");
      // This must be 0 before the new stage appears 2.5 s later: Indication1 would otherwise go
      // into its decoration branch and not prompt for the third heap.
      isItem8Target = 0;
      if (itemSprites[8]) itemSprites[8]->setScale(0);
      build();
      break;
    default:  // the third heap finishes the castle, without a cheer line
      ForAnimation();
      playSound("tap button.mp3");
      isItem9Target = 0;
      if (itemSprites[9]) itemSprites[9]->setScale(0);
      Hideindication();
      CasttleAnimation();
      HidePopup();
      Happy();
      // The third stage appears at 2.5 s and calls Indication1, which finds no handToItem flag set
      // and does nothing. Casteldone follows at 3 s and sets the first of these flags.
      scheduleOnce(&phase4_CasttleView::Casteldone, 3.0f);
      break;
  }
}

void phase4_CasttleView::ForAnimation() {
  if (baby) baby->setPosition(750, 40);
  // The mermaid and the baby go behind the beach items and the castle.
  for (int n = 1; n <= 3; ++n) {
    if (bodySprites[n]) bodySprites[n]->setLocalZOrder(7);
  }
  if (baby) {
    baby->setLocalZOrder(7);
    baby->setAnimation(1, "P_4_Playing", false);
    baby->addAnimation(1, "P_4_Play", false);
  }
}

void phase4_CasttleView::CasttleAnimation() {
  scheduleOnce(&phase4_CasttleView::sandSound, 0.7f);
  Sprite* stage = nullptr;
  if (castleNo == 1) stage = castleStageSprites[1];
  if (castleNo == 2) stage = castleStageSprites[2];
  if (castleNo == 3) stage = castlePartSprites[2];
  if (stage) {
    // Show and the call to Indication1 come in one sequence, so the next prompt cannot start
    // before the stage is visible. Earlier stages are not hidden again.
    stage->runAction(Sequence::create(
        {DelayTime::create(2.5f), Show::create(), CallFunc::create([this] { Indication1(); })}));
  }
  castleNo += 1;
}

void phase4_CasttleView::sandSound(float) { playSound("sand put & mix.mp3"); }

void phase4_CasttleView::Happy() {
  queueHappy(baby, "P_3_Happy_EB");
  queueHappy(mermaidFace, "P_4_Happy");
}

void phase4_CasttleView::Casteldone(float) {
  playSound("LOOK THE CASTLE IS READY .mp3");
  castleBurst(0);
  if (baby) {
    // Undoes what ForAnimation did: the baby returns to its place from init, and the characters
    // move from z 7 back in front of the beach.
    baby->setPosition(726, 193);
    baby->setLocalZOrder(41);
  }
  const int z[4] = {0, 40, 42, 43};
  for (int n = 1; n <= 3; ++n) {
    if (bodySprites[n]) bodySprites[n]->setLocalZOrder(z[n]);
  }
  // popupNo is set now because DisplayPopup reads it when its timer fires. From here the bubble
  // opens at 1.5 s, touch comes on at 1.7 s, Indication1 runs at 2 s and the hand shows at 3 s,
  // when item 7 can first be tapped.
  popupNo = CastlePopup::Item7;
  scheduleOnce(&phase4_CasttleView::DisplayPopup, 1.5f);
  handToItem7 = 1;
  scheduleOnce(&phase4_CasttleView::Indication1, 2.0f);
}

// --- the decorations ---------------------------------------------------------------

void phase4_CasttleView::CommonFun() {
  playSound("tap button.mp3");
  // Touch stays off until the next DisplayPopup has run and its 0.2 s have passed, so a second tap
  // cannot start another decoration in between.
  setTouchEnabled(false);
  HidePopup();
  queueHappy(mermaidFace, "P_4_Happy_EB");
  queueHappy(baby, "P_3_Happy");
  isItem1Target = isItem2Target = isItem3Target = isItem4Target = isItem5Target = 0;
  isItem6Target = isItem7Target = isItem8Target = isItem9Target = 0;
  // popupNo still names the bubble of the item just tapped, as decorate changes it after this
  // call. With Item2 (7) or Item1 (8) the test against Item5 (6) fails and no cheer is scheduled.
  if (!cheerBusy && popupNo <= CastlePopup::Item5) scheduleCheer(2.0f);  // none for the last two
}

void phase4_CasttleView::decorate(int item, std::initializer_list<int> parts, CastlePopup nextPopup,
                                  float popupDelay, int* nextHand) {
  // CommonFun has to run first: it closes the bubble that popupNo names and clears the target
  // flags. If popupNo were advanced before it, the old bubble would stay open.
  CommonFun();
  if (itemSprites[item]) itemSprites[item]->setScale(0);
  for (int part : parts) popIn(part);
  if (nextPopup != CastlePopup::None) {
    popupNo = nextPopup;
    scheduleOnce(&phase4_CasttleView::DisplayPopup, popupDelay);
  }
  if (nextHand) {
    *nextHand = 1;
    scheduleOnce(&phase4_CasttleView::Indication1, 2.0f);
  }
}

void phase4_CasttleView::popIn(int part) {
  Sprite* s = castlePartSprites[part];
  if (!s) return;
  // The three steps take 0.75 s before easing. A new part grows from 0, overshoots to 1.2 and
  // settles at 1.
  s->runAction(EaseBackInOut(Sequence::create(
      {ScaleTo::create(0.25f, 0.7f), ScaleTo::create(0.25f, 1.2f), ScaleTo::create(0.25f, 1.0f)})));
}

// --- bubbles -------------------------------------------------------------------------

void phase4_CasttleView::DisplayPopup(float) {
  // The index is the number of the bubble. None and Sand have no flag here, because the sand heaps
  // are opened by sandTapped and Indication1.
  int* const flags[9] = {nullptr,        nullptr,        &isItem7Target, &isItem6Target, &isItem3Target,
                         &isItem4Target, &isItem5Target, &isItem2Target, &isItem1Target};
  if (popupNo >= CastlePopup::Sand && popupNo <= CastlePopup::Item1) {
    if (flags[number(popupNo)]) *flags[number(popupNo)] = 1;
    if (popupNo == CastlePopup::Item7) playSound("LET'S DECORATE THE SAND CASTLE .mp3");
    if (Sprite* bubble = popupSprites[number(popupNo)]) {
      bubble->runAction(ScaleTo::create(0.1f, 1.0f));
      // Both actions change the scale, but the pulse waits 3 s first and so does not disturb the
      // 0.1 s opening. It then repeats every 4 s until HidePopup stops it.
      bubble->runAction(RepeatForever::create(Sequence::create(
          {DelayTime::create(3), ScaleTo::create(0.5f, 1.1f), ScaleTo::create(0.5f, 1.0f)})));
    }
  }
  scheduleOnce(&phase4_CasttleView::TouchEnable, 0.2f);
}

void phase4_CasttleView::HidePopup() {
  for (int n = 1; n <= 8; ++n) {
    // The endless pulse has to be stopped before the bubble shrinks, or it would scale the bubble
    // up again later.
    if (popupSprites[n]) popupSprites[n]->stopAllActions();
  }
  if (popupNo >= CastlePopup::Sand && popupNo <= CastlePopup::Item1 && popupSprites[number(popupNo)])
    popupSprites[number(popupNo)]->runAction(ScaleTo::create(0.1f, 0));
  Hideindication();
}

// --- the hand --------------------------------------------------------------------------

void phase4_CasttleView::Handindication(float delay, float x, float y) {
  if (!handSprite) return;
  // Removes the old bob and any fade still waiting. The opacity is not reset here, so callers hide
  // the hand beforehand if it is to stay unseen during the delay.
  handSprite->stopAllActions();
  handSprite->setPosition(x + 50, y);
  handSprite->runAction(Sequence::create({DelayTime::create(delay), FadeIn::create(0)}));
  // For (650, 230) the hand starts at x 700, slides to 650 and swings between 650 and 640; with
  // vertical bobbing it would swing between y 230 and 220 instead.
  const Vec2 bob = handBobVertical == 1 ? Vec2(x, y - 10) : Vec2(x - 10, y);
  handSprite->runAction(
      RepeatForever::create(Sequence::create({MoveTo::create(0.3f, Vec2(x, y)), MoveTo::create(0.3f, bob)})));
}

void phase4_CasttleView::Hideindication() {
  if (!handSprite) return;
  handSprite->stopAllActions();
  handSprite->setOpacity(0);
}

void phase4_CasttleView::Indication1(float) {
  // The calls advance through three states. After the first heap this branch reopens the sand
  // bubble and asks for item 8. After the second, isItem8Target is 0 again and the last branch
  // asks for item 9. From then on thirdSandPrompted sends calls to the decoration table.
  if (sandTapped == 1 && sandPromptRepeated != 1) {
    DisplayPopup();
    sandPromptRepeated = 1;
    isItem8Target = 1;
    Handindication(1, 650, 230);
  } else if (isItem8Target != 0 || thirdSandPrompted == 1) {
    struct Point {
      int* flag;
      float x, y;
    };
    // The pointers let the loop clear the flag it used, so one request places the hand once. If no
    // flag is set, the hand is left as it is.
    const Point points[] = {{&handToItem7, 900, 200}, {&handToItem6, 490, 100}, {&handToItem3, 985, 360},
                            {&handToItem4, 328, 100}, {&handToItem5, 626, 195}, {&handToItem2, 515, 195},
                            {&handToItem1, 972, 210}};
    for (const Point& p : points) {
      if (*p.flag != 1) continue;
      *p.flag = 0;
      if (p.flag == &handToItem7) handBobVertical = 1;  // from the decorations on, for good
      if (handSprite) handSprite->setRotation(250);
      Handindication(1, p.x, p.y);
      break;
    }
  } else {
    DisplayPopup();
    thirdSandPrompted = 1;
    isItem9Target = 1;
    Handindication(1, 800, 220);
  }
}

// --- cheer lines and the end ------------------------------------------------------------

void phase4_CasttleView::scheduleCheer(float enableDelay) {
  // The flag goes up at once, although the line plays after 1 s, so that another tap in the
  // meantime does not queue a second cheer.
  cheerBusy = true;
  scheduleOnce(&phase4_CasttleView::RandomVocal, 1.0f);
  scheduleOnce(&phase4_CasttleView::RandomEnable, enableDelay);
}

void phase4_CasttleView::RandomVocal(float) {
  static const char* const lines[6] = {"AWESOME .mp3",     "BEAUTIFUL .mp3", "EXCELLENT .mp3",
                                       "GOING GREAT .mp3", "LOVELY .mp3",    "VERY GOOD .mp3"};
  playSound(lines[randomU32() % 6]);
}

void phase4_CasttleView::RandomEnable(float) { cheerBusy = false; }

void phase4_CasttleView::Leveldone(float) {
  if (SettingPanel* panel = Settingphase4.get()) {
    if (panel->nextButton) {
      panel->nextButton->runAction(RepeatForever::create(
          Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
    }
  }
  playSound("HEY YOUR SAND CASTLE IS READY .mp3");
  if (ParticleSetup* particles = Particalphase4.get()) particles->ResetParticle(true, Vec2(0, 0), 0);
  // The activity is over: setVocal's second call must neither ask for sand
  // again nor turn touch back on.
  voiceStage = kVoiceStageEnded;
  scheduleOnce(&phase4_CasttleView::setVocal, 2.1f);
  if (handSprite) {
    // The endless bob would otherwise keep running on the hand; scale 0 removes it from view
    // whatever its opacity.
    handSprite->stopAllActions();
    handSprite->setScale(0);
  }
}
