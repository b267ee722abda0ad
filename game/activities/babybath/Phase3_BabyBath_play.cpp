// Baby bath: offering the tools, picking, carrying, arriving and putting back,
// and the mother's hands for each arrival.
#include <cmath>

#include "Phase3_BabyBath.h"
#include "activities/babybath/babybath_tools.h"
#include "app/activity_kit.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"
#include "engine/base/random.h"

using namespace reef;
using babybath::kTools;

namespace {

// Marks one action on bowlPour, so handsWater can stop the looping frames alone and leave the fade
// it has just started running.
constexpr int kBowlFramesTag = 0x3b0;  // the bowl's endless pouring frames

// Drops the action when the node is missing, so the arrivals and hand sequences below can address
// a sprite without a null check at each call.
void run(Node* node, Action* action) {
  if (node) node->runAction(action);
}
void show(Node* node, bool visible) {
  if (node) node->setVisible(visible);
}
void opacity(Node* node, uint8_t o) {
  if (node) node->setOpacity(o);
}
// The callback keeps the bare pointer and does not test it. Each use runs the action on that same
// node, so for a null node run() drops the whole sequence and the callback is not reached.
CallFunc* setOpacityLater(Node* node, uint8_t o) {
  return CallFunc::create([node, o] { node->setOpacity(o); });
}
/// wait a, hide, wait b, show
Sequence* hideThenShow(float a, float b) {
  // The second wait counts from the hide, not from the start: hideThenShow(0.5f, 4.5f) hides at
  // 0.5 s and shows at 5.0 s.
  return Sequence::create({DelayTime::create(a), Hide::create(), DelayTime::create(b), Show::create()});
}
/// wait a, show, wait b, hide
Sequence* showThenHide(float a, float b) {
  return Sequence::create({DelayTime::create(a), Show::create(), DelayTime::create(b), Hide::create()});
}
Sequence* pulse() { return Sequence::create({ScaleTo::create(0.2f, 0.9f), ScaleTo::create(0.2f, 1.0f)}); }

}  // namespace

// --- offering ---------------------------------------------------------------

void Phase3_BabyBath::setToolForNextItem(float delay, BabyTool tool, bool resetHands) {
  // The arrivals that offer a next tool pass false, because the foam must stay on the bather until
  // its own rinse fades it.
  if (resetHands) {
    show(hand(1, 1), true);
    show(hand(1, 2), true);
    opacity(shampooFoam, 0);
    opacity(soapFoam, 0);
  }
  // Touch goes off at once, and touchOnOff is due after the same delay as the wish bubble, so the
  // next tool cannot be picked while the last one is still being used.
  setTouchEnabled(false);
  scheduleOnce(&Phase3_BabyBath::touchOnOff, delay);

  // Moves on immediately although the offer appears after the delay. The bubble and the pulse read
  // currentTool when they fire, and handsWater reads it right after the arrival, so this must come
  // before any of them.
  currentTool = tool;
  scheduleOnce(&Phase3_BabyBath::setThinkingBubble, delay);
  schedule(&Phase3_BabyBath::zoomInZoomOut, 1.0f, 10000, delay);

  if (babybath::isOffered(tool)) {
    // The hint takes whole seconds, so a fraction is cut off: a delay of 4.5 becomes 4 and the
    // hand lights half a second before touch is due back.
    const babybath::ToolInfo& info = kTools[number(tool)];
    setHand(info.offered.from, info.offered.to, info.handRotation, static_cast<int>(delay), info.handFlipped);
  }

  // Opacity is more than looks here: areaTable reads it to decide whether a button may be picked,
  // so lighting a button also enables it.
  auto lightLater = [delay](Node* b) {
    run(b, Sequence::create({DelayTime::create(delay), setOpacityLater(b, 255)}));
  };
  switch (tool) {
    case BabyTool::BubbleBath:
      opacity(bubbleBathButton, 255);
      break;
    case BabyTool::Flowers:
      lightLater(flowerButton);
      break;
    case BabyTool::Shampoo:
      for (int i = 1; i <= 3; ++i) lightLater(shampooButtons[i]);
      break;
    case BabyTool::Water:
    case BabyTool::WaterAgain:
      // At 150 the used buttons fall below the limits in areaTable. The second rinse just sets the
      // same value again.
      for (int i = 1; i <= 3; ++i) opacity(shampooButtons[i], 150);
      lightLater(waterButton);
      break;
    case BabyTool::Soap:
      opacity(waterButton, 150);
      for (int i = 1; i <= 3; ++i) lightLater(soapButtons[i]);
      break;
    case BabyTool::Rattle:
      opacity(waterButton, 150);
      for (int i = 1; i <= 3; ++i) lightLater(toyButtons[i]);
      break;
    default:
      break;
  }

  // The first tool also starts the idle life: a glance every 3 s from 1 s on, and sad faces from
  // 15 s on if no touch stops them. handStage has to be set before changeHand, which picks the
  // sprites from it.
  if (tool == BabyTool::BubbleBath) {
    schedule(&Phase3_BabyBath::characterEyeBlink, 3.0f, 10000, 1.0f);
    schedule(&Phase3_BabyBath::charSadExp, 3.0f, 10000, 15.0f);
    handStage = HandStage::Rest;
    changeHand();
  }
}

