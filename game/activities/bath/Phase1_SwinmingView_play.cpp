// Touch play of the bath: picking, carrying and putting back the tools, the
// tap and shower actions, the decoration toggle, and the rectangles and
// counters that decide when each step is done.
#include "Phase1_SwinmingView.h"
#include "app/activity_kit.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "components/ParticleSetup.h"
#include "components/SettingPanel.h"
#include "components/SkeletonSprite.h"
#include "engine/actions/action.h"
#include "engine/audio/audio.h"

using reef::Rect;
using reef::Vec2;

namespace {

// Where the tools work, in the layer's space.
const Rect kTubRect(613, 170, 130, 190);
const Rect kShowerRect(634, 642, 100, 100);
// Meeting this rectangle counts a rub and also hides the ring hint; the two side strips below only
// count a rub.
const Rect kHairRect(700, 380, 200, 200);
const Rect kHairSideLeft(657, 188, 100, 200);
const Rect kHairSideRight(847, 188, 100, 200);
// This rectangle, the fin hint and the towel hint below only decide when the ring goes away. The
// rubbing itself is counted against the fin, body and head rectangles further down.
const Rect kSoapBodyHint(720, 240, 160, 170);
const Rect kFinHint(280, 124, 160, 170);
const Rect kTowelBodyHint(720, 200, 160, 250);
const Rect kFinRect(285, 10, 260, 200);
const Rect kBodyRect(401, 130, 550, 200);
// Used by the towel alone: rubbing here dries the hair sprite.
const Rect kHeadRect(683, 255, 250, 333);

}  // namespace

// --- small shared pieces -----------------------------------------------------

void Phase1_SwinmingView::showPanel() {
  // The panel pointer may be empty, in which case showing or hiding does nothing. Moving a carried
  // tool hides the panel, so every way of giving a tool back has to show it again.
  if (SettingPanel* p = settingObjPhase1.get()) p->ShowSettingPanel();
}
void Phase1_SwinmingView::hidePanel() {
  if (SettingPanel* p = settingObjPhase1.get()) p->HideSettingPanel();
}
void Phase1_SwinmingView::roundHint(Vec2 point) {
  if (HintAnimation* h = hintPhase1.get()) h->RoundHint(point, 0.1f);
}
void Phase1_SwinmingView::hideRoundHint() {
  if (HintAnimation* h = hintPhase1.get()) h->HideRoundHint();
}
void Phase1_SwinmingView::burst(Vec2 point, float delay) {
  if (ParticleSetup* p = particalObjPhase1.get()) p->ResetParticle(false, point, delay);
}
// Sets the opacity in one jump after the delay, not as a fade. Besides the looks this switches
// icons on and off for touch: areaTable asks for an opacity above 240, so 255 makes an icon live
// and 150 makes it dead. The callback keeps a raw pointer, but it is run by an action on that same
// node.
void Phase1_SwinmingView::setOpacityAfter(reef::Node* node, float delay, uint8_t opacity) {
  using namespace reef;
  node->runAction(Sequence::create(
      {DelayTime::create(delay), CallFunc::create([node, opacity] { node->setOpacity(opacity); })}));
}

// Derives the carried tool from the four flags. Picking needs Tool::None, so no two flags are set
// together and the order of the tests does not matter.
Phase1_SwinmingView::Tool Phase1_SwinmingView::heldTool() const {
  if (isSprayHeld) return Tool::Spray;
  if (isShampooHeld) return Tool::Shampoo;
  if (isSoapHeld) return Tool::Soap;
  if (isTowelHeld) return Tool::Towel;
  return Tool::None;
}

// Gathers what the shared pick and return code needs for one tool. The last member points at the
// held flag itself, so callers change the view's state through it. Rule out Tool::None before
// using the result, since it then has no sprite, icons or flag.
Phase1_SwinmingView::ToolParts Phase1_SwinmingView::partsOf(Tool tool) {
  switch (tool) {
    case Tool::Spray:
      return {dragSpraySprite, sprayIcons, sprayIconPoints, &isSprayHeld};
    case Tool::Shampoo:
      return {dragShampooSprite, shampooIcons, shampooIconPoints, &isShampooHeld};
    case Tool::Soap:
      return {dragSoapSprite, soapIcons, soapIconPoints, &isSoapHeld};
    case Tool::Towel:
      return {dragTowelSprite, towelIcons, towelIconPoints, &isTowelHeld};
    case Tool::None:
      break;
  }
  return {};
}

// --- the areas -----------------------------------------------------------------

int Phase1_SwinmingView::iconArea(Tool tool, int i) {
  // Area ids of a family are its base id plus 0 to 2, so the base ids must lie at least three
  // apart. Tool::None gives -1.
  switch (tool) {
    case Tool::Spray: return kSprayIcon + i;
    case Tool::Shampoo: return kShampooIcon + i;
    case Tool::Soap: return kSoapIcon + i;
    case Tool::Towel: return kTowelIcon + i;
    case Tool::None: break;
  }
  return -1;
}

