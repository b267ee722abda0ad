// Playing the dolphin wash: the popup that asks for the next tool, the
// pointing hand, picking from the tray, carrying onto the ring, putting a tool
// back, what each tool does, the foam on the dolphin, and the end.
#include <string>

#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "phase5_DolfinWash.h"

using namespace reef;

namespace {

// Where the hint ring marks the dolphin for each tool (by dragTool), and how
// far above the finger the tool is carried.
const Vec2 kRingPoints[7] = {{}, {503, 192}, {513, 259}, {556, 280}, {557, 350}, {556, 280}, {482, 310}};
// Indexed by dragTool, like kRingPoints. onTouchesMoved adds the lift to the finger's y to place
// the sprite and areaTable passes the same lift to carriedBox, so both must keep reading this
// table or the tool would work at a spot other than where it is drawn.
const float kLift[7] = {0, 40, 40, 60, 60, 40, 40};

// What each popup asks for: the hand's spot, the tray items that pulse (0 ends
// the list), the pulse's two scales and the time of each, whether the items
// light up, and the popup's own scaling time.
struct PopupInfo {
  // The bobbing spot; Handindication starts the hand 50 to the right of it.
  Vec2 hand;
  int items[3];
  float pulseTo, pulseBack, pulseTime;
  bool light;
  float popupTime;
};
// Indexed by popup number, so entry 0 stays empty. Tool numbers are not tray numbers: popup 1 asks
// for tray item 2 and popup 2 for tray item 1.
const PopupInfo kPopups[7] = {
    {},
    {{340, 300}, {2, 0, 0}, 1.1f, 1.0f, 0.4f, false, 0.5f},
    {{75, 450}, {1, 0, 0}, 1.1f, 1.0f, 0.4f, true, 0.5f},
    {{140, 360}, {3, 4, 5}, 1.1f, 1.0f, 0.6f, true, 0.4f},
    {{125, 255}, {12, 0, 0}, 0.9f, 1.0f, 0.5f, true, 0.4f},
    {{970, 430}, {6, 7, 8}, 1.1f, 1.0f, 0.6f, true, 0.4f},
    {{622, 110}, {9, 10, 11}, 0.9f, 0.8f, 0.6f, true, 0.4f},
};

// Where the drag copies of the three-kind tools wait while hidden.
const Vec2 kBottleCopySpots[3] = {{141, 262}, {201, 210}, {57, 261}};
// Entry k belongs to tray item 6 + k and drag copy 5 + k.
const Vec2 kSoapCopySpots[3] = {{92, 371}, {26, 343}, {160, 354}};
const Vec2 kToyCopySpots[3] = {{594, 91}, {643, 66}, {712, 76}};

}  // namespace

// --- panel, ring and bursts through the activity's components ----------------

void phase5_DolfinWash::showPanel() {
  if (SettingPanel* panel = Settingphase5.get()) panel->ShowSettingPanel();
}

// Like showPanel, this looks the component up at the call and does nothing when there is none.
void phase5_DolfinWash::hidePanel() {
  if (SettingPanel* panel = Settingphase5.get()) panel->HideSettingPanel();
}

namespace {
// The ring is more than a hint: areaTable tests the carried tool against the ring's box, so the
// ring must be up before a tool can work.
void roundHint(Vec2 point) {
  if (HintAnimation* hint = Hintphase5.get()) hint->RoundHint(point, 0.5f);
}
void hideRoundHint() {
  if (HintAnimation* hint = Hintphase5.get()) hint->HideRoundHint();
}
}  // namespace

// --- popups and the pointing hand ---------------------------------------------