// Swings the hint hand between two points, 0.4 s each way. The swing and the delayed light are
// separate actions because an endless action would never let a sequence go on. Stopping everything
// first removes the swing and any pending light of the previous hint.
void Phase3_BabyBath::setHand(Vec2 from, Vec2 to, int rotation, int delaySeconds, bool flipped) {
  if (!handSprite) return;
  handSprite->stopAllActions();
  handSprite->setPosition(from);
  handSprite->setFlipX(flipped);
  handSprite->setRotation(static_cast<float>(rotation));
  handSprite->runAction(
      Sequence::create({DelayTime::create(static_cast<float>(delaySeconds)), setOpacityLater(handSprite, 255)}));
  handSprite->runAction(
      RepeatForever::create(Sequence::create({MoveTo::create(0.4f, to), MoveTo::create(0.4f, from)})));
}

// Stopping the actions also cancels a light that setHand still has pending, which would otherwise
// bring the hint back in the middle of a carry.
void Phase3_BabyBath::hideHint() {
  if (!handSprite) return;
  handSprite->stopAllActions();
  handSprite->setOpacity(0);
}

// Looks the button up on each tick, so a change of currentTool redirects the pulse without
// rescheduling. Once the bath is done the default case leaves nothing to pulse.
void Phase3_BabyBath::zoomInZoomOut(float) {
  Sprite* button = nullptr;
  switch (currentTool) {
    case BabyTool::BubbleBath: button = bubbleBathButton; break;
    case BabyTool::Flowers: button = flowerButton; break;
    // The button arrays are used from index 1: a draw of 8 gives 8 % 3 = 2, so button 3 pulses.
    case BabyTool::Shampoo: button = shampooButtons[1 + randomU32() % 3]; break;
    case BabyTool::Water:
    case BabyTool::WaterAgain: button = waterButton; break;
    case BabyTool::Soap: button = soapButtons[1 + randomU32() % 3]; break;
    case BabyTool::Rattle: button = toyButtons[1 + randomU32() % 3]; break;
    default: return;
  }
  run(button, pulse());
}

// Swaps the carried picture by running a one-frame animation. Since the swap is itself an action,
// it has to start after any stopAllActions on toolSprite, as it does in pickTool.
void Phase3_BabyBath::changeMoveTexture(const std::string& file) {
  if (toolSprite) {
    toolSprite->runAction(Animate::create({file}, 0.1f));
    toolSprite->runAction(pulse());
  }
  Audio::instance().playEffect("tap button.mp3");
  show(toolSprite, true);
}

// --- touches ----------------------------------------------------------------

int Phase3_BabyBath::kindIndex() const { return selectedKind >= 0 && selectedKind <= 2 ? selectedKind + 1 : 1; }

Sprite* Phase3_BabyBath::usedButton() const {
  // selectedKind runs from 0 to 2 and the buttons from 1 to 3, so kind 2 means button 3. Anything
  // outside that range, such as the -1 left by putting a shampoo back, falls back to button 1.
  const int k = kindIndex();
  switch (currentTool) {
    case BabyTool::BubbleBath: return bubbleBathButton;
    case BabyTool::Flowers: return flowerButton;
    case BabyTool::Shampoo: return shampooButtons[k];
    case BabyTool::Water:
    case BabyTool::WaterAgain: return waterButton;
    case BabyTool::Soap: return soapButtons[k];
    case BabyTool::Rattle: return toyButtons[k];
    default: return nullptr;
  }
}

// Both rinses share carryingWater, so the flags say that something is held, while currentTool says
// which step it belongs to.
bool Phase3_BabyBath::isCarrying() const {
  return carryingBubbleBath || carryingFlower || carryingShampoo || carryingWater || carryingSoap || carryingToy;
}

void Phase3_BabyBath::clearCarrying() {
  carryingBubbleBath = carryingFlower = carryingShampoo = carryingWater = carryingSoap = carryingToy = false;
}

// Clearing the flags makes later moves of the same finger stop at the isCarrying test, so one
// carry cannot arrive twice. It also brings back the settings panel that onTouchesMoved hid.
void Phase3_BabyBath::finishCarry() {
  clearCarrying();
  if (settingPanel) settingPanel->ShowSettingPanel();
  if (hintLayer) hintLayer->HideRoundHint();
}