// Builds a fresh table from the current step, held tool and opacities; the condition given with an
// area says whether it is live. A table is therefore a snapshot: after a change of step or tool,
// build a new one instead of reusing the old.
AreaTable Phase1_SwinmingView::areaTable() const {
  using reef::TouchArea;
  AreaTable t;
  const Tool held = heldTool();
  t.addNode(kTapKnob, "tap knob", tapKnobSprite, bathStep == BathStep::Tap);

  // An icon is picked while its step is on, it is lit and no tool is carried.
  struct Family {
    Tool tool;
    const char* names[3];
    reef::Sprite* const* icons;
    BathStep step;
  };
  const Family families[4] = {
      {Tool::Spray, {"spray 1", "spray 2", "spray 3"}, sprayIcons, BathStep::Spray},
      {Tool::Shampoo, {"shampoo 1", "shampoo 2", "shampoo 3"}, shampooIcons, BathStep::Shampoo},
      {Tool::Soap, {"soap 1", "soap 2", "soap 3"}, soapIcons, BathStep::Soap},
      {Tool::Towel, {"towel 1", "towel 2", "towel 3"}, towelIcons, BathStep::Towel}};
  for (const Family& f : families) {
    for (int i = 0; i < 3; ++i) {
      const reef::Sprite* icon = f.icons[i];
      // The null test comes before the opacity test, so an icon that does not exist yet is simply
      // not live. A dimmed icon at 150 fails the limit of 240, a lit one at 255 passes.
      t.addNode(iconArea(f.tool, i), f.names[i], icon,
                bathStep == f.step && held == Tool::None && icon && icon->getOpacity() > 240);
    }
  }
  // The shower answers in two steps only. showerAction moves the step on at once, so a second
  // touch cannot start the same shower again.
  t.add(kShower, TouchArea::touch("shower", kShowerRect),
        bathStep == BathStep::FirstShower || bathStep == BathStep::SecondShower);
  // The decoration icons answer in every step once they are lit.
  const char* const decorNames[3] = {"decoration 1", "decoration 2", "decoration 3"};
  for (int i = 0; i < 3; ++i)
    t.addNode(kDecorIcon + i, decorNames[i], decorIcons[i],
              decorIcons[i] && decorIcons[i]->getOpacity() > 240);

  // Where the carried tool works: a finger square of 20 (the spray, the
  // shampoo, the rings) or 10 (the rubs of soap and towel) meets the rectangle.
  const uint8_t bodyFoam = bodyFoamSprite ? bodyFoamSprite->getOpacity() : 0;
  // A missing sprite counts as opacity 0, that is as dry or without foam, so the table can be
  // built before the sprites exist.
  const uint8_t bodyWet = bodyWetSprite ? bodyWetSprite->getOpacity() : 0;
  const uint8_t hairWet = hairWetSprite ? hairWetSprite->getOpacity() : 0;
  const bool soap = held == Tool::Soap, towel = held == Tool::Towel, shampoo = held == Tool::Shampoo;
  t.add(kTub, TouchArea::dropFinger("tub", kTubRect, 20), held == Tool::Spray);
  t.add(kHair, TouchArea::dropFinger("hair", kHairRect, 20), shampoo);
  t.add(kHairLeft, TouchArea::dropFinger("hair left", kHairSideLeft, 20), shampoo);
  t.add(kHairRight, TouchArea::dropFinger("hair right", kHairSideRight, 20), shampoo);
  // The ring sits on the body until its foam is nearly full, then on the fin. With body foam 100
  // the body area hides it, with 251 the fin area does. These limits have to agree with the target
  // pickTool chooses for the ring.
  t.add(kSoapRingBody, TouchArea::dropFinger("ring off (body)", kSoapBodyHint, 20), soap && bodyFoam < 250);
  t.add(kTowelRingBody, TouchArea::dropFinger("ring off (body)", kTowelBodyHint, 20),
        towel && (bodyWet > 5 || hairWet > 5));
  t.add(kRingFin, TouchArea::dropFinger("ring off (fin)", kFinHint, 20),
        (soap && bodyFoam > 250) || (towel && bodyWet <= 4 && hairWet <= 4));
  // Fin and body stay live for soap and towel whatever has been done there already, so the player
  // may rub them in any order.
  t.add(kFin, TouchArea::dropFinger("fin", kFinRect, 10), soap || towel);
  t.add(kBody, TouchArea::dropFinger("body", kBodyRect, 10), soap || towel);
  t.add(kHead, TouchArea::dropFinger("head", kHeadRect, 10), towel);
  return t;
}