void phase5_DolfinWash::DisplayPopup(float) {
  // Touch comes on at 2 s and the first popup at 2.2 s, so the bubble bath can
  // already be in the hand or at work when it is due. A popup then would stay
  // on screen for good and turn touch back on during the tool's action: it is
  // left out, and the put-back or the tool's end brings the next one.
  if (dragTool != -1 || !restHand->isVisible()) return;
  showPanel();
  // A new request counts as a new pick, so the next one may sound the tap again.
  tapSoundDone = false;
  if (popupNo >= WashPopup::BubbleBath && popupNo <= WashPopup::Toy) {
    const PopupInfo& info = kPopups[number(popupNo)];
    Handindication(1, info.hand.x, info.hand.y);
    // The bubble bath's step is not set here. Picking item 2 leaves toolStep alone, so after a
    // put-back the item can be picked again without it.
    if (popupNo > WashPopup::BubbleBath) toolStep = number(popupNo);
    for (int item : info.items) {
      if (item == 0) break;
      // ScaleTo goes to absolute sizes, so a pulse that was stopped halfway by a pick and
      // restarted here after a put-back does not drift. The pick has to stop the old pulse first,
      // or two would run on the same item.
      toolItems[item]->runAction(RepeatForever::create(Sequence::create(
          {ScaleTo::create(info.pulseTime, info.pulseTo), ScaleTo::create(info.pulseTime, info.pulseBack)})));
      // Undoes the used look of toolDone. The shower needs this: it drops to opacity 150 after its
      // first turn and must be bright again when it is asked for the second time.
      if (info.light) toolItems[item]->setOpacity(255);
    }
    Sprite* popup = popupSprites[number(popupNo)];
    const float t = info.popupTime;
    // The popup grows from nothing in 0.1 s, and the callback then starts the endless pulse as an
    // action of its own. The callback runs after this method has returned, so it holds popup and t
    // by value.
    popup->runAction(Sequence::create(
        {ScaleTo::create(0.1f, 1.0f), CallFunc::create([popup, t] {
           popup->runAction(RepeatForever::create(Sequence::create(
               {DelayTime::create(3.0f), ScaleTo::create(t, 1.1f), ScaleTo::create(t, 1.0f)})));
         })}));
  }
  scheduleOnce(&phase5_DolfinWash::TouchEnable, 0.2f);
}

// Called at the pick, while popupNo still names the popup on screen. All six lose their actions,
// but just the current one is shrunk away.
void phase5_DolfinWash::HidePopup() {
  hidePanel();
  for (int i = 1; i <= 6; ++i) popupSprites[i]->stopAllActions();
  if (popupNo >= WashPopup::BubbleBath && popupNo <= WashPopup::Toy)
    popupSprites[number(popupNo)]->runAction(ScaleTo::create(0.1f, 0));
  // This also cancels a fade-in that is still waiting. Without it, a child who picks within the
  // hand's 1 s delay would see the hand appear in the middle of the drag.
  handSprite->stopAllActions();
  handSprite->setOpacity(0);
}

// Expects the hand to be at opacity 0, as HidePopup leaves it, because nothing here hides it
// during the delay.
void phase5_DolfinWash::Handindication(float delay, float x, float y) {
  handSprite->stopAllActions();
  handSprite->setPosition(x + 50, y);
  handSprite->runAction(Sequence::create({DelayTime::create(delay), FadeIn::create(0)}));
  // Runs beside the delayed fade-in. For the bubble bath the hand starts at (390, 300), slides to
  // (340, 300) in 0.3 s and then bobs down to (340, 290); the slide is over before the hand shows
  // at 1 s.
  handSprite->runAction(RepeatForever::create(
      Sequence::create({MoveTo::create(0.3f, Vec2(x, y)), MoveTo::create(0.3f, Vec2(x, y - 10))})));
}

// --- touch play -----------------------------------------------------------------

void phase5_DolfinWash::pickSound() {
  TouchAnimation();
  if (!tapSoundDone) {
    tapSoundDone = true;
    Audio::instance().playEffect("tap button.mp3");
  }
}