// Builds the table from the present state on each call and stores nothing, so a change of tool,
// opacity or carry flag takes effect at the next call.
AreaTable Phase3_BabyBath::areaTable() const {
  AreaTable t;
  // The wanted tool's button while it is lit and nothing is carried (a second
  // finger would hide a second button that nothing shows again).
  const bool free = !isCarrying();
  // A lit button at 255 passes both limits used below and a dimmed one at 150 fails both; a
  // missing sprite counts as unlit.
  auto lit = [](const Sprite* b, int minOpacity) { return b && b->getOpacity() > minOpacity; };
  t.addNode(kBubbleBath, "bubble bath", bubbleBathButton,
            free && currentTool == BabyTool::BubbleBath && lit(bubbleBathButton, 250));
  t.addNode(kFlower, "flowers", flowerButton,
            free && currentTool == BabyTool::Flowers && lit(flowerButton, 250));
  t.addNode(kWater, "water", waterButton,
            free && (currentTool == BabyTool::Water || currentTool == BabyTool::WaterAgain) &&
                lit(waterButton, 250));
  struct Kinds {
    int first;
    const char* names[3];
    Sprite* const* buttons;
    BabyTool tool;
  };
  // Area numbers run on from the first of each kind while buttons count from 1 and names from 0:
  // for soap with i = 2 this adds area kSoap + 1, "soap 2" and soapButtons[2].
  for (const Kinds& k : {Kinds{kShampoo, {"shampoo 1", "shampoo 2", "shampoo 3"}, shampooButtons,
                               BabyTool::Shampoo},
                         Kinds{kSoap, {"soap 1", "soap 2", "soap 3"}, soapButtons, BabyTool::Soap},
                         Kinds{kToy, {"rattle 1", "rattle 2", "rattle 3"}, toyButtons, BabyTool::Rattle}}) {
    for (int i = 1; i <= 3; ++i)
      t.addNode(k.first + i - 1, k.names[i - 1], k.buttons[i],
                free && currentTool == k.tool && lit(k.buttons[i], 240));
  }
  // The carried tool arrives when the touch rectangle meets the target.
  if (isCarrying() && babybath::isOffered(currentTool)) {
    // The target and the size of the touch rectangle both come from the row of the tool in hand,
    // so each tool has its own place to be dropped.
    const babybath::ToolInfo& info = kTools[number(currentTool)];
    t.add(kBaby,
          TouchArea::drop("baby", info.bathTarget, Rect(0, 0, info.touchRect.width, info.touchRect.height)),
          true);
  }
  return t;
}

void Phase3_BabyBath::onTouchesBegan(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // Comes before the carrying test, so a second finger also holds off the sad faces. The countdown
  // starts again when a finger lifts.
  unschedule(&Phase3_BabyBath::charSadExp);
  if (isCarrying()) return;

  const AreaTable areas = areaTable();
  auto takes = [&](int area) { return areas.takes(area, touchPoint); };
  // Three-kind tools: the third is tested first, so where two overlap the later wins.
  auto pickOfThree = [&](int first) {
    for (int i = 3; i >= 1; --i) {
      if (takes(first + i - 1)) {
        // Turns the button number into a kind counted from 0: a hit on the third button picks kind
        // 2.
        pickTool(i - 1);
        return;
      }
    }
  };

  // The order of these branches does not choose between tools, since areaTable enables the buttons
  // of the current tool alone. The -1 stands for a tool without kinds.
  if (takes(kBubbleBath) || takes(kFlower)) {
    pickTool(-1);
  } else if (currentTool == BabyTool::Shampoo) {
    pickOfThree(kShampoo);
  } else if (takes(kWater)) {
    pickTool(-1);
  } else if (currentTool == BabyTool::Soap) {
    pickOfThree(kSoap);
  } else if (currentTool == BabyTool::Rattle) {
    pickOfThree(kToy);
  } else if (sadShown) {
    // charSadExp took the blinks off the schedule, so a tap that ends up here plays one at once
    // and starts the 3 s rhythm again.
    sadShown = false;
    characterEyeBlink();
    schedule(&Phase3_BabyBath::characterEyeBlink, 3.0f, 10000, 3.0f);
  }
  // Asked again because pickTool may just have set a flag; a tap that missed every button leaves
  // them false and binds no finger.
  if (isCarrying()) carryWith(touches);
}

// Turns the wanted button into the carried tool: the button hides, toolSprite takes its picture
// and jumps to the finger, and the hint and the pulse stop. Expects kind 0 to 2 for a three-kind
// tool and an offered currentTool, because the row in kTools is read without a check.
void Phase3_BabyBath::pickTool(int kind) {
  const BabyTool tool = currentTool;
  const babybath::ToolInfo& info = kTools[number(tool)];
  const bool threeKinds = babybath::isThreeKindTool(tool);

  charAnimation();
  if (threeKinds) {
    Audio::instance().playEffect("tap button.mp3");
    unschedule(&Phase3_BabyBath::zoomInZoomOut);
    // Must be stored before usedButton below reads it, or the button of an earlier kind would be
    // hidden instead of the one touched.
    selectedKind = kind;
  }
  switch (tool) {
    case BabyTool::BubbleBath: carryingBubbleBath = true; break;
    case BabyTool::Flowers: carryingFlower = true; break;
    case BabyTool::Shampoo: carryingShampoo = true; break;
    case BabyTool::Water:
    case BabyTool::WaterAgain: carryingWater = true; break;
    case BabyTool::Soap: carryingSoap = true; break;
    case BabyTool::Rattle: carryingToy = true; break;
    default: break;
  }
  show(usedButton(), false);
  if (toolSprite) toolSprite->stopAllActions();  // a previous tool's return flight must not hide this one
  // Pictures count from 1 and kinds from 0, so kind 2 loads picture 3. This follows
  // stopAllActions, which would otherwise cut off the picture change and pulse that start here.
  changeMoveTexture(threeKinds ? numbered(info.picture, kind + 1) : std::string(info.picture));
  if (toolSprite) toolSprite->setPosition(touchPoint + info.carryOffset);
  hideHint();
  if (hintLayer) hintLayer->RoundHint(info.roundHint, 0.1f);
  if (!threeKinds) unschedule(&Phase3_BabyBath::zoomInZoomOut);
}