// Start point, end point and rotation of the pointing hand for each tool. For the spray it moves
// 30 units sideways, from x 280 to 310; for the towel it moves 30 units vertically, from y 400 to
// 370.
Phase1_SwinmingView::HandBob Phase1_SwinmingView::offerOf(Tool tool) {
  switch (tool) {
    case Tool::Spray:
      return {Vec2(280, 250), Vec2(310, 250), -30};
    case Tool::Shampoo:
      return {Vec2(280, 481), Vec2(310, 481), -30};
    case Tool::Soap:
      return {Vec2(280, 359), Vec2(310, 359), -30};
    case Tool::Towel:
      return {Vec2(950, 400), Vec2(950, 370), -120};
    case Tool::None:
      break;
  }
  return {};
}

// Callers pass the same number here as in the delay that lights the icons, 5 after the tap and the
// showers and 2 after the decorations. Change the two together, or the hand points at icons that
// cannot be picked yet.
void Phase1_SwinmingView::offerHand(Tool tool, int delay) {
  const HandBob hand = offerOf(tool);
  setHand(hand.from, hand.to, hand.rotation, delay);
}

// --- touch began ---------------------------------------------------------------

void Phase1_SwinmingView::onTouchesBegan(const reef::TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // Any accepted touch stops the countdown to the sad face; lifting the finger starts it again
  // through restartQuietTime.
  unschedule(&Phase1_SwinmingView::charSadExp);
  // Noted before anything is picked, so that below only the touch that really picked a tool
  // becomes its carrier. A second finger landing during a carry leaves the carrier as it is.
  const bool wasCarrying = heldTool() != Tool::None;

  // One snapshot serves the whole chain, and at most one branch runs. A touch that opens the tap
  // therefore cannot also pick a spray, although tapAction already sets the step to Spray.
  const AreaTable areas = areaTable();
  if (areas.takes(kTapKnob, touchPoint)) {
    tapAction();
  } else if (bathStep == BathStep::Spray) {
    tryPick(areas, Tool::Spray);
  } else if (bathStep == BathStep::Shampoo) {
    tryPick(areas, Tool::Shampoo);
  } else if (areas.takes(kShower, touchPoint)) {
    showerAction();
  } else if (bathStep == BathStep::Soap) {
    tryPick(areas, Tool::Soap);
  } else if (bathStep == BathStep::Towel) {
    tryPick(areas, Tool::Towel);
  } else if (isSad) {
    // A touch that starts nothing lifts the sad mood: an idle expression now,
    // then every 5 s (no first delay: the next one comes one interval later).
    isSad = false;
    characterEyeBlink();
    schedule(&Phase1_SwinmingView::characterEyeBlink, 5.0f, 10000, 0.0f);
  }
  if (!wasCarrying && heldTool() != Tool::None) carryWith(touches);

  // The decoration icons answer on every touch, whatever the step (as they
  // stand after what the touch did above).
  const AreaTable after = areaTable();
  for (int i = 0; i < 3; ++i) {
    if (after.takes(kDecorIcon + i, touchPoint)) {
      decorationToggle(i);
      // One touch toggles at most one family, even where icons overlap.
      break;
    }
  }
}

// Takes the first lit icon of the family under the finger. A second finger
// cannot pick while a tool is carried (the icons are not live then): the
// carried tool's icon would never come back.
bool Phase1_SwinmingView::tryPick(const AreaTable& areas, Tool tool) {
  for (int i = 0; i < 3; ++i) {
    if (areas.takes(iconArea(tool, i), touchPoint)) {
      pickTool(tool, i);
      return true;
    }
  }
  return false;
}

void Phase1_SwinmingView::pickTool(Tool tool, int i) {
  using namespace reef;
  // The shampoo line is spoken at the first pick only; putting the bottle back and picking it up
  // again stays silent.
  if (tool == Tool::Shampoo && !shampooVoicePlayed) {
    shampooVoicePlayed = true;
    voiceNo = 4;
    setAudio();
  }
  playSound("tap button.mp3");
  charAnimation();
  // The icons stop pulsing while a tool is carried. putBack starts the pulse again.
  unschedule(&Phase1_SwinmingView::zoomInZoomOut);

  // The sprite is drawn this far above the finger so that it is not covered. onTouchesMoved uses
  // the same 70 and 50; if the two differed, the tool would jump at the first move.
  float lift = 70;
  std::string picture;
  Vec2 target;
  switch (tool) {
    case Tool::Spray:
      picture = numbered("Phase1_moveSpray%d_1.png", i + 1);
      target = Vec2(673, 322);
      break;
    case Tool::Shampoo:
      picture = numbered("Phase1_moveShampoo%d.png", i + 1);
      target = Vec2(786, 538);
      break;
    case Tool::Soap:
      lift = 50;
      picture = numbered("Phase1_moveSoap%d.png", i + 1);
      // The ring goes to the part still to be done. With body foam at 100 it marks the body at
      // (784, 353), with 250 or more the fin at (302, 234), so a soap put back half way resumes in
      // the right place.
      target = bodyFoamSprite->getOpacity() > 249 ? Vec2(302, 234) : Vec2(784, 353);
      break;
    case Tool::Towel:
      picture = numbered("Phase1_moveTowel%d.png", i + 1);
      target = (bodyWetSprite->getOpacity() > 5 || hairWetSprite->getOpacity() > 5) ? Vec2(720, 348)
                                                                                    : Vec2(275, 234);
      break;
    // Leaves before partsOf is asked, because its result for None has no flag to write to.
    case Tool::None:
      return;
  }
  const ToolParts parts = partsOf(tool);
  *parts.held = true;
  // Remembers which of the three icons was taken. returnTool needs the index to find the way home,
  // and moveSpray also builds its picture names from it.
  heldToolIndex = i;
  // The icon is hidden while its double is carried; returnTool or moveSpray shows it again.
  parts.icons[i]->setVisible(false);

  Sprite* drag = parts.drag;
  drag->setVisible(true);
  drag->setPosition(touchPoint.x, touchPoint.y + lift);
  drag->setTexture(picture);
  drag->runAction(Sequence::create({ScaleTo::create(0.2f, 0.85f), ScaleTo::create(0.2f, 1.0f)}));

  hideHint();
  roundHint(target);
}