// The three tray items are numbered first to first + 2. The choice stored here outlives the drag:
// the work method reads it after dragTool has been reset.
void phase5_DolfinWash::pickOneOfThree(int first, int item, int tool, Vec2 ring) {
  pickSound();
  // A reference, so the assignment below writes the member. Any tool other than 3 or 5 is taken to
  // be the toy.
  int& choice = tool == 3 ? shampooChoice : tool == 5 ? soapChoice : toyChoice;
  choice = item;
  toolStep = 0;  // no second one during this drag
  // All three were pulsing, not just the one picked, and a put-back starts all three pulses again.
  for (int i = first; i < first + 3; ++i) toolItems[i]->stopAllActions();
  dragTool = tool;
  HidePopup();
  toolItems[item]->setVisible(false);
  // Drag copies are numbered one below their tray items: bottle 4 is carried by dragItems[3].
  Sprite* copy = dragItems[item - 1];
  copy->setVisible(true);
  copy->setPosition(toolItems[item]->getPosition());
  roundHint(ring);
}

// Rebuilt from the current state at each call, so an answer holds just until toolStep, dragTool or
// the ring changes.
AreaTable phase5_DolfinWash::areaTable() const {
  AreaTable t;
  // The tray items of the tool the popup asks for.
  struct Item {
    int n;
    const char* name;
    int step;
  };
  const Item items[12] = {{2, "bubble bath (item 2)", 1}, {1, "flowers (item 1)", 2}, {3, "shampoo 1 (item 3)", 3},
                          {4, "shampoo 2 (item 4)", 3},   {5, "shampoo 3 (item 5)", 3}, {12, "shower (item 12)", 4},
                          {6, "soap 1 (item 6)", 5},      {7, "soap 2 (item 7)", 5},    {8, "soap 3 (item 8)", 5},
                          {9, "toy 1 (item 9)", 6},       {10, "toy 2 (item 10)", 6},   {11, "toy 3 (item 11)", 6}};
  // All twelve items are listed, but those of the current step alone are live. With toolStep 0
  // none can be picked.
  for (const Item& item : items) t.addNode(item.n, item.name, toolItems[item.n], toolStep == item.step);
  // The carried tool works as soon as its box meets the ring's.
  const HintAnimation* hint = Hintphase5.get();
  const Sprite* carried = draggedSprite();
  // When nothing is carried or the ring is missing, the ring entry is still added, with empty
  // boxes and not live.
  const bool ring = hint && hint->hintRing && carried && dragTool >= 1 && dragTool <= 6;
  t.add(kRing,
        TouchArea::drop("ring", ring ? hint->hintRing->getBoundingBox() : Rect(),
                        ring ? carriedBox(carried, Vec2(0, kLift[dragTool])) : Rect()),
        ring);
  return t;
}

void phase5_DolfinWash::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // Remembered before the picks below change dragTool, so that carryWith is called just for the
  // touch that started a drag, not for a second finger during it.
  const bool wasCarrying = dragTool != -1;
  // Asked afresh for each item: a pick changes which items are live.
  auto hit = [this](int item) { return areaTable().takes(item, touchPoint); };

  if (hit(2)) {
    pickSound();
    toolItems[2]->stopAllActions();
    dragTool = 1;
    HidePopup();
    dragItems[1]->setVisible(true);
    dragItems[1]->setPosition(toolItems[2]->getPosition());
    toolItems[2]->setVisible(false);
    roundHint(kRingPoints[1]);
  } else if (hit(1)) {
    pickSound();
    dragTool = 2;
    toolItems[1]->stopAllActions();
    HidePopup();
    roundHint(kRingPoints[2]);
  } else if (hit(12)) {
    pickSound();
    dragTool = 4;
    toolItems[12]->stopAllActions();
    dragItems[11]->setVisible(true);
    dragItems[11]->setPosition(toolItems[12]->getPosition());
    toolItems[12]->setVisible(false);
    HidePopup();
    roundHint(kRingPoints[4]);
  }
  // Where two bottles overlap, the first match wins: picking item 3 sets toolStep to 0, so the
  // fresh test for item 4 fails in the same pass. The soap and toy loops rely on this too.
  for (int i = 3; i <= 5; ++i)
    if (hit(i)) pickOneOfThree(3, i, 3, kRingPoints[3]);
  for (int i = 6; i <= 8; ++i)
    if (hit(i)) pickOneOfThree(6, i, 5, kRingPoints[5]);
  for (int i = 9; i <= 11; ++i)
    if (hit(i)) pickOneOfThree(9, i, 6, kRingPoints[6]);
  if (!wasCarrying && dragTool != -1) carryWith(touches);
}