void Phase3_BabyBath::onTouchesMoved(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  if (!isCarrying() || !babybath::isOffered(currentTool) || !followCarrier(touches)) return;
  const babybath::ToolInfo& info = kTools[number(currentTool)];
  if (settingPanel) settingPanel->HideSettingPanel();
  if (toolSprite) toolSprite->setPosition(touchPoint + info.carryOffset);
  // The tool arrives as soon as it meets the target, without waiting for the finger to lift. After
  // arrive() currentTool is already the next one, while info still describes the tool just used.
  if (areaTable().takes(kBaby, touchPoint)) {
    arrive();
    // The arrival turns touch off, so the layer does not hear this finger's
    // lift: the quiet time before the sad faces still counts from it.
    whenCarrierLifts(&Phase3_BabyBath::restartQuietTime);
  }
}

// Sad faces start 15 s after this call and repeat every 3 s until the next touch unschedules them.
void Phase3_BabyBath::restartQuietTime(float) { schedule(&Phase3_BabyBath::charSadExp, 3.0f, 10000, 15.0f); }

void Phase3_BabyBath::onTouchesEnded(const TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  restartQuietTime();
  // Other fingers may lift during a carry and restart the quiet time, but the tool goes back when
  // its own finger lifts.
  if (isCarrying() && followCarrier(touches)) putBack();
}

// Undoes a pick that did not reach the target. currentTool stays as it was, so the same step is
// simply offered again.
void Phase3_BabyBath::putBack() {
  if (!babybath::isOffered(currentTool)) return;
  const babybath::ToolInfo& info = kTools[number(currentTool)];
  // Fetched before selectedKind is reset at the end: for shampoo 2 this is shampooButtons[2],
  // whereas after the reset the lookup would give button 1.
  Sprite* button = usedButton();
  clearCarrying();
  if (settingPanel) settingPanel->ShowSettingPanel();
  // The flight, the button's return and the pause in touch all last 0.3 s. The button appears as
  // the flying picture hides, and the tool cannot be grabbed on its way.
  if (toolSprite && button)
    toolSprite->runAction(Sequence::create({MoveTo::create(0.3f, button->getPosition()), Hide::create()}));
  run(button, Sequence::create({DelayTime::create(0.3f), Show::create()}));
  setTouchEnabled(false);
  scheduleOnce(&Phase3_BabyBath::touchOnOff, 0.3f);
  schedule(&Phase3_BabyBath::zoomInZoomOut, 1.0f, 100000, 1.0f);
  setHand(info.putBack.from, info.putBack.to, info.handRotation, 1, info.handFlipped);
  if (hintLayer) hintLayer->HideRoundHint();
  if (currentTool == BabyTool::Shampoo) selectedKind = -1;
}

// --- arrivals -----------------------------------------------------------------

void Phase3_BabyBath::arrive() {
  // The order of the bath is kept in the arrivals, each of which sets the next tool: bubble bath,
  // flowers, shampoo, water, soap, water again, rattle, done.
  switch (currentTool) {
    case BabyTool::BubbleBath: arriveBubbleBath(); break;
    case BabyTool::Flowers: arriveFlowers(); break;
    case BabyTool::Shampoo: arriveShampoo(); break;
    case BabyTool::Water:
    case BabyTool::WaterAgain: arriveWater(); break;
    case BabyTool::Soap: arriveSoap(); break;
    case BabyTool::Rattle: arriveRattle(); break;
    default: break;
  }
}