void Phase1_SwinmingView::tapAction() {
  using namespace reef;
  // setAudio reads voiceNo when its timer fires, 1.5 s from now, not when it is scheduled. Writing
  // another number in between would change the line that is spoken.
  voiceNo = 2;
  scheduleOnce(&Phase1_SwinmingView::setAudio, 1.5f);
  playSound("water Tap_On.mp3");
  // The pouring sound is kept in effectId because setSFX first stops that effect. When it fires at
  // 4 s it ends the pouring and plays the tap sound once more, just as the knob turns off.
  effectId = playSound("WATER POUR IN BATH TUB.mp3");

  sfxNo = 1;
  scheduleOnce(&Phase1_SwinmingView::setSFX, 4.0f);
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 3.0f);
  scheduleOnce(&Phase1_SwinmingView::charHappy, 4.0f);
  // Has to run before the step changes, because charAnimation picks the look from bathStep: here
  // it still sees Tap. Its guard of 1.5 s has run out by the time charHappy comes at 4 s.
  charAnimation();

  // Closes the knob to further touches at once. The spray icons are lit only at 5 s, after the
  // water has stopped.
  bathStep = BathStep::Spray;
  hideHint();

  tapKnobSprite->setTexture("Phase1_nalOn.png");
  tapKnobSprite->runAction(
      Sequence::create({DelayTime::create(4.0f), Animate::create({"Phase1_nalOff.png"}, 0.1f)}));

  for (Sprite* bubble : bubbleSprites)
    bubble->runAction(Sequence::create({DelayTime::create(4.0f), Show::create()}));

  burst(Vec2(606, 274), 4.3f);

  std::vector<std::string> jet;
  for (int n = 1; n <= 10; ++n) jet.push_back(numbered("Phase1_nalAnim%d.png", n));
  tapWaterSprite->runAction(RepeatForever::create(Animate::create(jet, 0.05f)));
  // Runs beside the endless frame loop and only handles the visibility: 0.5 s in, 3.5 s of flow,
  // 0.2 s out, so the jet is gone at 4.2 s while its frames go on unseen.
  tapWaterSprite->runAction(
      Sequence::create({Spawn::create({ScaleTo::create(0.5f, 1.0f, 1.15f), FadeIn::create(0.5f)}),
                        DelayTime::create(3.5f), FadeOut::create(0.2f)}));

  // The water starts at 0.5 s and is full at 5.5 s, half a second after the spray icons light up.
  if (tubWater)
    tubWater->runAction(Sequence::create({DelayTime::create(0.5f), ProgressFromTo::create(5.0f, 0, 100)}));

  schedule(&Phase1_SwinmingView::zoomInZoomOut, 1.0f, 100000, 5.0f);
  for (Sprite* icon : sprayIcons) setOpacityAfter(icon, 5.0f, 255);
  offerHand(Tool::Spray, 5);
  scheduleOnce(&Phase1_SwinmingView::thinkingBubble, 5.0f);
}