Sprite* phase5_DolfinWash::draggedSprite() const {
  switch (dragTool) {
    case 1:
      return dragItems[1];
    case 2:
      // The flowers have no drag copy. The tray item itself travels, so both the put-back and
      // Tool2Done must return it to its tray place.
      return toolItems[1];
    case 3:
      return shampooChoice >= 3 && shampooChoice <= 5 ? dragItems[shampooChoice - 1] : nullptr;
    case 4:
      return dragItems[11];
    case 5:
      return soapChoice >= 6 && soapChoice <= 8 ? dragItems[soapChoice - 1] : nullptr;
    case 6:
      return toyChoice >= 9 && toyChoice <= 11 ? dragItems[toyChoice - 1] : nullptr;
    default:
      return nullptr;
  }
}

void phase5_DolfinWash::onTouchesMoved(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  Sprite* carried = draggedSprite();
  // Fingers other than the carrying one are ignored, as is any movement while nothing is carried.
  if (!carried || !followCarrier(touches)) return;
  const int tool = dragTool;
  carried->setPosition(touchPoint.x, touchPoint.y + kLift[tool]);
  // Lifts the tool above the layers 50 and 60 that the put-back and the work methods restore.
  if (tool >= 2) carried->setLocalZOrder(62);

  // The tool works as soon as it touches the ring, not on release.
  if (!areaTable().takes(kRing, touchPoint)) return;
  switch (tool) {
    case 1:
      Tool1Work();
      break;
    case 2:
      Tool2Work();
      break;
    case 3:
      Tool3Work();
      break;
    case 4:
      Tool4Work();
      break;
    case 5:
      Tool5Work();
      break;
    case 6:
      Tool6Work();
      break;
  }
  Happy();
}

void phase5_DolfinWash::onTouchesEnded(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  tapSoundDone = false;
  // After a tool has reached the ring dragTool is already -1, so lifting the finger puts nothing
  // back.
  if (dragTool != -1 && followCarrier(touches)) putBack();
}

// In each case dragTool is cleared before DisplayPopup, which would otherwise return at once and
// leave the child without popup or hand. popupNo has not changed, so the same tool is asked for
// again.
void phase5_DolfinWash::putBack() {
  switch (dragTool) {
    case 1:
      hideRoundHint();
      dragTool = -1;  // out of the hand first, so the popup may show
      DisplayPopup();
      dragItems[1]->setPosition(339, 187);
      dragItems[1]->setVisible(false);
      toolItems[2]->setVisible(true);
      break;
    case 2:
      hideRoundHint();
      // Undoes the 62 given while dragging; the position follows below because this is the tray
      // item itself.
      toolItems[1]->setLocalZOrder(50);
      dragTool = -1;
      DisplayPopup();
      toolItems[1]->setPosition(61, 384);
      break;
    case 4:
      hideRoundHint();
      toolItems[12]->setLocalZOrder(50);
      dragTool = -1;
      DisplayPopup();
      dragItems[11]->setVisible(false);
      dragItems[11]->setPosition(63, 165);
      toolItems[12]->setVisible(true);
      break;
    case 3:
    case 5:
    case 6: {
      const int tool = dragTool;
      const int first = tool == 3 ? 3 : tool == 5 ? 6 : 9;
      const Vec2* spots = tool == 3 ? kBottleCopySpots : tool == 5 ? kSoapCopySpots : kToyCopySpots;
      dragTool = -1;
      DisplayPopup();
      // The pick set toolStep to 0 to block a second choice; the three kinds must become pickable
      // again.
      toolStep = tool;
      hideRoundHint();
      // All three are reset, whichever was carried, so the stored choice is not needed here.
      for (int k = 0; k < 3; ++k) {
        toolItems[first + k]->setVisible(true);
        Sprite* copy = dragItems[first + k - 1];
        copy->setVisible(false);
        copy->setLocalZOrder(60);
        copy->setPosition(spots[k]);
      }
      break;
    }
    default:
      dragTool = -1;
      break;
  }
}