void Phase3_BabyBath::arriveBubbleBath() {
  charHappy();
  voiceLineNo = 12;
  schedule(&Phase3_BabyBath::setAudio, 3.0f, 1, 2.5f);  // 2.5 s and 5.5 s
  effectNo = 2;
  scheduleOnce(&Phase3_BabyBath::setSFX, 1.3f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 1.0f);
  scheduleOnce(&Phase3_BabyBath::babyCharClapping, 2.0f);
  hideThinkingBubble();
  setToolForNextItem(4.0f, BabyTool::Flowers, false);
  finishCarry();

  if (particleLayer) particleLayer->ResetParticle(false, Vec2(720, 131), 4.0f);
  // The picture hides at 1.0 s, comes back at 4.0 s and reaches the button at 4.5 s. Touch is due
  // back at 4.0 s, so the next pick can fall inside this flight; pickTool stops the sprite's
  // actions for that case.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(468, 271)), DelayTime::create(0.5f), Hide::create(),
                                    DelayTime::create(3.0f), Show::create(),
                                    MoveTo::create(0.5f, bubbleBathButton ? bubbleBathButton->getPosition()
                                                                          : Vec2(53, 385)),
                                    Hide::create()}));
  // pickTool hid the button, so it is dimmed while still out of sight and then shown as used.
  run(bubbleBathButton,
      Sequence::create({DelayTime::create(4.3f), setOpacityLater(bubbleBathButton, 150), Show::create()}));
  handStage = HandStage::BubbleBath;
  // Waits until the carried picture hides at 1.0 s, so the pouring hands take over from it without
  // a gap.
  scheduleOnce(&Phase3_BabyBath::changeHand, 1.0f);

  // Tilts from 1.5 s to 2.0 s, holds, and is upright again at 3.8 s, just before the pouring hands
  // hide at 4.0 s.
  run(hand(2, 4), Sequence::create({DelayTime::create(1.5f), RotateTo::create(0.5f, -15), DelayTime::create(1.6f),
                                    RotateTo::create(0.2f, 0)}));
  // Fills between 2.0 s and 2.5 s, stays full for a second and is gone at 3.7 s.
  run(bubbleBathProgress, Sequence::create({DelayTime::create(2.0f), ProgressFromTo::create(0.5f, 0, 100),
                                            DelayTime::create(1.0f), FadeOut::create(0.2f)}));
  // This stage has no hands function of its own, so the change back to the resting hands is queued
  // here for 4.0 s.
  for (int n = 1; n <= 2; ++n) run(hand(1, n), Sequence::create({DelayTime::create(4.0f), Show::create()}));
  for (int n = 1; n <= 4; ++n) run(hand(2, n), Sequence::create({DelayTime::create(4.0f), Hide::create()}));
  for (int n = 1; n <= 5; ++n)
    run(bubbleSprites[n], Sequence::create({DelayTime::create(2.3f), FadeIn::create(0.2f)}));
}

void Phase3_BabyBath::arriveFlowers() {
  charHappy();
  voiceLineNo = 4;
  schedule(&Phase3_BabyBath::setAudio, 2.0f, 1, 1.5f);  // 1.5 s and 3.5 s
  effectNo = 3;
  scheduleOnce(&Phase3_BabyBath::setSFX, 4.0f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 1.0f);
  scheduleOnce(&Phase3_BabyBath::babyCharClapping, 2.0f);
  hideThinkingBubble();
  setToolForNextItem(4.0f, BabyTool::Shampoo, false);
  finishCarry();

  // Unlike the other tools the flowers do not fly back; the picture stays hidden after 0.5 s and
  // handsFlowers scatters the single blossoms.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(475, 275)), Hide::create()}));
  run(flowerButton, Sequence::create({DelayTime::create(4.3f), setOpacityLater(flowerButton, 150), Show::create()}));
  handStage = HandStage::Flowers;
  changeHand();
}

void Phase3_BabyBath::arriveShampoo() {
  const int k = kindIndex();
  charHappy();
  voiceLineNo = 11;
  scheduleOnce(&Phase3_BabyBath::setAudio, 0.5f);
  // The first setSFX call plays the pour and raises effectNo to 5, so the second starts the
  // rubbing loop, which stopSFX ends at 5 s.
  effectNo = 4;
  schedule(&Phase3_BabyBath::setSFX, 1.0f, 1, 1.0f);  // 1 s and 2 s
  scheduleOnce(&Phase3_BabyBath::stopSFX, 5.0f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 0.5f);
  scheduleOnce(&Phase3_BabyBath::babyCharClapping, 2.0f);
  hideThinkingBubble();
  setToolForNextItem(5.0f, BabyTool::Water, false);
  finishCarry();

  if (particleLayer) particleLayer->ResetParticle(false, Vec2(730, 370), 5.0f);
  // Hides at 0.5 s, reappears at 2.5 s where the pouring hands were, and lands at 3.0 s, the
  // moment the button is shown again.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(465, 275)), Hide::create(), DelayTime::create(2.0f),
                                    Place::create(Vec2(730, 384)), Show::create(),
                                    MoveTo::create(0.5f, shampooButtonPos[k]), Hide::create()}));
  run(shampooButtons[k], Sequence::create({DelayTime::create(3.0f), Show::create()}));
  // The hand holding the bottle depends on the kind: k = 1 loads picture 4 and k = 3 loads picture
  // 6. It is set now because handsShampoo shows this hand 0.5 s later.
  if (hand(4, 4)) hand(4, 4)->setTexture(numbered("Phase3_CharacterHand4_%d.png", k + 3));
  if (shampooPour) shampooPour->setTexture(numbered("Phase3_Move_Shampoo%d_anim1.png", k));
  handStage = HandStage::Shampoo;
  changeHand();
}