void Phase1_SwinmingView::showerAction() {
  using namespace reef;
  playSound("tap button.mp3");
  charAnimation();
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 4.0f);

  sfxNo = 3;
  // setSFX stores the shower sound in effectId, which lets stopSFX end it at 4 s. That is also
  // when the water has faded: 0.5 + 3 + 0.5 s.
  scheduleOnce(&Phase1_SwinmingView::setSFX, 0.0f);
  scheduleOnce(&Phase1_SwinmingView::stopSFX, 4.0f);

  // The endless water loop of the first shower is still running on this sprite. It must be stopped
  // first, or two loops would change the picture at the same time.
  if (bathStep == BathStep::SecondShower) showerWaterSprite->stopAllActions();
  showerWaterSprite->runAction(
      Sequence::create({FadeIn::create(0.5f), DelayTime::create(3.0f), FadeOut::create(0.5f)}));
  std::vector<std::string> water;
  for (int n = 1; n <= 10; ++n) water.push_back(numbered("Phase1_moveShowerAnim%d.png", n));
  showerWaterSprite->runAction(RepeatForever::create(Animate::create(water, 0.1f)));

  // The foam is gone after 0.5 + 3.0 = 3.5 s, the moment setOpacityAfter turns on the wet look
  // beneath it. Keep the two times equal.
  auto washOff = [](Node* foam) {
    foam->runAction(Sequence::create({DelayTime::create(0.5f), FadeOut::create(3.0f)}));
  };
  if (bathStep == BathStep::FirstShower) {
    // setAudio leaves voiceNo at 9 after this line. Here it is scheduled once, so the towel line
    // is not spoken yet, and moveSoap sets its own number later.
    voiceNo = 6;
    scheduleOnce(&Phase1_SwinmingView::setAudio, 1.0f);
    bathStep = BathStep::Soap;
    hideHint();
    washOff(hairFoamSprite);
    setOpacityAfter(hairWetSprite, 3.5f, 255);
    burst(Vec2(791, 546), 4.0f);
    offerHand(Tool::Soap, 5);
    for (Sprite* icon : soapIcons) setOpacityAfter(icon, 5.0f, 255);
  } else if (bathStep == BathStep::SecondShower) {
    // "COOL SHOWER" at 1 s, then the towel line at 4 s (voiceNo jumps to 9).
    voiceNo = 6;
    schedule(&Phase1_SwinmingView::setAudio, 3.0f, 1, 1.0f);
    bathStep = BathStep::Towel;
    hideHint();
    washOff(bodyFoamSprite);
    washOff(finFoamSprite);
    // These opacities are what the towel has to rub away: moveTowel counts them down from 255.
    setOpacityAfter(bodyWetSprite, 3.5f, 255);
    setOpacityAfter(finWetSprite, 3.5f, 255);
    burst(Vec2(775, 349), 5.0f);
    offerHand(Tool::Towel, 5);
    for (Sprite* icon : towelIcons) setOpacityAfter(icon, 5.0f, 255);
  }
  // Taken off and scheduled anew so that the next pulse waits for the icons lit at 5 s.
  unschedule(&Phase1_SwinmingView::zoomInZoomOut);
  schedule(&Phase1_SwinmingView::zoomInZoomOut, 1.0f, 100000, 5.0f);
  scheduleOnce(&Phase1_SwinmingView::thinkingBubble, 5.0f);
}

void Phase1_SwinmingView::decorationToggle(int i) {
  using namespace reef;
  playSound("tap button.mp3");
  charAnimation();
  decorIcons[i]->runAction(Sequence::create({ScaleTo::create(0.2f, 0.85f), ScaleTo::create(0.2f, 1.0f)}));

  struct Family {
    Sprite** sprites;
    int count;
  };
  const Family families[3] = {{decorSprites1, 9}, {decorSprites2, 8}, {decorSprites3, 7}};
  for (int f = 0; f < 3; ++f) {
    for (int n = 0; n < families[f].count; ++n) {
      Sprite* s = families[f].sprites[n];
      // The chosen family flips and the other two are hidden, so at most one family shows.
      // Touching the same icon twice shows the decoration and hides it again.
      s->setVisible(f == i ? !s->isVisible() : false);
    }
  }

  // The sprites of a family are switched together, so the first one speaks for all of them. Hiding
  // a decoration therefore brings no sparkle and no praise.
  if (decorSprites3[0]->isVisible() || decorSprites2[0]->isVisible() || decorSprites1[0]->isVisible()) {
    playSound("object & flower sparkle.mp3");
    if (ParticleSystem* sparkle = ParticleSystem::create("eventPartical1.plist")) {
      sparkle->setPosition(634, 224);
      addChild(sparkle, 10000);
      sparkle->resetSystem();
    }
    // Makes the next reaction that passes the guard in charAnimation look down instead of using
    // the look of the step.
    playDownNext = true;
    charAnimation();
    appreaciation();
  }

  // Only the first toggle, made in this step, moves the bath on to the shampoo. Later ones change
  // the decoration and leave the step alone.
  if (bathStep == BathStep::Decorations) {
    bathStep = BathStep::Shampoo;
    hideHint();
    for (Sprite* icon : shampooIcons) setOpacityAfter(icon, 2.0f, 255);
    offerHand(Tool::Shampoo, 2);
    schedule(&Phase1_SwinmingView::zoomInZoomOut, 1.0f, 100000, 2.0f);
    thoughtSprite->runAction(FadeOut::create(0.2f));
    scheduleOnce(&Phase1_SwinmingView::thinkingBubble, 2.0f);
    scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.2f);
  }
}