// --- tool actions ----------------------------------------------------------------

namespace {
// The opening of every work method. Touch stays off until the next popup: a
// touch-on still pending from the popup that asked for this tool is dropped.
void startWork(phase5_DolfinWash* self) {
  self->idleCount = 0;
  // A put-back popup leaves touch on and schedules TouchEnable 0.2 s later. A quick child can pick
  // and reach the ring within that time, so switching touch off alone would be undone by the
  // pending call.
  self->setTouchEnabled(false);
  self->unschedule(&phase5_DolfinWash::TouchEnable);
  self->dragTool = -1;
  hideRoundHint();
  // Also the sign that a tool is at work: DisplayPopup shows nothing until toolDone makes this
  // hand visible again.
  self->restHand->setVisible(false);
}
}  // namespace

// Ends what startWork began, except for touch, which stays off until the next popup turns it on.
// The used items return at opacity 150 rather than vanish.
void phase5_DolfinWash::toolDone(std::initializer_list<int> usedItems, Vec2 burst) {
  restHand->setVisible(true);
  for (int item : usedItems) {
    toolItems[item]->setVisible(true);
    toolItems[item]->setOpacity(150);
  }
  if (ParticleSetup* particles = Particalphase5.get()) particles->ResetParticle(false, burst, 0);
  showPanel();
}

// popupNo changes at once, but the popup comes 2.2 s later and touch 0.2 s after that, so the
// child can act again about 2.4 s after a tool ends.
void phase5_DolfinWash::nextPopup(WashPopup n) {
  popupNo = n;
  scheduleOnce(&phase5_DolfinWash::DisplayPopup, 2.2f);
}

void phase5_DolfinWash::Tool1Work() {
  startWork(this);
  Audio& audio = Audio::instance();
  audio.playEffect("IT'S A WONDERFUL BUBBLE BATH .mp3");
  for (int i = 1; i <= 3; ++i) bathHands[i]->setVisible(true);
  pouringBowl->setVisible(true);
  pouringBowl->runAction(Animate::create(numberedFiles("p5_bowlanim%d.png", 1, 5), 0.3f));
  dragItems[1]->setVisible(false);
  audio.playEffect("liquid pour.mp3");
  // Takes 2.5 s and so runs on for half a second after Tool1Done.
  tubFoam->runAction(FadeTo::create(2.5f, 160));
  scheduleOnce(&phase5_DolfinWash::Tool1Done, 2.0f);
}

void phase5_DolfinWash::Tool1Done(float) {
  Audio::instance().playEffect("NICE FREGRENCE OF THE BUBBLE BATH .mp3");
  // Unlike the three-kind picks, picking the bath or the flowers leaves toolStep set, so it is
  // cleared when the tool is done.
  toolStep = 0;
  for (int i = 1; i <= 3; ++i) bathHands[i]->setVisible(false);
  toolDone({2}, Vec2(503, 192));
  nextPopup(WashPopup::Flowers);
}

void phase5_DolfinWash::Tool2Work() {
  startWork(this);
  Audio::instance().playEffect("SOME FRESH FLOWERS FOR YOU .mp3");
  toolItems[1]->setVisible(false);
  flowerHands[1]->setVisible(true);
  flowerHands[2]->setVisible(true);
  flowerBasket->setVisible(true);
  flowerHands[2]->runAction(Animate::create(numberedFiles("p5_step3_h%d.png", 3, 7), 0.6f));
  // Both flower arrays are walked whole, so index 0 must hold a sprite here, unlike in the arrays
  // counted from 1. The big ones fade in from 1 s to 2 s and the small ones from 2 s to 3 s, when
  // Tool2Done is due.
  for (Sprite* flower : bigFlowers)
    flower->runAction(Sequence::create({DelayTime::create(1.0f), FadeIn::create(1.0f)}));
  for (Sprite* flower : smallFlowers)
    flower->runAction(Sequence::create({DelayTime::create(2.0f), FadeIn::create(1.0f)}));
  scheduleOnce(&phase5_DolfinWash::Tool2Done, 3.0f);
}