void Phase3_BabyBath::arriveWater() {
  // Has to be read before setToolForNextItem overwrites currentTool; afterwards the two rinses
  // could no longer be told apart here.
  const bool secondRinse = currentTool == BabyTool::WaterAgain;
  charHappy();
  voiceLineNo = 6;
  if (secondRinse)
    schedule(&Phase3_BabyBath::setAudio, 2.0f, 1, 2.0f);  // 2 s and 4 s
  else
    scheduleOnce(&Phase3_BabyBath::setAudio, 2.0f);
  effectNo = 6;
  scheduleOnce(&Phase3_BabyBath::setSFX, 1.3f);
  scheduleOnce(&Phase3_BabyBath::stopSFX, 3.0f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 0.5f);
  scheduleOnce(&Phase3_BabyBath::babyCharClapping, 2.0f);
  hideThinkingBubble();
  setToolForNextItem(4.5f, secondRinse ? BabyTool::Rattle : BabyTool::Soap, false);
  finishCarry();

  if (particleLayer) particleLayer->ResetParticle(false, secondRinse ? Vec2(730, 239) : Vec2(730, 405), 4.0f);
  // Away from 0.5 s to 4.0 s, then flies from above to the button and lands at 4.5 s, when the
  // button shows and touch is due back.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(465, 271)), Hide::create(), DelayTime::create(3.5f),
                                    Place::create(Vec2(650, 585)), Show::create(),
                                    MoveTo::create(0.5f, waterButton ? waterButton->getPosition() : Vec2(335, 175)),
                                    Hide::create()}));
  run(waterButton, Sequence::create({DelayTime::create(4.5f), Show::create()}));
  handStage = HandStage::Water;
  changeHand();
}

void Phase3_BabyBath::arriveSoap() {
  const int k = kindIndex();
  charHappy();
  voiceLineNo = 7;
  scheduleOnce(&Phase3_BabyBath::setAudio, 1.5f);
  effectNo = 7;
  scheduleOnce(&Phase3_BabyBath::setSFX, 1.0f);
  scheduleOnce(&Phase3_BabyBath::stopSFX, 3.0f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 0.5f);
  scheduleOnce(&Phase3_BabyBath::babyCharClapping, 0.5f);
  hideThinkingBubble();
  setToolForNextItem(4.5f, BabyTool::WaterAgain, false);
  finishCarry();

  if (particleLayer) particleLayer->ResetParticle(false, Vec2(421, 250), 3.0f);
  // Reappears at 3.0 s where it hid, as there is no Place step, and reaches its button at 3.5 s.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(475, 271)), Hide::create(), DelayTime::create(2.5f),
                                    Show::create(), MoveTo::create(0.5f, soapButtonPos[k]), Hide::create()}));
  run(soapButtons[k], Sequence::create({DelayTime::create(3.5f), Show::create()}));
  // Offering the next water does not touch the soap buttons, so all three are dimmed here,
  // including the hidden one that was used.
  for (int i = 1; i <= 3; ++i) opacity(soapButtons[i], 150);
  if (bathBubbles) {
    // The emitter is shared with the shampoo, so it is moved to the body and restarted before
    // handsSoap shows it at 0.5 s.
    bathBubbles->setPosition(Vec2(421, 269));
    bathBubbles->stopSystem();
    bathBubbles->resetSystem();
  }
  // Picks the hand with the chosen soap: k = 1 loads picture 6, k = 3 loads picture 8.
  if (hand(7, 6)) hand(7, 6)->setTexture(numbered("Phase3_CharacterHand7_%d.png", k + 5));
  handStage = HandStage::Soap;
  changeHand();
}

void Phase3_BabyBath::arriveRattle() {
  const int k = kindIndex();
  charHappy();
  voiceLineNo = 9;
  scheduleOnce(&Phase3_BabyBath::setAudio, 1.5f);
  effectNo = 9;
  scheduleOnce(&Phase3_BabyBath::setSFX, 0.5f);
  scheduleOnce(&Phase3_BabyBath::stopSFX, 5.5f);
  scheduleOnce(&Phase3_BabyBath::charSeeLeftDownSide, 0.5f);
  schedule(&Phase3_BabyBath::babyCharClapping, 2.5f, 1, 1.5f);  // 1.5 s and 4 s
  hideThinkingBubble();
  // No tool follows, so setToolForNextItem is not called. With AllDone areaTable enables no
  // button, and levelComplete turns touch off at 6.0 s.
  currentTool = BabyTool::AllDone;
  scheduleOnce(&Phase3_BabyBath::levelComplete, 6.0f);
  finishCarry();

  if (particleLayer) particleLayer->ResetParticle(false, Vec2(650, 380), 4.0f);
  // Lands on its button at 6.0 s, together with levelComplete; the button itself is shown half a
  // second earlier.
  run(toolSprite, Sequence::create({MoveTo::create(0.5f, Vec2(475, 271)), Hide::create(), DelayTime::create(5.0f),
                                    Show::create(), MoveTo::create(0.5f, toyButtonPos[k]), Hide::create()}));
  run(toyButtons[k], Sequence::create({DelayTime::create(5.5f), Show::create()}));
  for (int i = 1; i <= 3; ++i) opacity(toyButtons[i], 150);
  if (hand(8, 5)) hand(8, 5)->setTexture(numbered("Phase3_CharacterHand8_%d.png", k + 4));
  handStage = HandStage::Rattle;
  changeHand();
}