// --- touch moved ---------------------------------------------------------------

void Phase1_SwinmingView::onTouchesMoved(const reef::TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  const Tool tool = heldTool();
  // Only the finger that carries the tool moves it. The test for None comes first, so
  // followCarrier is asked only while something is held.
  if (tool == Tool::None || !followCarrier(touches)) return;

  hidePanel();
  const float lift = tool == Tool::Soap || tool == Tool::Towel ? 50.0f : 70.0f;
  // The sprite is lifted, but the work areas are tested against the finger itself, not against the
  // picture.
  partsOf(tool).drag->setPosition(touchPoint.x, touchPoint.y + lift);
  switch (tool) {
    case Tool::Spray:
      moveSpray();
      break;
    case Tool::Shampoo:
      moveShampoo();
      break;
    case Tool::Soap:
      moveSoap();
      break;
    case Tool::Towel:
      moveTowel();
      break;
    case Tool::None:
      break;
  }
}

void Phase1_SwinmingView::moveSpray() {
  using namespace reef;
  // There is nothing to count for the spray: the first move that meets the tub finishes the step.
  if (!areaTable().takes(kTub, touchPoint)) return;
  // Copied because heldToolIndex is reset below while the actions still need the number.
  const int i = heldToolIndex;
  const int n = i + 1;

  voiceNo = 3;
  scheduleOnce(&Phase1_SwinmingView::setAudio, 1.0f);
  sfxNo = 2;
  // Plays at 0.8 s and 1.4 s, once for each drop. Both times fall in the middle of a drop's way
  // down: 0.5 + 0.1 + 0.2 = 0.8, and the second drop starts at 1.0 s.
  schedule(&Phase1_SwinmingView::setSFX, 0.6f, 1, 0.8f);
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.1f);
  scheduleOnce(&Phase1_SwinmingView::charHappy, 0.0f);

  bathStep = BathStep::Decorations;
  standingSpraySprite->setTexture(numbered("Phase1_moveSpray%d.png", n));
  showPanel();
  hideRoundHint();
  // Cleared here without putBack, because the bottle pours before it flies home. From now on
  // further moves and the lift find no tool in hand.
  isSprayHeld = false;

  // The bottle tips over the tub, pours, and flies back to its icon.
  dragSpraySprite->runAction(
      Sequence::create({Spawn::create({MoveTo::create(0.5f, Vec2(673, 340)), RotateTo::create(0.5f, -110)}),
                        DelayTime::create(1.0f), RotateTo::create(0.5f, 0),
                        MoveTo::create(0.5f, sprayIconPoints[i]), Hide::create()}));
  // A second action swaps in another picture at 0.8 s, while the bottle is tipped, which lasts
  // from 0.5 s to 1.5 s.
  dragSpraySprite->runAction(Sequence::create(
      {DelayTime::create(0.8f), Animate::create({numbered("Phase1_moveSpray%d_2.png", n)}, 0.1f)}));

  // Two colour drops fall into the water.
  Sprite* drop = sprayDropSprite;
  drop->setTexture(numbered("Phase1_moveSpray%d_3.png", n));
  // Each drop falls twice by 20, so 40 up brings it back to its start for the second drop and for
  // the next use.
  auto jumpBack = [drop] { drop->setPosition(drop->getPosition() + Vec2(0, 40)); };
  // Scale 0 lets the following ScaleTo grow the second drop from nothing; after the last drop it
  // leaves the sprite ready for another run.
  auto vanish = [drop] { drop->setScale(0); };
  drop->runAction(Sequence::create({
      DelayTime::create(0.5f),
      Spawn::create({ScaleTo::create(0.1f, 1.0f), FadeIn::create(0.1f)}),
      MoveBy::create(0.2f, Vec2(0, -20)),
      Spawn::create({MoveBy::create(0.2f, Vec2(0, -20)), FadeOut::create(0.2f)}),
      CallFunc::create(jumpBack),
      CallFunc::create(vanish),
      Spawn::create({ScaleTo::create(0.2f, 1.0f), FadeIn::create(0.2f)}),
      MoveBy::create(0.2f, Vec2(0, -20)),
      Spawn::create({MoveBy::create(0.2f, Vec2(0, -20)), FadeOut::create(0.2f)}),
      CallFunc::create(jumpBack),
      CallFunc::create(vanish),
  }));

  // The flight takes 0.5 + 1.0 + 0.5 + 0.5 = 2.5 s, so the icon returns just as the carried bottle
  // hides. The dimming, the new icons and the thought bubble use the same 2.5 s.
  sprayIcons[i]->runAction(Sequence::create({DelayTime::create(2.5f), Show::create()}));
  standingSpraySprite->runAction(Sequence::create({DelayTime::create(1.0f), FadeIn::create(1.0f)}));
  for (Sprite* icon : sprayIcons) setOpacityAfter(icon, 2.5f, 150);
  for (Sprite* icon : decorIcons) setOpacityAfter(icon, 2.5f, 255);

  thoughtSprite->runAction(FadeOut::create(0.5f));
  scheduleOnce(&Phase1_SwinmingView::thinkingBubble, 2.5f);

  setHand(Vec2(280, 106), Vec2(310, 106), -30, 2);
  burst(Vec2(647, 262), 2.0f);
  heldToolIndex = -1;
}