void phase5_DolfinWash::Tool2Done(float) {
  toolStep = 0;
  flowerBasket->setVisible(false);
  flowerHands[1]->setVisible(false);
  flowerHands[2]->setVisible(false);
  toolItems[1]->setLocalZOrder(50);
  // The item was carried to the ring itself; it must be back in the tray before toolDone shows it.
  toolItems[1]->setPosition(61, 384);
  toolDone({1}, Vec2(519, 274));
  Audio::instance().playEffect("flower sparkle.mp3");
  nextPopup(WashPopup::Shampoo);
}

void phase5_DolfinWash::Tool3Work() {
  startWork(this);
  for (int i = 1; i <= 3; ++i) shampooHands[i]->setVisible(true);
  for (int k = 0; k < 3; ++k) {
    Sprite* copy = dragItems[2 + k];
    copy->setVisible(false);
    copy->setLocalZOrder(60);
    copy->setPosition(kBottleCopySpots[k]);
  }
  Sprite* stream = nullptr;
  const char* streamFrames = nullptr;
  // Hands 1 to 3 serve all bottles and the choice adds one hand and a stream. The hand numbers do
  // not follow the bottles: bottle 3 takes hand 4, bottle 4 hand 6 and bottle 5 hand 5.
  switch (shampooChoice) {
    case 3:
      shampooHands[4]->setVisible(true);
      stream = orangeStream;
      streamFrames = "p5_orangesh";
      break;
    case 4:
      shampooHands[6]->setVisible(true);
      stream = pinkStream;
      streamFrames = "p5_pinksh";
      break;
    case 5:
      shampooHands[5]->setVisible(true);
      stream = purpleStream;
      streamFrames = "p5_purplesh";
      break;
  }
  if (stream) {
    stream->setVisible(true);
    stream->runAction(Animate::create(numberedFiles(std::string(streamFrames) + "%d.png", 1, 4), 0.4f));
  }
  pourSoundId = Audio::instance().playEffect("Shampoo pour.mp3");
  // Does not depend on the choice, so the chain to Tool3Done continues even if no stream was
  // chosen.
  scheduleOnce(&phase5_DolfinWash::shampooAnim, 1.5f);
}

void phase5_DolfinWash::shampooAnim(float) {
  Audio& audio = Audio::instance();
  // pourSoundId must still be the id stored by Tool3Work for the pour to be cut off here.
  audio.stopEffect(pourSoundId);
  for (int i = 1; i <= 6; ++i) shampooHands[i]->setVisible(false);
  for (int i = 3; i <= 5; ++i) {
    toolItems[i]->setVisible(true);
    toolItems[i]->setOpacity(150);
  }
  Sprite* hand = shampooHands[7];
  hand->setVisible(true);
  if (bubbleParticles) bubbleParticles->resetSystem();
  // The rub sound plays once for each of the two frames of the rubbing hand.
  std::vector<std::string> rubFrames;
  for (int i = 7; i <= 8; ++i) {
    rubFrames.push_back("p5_step4_h" + std::to_string(i) + ".png");
    audio.playEffect("shampoo rub.mp3");
  }
  // Called just while the sequence is being built, so it may refer to the local frame list. The
  // foam callbacks run later and therefore hold nothing but this.
  auto rub = [&] { return Animate::create(rubFrames, 0.3f); };
  auto foam = [this] { return CallFunc::create([this] { shampooOpacity(); }); };
  // Three rubs with a foam step after each bring foamCount from 0 to 3, the value from which the
  // shower's three steps count down. Changing the number here means changing it in Tool4Work and
  // shampooOpacity.
  hand->runAction(Sequence::create(
      {rub(), foam(), rub(), foam(), rub(), foam(), CallFunc::create([this] { Tool3Done(); })}));
}