// --- the mother's hands ---------------------------------------------------------

void Phase3_BabyBath::changeHand(float) {
  // Hides just the resting and the bubble bath hands. The other sets are shown and hidden by their
  // own timed sequences, so they need no clearing here.
  show(hand(1, 1), false);
  show(hand(1, 2), false);
  for (int n = 1; n <= 4; ++n) show(hand(2, n), false);

  switch (handStage) {
    case HandStage::Rest:
      show(hand(1, 1), true);
      show(hand(1, 2), true);
      break;
    case HandStage::BubbleBath:
      for (int n = 1; n <= 4; ++n) show(hand(2, n), true);
      break;
    case HandStage::Flowers: handsFlowers(); break;
    case HandStage::Shampoo: handsShampoo(); break;
    case HandStage::Water: handsWater(); break;
    case HandStage::Soap: handsSoap(); break;
    case HandStage::Rattle: handsRattle(); break;
    default: break;
  }
}

void Phase3_BabyBath::restHandsBack(float hideAfter, float showAfter) {
  for (int n = 1; n <= 2; ++n) {
    show(hand(1, n), true);
    run(hand(1, n), hideThenShow(hideAfter, showAfter));
  }
}

void Phase3_BabyBath::handsFlowers() {
  show(hand(1, 1), true);
  show(hand(1, 2), true);
  // The hands leave one after the other, at 0.5 s and 1.0 s, as their replacements appear, and
  // both are back at 3.5 s.
  run(hand(1, 1), hideThenShow(0.5f, 3.0f));
  run(hand(1, 2), hideThenShow(1.0f, 2.5f));
  run(hand(3, 1), showThenHide(0.5f, 3.0f));
  auto frame = [](const char* file) { return Animate::create({file}, 0.01f); };
  // Switches between two pictures every half second from 1.5 s on, which makes the hand seem to
  // strew the flowers.
  run(hand(3, 2), Sequence::create({DelayTime::create(1.0f), Show::create(), DelayTime::create(0.5f),
                                    frame("Phase3_CharacterHand3_3.png"), DelayTime::create(0.5f),
                                    frame("Phase3_CharacterHand3_2.png"), DelayTime::create(0.5f),
                                    frame("Phase3_CharacterHand3_3.png"), DelayTime::create(0.5f),
                                    frame("Phase3_CharacterHand3_2.png"), DelayTime::create(0.5f),
                                    Hide::create()}));
  // The eleven flowers fly out of the mother's hand and settle in the water.
  for (int i = 1; i <= 11; ++i) {
    Sprite* f = flowerSprites[i];
    if (!f) continue;
    // Staggers the flowers in two bursts: numbers 1 to 6 start from 1.5 s to 2.0 s, numbers 7 to
    // 11 from 2.6 s to 3.0 s.
    const float wait = (i <= 6 ? 1.5f : 2.0f) + 0.1f * static_cast<float>(i - 1);
    // Scatters the landing points: a is 0 to 100 and b is 0 to 46, so flowers come down between x
    // 656 and 756 and y 114 and 160 before drifting to their own spots.
    const float a = static_cast<float>(randomU32() % 101);
    const float b = static_cast<float>(randomU32() % 47);
    f->runAction(Sequence::create({DelayTime::create(wait), ScaleTo::create(0.1f, 1.0f),
                                   Spawn::create({RotateTo::create(1.0f, 1000.0f),
                                                  MoveTo::create(1.0f, Vec2(656 + a, 114 + b))}),
                                   MoveTo::create(5.0f, flowerSpots[i])}));
    // The two moves cancel each other, so the endless bobbing adds no lasting shift. The pause is
    // drawn once per flower, which keeps them out of step.
    f->runAction(RepeatForever::create(Sequence::create({DelayTime::create(Random::instance().nextFloat01()),
                                                         MoveBy::create(3.0f, Vec2(-10, -5)),
                                                         MoveBy::create(3.0f, Vec2(10, 5))})));
  }
}