void Phase1_SwinmingView::rubSound(const char* file, float stopAfter) {
  // Called on every rubbing move. While the flag is set no new sound starts; stopSFX clears it
  // after stopAfter seconds, so steady rubbing repeats the sound instead of piling it up.
  if (isRubSoundOn) return;
  isRubSoundOn = true;
  effectId = playSound(file);
  scheduleOnce(&Phase1_SwinmingView::stopSFX, stopAfter);
}

void Phase1_SwinmingView::moveShampoo() {
  using namespace reef;
  const AreaTable areas = areaTable();
  // The ring marks the main hair area, so only this one hides it; the side areas count as rubs all
  // the same.
  const bool onHair = areas.takes(kHair, touchPoint);
  if (onHair) hideRoundHint();
  // One move counts one rub, however many of the hair areas it meets.
  if (!(onHair || areas.takes(kHairLeft, touchPoint) || areas.takes(kHairRight, touchPoint))) return;

  rubSound("shampoo spray.mp3", 0.5f);
  ++shampooRubCount;
  // The foam shows the count directly. The count is not cleared when the bottle is put back early,
  // so the work goes on from there. It is reset at 251 and never reaches the wrap at 256.
  hairFoamSprite->setOpacity(static_cast<uint8_t>(shampooRubCount % 256));
  if (hairFoamSprite->getOpacity() <= 250) return;

  // The 251st rub: the hair is foamy.
  playSound("WONDERFUL SHAMPOO .mp3");
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.1f);
  scheduleOnce(&Phase1_SwinmingView::charHappy, 0.0f);
  thoughtSprite->runAction(FadeOut::create(0.5f));
  shampooRubCount = 0;
  bathStep = BathStep::FirstShower;
  // The hand now points towards the shower, not back at the bottles, since that is the next step.
  putBack(Tool::Shampoo, {Vec2(802, 690), Vec2(832, 690), -30});
  sadAfterTheLift();
  for (Sprite* icon : shampooIcons) icon->setOpacity(150);
  burst(Vec2(786, 545), 0.1f);
}

void Phase1_SwinmingView::moveSoap() {
  using namespace reef;
  const AreaTable areas = areaTable();
  if (areas.takes(kSoapRingBody, touchPoint) || areas.takes(kRingFin, touchPoint)) hideRoundHint();

  if (areas.takes(kFin, touchPoint)) {
    rubSound("soap rub.mp3", 1.0f);
    // Stopping at 255 keeps the 8-bit opacity from wrapping to 0, which would undo the finished
    // foam when the player rubs on. Fin and body are tested separately, so a move where they
    // overlap advances both.
    if (finFoamSprite->getOpacity() != 255) finFoamSprite->setOpacity(finFoamSprite->getOpacity() + 1);
  }
  if (areas.takes(kBody, touchPoint)) {
    rubSound("soap rub.mp3", 1.0f);
    if (bodyFoamSprite->getOpacity() != 255) bodyFoamSprite->setOpacity(bodyFoamSprite->getOpacity() + 1);
  }
  // Both parts need at least 251, which is 251 rubs each from zero. One finished part waits for
  // the other.
  if (bodyFoamSprite->getOpacity() <= 250 || finFoamSprite->getOpacity() <= 250) return;

  // Body and fin are both foamy.
  voiceNo = 7;
  setAudio();
  scheduleOnce(&Phase1_SwinmingView::setAudio, 1.5f);
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.1f);
  scheduleOnce(&Phase1_SwinmingView::charHappy, 0.0f);
  thoughtSprite->runAction(FadeOut::create(0.5f));
  bathStep = BathStep::SecondShower;
  putBack(Tool::Soap, {Vec2(802, 690), Vec2(832, 690), -30});
  sadAfterTheLift();
  for (Sprite* icon : soapIcons) icon->setOpacity(150);
  burst(Vec2(739, 278), 0.1f);
}