void phase5_DolfinWash::Tool3Done() {
  shampooHands[7]->setVisible(false);
  if (bubbleParticles) bubbleParticles->stopSystem();
  toolDone({3, 4, 5}, Vec2(512, 309));
  // From now on the same foam steps take foam away, which is what the coming shower needs.
  isRinsing = true;
  nextPopup(WashPopup::Shower);
}

void phase5_DolfinWash::Tool4Work() {
  startWork(this);
  dragItems[11]->setVisible(false);
  dragItems[11]->setPosition(63, 165);
  showerSprite->runAction(Sequence::create({DelayTime::create(0.1f), Show::create()}));
  for (int i = 1; i <= 6; ++i) showerHands[i]->setVisible(true);
  auto water = [] { return Animate::create(numberedFiles("Phase3_Move_WaterBowlAnim%d.png", 1, 10), 0.1f); };
  auto foam = [this] { return CallFunc::create([this] { shampooOpacity(); }); };
  // The third foam step must come before Tool4Done: it clears isRinsing, which Tool4Done reads to
  // choose the next popup. The water is hidden last.
  showerSprite->runAction(Sequence::create({water(), foam(), water(), foam(), water(), foam(),
                                            CallFunc::create([this] { Tool4Done(); }), Hide::create()}));
}

void phase5_DolfinWash::Tool4Done() {
  for (int i = 1; i <= 6; ++i) showerHands[i]->setVisible(false);
  toolDone({12}, Vec2(593, 341));
  // By now the rinse has to be complete. With isRinsing still set and no soap used, neither branch
  // would run and no popup would follow.
  if (!isRinsing && !soapDone) {
    // The first shower: the soap comes next.
    nextPopup(WashPopup::Soap);
    showPanel();
    Audio::instance().playEffect("COOL WATER .mp3");
  } else if (soapDone) {
    // The second shower: the toy comes next.
    Audio::instance().playEffect("YOU ARE ALL FRESH AND CLEAN NOW .mp3");
    nextPopup(WashPopup::Toy);
  }
}

void phase5_DolfinWash::Tool5Work() {
  startWork(this);
  isRinsing = false;
  for (int k = 0; k < 3; ++k) {
    dragItems[5 + k]->setVisible(false);
    dragItems[5 + k]->setLocalZOrder(60);
  }
  Sprite* hand = nullptr;
  int firstFrame = 0;
  // The choice sets the hand sprite and its two frames separately, and their numbers differ: soap
  // 7 uses soapHands[3] with frames 3 and 4. Bubbles are started for soap 6 alone.
  switch (soapChoice) {
    case 6:
      hand = soapHands[1];
      if (bubbleParticles) bubbleParticles->resetSystem();
      firstFrame = 1;
      break;
    case 7:
      hand = soapHands[3];
      firstFrame = 3;
      break;
    case 8:
      hand = soapHands[2];
      firstFrame = 5;
      break;
  }
  if (hand) {
    hand->setVisible(true);
    auto rub = [&] {
      return Animate::create(numberedFiles("p5_step7_h%d.png", firstFrame, firstFrame + 1), 0.4f);
    };
    auto foam = [this] { return CallFunc::create([this] { shampooOpacity(); }); };
    // Foam builds up from 0 again, since the first shower brought foamCount back to 0.
    hand->runAction(Sequence::create(
        {rub(), foam(), rub(), foam(), rub(), foam(), CallFunc::create([this] { Tool5Done(); })}));
  }
  pourSoundId = Audio::instance().playEffect("shampoo rub.mp3");
}

void phase5_DolfinWash::Tool5Done() {
  Audio& audio = Audio::instance();
  audio.playEffect("YOUR FAVORITE SOAP .mp3");
  audio.stopEffect(pourSoundId);
  // Turns the next shower into the second one: Tool4Done then asks for the toy instead of the
  // soap.
  soapDone = true;
  for (int k = 1; k <= 3; ++k) soapHands[k]->setVisible(false);
  toolDone({6, 7, 8}, Vec2(593, 341));
  isRinsing = true;
  nextPopup(WashPopup::Shower);
}