void Phase3_BabyBath::handsShampoo() {
  // Two sets of hands fill this gap in turn: the pouring set 4 from 0.5 s to 2.5 s, then the
  // rubbing set 5 until 5.0 s.
  restHandsBack(0.5f, 4.5f);
  for (int n = 1; n <= 4; ++n) run(hand(4, n), showThenHide(0.5f, 2.0f));
  run(hand(4, 3), Sequence::create({DelayTime::create(0.5f), RotateTo::create(0.5f, -15), DelayTime::create(1.0f),
                                    RotateTo::create(0.5f, 0)}));
  if (shampooPour) {
    const int k = kindIndex();
    std::vector<std::string> frames;
    for (int f = 1; f <= 3; ++f) frames.push_back(numbered("Phase3_Move_Shampoo%d_anim%d.png", k, f));
    // Visible from 0.8 s and faded out at 2.3 s, so the stream is gone before the pouring hands
    // hide at 2.5 s.
    shampooPour->runAction(Sequence::create({DelayTime::create(0.8f), FadeIn::create(0.2f),
                                             Animate::create(frames, 0.1f), DelayTime::create(0.5f),
                                             FadeOut::create(0.5f)}));
  }
  for (int n = 1; n <= 4; ++n) run(hand(5, n), showThenHide(2.5f, 2.5f));
  run(hand(5, 4), RepeatForever::create(
                      Sequence::create({RotateTo::create(0.5f, -10), RotateTo::create(0.5f, 0)})));
  // Grows during the whole rub, is full at 5.0 s and then stays until the first rinse fades it.
  run(shampooFoam, Sequence::create({DelayTime::create(2.5f), FadeIn::create(2.5f)}));
  run(bathBubbles, showThenHide(2.5f, 2.5f));
}

void Phase3_BabyBath::handsWater() {
  restHandsBack(0.5f, 3.5f);
  for (int n = 1; n <= 3; ++n) run(hand(6, n), showThenHide(0.5f, 3.5f));
  // Levels out by 1.5 s, holds while the water runs and is back at 50 degrees at 4.0 s, so the
  // second rinse starts from the same tilt.
  run(hand(6, 2), Sequence::create({DelayTime::create(0.5f), RotateTo::create(1.0f, 0), DelayTime::create(2.0f),
                                    RotateTo::create(0.5f, 50)}));
  if (bowlPour) {
    // The stream fades in from 1.2 s, after the bowl has begun to tip, and is gone at 3.5 s.
    bowlPour->runAction(Sequence::create(
        {DelayTime::create(1.2f), FadeIn::create(0.3f), DelayTime::create(1.5f), FadeOut::create(0.5f)}));
    // Both rinses pour: the second replaces the first one's endless frames
    // instead of running a second copy against it.
    bowlPour->stopActionByTag(kBowlFramesTag);
    std::vector<std::string> frames;
    for (int f = 1; f <= 10; ++f) frames.push_back(numbered("Phase3_Move_WaterBowlAnim%d.png", f));
    Action* pour = RepeatForever::create(Animate::create(frames, 0.2f));
    pour->setTag(kBowlFramesTag);
    bowlPour->runAction(pour);
  }
  // Offering the next tool already moved currentTool on: the soap after
  // the first rinse (it washes the shampoo away), the rattle after the
  // second (the soap).
  SkeletonSprite* foam = currentTool == BabyTool::Soap     ? shampooFoam
                         : currentTool == BabyTool::Rattle ? soapFoam
                                                           : nullptr;
  // The foam washes off between 1.5 s and 3.0 s, under the running water. For another tool foam is
  // null and run() does nothing.
  run(foam, Sequence::create({DelayTime::create(1.5f), FadeOut::create(1.5f)}));
}

void Phase3_BabyBath::handsSoap() {
  restHandsBack(0.5f, 2.5f);
  // Hands 2 and 4 turn in opposite directions at the same pace, which gives the rubbing motion.
  run(hand(7, 2), RepeatForever::create(Sequence::create({RotateTo::create(1.0f, 10), RotateTo::create(1.0f, 0)})));
  run(hand(7, 4),
      RepeatForever::create(Sequence::create({RotateTo::create(1.0f, -10), RotateTo::create(1.0f, 0)})));
  for (int n = 1; n <= 6; ++n) run(hand(7, n), showThenHide(0.5f, 2.5f));
  run(bathBubbles, showThenHide(0.5f, 2.5f));
  // Reaches full foam at 3.0 s, as the rubbing hands leave, and remains for the second rinse.
  run(soapFoam, Sequence::create({DelayTime::create(0.5f), FadeIn::create(2.5f)}));
}

void Phase3_BabyBath::handsRattle() {
  restHandsBack(0.5f, 5.0f);
  // Hand 4 is not part of this set. The four that are shown leave at 5.5 s, when the resting hands
  // return and the shaker sound stops.
  for (int n : {1, 2, 3, 5}) run(hand(8, n), showThenHide(0.5f, 5.0f));
  run(hand(8, 3), RepeatForever::create(Sequence::create({RotateTo::create(0.2f, -10), RotateTo::create(0.2f, 0),
                                                          RotateTo::create(0.2f, -10),
                                                          RotateTo::create(0.2f, 0)})));
}