void Phase1_SwinmingView::moveTowel() {
  using namespace reef;
  const AreaTable areas = areaTable();
  if (areas.takes(kTowelRingBody, touchPoint) || areas.takes(kRingFin, touchPoint)) hideRoundHint();

  // Each area met dries by one, never below 1.
  const std::pair<int, Sprite*> wetAreas[3] = {
      {kFin, finWetSprite}, {kBody, bodyWetSprite}, {kHead, hairWetSprite}};
  for (const auto& [area, wet] : wetAreas) {
    if (!areas.takes(area, touchPoint)) continue;
    rubSound("towel.mp3", 1.0f);
    if (wet->getOpacity() > 1) wet->setOpacity(wet->getOpacity() - 1);
  }
  // All three parts must be below 5. Starting at 255 that takes 251 rubs each, down to 4; the
  // floor of 1 in the loop lies under this limit, so a part rubbed too long still counts as dry.
  if (bodyWetSprite->getOpacity() >= 5 || hairWetSprite->getOpacity() >= 5 || finWetSprite->getOpacity() >= 5)
    return;

  // Dry: the bath is over.
  voiceNo = 10;
  setAudio();
  scheduleOnce(&Phase1_SwinmingView::setHeartPartical, 0.1f);
  scheduleOnce(&Phase1_SwinmingView::charHappy, 0.0f);
  thoughtSprite->runAction(FadeOut::create(0.5f));
  // Removes the faint rest of 1 to 4 that the rubbing leaves.
  bodyWetSprite->setOpacity(0);
  hairWetSprite->setOpacity(0);
  finWetSprite->setOpacity(0);
  bathStep = BathStep::Done;
  // putBack is not used here, as it would schedule touchOnOff and a new hand hint. After the last
  // step touch is turned off and stays so through levelComplete.
  isTowelHeld = false;
  showPanel();
  returnTool(Tool::Towel);
  setTouchEnabled(false);
  hideRoundHint();
  // Only after returnTool, which reads the index to find the icon.
  heldToolIndex = -1;
  for (Sprite* icon : towelIcons) icon->setOpacity(150);
  burst(Vec2(773, 355), 0.1f);
  scheduleOnce(&Phase1_SwinmingView::levelComplete, 2.0f);
}

// --- putting tools back --------------------------------------------------------

// The carried sprite flies back to its icon in 0.3 s and the icon reappears.
void Phase1_SwinmingView::returnTool(Tool tool) {
  using namespace reef;
  const int i = heldToolIndex;
  // Without a valid index there is no icon to fly to, so nothing moves. Callers must therefore
  // reset heldToolIndex after this call, not before.
  if (i < 0 || i > 2) return;
  const ToolParts parts = partsOf(tool);
  parts.drag->runAction(Sequence::create({MoveTo::create(0.3f, parts.iconPoints[i]), Hide::create()}));
  parts.icons[i]->runAction(Sequence::create({DelayTime::create(0.3f), Show::create()}));
}

// Shared ending for shampoo, soap and any tool let go early. Touch is off for the 0.3 s of the
// flight, so nothing can be picked while the tool is still on its way. The index is cleared last
// because returnTool needs it. The hand tells the player what comes next, so the caller supplies
// it.
void Phase1_SwinmingView::putBack(Tool tool, const HandBob& hand) {
  *partsOf(tool).held = false;
  showPanel();
  returnTool(tool);
  setTouchEnabled(false);
  scheduleOnce(&Phase1_SwinmingView::touchOnOff, 0.3f);
  schedule(&Phase1_SwinmingView::zoomInZoomOut, 1.0f, 100000, 1.0f);
  setHand(hand.from, hand.to, hand.rotation, 1);
  hideRoundHint();
  heldToolIndex = -1;
}

// A step that ends under the finger turns touch off while it is still down,
// so the layer does not hear its lift: the quiet time before the sad face
// still counts from that lift, as from every other.
void Phase1_SwinmingView::sadAfterTheLift() { whenCarrierLifts(&Phase1_SwinmingView::restartQuietTime); }

void Phase1_SwinmingView::restartQuietTime(float) {
  // The first sad face comes 20 s after the lift, then one every 5 s until a touch stops them.
  schedule(&Phase1_SwinmingView::charSadExp, 5.0f, 10000, 20.0f);
}

void Phase1_SwinmingView::putBackUnfinished(Tool tool) {
  if (tool == Tool::None) return;
  // Cuts the soap sound at once; shampoo and towel sounds run on until their own stopSFX.
  if (tool == Tool::Soap) reef::Audio::instance().stopEffect(effectId);
  // The hand points at the tool column again.
  putBack(tool, offerOf(tool));
}

// --- touch ended ---------------------------------------------------------------

void Phase1_SwinmingView::onTouchesEnded(const reef::TouchSet& touches) {
  if (!updateTouchPoint(touches)) return;
  // The idle timer starts again at every lift of the finger.
  restartQuietTime();
  const Tool tool = heldTool();
  // A tool whose step has just ended has already cleared its flag, so it is not put back twice.
  // The lift of a finger that does not carry leaves the tool in hand.
  if (tool != Tool::None && followCarrier(touches)) putBackUnfinished(tool);
}