void phase5_DolfinWash::Tool6Work() {
  startWork(this);
  for (int k = 0; k < 3; ++k) {
    dragItems[8 + k]->setVisible(false);
    dragItems[8 + k]->setLocalZOrder(60);
  }
  Sprite* hand = nullptr;
  int firstFrame = 0;
  // As with the soaps, hand and frames are paired by choice: toy 9 uses toyHands[3] with frames 1
  // and 2.
  switch (toyChoice) {
    case 9:
      hand = toyHands[3];
      firstFrame = 1;
      break;
    case 10:
      hand = toyHands[1];
      firstFrame = 3;
      break;
    case 11:
      hand = toyHands[2];
      firstFrame = 5;
      break;
  }
  if (!hand) return;
  hand->setVisible(true);
  auto shake = [&] {
    return Animate::create(numberedFiles("p5_step8_h%d.png", firstFrame, firstFrame + 1), 0.4f);
  };
  // The shaker sounds once, after the first of three shakes.
  hand->runAction(Sequence::create({shake(), CallFunc::create([this] { SetSFX(); }), shake(), shake(),
                                    CallFunc::create([this] { Tool6Done(); })}));
}

void phase5_DolfinWash::SetSFX() { Audio::instance().playEffect("toy shaker 3.mp3"); }

void phase5_DolfinWash::Tool6Done() {
  Audio::instance().playEffect("THAT'S YOUR FAVORITE RATTLE .mp3");
  for (int k = 1; k <= 3; ++k) toyHands[k]->setVisible(false);
  toolDone({9, 10, 11}, Vec2(493, 361));
  // No further popup is scheduled, so the touch that startWork switched off is not turned on again
  // by this chain.
  scheduleOnce(&phase5_DolfinWash::Leveldone, 3.0f);
}

// Foam on the dolphin, one step per call: up to opaque while foaming, down to
// nothing while rinsing.
void phase5_DolfinWash::shampooOpacity() {
  auto setFoam = [this](uint8_t opacity) {
    if (foamSprite) foamSprite->setOpacity(opacity);
  };
  // Foaming counts first and then sets the opacity: calls 1, 2 and 3 give 100, 200 and 255.
  // Further calls would raise the count without changing the foam.
  if (!isRinsing) {
    ++foamCount;
    if (foamCount == 1) {
      setFoam(100);
    } else if (foamCount == 2) {
      setFoam(200);
    } else if (foamCount == 3) {
      setFoam(255);
      // Tool5Done does not stop the bubbles, so for the soap this third step is what ends them.
      if (bubbleParticles) bubbleParticles->stopSystem();
    }
  } else {
    // Rinsing sets the opacity by the old count and then lowers it: 3 gives 150, 2 gives 50 and 1
    // gives 0, leaving foamCount at 0 for the next lather.
    if (foamCount == 3) {
      setFoam(150);
    } else if (foamCount == 2) {
      setFoam(50);
    } else if (foamCount == 1) {
      // Ends the rinse on its last step, so any later foam step would add foam again.
      isRinsing = false;
      setFoam(0);
      Audio::instance().stopEffect(pourSoundId);
    }
    --foamCount;
  }
}

void phase5_DolfinWash::Leveldone(float) {
  isLevelDone = 1;
  Audio& audio = Audio::instance();
  audio.playEffect("HOPE YOU HAD GREAT TIME BATHING .mp3");
  // The panel and its button may each be missing; the rest of the ending plays regardless.
  if (SettingPanel* panel = Settingphase5.get()) {
    if (panel->nextButton)
      panel->nextButton->runAction(RepeatForever::create(
          Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)})));
  }
  if (ParticleSystem* finale = ParticleSystem::create("PhaseCompleteParticle.plist")) {
    finale->setPosition(512, 384);
    addChild(finale, 9990);
  }
  audio.playEffect("Ending sparkle.mp3");
  handSprite->stopAllActions();
  // Scale 0 keeps the hand out of sight whatever its opacity.
  handSprite->setScale(0);
}
